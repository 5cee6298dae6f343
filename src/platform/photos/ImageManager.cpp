/*
 * Turns picture requests into decodes on a private thread pool, with a size-bounded cache of
 * scaled pictures that pool threads and the main thread share under a mutex. Each request gets an
 * id and a Request record in m_requests. Every result, cached or decoded, is posted to the main
 * queue and goes through deliver(), which drops it if the request was cancelled. The destructor
 * nulls the shared m_alive pointer, so posted deliveries that outlive the manager do nothing.
 */
#include "platform/photos/ImageManager.h"

#include "platform/Queues.h"
#include "platform/photos/PictureInfo.h"

#include <QRunnable>
#include <QThread>

namespace platform {

struct ImageManager::Request {
    ResultHandler handler;
    std::atomic<bool> cancelled{false};
};

namespace {

// Path, modification time and size are part of the key, so an edited file misses the cache instead
// of showing its old picture; target size and content mode keep different renderings apart.
QString cacheKey(const PhotoAsset& asset, const QSize& target, ImageManager::ContentMode mode) {
    return QStringLiteral("%1|%2|%3|%4x%5|%6")
        .arg(asset.path)
        .arg(asset.modificationDate.toMSecsSinceEpoch())
        .arg(asset.fileSize)
        .arg(target.width())
        .arg(target.height())
        .arg(int(mode));
}

int costKiB(const QImage& picture) {
    // Cost is counted in KiB to fit QCache's int cost: a picture of 262144 bytes costs 256, and
    // anything under 1 KiB still costs 1.
    return std::max(1, int(picture.sizeInBytes() / 1024));
}

} // namespace

ImageManager& ImageManager::defaultManager() {
    static ImageManager* manager = new ImageManager();
    return *manager;
}

ImageManager::ImageManager(qint64 cacheBytes, int threads, QObject* parent)
    : QObject(parent)
    , m_alive(std::make_shared<ImageManager*>(this)) {
    // With the default 96 MiB this gives a limit of 98304 KiB.
    m_cache.setMaxCost(int(std::max<qint64>(1, cacheBytes / 1024)));
    m_pool.setMaxThreadCount(threads > 0 ? threads : std::max(1, QThread::idealThreadCount()));
}

ImageManager::~ImageManager() {
    *m_alive = nullptr;
    // Cancelling first makes queued tasks that still start return at once; the wait is needed
    // because running tasks use this object's cache, lock and counters.
    for (const auto& r : std::as_const(m_requests))
        r->cancelled = true;
    m_pool.clear();
    m_pool.waitForDone();
}

int ImageManager::requestImage(const PhotoAssetPtr& asset, const QSize& targetSize, ContentMode contentMode,
                               const Options& options, ResultHandler handler) {
    const int id = m_nextId++;
    auto request = std::make_shared<Request>();
    request->handler = std::move(handler);
    m_requests.insert(id, request);
    std::weak_ptr<ImageManager*> alive = m_alive;
    if (!asset) {
        // A null asset is still answered asynchronously, with a null picture as its only delivery.
        mainQueue().async([alive, id] {
            if (auto self = alive.lock(); self && *self)
                (*self)->deliver(id, {}, false, true);
        });
        return id;
    }

    const bool fullSize = targetSize.width() < 0;
    const QSize target = fullSize ? QSize() : targetSize;
    const QString key = fullSize ? QString() : cacheKey(*asset, target, contentMode);
    if (!fullSize) {
        QMutexLocker lock(&m_cacheLock);
        if (const QImage* hit = m_cache.object(key)) {
            const QImage picture = *hit;
            mainQueue().async([alive, id, picture] {
                if (auto self = alive.lock(); self && *self)
                    (*self)->deliver(id, picture, false, true);
            });
            return id;
        }
        // Opportunistic: a picture of this asset at another size shows at once while the right one decodes.
        if (options.deliveryMode == DeliveryMode::opportunistic) {
            const QString other = m_lastKeyOfAsset.value(asset->path);
            // The remembered key may already have been evicted, and then no degraded picture is
            // sent.
            if (const QImage* near = other.isEmpty() ? nullptr : m_cache.object(other)) {
                const QImage picture = *near;
                mainQueue().async([alive, id, picture] {
                    if (auto self = alive.lock(); self && *self)
                        (*self)->deliver(id, picture, true, false);
                });
            }
        }
    }

    const bool fill = contentMode == ContentMode::aspectFill;
    const QString path = asset->path;
    auto* task = QRunnable::create([this, alive, request, id, path, target, fill, key] {
        if (request->cancelled)
            return;
        if (isMainThread())
            ++m_mainThreadDecodes;
        ++m_decodes;
        const QImage picture = decodePicture(path, target, fill);
        // Full-size decodes, which have an empty key, and failed decodes are not cached.
        if (!key.isEmpty() && !picture.isNull()) {
            QMutexLocker lock(&m_cacheLock);
            m_cache.insert(key, new QImage(picture), costKiB(picture));
            m_lastKeyOfAsset.insert(path, key);
        }
        mainQueue().async([alive, id, picture] {
            if (auto self = alive.lock(); self && *self)
                (*self)->deliver(id, picture, false, true);
        });
    });
    // The newest request first: the pool runs higher priorities first.
    m_pool.start(task, id & 0x3fffffff);
    return id;
}

void ImageManager::deliver(int id, const QImage& picture, bool degraded, bool last) {
    const auto it = m_requests.constFind(id);
    if (it == m_requests.cend())
        return;
    const std::shared_ptr<Request> request = *it;
    // Only the last delivery removes the request, so an opportunistic degraded picture leaves it
    // in place for the final one.
    if (last)
        m_requests.remove(id);
    if (request->cancelled)
        return;
    if (request->handler)
        request->handler(picture, degraded);
}

void ImageManager::cancelImageRequest(int requestId) {
    const auto it = m_requests.find(requestId);
    if (it == m_requests.end())
        return;
    (*it)->cancelled = true;
    // Once it is removed, later deliveries find no id and stop in deliver(); the flag stops a task
    // that has not started yet.
    m_requests.erase(it);
}

qint64 ImageManager::cacheBytes() const {
    QMutexLocker lock(&m_cacheLock);
    return qint64(m_cache.totalCost()) * 1024;
}

void ImageManager::clearCache() {
    QMutexLocker lock(&m_cacheLock);
    m_cache.clear();
    m_lastKeyOfAsset.clear();
}

void ImageManager::waitForDone() {
    m_pool.waitForDone();
}

} // namespace platform
