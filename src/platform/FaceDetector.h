// The trained face detector behind detectFaceRectangles: an SSD MobileNet v1 network (the bundled
// `face_detector_ssd.tflite`, see tools/model) run through the interpreter on the picture fitted into the
// top-left corner of a 512 × 512 square, its 5118 box encodings decoded against the network's anchors, and
// overlapping boxes suppressed greedily by score.
//
// The steps are public so that each can be tested on its own; boxes are (ymin, xmin, ymax, xmax) in 0 … 1 of
// the 512 square, as the network writes them.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace platform::faces {

constexpr int kInputSide = 512;
constexpr int kAnchorCount = 5118;
// face-api's defaults: a face needs a score above 0.5; boxes overlapping a better one by more than half of
// their union are the same face.
constexpr float kMinScore = 0.5f;
constexpr float kOverlap = 0.5f;
constexpr int kMaxFaces = 100;

struct Box {
    float ymin = 0, xmin = 0, ymax = 0, xmax = 0;
    bool operator==(const Box&) const = default;
};

// The network's anchors in output order: six grids (32, 16, 8, 4, 2, 1 cells a side), per cell three boxes
// on the finest grid (scale 0.1 square, 0.2 at aspect 2 and 1/2) and six on the others (scale s square, the
// geometric mean of s and the next scale square, then aspects 2, 1/2, 3, 1/3), scales 0.2 … 0.95.
const std::vector<Box>& anchors();

// A box encoding (ty, tx, th, tw) against its anchor: centre moved by t/10 of the anchor's size, size scaled
// by exp(t/5).
Box decode(const float* encoding, const Box& anchor);

float intersectionOverUnion(const Box& a, const Box& b);

// Indices of the boxes kept, best score first: candidates scoring above `minScore`, each dropped when it
// overlaps an already kept box by more than `overlap` (intersection over union), at most `maxResults`.
// Equal scores keep their input order.
std::vector<int> nonMaxSuppression(const std::vector<Box>& boxes, const std::vector<float>& scores,
                                   float minScore, float overlap, int maxResults);

struct Face {
    QRectF rect; // normalised to the picture, origin at the top left
    float score = 0;
};

// The network's input for a picture: the picture reduced (area averaging) so its longer side is 512 pixels,
// at the top left of a black 512 × 512 square, as floats R, G, B in 0 … 255. `contentSize` receives the
// reduced picture's size within the square.
std::vector<float> inputFor(const QImage& picture, QSize* contentSize);

// Decoded, suppressed detections mapped from the square onto the picture (clipped to it); empty boxes are
// dropped. `encodings` holds 4 floats per anchor, `scores` 3 per anchor (index 1 is the face).
std::vector<Face> facesFrom(const float* encodings, const float* scores, const QSize& contentSize,
                            float minScore = kMinScore);

// Runs the whole detection with the model at `modelPath`; nullopt when the model cannot be loaded or run.
// Interpreters are kept between calls (two at most, one per concurrent caller).
std::optional<std::vector<Face>> detect(const QImage& picture, const QString& modelPath);

} // namespace platform::faces
