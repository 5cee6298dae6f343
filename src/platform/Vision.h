// Face-rectangle and human-rectangle detection, the stand-in for the phone OS's vision requests.
// Boxes are normalised to 0 … 1 of the picture's width and height with the origin at the bottom-left
// corner, as callers of the vision requests expect. Detection runs on a reduced copy of the picture (the
// normalised boxes are the same), because detectors on 12-megapixel originals take seconds and find false
// faces in texture. Thread-safe: each thread keeps its own detector objects.
#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

#include <optional>

namespace platform {

// nullopt when the request cannot be performed (no bitmap, detector files missing); an empty list when it
// ran and found nothing.
std::optional<QList<QRectF>> detectFaceRectangles(const QImage& picture);
std::optional<QList<QRectF>> detectHumanRectangles(const QImage& picture);

// Converts a normalised bottom-left-origin box into pixel coordinates of a picture of `size` with the
// origin at the top left.
QRectF denormalizedRect(const QRectF& normalized, const QSizeF& size);

} // namespace platform
