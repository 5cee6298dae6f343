/*
 * Turns an art's preview file into a small picture for a gallery cell and keeps recent ones in a
 * cache keyed by file path and pixel size, with costs counted in KiB. request answers from the
 * cache at once when it can; otherwise it decodes on a two-thread pool and hands the result back
 * on the main queue, where it is cached and passed to the completion. The completion is skipped if
 * the caller's ticket was cancelled first. A shared flag held by the instance is checked before
 * delivering, so nothing is cached or called once the instance is gone. A preview file that is
 * missing is first rebuilt through the art.
 */
#include "screens/home/HomeArtThumbnails.h"

#include "library/LibraryFolder.h"
#include "platform/Queues.h"

#include <QFile>
#include <QImageReader>

namespace screens {

HomeArtThumbnails& HomeArtThumbnails::shared() {
    static HomeArtThumbnails* thumbnails = new HomeArtThumbnails(); // lives until the process ends
    return *thumbnails;
}

HomeArtThumbnails::HomeArtThumbnails(qint64 maxBytes) {
    // The budget is turned into KiB for the cache, so the default 48 MiB gives 49152; the max
    // keeps a budget under 1 KiB at 1 rather than 0.
    m_cache.setMaxCost(int(std::max<qint64>(1, maxBytes / 1024)));
    // Two decoders keep up with a fast scroll and leave the other cores to rendering and generation.
    m_pool.setMaxThreadCount(2);
    // Pool threads that sit idle for five seconds exit.
    m_pool.setExpiryTimeout(5000);
}

HomeArtThumbnails::~HomeArtThumbnails() {
    *m_alive = false;
    // Queued decodes that have not started are dropped, and running ones are waited for, because
    // their tasks use this instance.
    m_pool.clear();
    m_pool.waitForDone();
}

QString HomeArtThumbnails::key(const QString& path, const QSize& size) {
    // For example, "/p/a.jpg" at 200x300 gives "/p/a.jpg@200x300", so each pixel size of a preview
    // has its own entry.
    return path + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
           QString::number(size.height());
}

QImage HomeArtThumbnails::decodeCovering(const QString& path, const QSize& pixelSize) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize full = reader.size();
    if (!full.isValid() || full.isEmpty())
        return QImage();
    // reader.size() is the stored size; with a quarter turn it is swapped so it matches the
    // upright picture compared against pixelSize.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        full.transpose();
    // For example, 4000x3000 covering 200x200 gives 266x200: the smallest size keeping the aspect
    // that fills both sides.
    const QSize target = full.scaled(pixelSize, Qt::KeepAspectRatioByExpanding);
    // JPEG decodes straight at a reduced scale: never a full-size picture for a small cell.
    if (target.width() < full.width()) {
        QSize scaled = target;
        // The scaled size applies before the orientation transform, so it is swapped back into the
        // stored orientation.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            scaled.transpose();
        reader.setScaledSize(scaled);
    }
    QImage picture = reader.read();
    if (picture.isNull())
        return QImage();
    return picture.convertToFormat(QImage::Format_RGB32);
}

void HomeArtThumbnails::forget(const ModelPtr& art) {
    if (!art)
        return;
    // The trailing '@' matches every size entry of this preview but not a longer path that starts
    // the same way.
    const QString prefix = library::artFilePath(art->previewName()) + QLatin1Char('@');
    const QList<QString> keys = m_cache.keys();
    for (const QString& k : keys)
        if (k.startsWith(prefix))
            m_cache.remove(k);
}

HomeArtThumbnails::Ticket HomeArtThumbnails::request(const ModelPtr& art, const QSize& pixelSize,
                                                     std::function<void(const QImage&)> completion) {
    // A ticket is returned even for answers given at once, so callers can cancel any ticket the
    // same way.
    auto ticket = std::make_shared<std::atomic<bool>>(true);
    if (!art || pixelSize.isEmpty()) {
        completion(QImage());
        return ticket;
    }
    const QString path = library::artFilePath(art->previewName());
    const QString cacheKey = key(path, pixelSize);
    if (const QImage* cached = m_cache.object(cacheKey)) {
        completion(*cached);
        return ticket;
    }
    const std::weak_ptr<bool> alive = m_alive;
    auto deliver = [this, alive, ticket, cacheKey,
                    completion = std::move(completion)](const QImage& picture) {
        if (alive.expired())
            return;
        // The picture is cached even when the ticket was cancelled, so a later cell asking for the
        // same size gets it without decoding; null results are not cached and are tried again next
        // time.
        if (!picture.isNull())
            m_cache.insert(cacheKey, new QImage(picture),
                           int(std::max<qint64>(1, picture.sizeInBytes() / 1024)));
        if (ticket->load())
            completion(picture);
    };
    const auto decodeLater = [this, ticket, path, pixelSize, deliver]() {
        m_pool.start([this, ticket, path, pixelSize, deliver] {
            if (!ticket->load())
                return; // the cell went away before this picture's turn
            QImage picture = decodeCovering(path, pixelSize);
            ++m_decodes;
            // Delivery goes through the main queue, because the cache and the completion are used
            // only there.
            platform::mainQueue().async([deliver, picture] { deliver(picture); });
        });
    };
    if (QFile::exists(path)) {
        decodeLater();
    } else {
        // An art whose preview file went missing: the record makes it again, then it is read at cell size.
        art->loadPreview([ticket, decodeLater, deliver](const QImage& preview) {
            if (!ticket->load())
                return;
            // A preview that could not be made is answered as a null picture. Otherwise the
            // rewritten file is decoded at the cell's size instead of the returned preview being
            // used.
            if (preview.isNull())
                deliver(QImage());
            else
                decodeLater();
        });
    }
    return ticket;
}

} // namespace screens
