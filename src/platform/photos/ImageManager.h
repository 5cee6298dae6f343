// Pictures of library assets at the size they are shown (the platform's image manager).
//
// Every decode runs on the manager's own pool (never on the main thread); results are delivered on the main
// queue. Thumbnails go through a bounded cache (by bytes), so memory does not grow with the library. The
// newest request is decoded first, so the cells the user looks at now win over those scrolled past, and a
// cancelled request that has not started is never decoded.
//
// Delivery modes as the platform has them: opportunistic may deliver twice — at once a degraded picture (a
// cached picture of the same asset at another size), then the final one; high quality and fast deliver once.
// Full-size requests are not cached. Main thread for every call.
#pragma once

#include "platform/photos/PhotoLibrary.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

namespace platform {

class ImageManager : public QObject {
    Q_OBJECT
public:
    enum class DeliveryMode { opportunistic = 0, highQualityFormat = 1, fastFormat = 2 };
    enum class ResizeMode { none = 0, fast = 1, exact = 2 };
    enum class ContentMode { aspectFit = 0, aspectFill = 1 };
    struct Options {
        DeliveryMode deliveryMode = DeliveryMode::opportunistic;
        ResizeMode resizeMode = ResizeMode::fast;
        // Desktop pictures are local; kept for the platform's option set.
        bool networkAccessAllowed = false;
    };
    // degraded: a quick picture that a final one follows.
    using ResultHandler = std::function<void(const QImage& picture, bool degraded)>;

    static ImageManager& defaultManager();
    // cacheBytes bounds the thumbnail cache; threads bounds the decoding pool.
    explicit ImageManager(qint64 cacheBytes = 96ll << 20, int threads = 0, QObject* parent = nullptr);
    ~ImageManager() override;

    // A target with a negative width means full size. Answers the request's id; the handler runs on the
    // main queue, never inside this call. A picture that cannot be decoded is delivered as a null picture
    // once.
    int requestImage(const PhotoAssetPtr& asset, const QSize& targetSize, ContentMode contentMode,
                     const Options& options, ResultHandler handler);
    // The request's handler is not called any more; a decode that has not started does not run.
    void cancelImageRequest(int requestId);

    // Figures for tests and the bench.
    qint64 cacheBytes() const;
    int decodeCount() const { return m_decodes.load(); }
    int mainThreadDecodeCount() const { return m_mainThreadDecodes.load(); }
    void clearCache();
    // Blocks until every started decode has finished (tests and shutdown).
    void waitForDone();

private:
    struct Request;
    void deliver(int id, const QImage& picture, bool degraded, bool last);

    QThreadPool m_pool;
    mutable QMutex m_cacheLock;
    QCache<QString, QImage> m_cache;          // cost in KiB
    QHash<QString, QString> m_lastKeyOfAsset; // path → a cached key of that asset
    QHash<int, std::shared_ptr<Request>> m_requests;
    int m_nextId = 1;
    std::atomic<int> m_decodes{0};
    std::atomic<int> m_mainThreadDecodes{0};
    std::shared_ptr<ImageManager*> m_alive;
};

} // namespace platform
