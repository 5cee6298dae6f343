/*
 * Helpers for tests on the main thread: pumping the event loop until a condition holds, paths into
 * the source tree, and a generated picture together with its JPEG encoding.
 */
#include "support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace testsupport {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) {
            // done() is asked once more after the time runs out, so a condition that became true
            // during the last round still counts.
            return done();
        }
        // Each round handles events for up to 20 ms, then sleeps 1 ms so the loop does not spin.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

QString sourcePath(const QString& relative) {
    return QStringLiteral(VELUMO_SOURCE_DIR) + QLatin1Char('/') + relative;
}

QImage gradientPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // For example, a width of 3 gives red 0, 127 and 255 across x. A width or height of 1
            // has no span to divide by and uses 128 instead.
            const int r = width > 1 ? 255 * x / (width - 1) : 128;
            const int g = height > 1 ? 255 * y / (height - 1) : 128;
            line[x] = qRgb(r, g, (r + g) / 4 + 40);
        }
    }
    return picture;
}

QByteArray jpegBytes(const QImage& picture, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes into the in-memory buffer, which writes into `bytes`.
    picture.save(&buffer, "JPEG", quality);
    return bytes;
}

} // namespace testsupport
