/*
 * Builds every resize variant on one drawing routine. Each variant picks a canvas size in points
 * and a target rectangle. drawInto then paints the picture into that rectangle on a transparent
 * scale-1 canvas whose pixel size comes from canvasSize. Point sizes divide pixels by the device
 * pixel ratio, and results from opaque pictures are converted to RGB32. JPEG output is written
 * through an in-memory buffer, and decoding uses QImageReader with automatic orientation.
 */
#include "platform/Picture.h"

#include "platform/Foundation.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace platform {

namespace {

QImage canvas(const QSizeF& points) {
    const QSize pixels = canvasSize(points);
    if (pixels.isEmpty()) {
        return {};
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Parts of the canvas the target rectangle does not reach stay transparent.
    image.fill(Qt::transparent);
    return image;
}

QImage drawInto(const QImage& picture, const QSizeF& canvasPoints, const QRectF& target) {
    if (picture.isNull()) {
        return {};
    }
    QImage out = canvas(canvasPoints);
    if (out.isNull()) {
        return {};
    }
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source mode copies the picture's pixels, alpha included, instead of blending them over the
    // canvas.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(target, picture, QRectF(QPointF(0, 0), picture.size()));
    painter.end();
    // Opaque pictures stay opaque, so JPEG writing and comparisons see plain RGB.
    if (!picture.hasAlphaChannel()) {
        out = out.convertToFormat(QImage::Format_RGB32);
    }
    return out;
}

} // namespace

QSizeF pointSize(const QImage& picture) {
    if (picture.isNull()) {
        return {};
    }
    // A ratio of 0 or below counts as 1, which keeps the division finite.
    const qreal ratio = picture.devicePixelRatio() > 0 ? picture.devicePixelRatio() : 1.0;
    return QSizeF(picture.width() / ratio, picture.height() / ratio);
}

QSize canvasSize(const QSizeF& points) {
    // Written with negation so a NaN width or height also yields an empty size.
    if (!(points.width() > 0) || !(points.height() > 0)) {
        return {};
    }
    // A hair of tolerance so that 767.9999999 from floating maths does not become 768 + 1.
    const auto up = [](qreal v) { return static_cast<int>(std::ceil(v - 1e-6)); };
    // Example: 767.9999999 becomes 768, while 768.2 still becomes 769.
    return QSize(up(points.width()), up(points.height()));
}

QImage redrawn(const QImage& picture) {
    const QSizeF size = pointSize(picture);
    return drawInto(picture, size, QRectF(QPointF(0, 0), size));
}

QImage scaledPicture(const QImage& picture, const QSizeF& size, bool stretch) {
    if (stretch) {
        return stretchTo(picture, size);
    }
    const QSizeF own = pointSize(picture);
    if (own.isEmpty() || size.isEmpty()) {
        return {};
    }
    // The larger factor makes the result cover size: a 400×200 picture asked for 100×100 gives
    // max(0.25, 0.5) = 0.5 and a 200×100 result.
    const qreal factor = std::max(size.width() / own.width(), size.height() / own.height());
    const QSizeF target(own.width() * factor, own.height() * factor);
    return drawInto(picture, target, QRectF(QPointF(0, 0), target));
}

QImage resizeTo(const QImage& picture, const QSizeF& size) {
    // For a 200×100 size the picture is drawn at 202×101, so its rightmost 2 points and bottom 1
    // point fall outside the canvas.
    return drawInto(picture, size, QRectF(0, 0, size.width() * 1.01, size.height() * 1.01));
}

QImage stretchTo(const QImage& picture, const QSizeF& size) {
    return drawInto(picture, size, QRectF(QPointF(0, 0), size));
}

QByteArray jpegData(const QImage& picture) {
    if (picture.isNull()) {
        return {};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG carries no alpha, so a picture with alpha is converted to RGB32 first.
    const QImage opaque = picture.hasAlphaChannel() ? picture.convertToFormat(QImage::Format_RGB32) : picture;
    if (!opaque.save(&buffer, "JPEG", 100)) {
        return {};
    }
    return bytes;
}

bool writeJpeg(const QImage& picture, const QString& path) {
    const QByteArray bytes = jpegData(picture);
    // An empty encoding short-circuits, so no file is replaced when encoding fails.
    return !bytes.isEmpty() && replaceFileAtomically(path, bytes);
}

QImage pictureFromData(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

QImage pictureFromFile(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace platform
