/*
 * Reduces theme pictures for display and keeps them in a process-wide cache keyed by file path,
 * with costs in KiB. request answers from the cache at once when it can. Otherwise it queues the
 * caller under the path and, only for the first waiter, decodes and reduces the picture on the
 * global queue. finish then runs on the main queue, caches a non-null result and answers each
 * waiter whose receiver still lives.
 */
#include "screens/home/HomeThemePagePictures.h"

#include "platform/Picture.h"
#include "platform/Queues.h"

#include <QCache>

#include <algorithm>

namespace screens {

namespace {

// Main-thread only: requests, answers and the cache all live on the GUI thread.
QCache<QString, QImage>& reducedCache() {
    // Capacity is cacheKiB, 32768 in total cost, in the same KiB unit as the insert costs. The
    // cache is allocated once and never freed.
    static auto* cache = new QCache<QString, QImage>(ThemePictures::cacheKiB);
    return *cache;
}

qsizetype costKiB(const QImage& image) {
    // The cost is at least 1, so small images still count. For example, a 512 × 512 32-bit image
    // of 1,048,576 bytes costs 1024.
    return std::max<qsizetype>(1, image.sizeInBytes() / 1024);
}

} // namespace

ThemePictures& ThemePictures::shared() {
    static auto* pictures = new ThemePictures;
    return *pictures;
}

QImage ThemePictures::reduced(const QImage& picture) {
    if (picture.isNull())
        return {};
    QImage scaled = platform::scaledPicture(picture, QSizeF(coverSide, coverSide), false);
    // A picture that already has the covering size keeps its pixels: sharing them with the decode cache
    // costs no second copy.
    if (scaled.size() == picture.size() && picture.devicePixelRatio() == 1)
        return picture;
    return scaled;
}

std::optional<QImage> ThemePictures::cached(const platform::AssetPicture& picture) const {
    // An absent picture counts as a hit holding a null image, so request answers it at once and
    // never decodes.
    if (picture.isNull())
        return QImage();
    if (const QImage* hit = reducedCache().object(picture.path()))
        return *hit;
    return std::nullopt;
}

void ThemePictures::request(const platform::AssetPicture& picture, QObject* receiver, Answer answer) {
    if (!answer)
        return;
    if (const std::optional<QImage> hit = cached(picture)) {
        answer(*hit);
        return;
    }
    const QString path = picture.path();
    auto found = m_waiting.find(path);
    // inFlight is read before appending, because operator[] creates the entry and would make every
    // request look like a repeat.
    const bool inFlight = found != m_waiting.end();
    m_waiting[path].append(Waiter{receiver, std::move(answer)});
    if (inFlight)
        return;
    platform::globalQueue().async([this, picture, path] {
        // The counters are atomic because this block runs off the main thread.
        ++m_decodes;
        if (platform::isMainThread())
            ++m_mainThreadDecodes;
        const QImage image = reduced(picture.image());
        platform::mainQueue().async([this, path, image] { finish(path, image); });
    });
}

void ThemePictures::finish(const QString& path, const QImage& image) {
    // Null results are not cached, so a failed decode is tried again on the next request; its
    // waiters still get the null image.
    if (!image.isNull())
        reducedCache().insert(path, new QImage(image), costKiB(image));
    // take empties the entry, so a later request starts a new decode if the picture is not in the
    // cache.
    const QList<Waiter> waiters = m_waiting.take(path);
    for (const Waiter& w : waiters)
        if (w.receiver)
            w.answer(image);
}

qint64 ThemePictures::cachedBytes() const {
    qint64 bytes = 0;
    const auto& cache = reducedCache();
    // Sums the real byte sizes, not the KiB costs the cache is bounded by.
    for (const QString& key : cache.keys())
        if (const QImage* image = cache.object(key))
            bytes += image->sizeInBytes();
    return bytes;
}

void ThemePictures::clear() {
    reducedCache().clear();
}

} // namespace screens
