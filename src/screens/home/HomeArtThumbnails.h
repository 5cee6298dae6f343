// The gallery's pictures: an art's preview file decoded off the main thread at the size its cell shows it,
// kept in a cache bounded in bytes, so scrolling through any number of arts holds only about a screenful or
// two of small pictures. A request whose cell went away before its turn is skipped without decoding.
//
// Main thread for every member; decoding runs on a small pool of its own and answers on the main queue.
#pragma once

#include "library/Model.h"

#include <QCache>
#include <QImage>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

namespace screens {

class HomeArtThumbnails {
public:
    static HomeArtThumbnails& shared();
    explicit HomeArtThumbnails(qint64 maxBytes = 48LL * 1024 * 1024);
    ~HomeArtThumbnails();

    // Cancels the request it was answered for when reset or destroyed.
    using Ticket = std::shared_ptr<std::atomic<bool>>;

    // Asks for the art's preview covering `pixelSize`. A cached picture is answered at once (the completion
    // runs before request returns); otherwise the completion runs later on the main queue with the decoded
    // picture (null when there is none), unless the ticket was cancelled first.
    Ticket request(const ModelPtr& art, const QSize& pixelSize,
                   std::function<void(const QImage&)> completion);
    static void cancel(const Ticket& ticket) {
        if (ticket)
            ticket->store(false);
    }

    qint64 cachedBytes() const { return m_cache.totalCost() * 1024LL; }
    int cachedCount() const { return m_cache.count(); }
    qint64 maxBytes() const { return m_cache.maxCost() * 1024LL; }
    // Decodes done since start (benchmarks and tests).
    int decodeCount() const { return m_decodes.load(); }
    // Waits for the pool (tests, benchmarks).
    void waitForDone() { m_pool.waitForDone(); }
    void clear() { m_cache.clear(); }
    // Drops every cached size of the art's preview: its file was rewritten (new adjustments, a new picture).
    void forget(const ModelPtr& art);

    // The preview file decoded so that it covers `pixelSize` (aspect kept), or null. Any thread.
    static QImage decodeCovering(const QString& path, const QSize& pixelSize);

private:
    static QString key(const QString& path, const QSize& size);
    QCache<QString, QImage> m_cache; // cost in KiB
    QThreadPool m_pool;
    std::atomic<int> m_decodes{0};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace screens
