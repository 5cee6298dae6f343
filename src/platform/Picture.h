// Pictures are QImage. A picture has a size in points (pixels ÷ device pixel ratio); every helper here draws
// on a canvas of pixel scale 1, so its result has one pixel per point. Decoding applies the file's
// orientation. All functions are pure and thread-safe.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace platform {

// The picture's size in points.
QSizeF pointSize(const QImage& picture);

// Pixel size of a scale-1 canvas for a size in points: fractions are rounded up, as a drawing canvas does.
QSize canvasSize(const QSizeF& points);

// The picture redrawn at its own point size on a scale-1 canvas.
QImage redrawn(const QImage& picture);

// stretch: exactly `size`. Otherwise scaled by the larger of the two factors so that it covers `size`,
// aspect kept, nothing cut (the result may be larger than `size` on one side).
QImage scaledPicture(const QImage& picture, const QSizeF& size, bool stretch);

// A canvas of exactly `size`; the picture drawn from the top-left corner at 1.01 × `size`, so the right and
// bottom 1 % fall outside and the canvas is fully covered.
QImage resizeTo(const QImage& picture, const QSizeF& size);

// A canvas of exactly `size` with the picture stretched into all of it.
QImage stretchTo(const QImage& picture, const QSizeF& size);

// JPEG at quality 1.0 (Qt's 100). Empty bytes for a null picture.
QByteArray jpegData(const QImage& picture);
// Writes JPEG at quality 1.0; false when the picture is null or the file cannot be written.
// The file is replaced atomically.
bool writeJpeg(const QImage& picture, const QString& path);

// Decodes bytes or a file with the orientation applied; a null picture when undecodable.
QImage pictureFromData(const QByteArray& bytes);
QImage pictureFromFile(const QString& path);

} // namespace platform
