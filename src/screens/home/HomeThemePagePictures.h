// Theme pictures as the theme page, the story viewer and the preview show them: reduced to cover 512 × 512
// (the shared scaledPicture without stretch), decoded on the global queue through the resources' bounded
// decode cache, and kept in a bounded cache of their own. Requests and answers are main-thread; the decoding
// never is.
#pragma once

#include "platform/resources/Resources.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <atomic>
#include <functional>
#include <optional>

namespace screens {

class ThemePictures {
public:
    using Answer = std::function<void(const QImage&)>;
    // Every theme picture shown by these screens covers this size.
    static constexpr qreal coverSide = 512;
    // Bound of the reduced pictures kept, in KiB.
    static constexpr int cacheKiB = 32 * 1024;

    static ThemePictures& shared();

    // The picture reduced to cover 512; absent stays absent (a null picture). Any thread.
    static QImage reduced(const QImage& picture);

    // The reduced picture when it is cached, without decoding anything.
    std::optional<QImage> cached(const platform::AssetPicture& picture) const;

    // Answers the reduced picture on the main thread: in the caller's turn when it is cached (or the
    // picture is absent: a null picture), else once the global queue has decoded and reduced it. The answer
    // is dropped when `receiver` died meanwhile. Requests for one file in flight share one decode.
    void request(const platform::AssetPicture& picture, QObject* receiver, Answer answer);

    // How many decodes ran, and how many of them ran on the main thread (always 0 unless broken).
    int decodeCount() const { return m_decodes.load(); }
    int mainThreadDecodeCount() const { return m_mainThreadDecodes.load(); }
    // Bytes held by the reduced cache.
    qint64 cachedBytes() const;
    // Empties the cache (tests and benchmarks that start cold).
    void clear();

private:
    ThemePictures() = default;
    struct Waiter {
        QPointer<QObject> receiver;
        Answer answer;
    };
    void finish(const QString& path, const QImage& image);

    QHash<QString, QList<Waiter>> m_waiting;
    std::atomic<int> m_decodes{0};
    std::atomic<int> m_mainThreadDecodes{0};
};

} // namespace screens
