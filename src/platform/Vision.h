// Face-rectangle and human-rectangle detection, the stand-in for the phone OS's vision requests.
// Boxes are normalised to 0 … 1 of the picture's width and height with the origin at the bottom-left
// corner, as callers of the vision requests expect. Detection runs on a reduced copy of the picture (the
// normalised boxes are the same), because detectors on 12-megapixel originals take seconds and find false
// faces in texture. Thread-safe.
//
// Faces come from the trained detector (FaceDetector.h) with the bundled model `face_detector_ssd.tflite`
// (VELUMO_FACE_MODEL names another file). When that file is missing or cannot run, a console line says so
// and OpenCV's frontal-face Haar cascade answers instead (VELUMO_FACE_CASCADE names another cascade).
// Persons come from OpenCV's HOG people detector.
#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

#include <optional>

namespace platform {

// nullopt when the request cannot be performed (no bitmap, no detector at all); an empty list when it ran
// and found nothing.
std::optional<QList<QRectF>> detectFaceRectangles(const QImage& picture);
// The Haar cascade alone (the fallback above), for comparisons.
std::optional<QList<QRectF>> detectFaceRectanglesWithCascade(const QImage& picture);
std::optional<QList<QRectF>> detectHumanRectangles(const QImage& picture);

// Converts a normalised bottom-left-origin box into pixel coordinates of a picture of `size` with the
// origin at the top left.
QRectF denormalizedRect(const QRectF& normalized, const QSizeF& size);

} // namespace platform
