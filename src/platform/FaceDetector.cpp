/*
 * Finds faces in a picture with a single-shot detector network run through Interpreter. inputFor
 * scales the picture into the top-left of a square RGB float input, and the network answers one
 * encoded box and three scores per anchor. facesFrom decodes those boxes against anchors(), keeps
 * the best through nonMaxSuppression and rescales them to fractions of the picture. detect ties
 * these steps together and borrows loaded networks from a mutex-guarded shared pool, so several
 * threads may detect at once.
 */
#include "platform/FaceDetector.h"

#include "platform/interpreter/Interpreter.h"

#include <QtDebug>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>

namespace platform::faces {

// Built once, as a function-local static. It has six layers of square grids of 32, 16, 8, 4, 2 and
// 1 cells, with 3 shapes per cell on the first layer and 6 on the others, giving 3072 + 1536 + 384
// + 96 + 24 + 6 = 5118 boxes. Each box is ymin, xmin, ymax, xmax over the unit square. Anchor i
// pairs with output row i, so this order must match the network's.
const std::vector<Box>& anchors() {
    static const std::vector<Box> all = [] {
        std::vector<Box> boxes;
        boxes.reserve(kAnchorCount);
        const int grids[] = {32, 16, 8, 4, 2, 1};
        constexpr int layers = 6;
        constexpr double minScale = 0.2, maxScale = 0.95;
        const auto scale = [](int i) {
            // Scales rise evenly from 0.2 to 0.95 across the layers: layer 1 is 0.35 and layer 5
            // is 0.95. scale(6), asked for by the last layer's in-between shape, is 1.0.
            return i < layers ? minScale + (maxScale - minScale) * i / (layers - 1) : 1.0;
        };
        for (int layer = 0; layer < layers; ++layer) {
            struct Shape {
                double scale, aspect;
            };
            std::vector<Shape> shapes;
            if (layer == 0) {
                shapes = {{0.1, 1.0}, {scale(0), 2.0}, {scale(0), 0.5}};
            } else {
                const double s = scale(layer);
                shapes = {{s, 1.0},      {std::sqrt(s * scale(layer + 1)), 1.0}, {s, 2.0}, {s, 0.5}, {s, 3.0},
                          {s, 1.0 / 3.0}};
            }
            const int n = grids[layer];
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x) {
                    const double cy = (y + 0.5) / n;
                    const double cx = (x + 0.5) / n;
                    for (const Shape& shape : shapes) {
                        // Area is scale squared and w/h equals aspect: scale 0.5 with aspect 2
                        // gives h ≈ 0.354 and w ≈ 0.707, centred on the cell.
                        const double h = shape.scale / std::sqrt(shape.aspect);
                        const double w = shape.scale * std::sqrt(shape.aspect);
                        boxes.push_back({static_cast<float>(cy - h / 2), static_cast<float>(cx - w / 2),
                                         static_cast<float>(cy + h / 2), static_cast<float>(cx + w / 2)});
                    }
                }
            }
        }
        return boxes;
    }();
    return all;
}

// Centre offsets are divided by 10 and log sizes by 5, relative to the anchor. An all-zero t gives
// the anchor back; t[2] = 5 makes the height e times the anchor's.
Box decode(const float* t, const Box& anchor) {
    const float h = anchor.ymax - anchor.ymin;
    const float w = anchor.xmax - anchor.xmin;
    const float cy = anchor.ymin + h / 2 + t[0] / 10 * h;
    const float cx = anchor.xmin + w / 2 + t[1] / 10 * w;
    const float halfH = std::exp(t[2] / 5) * h / 2;
    const float halfW = std::exp(t[3] / 5) * w / 2;
    return {cy - halfH, cx - halfW, cy + halfH, cx + halfW};
}

float intersectionOverUnion(const Box& a, const Box& b) {
    // Corners may come swapped from a wild encoding; order them first.
    const float ay0 = std::min(a.ymin, a.ymax), ay1 = std::max(a.ymin, a.ymax);
    const float ax0 = std::min(a.xmin, a.xmax), ax1 = std::max(a.xmin, a.xmax);
    const float by0 = std::min(b.ymin, b.ymax), by1 = std::max(b.ymin, b.ymax);
    const float bx0 = std::min(b.xmin, b.xmax), bx1 = std::max(b.xmin, b.xmax);
    const float areaA = (ay1 - ay0) * (ax1 - ax0);
    const float areaB = (by1 - by0) * (bx1 - bx0);
    // A box with no area overlaps nothing, which also keeps the division below away from zero.
    if (areaA <= 0 || areaB <= 0) {
        return 0;
    }
    const float ih = std::max(0.0f, std::min(ay1, by1) - std::max(ay0, by0));
    const float iw = std::max(0.0f, std::min(ax1, bx1) - std::max(ax0, bx0));
    const float intersection = ih * iw;
    // Two 1×1 squares offset by half a side share 0.5 of their 1.5 union, giving 1/3.
    return intersection / (areaA + areaB - intersection);
}

std::vector<int> nonMaxSuppression(const std::vector<Box>& boxes, const std::vector<float>& scores,
                                   float minScore, float overlap, int maxResults) {
    std::vector<int> candidates;
    for (size_t i = 0; i < std::min(boxes.size(), scores.size()); ++i) {
        if (scores[i] > minScore) {
            candidates.push_back(static_cast<int>(i));
        }
    }
    // A stable sort keeps equal scores in index order, so the result does not vary between runs.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](int a, int b) { return scores[a] > scores[b]; });
    std::vector<int> kept;
    for (int candidate : candidates) {
        if (static_cast<int>(kept.size()) >= maxResults) {
            break;
        }
        // Greedy: a candidate is kept unless it overlaps an already kept, higher-scored box by
        // more than `overlap`.
        const bool suppressed = std::any_of(kept.begin(), kept.end(), [&](int k) {
            return intersectionOverUnion(boxes[static_cast<size_t>(candidate)],
                                         boxes[static_cast<size_t>(k)]) > overlap;
        });
        if (!suppressed) {
            kept.push_back(candidate);
        }
    }
    return kept;
}

std::vector<float> inputFor(const QImage& picture, QSize* contentSize) {
    // Zero-filled, so the part the scaled picture does not cover stays black. Pixel values stay 0
    // to 255 and are not normalised.
    std::vector<float> input(static_cast<size_t>(kInputSide) * kInputSide * 3, 0.0f);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const int longer = std::max(rgb.width(), rgb.height());
    // A null or empty picture gives an all-zero input and an empty contentSize, and facesFrom
    // answers that with no faces.
    if (longer <= 0) {
        if (contentSize) {
            *contentSize = QSize();
        }
        return input;
    }
    // The longer side is scaled to kInputSide and the aspect ratio is kept: with a side of 512, a
    // 1024 × 600 picture becomes 512 × 300.
    const double f = static_cast<double>(kInputSide) / longer;
    const int w = std::clamp(static_cast<int>(std::lround(rgb.width() * f)), 1, kInputSide);
    const int h = std::clamp(static_cast<int>(std::lround(rgb.height() * f)), 1, kInputSide);
    const cv::Mat view(rgb.height(), rgb.width(), CV_8UC4, const_cast<uchar*>(rgb.constBits()),
                       static_cast<size_t>(rgb.bytesPerLine()));
    cv::Mat small;
    // Area averaging when reducing keeps small faces' detail; an enlarged small picture is interpolated.
    cv::resize(view, small, cv::Size(w, h), 0, 0, longer > kInputSide ? cv::INTER_AREA : cv::INTER_LINEAR);
    for (int y = 0; y < h; ++y) {
        const uchar* row = small.ptr<uchar>(y);
        float* out = input.data() + static_cast<size_t>(y) * kInputSide * 3;
        for (int x = 0; x < w; ++x) {
            // QImage's RGB32 is B, G, R, A in memory on little-endian machines.
            out[3 * x] = row[4 * x + 2];
            out[3 * x + 1] = row[4 * x + 1];
            out[3 * x + 2] = row[4 * x];
        }
    }
    if (contentSize) {
        *contentSize = QSize(w, h);
    }
    return input;
}

std::vector<Face> facesFrom(const float* encodings, const float* scores, const QSize& contentSize,
                            float minScore) {
    if (contentSize.isEmpty()) {
        return {};
    }
    const std::vector<Box>& all = anchors();
    std::vector<Box> boxes;
    std::vector<float> faceScores;
    std::vector<int> anchorOf;
    // Only boxes that can pass are decoded.
    for (int i = 0; i < kAnchorCount; ++i) {
        // Each anchor has three scores, and column 1 is the one read as the face score.
        const float score = scores[3 * i + 1];
        if (score > minScore) {
            boxes.push_back(decode(encodings + 4 * i, all[static_cast<size_t>(i)]));
            faceScores.push_back(score);
            anchorOf.push_back(i);
        }
    }
    // The network's coordinates cover the whole square input, but the picture fills only its
    // top-left w × h. Multiplying by kInputSide / w turns them into fractions of the picture: with
    // 512 × 300 content in a 512 input, a ymax of 0.5 becomes about 0.853.
    const double sx = static_cast<double>(kInputSide) / contentSize.width();
    const double sy = static_cast<double>(kInputSide) / contentSize.height();
    std::vector<Face> faces;
    for (int k : nonMaxSuppression(boxes, faceScores, minScore, kOverlap, kMaxFaces)) {
        const Box& b = boxes[static_cast<size_t>(k)];
        // Edges are clipped first to the input square, then to the picture, which cuts off the
        // black padding beyond it.
        const double top = std::clamp(std::max(0.0f, b.ymin) * sy, 0.0, 1.0);
        const double bottom = std::clamp(std::min(1.0f, b.ymax) * sy, 0.0, 1.0);
        const double left = std::clamp(std::max(0.0f, b.xmin) * sx, 0.0, 1.0);
        const double right = std::clamp(std::min(1.0f, b.xmax) * sx, 0.0, 1.0);
        // A box lying wholly in the padding, or inverted, collapses here and is skipped.
        if (bottom <= top || right <= left) {
            continue;
        }
        faces.push_back({QRectF(left, top, right - left, bottom - top), faceScores[static_cast<size_t>(k)]});
    }
    return faces;
}

namespace {

// Shapes are compared exactly: batch 1, a square three-channel input, and kAnchorCount rows of
// four encodings and three scores.
bool hasDetectorShapes(const Interpreter& interpreter) {
    return interpreter.inputCount() == 1 &&
           interpreter.inputShape(0) == QList<int>({1, kInputSide, kInputSide, 3}) &&
           interpreter.outputCount() == 2 && interpreter.outputShape(0) == QList<int>({1, kAnchorCount, 4}) &&
           interpreter.outputShape(1) == QList<int>({1, kAnchorCount, 3});
}

// Loaded networks waiting for a caller. Loading costs tens of milliseconds (weights unpacked and packed for
// the kernels), a run about as much, so they are kept; two cover the app's concurrent callers.
class InterpreterPool {
public:
    std::unique_ptr<Interpreter> take(const QString& path) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Asking for another model path drops every idle network of the old one; give then
            // refuses any old-path networks still out.
            if (path != m_path) {
                m_idle.clear();
                m_path = path;
            }
            if (!m_idle.empty()) {
                std::unique_ptr<Interpreter> interpreter = std::move(m_idle.back());
                m_idle.pop_back();
                return interpreter;
            }
        }
        // Creation runs outside the lock, so a slow load does not block other callers, and two
        // callers may each load a network at once.
        std::unique_ptr<Interpreter> interpreter = Interpreter::create(path);
        // The declared shapes are checked before any buffer is made: a model of another shape is not the
        // detector, whatever memory its tensors would take.
        if (interpreter && !hasDetectorShapes(*interpreter)) {
            qWarning(
                "vision: the face model at %s does not take a 512 x 512 RGB picture and answer 5118 boxes "
                "and scores",
                qPrintable(path));
            interpreter.reset();
        }
        if (interpreter && !interpreter->allocateTensors()) {
            interpreter.reset();
        }
        return interpreter;
    }
    void give(const QString& path, std::unique_ptr<Interpreter> interpreter) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // At most two idle networks are kept for the current path. An extra one, or one for a path
        // no longer current, is destroyed with its unique_ptr.
        if (path == m_path && m_idle.size() < 2) {
            m_idle.push_back(std::move(interpreter));
        }
    }

private:
    std::mutex m_mutex;
    QString m_path;
    std::vector<std::unique_ptr<Interpreter>> m_idle;
};

InterpreterPool& pool() {
    static InterpreterPool instance;
    return instance;
}

} // namespace

std::optional<std::vector<Face>> detect(const QImage& picture, const QString& modelPath) {
    // A network that fails to load, take the input or run yields nullopt. A failed network is
    // destroyed rather than given back.
    std::unique_ptr<Interpreter> interpreter = pool().take(modelPath);
    if (!interpreter) {
        return std::nullopt;
    }
    QSize content;
    const std::vector<float> input = inputFor(picture, &content);
    // fromRawData wraps input without copying, and input lives until this function returns.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(input.data()),
                                                     static_cast<qsizetype>(input.size() * sizeof(float)));
    if (!interpreter->copyToInputTensor(bytes) || !interpreter->invoke()) {
        return std::nullopt;
    }
    const auto encodings = interpreter->outputTensor(0);
    const auto scores = interpreter->outputTensor(1);
    // Sizes are checked in bytes, as float counts times sizeof(float), before the outputs are read
    // as floats.
    if (!encodings || !scores ||
        encodings->data.size() != kAnchorCount * 4 * static_cast<qsizetype>(sizeof(float)) ||
        scores->data.size() != kAnchorCount * 3 * static_cast<qsizetype>(sizeof(float))) {
        qWarning("vision: the face model at %s does not answer 5118 boxes and scores", qPrintable(modelPath));
        return std::nullopt;
    }
    pool().give(modelPath, std::move(interpreter));
    return facesFrom(reinterpret_cast<const float*>(encodings->data.constData()),
                     reinterpret_cast<const float*>(scores->data.constData()), content);
}

} // namespace platform::faces
