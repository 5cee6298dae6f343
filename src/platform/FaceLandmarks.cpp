/*
 * Runs the face mesh network twice and the iris network once per eye over each face box, and maps
 * every answer back into photo pixels. Crop describes a turned, possibly mirrored square of the
 * photo. cropInput samples that square into the float RGB tensor the networks read, through one
 * affine warp, and Crop::toPicture maps the network's crop-pixel outputs back through the same
 * square. detect takes both interpreters from the shared model pool, runs the box crop, then the
 * upright crop from cropForMesh, then both eye crops, and gives both interpreters back after the
 * last box.
 */
#include "platform/FaceLandmarks.h"

#include "platform/ModelPool.h"
#include "platform/interpreter/Interpreter.h"
#include "platform/resources/Resources.h"

#include <QtDebug>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace platform::landmarks {

namespace {

// The iris network's points: the kEyePoints (71) contour points followed by the 5 iris points,
// each written as 3 floats of which only the first two are read.
constexpr int kIrisOutputPoints = 76;

// Turns p about the origin by `angle` radians; rotated(p, -angle) undoes rotated(p, angle), which
// uprightSquare relies on.
QPointF rotated(QPointF p, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {p.x() * c - p.y() * s, p.x() * s + p.y() * c};
}

// The bounding square (in the frame turned by `angle`) of `points`: its centre in the photo and its side.
Crop uprightSquare(const std::vector<QPointF>& points, double angle) {
    // Sentinels that any real coordinate replaces; the only caller, cropForMesh, passes at least
    // kMeshPoints points, so the box is never left inverted.
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
    for (const QPointF& p : points) {
        // Points are taken into the turned frame so the extent is measured along the crop's own
        // axes, and the box centre is turned back into the photo afterwards.
        const QPointF q = rotated(p, -angle);
        x0 = std::min(x0, q.x());
        y0 = std::min(y0, q.y());
        x1 = std::max(x1, q.x());
        y1 = std::max(y1, q.y());
    }
    Crop crop;
    crop.centre = rotated(QPointF((x0 + x1) / 2, (y0 + y1) / 2), angle);
    crop.side = std::max(x1 - x0, y1 - y0);
    crop.angle = angle;
    return crop;
}

} // namespace

// Example: cropSide 192, side 300, angle 0, centre (500, 400), point (144, 96) gives u = (0.75 −
// 0.5) · 300 = 75 and v = 0, so the result is (575, 400); with flip set, u becomes −75 and the
// result is (425, 400).
QPointF Crop::toPicture(QPointF p, int cropSide) const {
    double u = (p.x() / cropSide - 0.5) * side;
    const double v = (p.y() / cropSide - 0.5) * side;
    if (flip) {
        u = -u;
    }
    return centre + rotated(QPointF(u, v), angle);
}

std::vector<float> cropInput(const QImage& picture, const Crop& crop, int cropSide) {
    std::vector<float> input(static_cast<size_t>(cropSide) * cropSide * 3, 0.0f);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull() || crop.side <= 0 || cropSide <= 0) {
        return input;
    }
    // The cv::Mat wraps rgb's pixels without copying them, so rgb must stay alive until the warp
    // is done.
    cv::Mat source(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                   static_cast<size_t>(rgb.bytesPerLine()));
    // A crop that reduces a lot is taken from an area-averaged copy of the region, so fine texture does not
    // alias into the network's input.
    double reduce = crop.side / cropSide;
    QPointF offset(0, 0);
    cv::Mat reduced;
    // Example: crop.side 600 into cropSide 192 gives reduce 3.125, so the area-averaged path is
    // taken. Up to 1.5, the photo is sampled directly.
    if (reduce > 1.5) {
        const double reach = crop.side * 0.75; // half the diagonal of the square, and a little more
        const int x0 = std::clamp(static_cast<int>(std::floor(crop.centre.x() - reach)), 0, rgb.width());
        const int y0 = std::clamp(static_cast<int>(std::floor(crop.centre.y() - reach)), 0, rgb.height());
        const int x1 = std::clamp(static_cast<int>(std::ceil(crop.centre.x() + reach)), 0, rgb.width());
        const int y1 = std::clamp(static_cast<int>(std::ceil(crop.centre.y() + reach)), 0, rgb.height());
        // A region clipped to less than 2 pixels on a side lies almost wholly outside the photo,
        // so the all-black input is returned.
        if (x1 - x0 < 2 || y1 - y0 < 2) {
            return input;
        }
        const double f = 1.0 / reduce;
        // Example: a 900-pixel-wide region with f = 0.32 gives w = 288.
        const int w = std::max(1, static_cast<int>(std::lround((x1 - x0) * f)));
        const int h = std::max(1, static_cast<int>(std::lround((y1 - y0) * f)));
        cv::resize(source(cv::Rect(x0, y0, x1 - x0, y1 - y0)), reduced, cv::Size(w, h), 0, 0, cv::INTER_AREA);
        source = reduced;
        offset = QPointF(x0, y0);
        // The ratio is recomputed from the rounded size (900 / 288 = 3.125), so the mapping below
        // matches the copy that was actually made.
        reduce = static_cast<double>(x1 - x0) / w;
    } else {
        reduce = 1.0;
    }
    // The affine map from a crop pixel's index to the source pixel's index (pixel centres at index + ½).
    const auto sourceIndex = [&](double u, double v) {
        // The crop pixel's centre is mapped into photo coordinates, moved into the reduced copy by
        // subtracting its origin and dividing by its scale, then shifted back to a pixel index.
        const QPointF p = (crop.toPicture(QPointF(u + 0.5, v + 0.5), cropSide) - offset) / reduce;
        return QPointF(p.x() - 0.5, p.y() - 0.5);
    };
    // Because the map is affine, its value at (0, 0) and its steps along x and y define it fully.
    // m maps output index to source index, which is why WARP_INVERSE_MAP is passed.
    const QPointF o = sourceIndex(0, 0), ex = sourceIndex(1, 0) - o, ey = sourceIndex(0, 1) - o;
    const cv::Matx23d m(ex.x(), ey.x(), o.x(), ex.y(), ey.y(), o.y());
    cv::Mat out;
    cv::warpAffine(source, out, m, cv::Size(cropSide, cropSide), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_CONSTANT, cv::Scalar::all(0));
    // The bytes are in R, G, B order from RGB888 and are scaled to 0 … 1. Pixels outside the
    // source were filled with 0 by BORDER_CONSTANT.
    for (int y = 0; y < cropSide; ++y) {
        const uchar* row = out.ptr<uchar>(y);
        float* to = input.data() + static_cast<size_t>(y) * cropSide * 3;
        for (int i = 0; i < cropSide * 3; ++i) {
            to[i] = row[i] / 255.0f;
        }
    }
    return input;
}

Crop cropForBox(const QRectF& box) {
    Crop crop;
    crop.centre = box.center();
    // Example: a 200 × 240 box gives a 360-pixel side; the crop is upright and not flipped.
    crop.side = std::max(box.width(), box.height()) * kMeshMargin;
    return crop;
}

Crop cropForMesh(const std::vector<QPointF>& points) {
    // With fewer points, a default Crop of side 0 is returned, which cropInput answers with an
    // all-black input.
    if (points.size() < static_cast<size_t>(kMeshPoints)) {
        return {};
    }
    // The vector runs from the right eye's outer corner to the left eye's, so atan2 gives the turn
    // that makes the eye line the crop's x axis.
    const QPointF eyes = points[mesh::kLeftEyeOuter] - points[mesh::kRightEyeOuter];
    Crop crop = uprightSquare(points, std::atan2(eyes.y(), eyes.x()));
    crop.side *= kMeshMargin;
    return crop;
}

Crop cropForEye(QPointF outer, QPointF inner, double angle, bool flip) {
    Crop crop;
    crop.centre = (outer + inner) / 2;
    const QPointF d = outer - inner;
    // Example: corners 40 pixels apart give a 92-pixel side.
    crop.side = std::hypot(d.x(), d.y()) * kEyeMargin;
    crop.angle = angle;
    crop.flip = flip;
    return crop;
}

double Eye::irisRadius() const {
    double sum = 0;
    // iris always has 5 entries, so this averages the 4 rim distances from iris[0].
    for (size_t i = 1; i < iris.size(); ++i) {
        const QPointF d = iris[i] - iris[0];
        sum += std::hypot(d.x(), d.y());
    }
    return sum / static_cast<double>(iris.size() - 1);
}

Models bundledModels() {
    const auto path = [](const char* variable, const char* file) {
        const QString fromEnv = qEnvironmentVariable(variable);
        // A non-empty environment variable takes precedence over the bundled resource.
        return fromEnv.isEmpty() ? Resources::shared().pathForResource(QLatin1String(file)) : fromEnv;
    };
    return {path("VELUMO_FACE_MESH_MODEL", "face_mesh.tflite"),
            path("VELUMO_FACE_IRIS_MODEL", "face_iris.tflite")};
}

namespace {

// Runs one network on one input; the outputs as floats, or nothing when it did not run.
std::optional<std::vector<std::vector<float>>> run(Interpreter& interpreter,
                                                   const std::vector<float>& input) {
    // The bytes alias `input` without a copy; `input` outlives the copy into the tensor.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(input.data()),
                                                     static_cast<qsizetype>(input.size() * sizeof(float)));
    if (!interpreter.copyToInputTensor(bytes) || !interpreter.invoke()) {
        return std::nullopt;
    }
    std::vector<std::vector<float>> outputs;
    // Outputs are copied out so they stay valid when the interpreter runs again. A missing output
    // tensor fails the whole run.
    for (int i = 0; i < interpreter.outputCount(); ++i) {
        const auto tensor = interpreter.outputTensor(i);
        if (!tensor) {
            return std::nullopt;
        }
        const auto* f = reinterpret_cast<const float*>(tensor->data.constData());
        outputs.emplace_back(f, f + tensor->data.size() / static_cast<qsizetype>(sizeof(float)));
    }
    return outputs;
}

struct MeshAnswer {
    std::vector<QPointF> points;
    float score = 0;
};

std::optional<MeshAnswer> runMesh(Interpreter& meshNet, const QImage& picture, const Crop& crop) {
    const auto outputs = run(meshNet, cropInput(picture, crop, kMeshSide));
    if (!outputs) {
        return std::nullopt;
    }
    MeshAnswer answer;
    answer.score = (*outputs)[1][0];
    answer.points.reserve(kMeshPoints);
    for (int i = 0; i < kMeshPoints; ++i) {
        const float* p = (*outputs)[0].data() + 3 * i;
        answer.points.push_back(crop.toPicture(QPointF(p[0], p[1]), kMeshSide));
    }
    return answer;
}

// The iris network reads a left eye of the photo's (the subject's right eye) as it is, and the other eye
// mirrored.
std::optional<Eye> runEye(Interpreter& irisNet, const QImage& picture, QPointF outer, QPointF inner,
                          double angle, bool flip) {
    const Crop crop = cropForEye(outer, inner, angle, flip);
    const auto outputs = run(irisNet, cropInput(picture, crop, kIrisSide));
    if (!outputs) {
        return std::nullopt;
    }
    Eye eye;
    const std::vector<float>& v = (*outputs)[0];
    for (int i = 0; i < kIrisOutputPoints; ++i) {
        const QPointF p = crop.toPicture(
            QPointF(v[3 * static_cast<size_t>(i)], v[3 * static_cast<size_t>(i) + 1]), kIrisSide);
        // The first 71 points fill the contour and the last 5 fill iris[0 … 4].
        if (i < kEyePoints) {
            eye.contour.push_back(p);
        } else {
            eye.iris[static_cast<size_t>(i - kEyePoints)] = p;
        }
    }
    return eye;
}

} // namespace

std::optional<std::vector<FaceLandmarks>> detect(const QImage& picture, const std::vector<QRectF>& faceBoxes,
                                                 const Models& models) {
    std::vector<FaceLandmarks> faces;
    // With no boxes, the call answers an empty list without taking any model.
    if (faceBoxes.empty()) {
        return faces;
    }
    std::unique_ptr<Interpreter> meshNet =
        modelPool().take(models.mesh, {1, kMeshSide, kMeshSide, 3}, {{1, kMeshPoints * 3}, {1, 1}});
    // The iris network is only taken once the mesh loaded, and on failure the mesh interpreter
    // goes back to the pool.
    std::unique_ptr<Interpreter> irisNet =
        meshNet
            ? modelPool().take(models.iris, {1, kIrisSide, kIrisSide, 3}, {{1, 1, 1, kIrisOutputPoints * 3}})
            : nullptr;
    if (!meshNet || !irisNet) {
        if (meshNet) {
            modelPool().give(models.mesh, std::move(meshNet));
        }
        return std::nullopt;
    }
    // Converted once for all the crops (a crop of a picture already in this format converts nothing).
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    for (const QRectF& box : faceBoxes) {
        // A network that fails to run ends the whole call with nullopt, while a low score only
        // skips this face.
        const auto first = runMesh(*meshNet, rgb, cropForBox(box));
        if (!first) {
            return std::nullopt;
        }
        if (first->score < kMinMeshScore) {
            continue;
        }
        const Crop upright = cropForMesh(first->points);
        const auto second = runMesh(*meshNet, rgb, upright);
        if (!second) {
            return std::nullopt;
        }
        if (second->score < kMinMeshScore) {
            continue;
        }
        FaceLandmarks face;
        face.points = second->points;
        face.score = second->score;
        face.crop = upright;
        const QPointF eyes = face.points[mesh::kLeftEyeOuter] - face.points[mesh::kRightEyeOuter];
        // The roll is taken from the second, upright answer, so both eye crops use the refined eye
        // line.
        face.roll = std::atan2(eyes.y(), eyes.x());
        const auto right = runEye(*irisNet, rgb, face.points[mesh::kRightEyeOuter],
                                  face.points[mesh::kRightEyeInner], face.roll, false);
        const auto left = runEye(*irisNet, rgb, face.points[mesh::kLeftEyeOuter],
                                 face.points[mesh::kLeftEyeInner], face.roll, true);
        // Only the left eye is read mirrored, as runEye's comment requires.
        if (!right || !left) {
            return std::nullopt;
        }
        face.rightEye = *right;
        face.leftEye = *left;
        faces.push_back(std::move(face));
    }
    // The interpreters are returned so the next call can reuse them.
    modelPool().give(models.mesh, std::move(meshNet));
    modelPool().give(models.iris, std::move(irisNet));
    return faces;
}

} // namespace platform::landmarks
