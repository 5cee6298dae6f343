/*
 * Computes the result frame's proportion and size and how a picture covers a pane, and renders the
 * exported frame. composeFrame draws on transparent canvases at `scale` pixels per point: one
 * canvas for the single view, two layers combined onto a third for the twin view.
 */
#include "imaging/Framing.h"

#include "platform/Picture.h"

#include <QPainter>

#include <algorithm>

namespace imaging {

std::optional<QSizeF> frameAspect(STVResultValues::Ratio ratio, STVResultValues::Preview preview,
                                  const std::optional<QSizeF>& pictureSize) {
    if (auto fixed = aspectSize(ratio)) {
        return fixed;
    }
    if (!pictureSize || pictureSize->isEmpty()) {
        return std::nullopt;
    }
    // A generated picture of 300×400 in the twin view gives an aspect of 600×400, room for the
    // photo and the result side by side.
    const double widthFactor = preview == STVResultValues::Preview::twin ? 2.0 : 1.0;
    return QSizeF(pictureSize->width() * widthFactor, pictureSize->height());
}

std::optional<QSizeF> fitSize(bool fit, double width, double height, const std::optional<QSizeF>& aspect) {
    if (!aspect || aspect->isEmpty()) {
        return std::nullopt;
    }
    const double sx = width / aspect->width();
    const double sy = height / aspect->height();
    // For aspect 600×400 in an area of 300×300: sx = 0.5 and sy = 0.75, so fitting gives 300×200
    // and covering gives 450×300.
    const double scale = fit ? std::min(sx, sy) : std::max(sx, sy);
    return QSizeF(aspect->width() * scale, aspect->height() * scale);
}

bool isColumn(const QSizeF& frame) {
    // A 100×110 frame is exactly 10 taller, which is not more than 10, so it stays a row.
    return frame.height() - frame.width() > 10;
}

PaneFit paneFit(const QSizeF& picture, const QSizeF& pane) {
    if (picture.isEmpty()) {
        return {};
    }
    // The larger factor makes the picture cover the pane: a 200×100 picture in a 100×100 pane gets
    // s = 1, content 200×100 and offset (50, 0).
    const double s = std::max(pane.width() / picture.width(), pane.height() / picture.height());
    const QSizeF content(picture.width() * s, picture.height() * s);
    return {content,
            QPointF(content.width() / 2 - pane.width() / 2, content.height() / 2 - pane.height() / 2)};
}

QRectF visibleRect(const QSizeF& contentSize, double zoom, const QPointF& contentOffset) {
    return QRectF(-contentOffset, contentSize * zoom);
}

namespace {

QImage canvas(const QSizeF& points, double scale) {
    QImage image(platform::canvasSize(points * scale), QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) {
        image.fill(Qt::transparent);
    }
    return image;
}

void drawInto(QImage& target, const QImage& picture, const std::optional<QRectF>& rect, double scale) {
    if (!rect || picture.isNull() || target.isNull()) {
        return;
    }
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    painter.drawImage(*rect, picture, QRectF(QPointF(0, 0), picture.size()));
}

} // namespace

QImage composeFrame(const QImage& photo, const QImage& adjusted, const std::optional<QRectF>& before,
                    const std::optional<QRectF>& after, const QSizeF& inSize,
                    STVResultValues::Preview preview, double scale) {
    QImage out = canvas(inSize, scale);
    if (out.isNull()) {
        return {};
    }
    if (preview == STVResultValues::Preview::single) {
        drawInto(out, adjusted, after, scale);
        return out;
    }
    QImage layerA = canvas(inSize, scale);
    QImage layerB = canvas(inSize, scale);
    drawInto(layerA, photo, before, scale);
    drawInto(layerB, adjusted, after, scale);
    const double w = inSize.width();
    const double h = inSize.height();
    // Layer B is frame-sized but placed at half the frame's width or height, so only its first
    // half lands on the canvas; the rest falls outside and is cut.
    const QRectF placeB = isColumn(inSize) ? QRectF(0, h / 2, w, h) : QRectF(w / 2, 0, w, h);
    QPainter painter(&out);
    painter.scale(scale, scale);
    painter.drawImage(QRectF(0, 0, w, h), layerA);
    painter.drawImage(placeB, layerB);
    return out;
}

} // namespace imaging
