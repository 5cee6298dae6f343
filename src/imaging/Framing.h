// The geometry of the result frame and the composition of the exported picture, as plain functions: the
// result state and the result panes call them; nothing here knows a screen or the library.
//
// All sizes and rectangles are in points. Pure and thread-safe.
#pragma once

#include "imaging/ResultValues.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace imaging {

// The proportion the frame takes: the ratio's aspect size, or for `original` the generated picture's size
// with its width doubled in the twin view. None for `original` without a picture.
std::optional<QSizeF> frameAspect(STVResultValues::Ratio ratio, STVResultValues::Preview preview,
                                  const std::optional<QSizeF>& pictureSize);

// The frame size for an available area of width × height: the aspect scaled by the smaller factor when `fit`
// (the frame fits the area), by the larger otherwise (it covers the area). None without an aspect.
std::optional<QSizeF> fitSize(bool fit, double width, double height, const std::optional<QSizeF>& aspect);

// Panes stack in a column when the frame is more than 10 points taller than wide, else in a row.
bool isColumn(const QSizeF& frame);

// Where a pane shows its picture after a re-fit: sized to cover the pane (aspect fill) and scrolled so the
// picture's centre is at the pane's centre.
struct PaneFit {
    QSizeF contentSize; // the picture's size in the pane at zoom 1
    QPointF
        contentOffset; // the scroll offset (how far the content's top-left lies left of / above the pane's)
};
PaneFit paneFit(const QSizeF& picture, const QSizeF& pane);

// The picture's on-screen rectangle in the pane's coordinates, for content of `contentSize` (at zoom 1),
// zoomed by `zoom` and scrolled by `contentOffset`.
QRectF visibleRect(const QSizeF& contentSize, double zoom, const QPointF& contentOffset);

// The exported picture of a frame of `inSize` points at `scale` pixels per point. Single: the adjusted
// picture drawn into `after`. Twin: the source photo drawn into `before` on one layer, the adjusted picture
// into `after` on another, and the second layer placed over the first at the pane border (below in a
// column, right in a row), cut at the canvas. A rectangle that is none leaves its layer empty; a null
// picture draws nothing. Null when the frame is empty.
QImage composeFrame(const QImage& photo, const QImage& adjusted, const std::optional<QRectF>& before,
                    const std::optional<QRectF>& after, const QSizeF& inSize,
                    STVResultValues::Preview preview, double scale = 4.0);

} // namespace imaging
