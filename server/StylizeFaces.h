// The renderer's faces drawn from their geometry: each face's landmarks and irises (the trained face
// detector, face mesh and iris networks of platform/vision) become the masks that keep photo lines off the
// face, a mild enlargement of the eyes, and a few clean strokes: the eye white, a large iris disc with a
// top-to-bottom gradient in the eye's own hue and catch-lights, a tapered upper lash line and a thin lower
// one, tapered brows, a nose tick, the mouth's seam with tinted lips (an open mouth's teeth one white shape).
// Faces below kSmallFace pixels across get two dark ovals with a catch-light and a mouth line.
//
// Internal to the renderer (Stylize.cpp); deterministic like it.
#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace stylize::faces {

// Below this width (output pixels) a face gets the simplified drawing.
constexpr float kSmallFace = 48.0f;

struct FaceShape {
    std::vector<cv::Point2f> points; // the 468 landmarks
    cv::Point2f iris[2];             // the subject's right eye, then the left
    float irisRadius[2] = {0, 0};
    float roll = 0;      // radians, the eye line's turn
    float across = 0;    // the face's width (the face oval's extent along the eye line)
    cv::Rect box;        // the face oval's bounding box
    cv::Vec3f eyeColour; // BGR 0 … 255 of the photo's irises
    cv::Vec3f browColour;
    cv::Vec3f lipColour;
    // Glasses seen in the photo: each lens's rim (a closed curve) and the bridge between them; empty without.
    std::vector<std::vector<cv::Point2f>> rims;
    std::vector<cv::Point2f> bridge;
};

// The rims of glasses around the eyes of `shape` in the photo `bgr`: thin dark lines that ring both eyes
// (or one eye and the bridge over the nose) at a lens's distance. Sets shape.rims and shape.bridge, or
// clears them when the photo shows no frames there.
void findGlasses(const cv::Mat& bgr, FaceShape& shape);

// The faces of a picture from the trained networks, in its pixels; nullopt when the landmark networks cannot
// run (said once on the console for those model files), so the caller draws faces from the photo instead.
std::optional<std::vector<FaceShape>> findFaceShapes(const cv::Mat& bgr);

// The person mask of a picture (soft, 0 … 1, a 256 × 256 square stretched over the picture); nullopt when the
// network cannot run (said once on the console for that file).
std::optional<cv::Mat> findPerson(const cv::Mat& bgr);

// The renderer's face masks (soft, 0 … 1, at a picture `scale` times the shapes' picture): the inner face
// (where no photo line is drawn and the skin is one even tone), the features inside it (none: they are
// drawn), the head, the subject, the band along the jaw where the drawn jaw line stands instead of the
// photo's edges, and the neck below the jaw (where skin lies in the chin's deep shadow).
void shapeMasks(const std::vector<FaceShape>& shapes, cv::Size size, double scale, float unit, cv::Mat& inner,
                cv::Mat& features, cv::Mat& head, cv::Mat& subject, cv::Mat& jaw, cv::Mat& neck);

// The jaw line's points (from ear to ear past the chin) of a face's landmarks.
std::vector<cv::Point2f> jawLine(const FaceShape& shape);

// The photo's fine lightness variation at `size` (the standard deviation of L* over 3 × 3 pixels of the photo
// reduced to that size, a little blurred): hair strands, lace and print vary; skin, even in shade, hardly
// does.
cv::Mat fineTexture(const cv::Mat& bgr, cv::Size size, float unit);

// Skin beyond the face oval (neck, ears, hands; soft, 0 … 1, the size of `lab`): the colours of the skin of
// the nearest face (its hue, lighter or darker; much darker on the `neck`), so that each person of a group
// keeps their own, within `near` (the person), smooth (where `texture`, the photo's fine lightness variation,
// is low: hair of the skin's hue and patterned cloth are not skin), wrinkles and creases closed into it.
// `lab` is the picture in L*a*b* floats, `inner` the inner face at its size, `scale` from the shapes' picture
// to it.
cv::Mat bodySkin(const cv::Mat& lab, const std::vector<FaceShape>& shapes, double scale, const cv::Mat& inner,
                 const cv::Mat& neck, const cv::Mat& near, const cv::Mat& texture, float unit);

// Hair (soft, 0 … 1, at a picture `scale` times the shapes' picture, the size of `person`): the person around
// and above each face that is not `skin`, down to the chin, in the colours of the hair seen at the temples
// (a cap, a hat and their badges are not hair); and the highlight band across each crown within it. Both
// empty without a person mask or without hair at the temples. `lab` is the picture in L*a*b* floats.
void hairMasks(const std::vector<FaceShape>& shapes, const cv::Mat& person, const cv::Mat& skin,
               const cv::Mat& lab, double scale, float unit, cv::Mat& hair, cv::Mat& band);

// How much the eyes are enlarged at the centre of each eye (0.1 = 10 %).
float eyeEnlargement(float strength, bool chibi);

// How much the jaw is narrowed: the share of its distance from the face's middle line it moves inward.
float jawNarrowing(float strength, bool chibi);

// Draws the faces onto `out` (8-bit BGR, `scale` times the shapes' picture): the eyes enlarged by `enlarge`
// first, then the strokes with the opacity `amount`, their chroma times `saturation` (the picture's grade),
// the jaw line in the picture's `ink`.
// The jaw is narrowed by `narrow` first (a smooth warp of the lower face towards its middle line).
void drawFaces(cv::Mat& out, const std::vector<FaceShape>& shapes, float scale, float enlarge, float amount,
               float saturation = 1.0f, const cv::Vec3f& ink = cv::Vec3f(20, 20, 30), float narrow = 0.0f);

// A shape's points mapped as drawFaces maps them (scaled, jaw narrowed, eyes enlarged), for tests.
FaceShape mappedShape(const FaceShape& shape, float scale, float enlarge, float narrow = 0.0f);

} // namespace stylize::faces
