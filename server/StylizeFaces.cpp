#include "server/StylizeFaces.h"

#include "platform/FaceLandmarks.h"
#include "platform/PersonMask.h"
#include "platform/Vision.h"

#include <QImage>
#include <QtDebug>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>

namespace stylize::faces {

namespace lm = platform::landmarks;
namespace mesh = platform::landmarks::mesh;

namespace {

// The mean of the points (not empty).
cv::Point2f centroid(const std::vector<cv::Point2f>& points) {
    cv::Point2f centre(0, 0);
    for (const cv::Point2f& q : points) {
        centre += q;
    }
    return centre * (1.0f / static_cast<float>(points.size()));
}

float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

cv::Point2f toCv(QPointF p) {
    return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

float length(cv::Point2f v) {
    return std::hypot(v.x, v.y);
}

template <size_t N>
std::vector<cv::Point2f> pick(const std::vector<cv::Point2f>& points, const std::array<int, N>& at) {
    std::vector<cv::Point2f> out;
    out.reserve(N);
    for (int i : at) {
        out.push_back(points[static_cast<size_t>(i)]);
    }
    return out;
}

// Mean colour of the picture in small squares around `points`.
cv::Vec3f meanAround(const cv::Mat& bgr, const std::vector<cv::Point2f>& points, int radius) {
    cv::Vec3d sum(0, 0, 0);
    double n = 0;
    for (const cv::Point2f& p : points) {
        const int cx = static_cast<int>(std::lround(p.x)), cy = static_cast<int>(std::lround(p.y));
        for (int y = std::max(0, cy - radius); y <= std::min(bgr.rows - 1, cy + radius); ++y) {
            for (int x = std::max(0, cx - radius); x <= std::min(bgr.cols - 1, cx + radius); ++x) {
                const cv::Vec3b c = bgr.at<cv::Vec3b>(y, x);
                sum += cv::Vec3d(c[0], c[1], c[2]);
                n += 1;
            }
        }
    }
    return n > 0 ? cv::Vec3f(static_cast<float>(sum[0] / n), static_cast<float>(sum[1] / n),
                             static_cast<float>(sum[2] / n))
                 : cv::Vec3f(60, 60, 60);
}

cv::Vec3f toLab(const cv::Vec3f& bgr) {
    cv::Mat3f m(1, 1, cv::Vec3f(bgr[0] / 255.0f, bgr[1] / 255.0f, bgr[2] / 255.0f)), lab;
    cv::cvtColor(m, lab, cv::COLOR_BGR2Lab);
    return lab(0, 0);
}

cv::Vec3f toBgr(const cv::Vec3f& lab) {
    cv::Mat3f m(1, 1, lab), bgr;
    cv::cvtColor(m, bgr, cv::COLOR_Lab2BGR);
    const cv::Vec3f c = bgr(0, 0);
    return {std::clamp(c[0], 0.0f, 1.0f) * 255.0f, std::clamp(c[1], 0.0f, 1.0f) * 255.0f,
            std::clamp(c[2], 0.0f, 1.0f) * 255.0f};
}

// Points of a smooth curve through `points` (Catmull-Rom), `steps` per span.
std::vector<cv::Point2f> smoothCurve(const std::vector<cv::Point2f>& points, int steps = 4) {
    if (points.size() < 3) {
        return points;
    }
    std::vector<cv::Point2f> out;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const cv::Point2f p0 = points[i == 0 ? 0 : i - 1], p1 = points[i], p2 = points[i + 1],
                          p3 = points[std::min(points.size() - 1, i + 2)];
        for (int k = 0; k < steps; ++k) {
            const float t = static_cast<float>(k) / steps, t2 = t * t, t3 = t2 * t;
            out.push_back(0.5f *
                          ((2.0f * p1) + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                           (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3));
        }
    }
    out.push_back(points.back());
    return out;
}

// A stroke along `centre` whose width goes through `width(t)`, t from 0 at the first point to 1 at the last.
std::vector<cv::Point2f> strokeOutline(const std::vector<cv::Point2f>& centre,
                                       const std::function<float(float)>& width) {
    std::vector<cv::Point2f> left, right;
    const size_t n = centre.size();
    for (size_t i = 0; i < n; ++i) {
        const cv::Point2f d = centre[std::min(n - 1, i + 1)] - centre[i == 0 ? 0 : i - 1];
        const float len = std::max(1e-4f, length(d));
        const cv::Point2f normal(-d.y / len, d.x / len);
        const float w = 0.5f * width(n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f);
        left.push_back(centre[i] + normal * w);
        right.push_back(centre[i] - normal * w);
    }
    std::vector<cv::Point2f> outline = left;
    outline.insert(outline.end(), right.rbegin(), right.rend());
    return outline;
}

// Painting with antialiased coverage: a shape's coverage within its bounding box, blended into `out` with a
// colour per pixel.
class Painter {
public:
    // Colours are put down with their chroma times `saturation`, as the picture's grade has it (0: greys).
    Painter(cv::Mat& out, float saturation)
        : m_out(out)
        , m_saturation(saturation) {}

    // The coverage (0 … 1) of the polygons (even-odd is not needed: shapes are simple) within `roi`.
    static cv::Mat coverage(const std::vector<std::vector<cv::Point2f>>& polygons, cv::Rect roi) {
        cv::Mat mask(roi.size(), CV_8U, cv::Scalar(0));
        constexpr int shift = 4;
        for (const auto& polygon : polygons) {
            if (polygon.size() < 3) {
                continue;
            }
            std::vector<cv::Point> pts;
            for (const cv::Point2f& p : polygon) {
                pts.emplace_back(static_cast<int>(std::lround((p.x - roi.x) * (1 << shift))),
                                 static_cast<int>(std::lround((p.y - roi.y) * (1 << shift))));
            }
            cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{pts}, cv::Scalar(255), cv::LINE_AA, shift);
        }
        cv::Mat f;
        mask.convertTo(f, CV_32F, 1.0 / 255.0);
        return f;
    }

    cv::Rect bounds(const std::vector<cv::Point2f>& points, float margin = 2.0f) const {
        if (points.empty()) {
            return {};
        }
        float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
        for (const cv::Point2f& p : points) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        const cv::Rect r(static_cast<int>(std::floor(x0 - margin)), static_cast<int>(std::floor(y0 - margin)),
                         static_cast<int>(std::ceil(x1 - x0 + 2 * margin)) + 1,
                         static_cast<int>(std::ceil(y1 - y0 + 2 * margin)) + 1);
        return r & cv::Rect(0, 0, m_out.cols, m_out.rows);
    }

    // Blends colour(x, y) (BGR 0 … 255, picture coordinates) where `cover` (within `roi`) says, times alpha.
    void blend(const cv::Mat& cover, cv::Rect roi, const std::function<cv::Vec3f(float, float)>& colour,
               float alpha) {
        for (int y = 0; y < roi.height; ++y) {
            const float* c = cover.ptr<float>(y);
            cv::Vec3b* o = m_out.ptr<cv::Vec3b>(roi.y + y) + roi.x;
            for (int x = 0; x < roi.width; ++x) {
                const float a = c[x] * alpha;
                if (a <= 0.0f) {
                    continue;
                }
                cv::Vec3f v =
                    colour(static_cast<float>(roi.x + x) + 0.5f, static_cast<float>(roi.y + y) + 0.5f);
                if (m_saturation != 1.0f) {
                    const float grey = 0.114f * v[0] + 0.587f * v[1] + 0.299f * v[2];
                    v = cv::Vec3f(grey, grey, grey) + (v - cv::Vec3f(grey, grey, grey)) * m_saturation;
                }
                for (int k = 0; k < 3; ++k) {
                    o[x][k] = cv::saturate_cast<uchar>(o[x][k] * (1.0f - a) + v[k] * a);
                }
            }
        }
    }

    void fill(const std::vector<cv::Point2f>& polygon, const cv::Vec3f& colour, float alpha) {
        const cv::Rect roi = bounds(polygon);
        if (roi.empty()) {
            return;
        }
        blend(
            coverage({polygon}, roi), roi, [&](float, float) { return colour; }, alpha);
    }

    void ellipse(cv::Point2f centre, cv::Size2f axes, float angleDegrees, const cv::Vec3f& colour,
                 float alpha) {
        std::vector<cv::Point2f> polygon;
        const float a = angleDegrees * static_cast<float>(CV_PI) / 180.0f;
        for (int i = 0; i < 48; ++i) {
            const float t = static_cast<float>(i) * 2.0f * static_cast<float>(CV_PI) / 48.0f;
            const cv::Point2f q(axes.width * std::cos(t), axes.height * std::sin(t));
            polygon.emplace_back(centre.x + q.x * std::cos(a) - q.y * std::sin(a),
                                 centre.y + q.x * std::sin(a) + q.y * std::cos(a));
        }
        fill(polygon, colour, alpha);
    }

    cv::Mat& out() { return m_out; }

private:
    cv::Mat& m_out;
    float m_saturation;
};

// The enlargement at distance d from an eye's centre within radius R: 1 + k at the centre, falling smoothly
// to 1 at R.
float magnification(float d, float radius, float k) {
    if (d >= radius) {
        return 1.0f;
    }
    const float u = 1.0f - (d / radius) * (d / radius);
    return 1.0f + k * u * u;
}

struct EyeWarp {
    cv::Point2f centre;
    float radius = 0;
};

std::vector<EyeWarp> eyeWarps(const FaceShape& shape) {
    std::vector<EyeWarp> warps;
    const auto& p = shape.points;
    for (const auto& [outer, inner] : {std::pair{mesh::kRightEyeOuter, mesh::kRightEyeInner},
                                       std::pair{mesh::kLeftEyeOuter, mesh::kLeftEyeInner}}) {
        const cv::Point2f a = p[static_cast<size_t>(outer)], b = p[static_cast<size_t>(inner)];
        warps.push_back({(a + b) * 0.5f, length(a - b) * 1.25f});
    }
    return warps;
}

// Where a point of the photo ends up once the eyes are enlarged.
cv::Point2f warped(cv::Point2f q, const std::vector<EyeWarp>& warps, float k) {
    for (const EyeWarp& w : warps) {
        const cv::Point2f d = q - w.centre;
        if (length(d) >= w.radius) {
            continue;
        }
        // Solve p = c + d · m(|p − c|) by a few steps (m changes slowly).
        cv::Point2f p = q;
        for (int i = 0; i < 6; ++i) {
            p = w.centre + d * magnification(length(p - w.centre), w.radius, k);
        }
        return p;
    }
    return q;
}

} // namespace

std::optional<std::vector<FaceShape>> findFaceShapes(const cv::Mat& bgr) {
    const lm::Models models = lm::bundledModels();
    // Model files that could not run are not tried again: one console line, not one per picture.
    static std::mutex mutex;
    static std::set<std::pair<QString, QString>> failed;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (failed.count({models.mesh, models.iris})) {
            return std::nullopt;
        }
    }
    const QImage picture(bgr.data, bgr.cols, bgr.rows, static_cast<qsizetype>(bgr.step),
                         QImage::Format_BGR888);
    std::vector<QRectF> boxes;
    for (const QRectF& r : platform::detectFaceRectangles(picture).value_or(QList<QRectF>())) {
        boxes.push_back(platform::denormalizedRect(r, picture.size()));
    }
    const auto found = lm::detect(picture, boxes, models);
    if (!found) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (failed.insert({models.mesh, models.iris}).second) {
            qWarning(
                "stylize: the face landmark models (%s, %s) cannot run; faces are drawn from the photo's "
                "pixels",
                qPrintable(models.mesh), qPrintable(models.iris));
        }
        return std::nullopt;
    }
    std::vector<FaceShape> shapes;
    for (const lm::FaceLandmarks& face : *found) {
        FaceShape s;
        for (const QPointF& q : face.points) {
            s.points.push_back(toCv(q));
        }
        s.iris[0] = toCv(face.rightEye.iris[0]);
        s.iris[1] = toCv(face.leftEye.iris[0]);
        s.irisRadius[0] = static_cast<float>(face.rightEye.irisRadius());
        s.irisRadius[1] = static_cast<float>(face.leftEye.irisRadius());
        s.roll = static_cast<float>(face.roll);
        const std::vector<cv::Point2f> oval = pick(s.points, mesh::kFaceOval);
        s.box = cv::boundingRect(oval);
        const cv::Point2f along(std::cos(s.roll), std::sin(s.roll));
        float lo = 1e9f, hi = -1e9f;
        for (const cv::Point2f& q : oval) {
            lo = std::min(lo, q.dot(along));
            hi = std::max(hi, q.dot(along));
        }
        s.across = hi - lo;
        const int r =
            std::max(1, static_cast<int>(std::lround(std::min(s.irisRadius[0], s.irisRadius[1]) * 0.5f)));
        s.eyeColour = meanAround(bgr, {s.iris[0], s.iris[1]}, r);
        s.browColour = meanAround(bgr, pick(s.points, std::array<int, 6>{105, 66, 107, 334, 296, 336}),
                                  std::max(1, static_cast<int>(s.across / 80)));
        s.lipColour = meanAround(bgr, pick(s.points, std::array<int, 4>{17, 0, 84, 314}),
                                 std::max(1, static_cast<int>(s.across / 90)));
        findGlasses(bgr, s);
        shapes.push_back(std::move(s));
    }
    return shapes;
}

namespace {

// Rays from an eye's centre on which a lens's rim is looked for, and how far along them (in rim radii).
constexpr int kRimRays = 48;
constexpr float kRimNearest = 0.55f, kRimFarthest = 1.45f, kRimStep = 0.025f;

struct RimSearch {
    cv::Point2f centre, out, up; // the eye's centre; towards its outer corner; towards the forehead
    float ax = 0, ay = 0;        // a typical rim's half width and half height
    std::array<float, kRimRays> radius{};
    std::array<bool, kRimRays> found{};
    cv::Point2f at(int ray, float r) const {
        const float t = static_cast<float>(ray) * 2.0f * static_cast<float>(CV_PI) / kRimRays;
        return centre + out * (std::cos(t) * ax * r) + up * (std::sin(t) * ay * r);
    }
};

float sampleAt(const cv::Mat& m, cv::Point2f p) {
    const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
    return x >= 0 && y >= 0 && x < m.cols && y < m.rows ? m.at<float>(y, x) : 0.0f;
}

// The share of rays on which a thin dark line lies at about the same distance as on its neighbours: a rim
// rings the eye; brows, lashes and wrinkles cover only a part of the way round, at varying distances.
float ringShare(RimSearch& rim, const cv::Mat& thinDark, float least) {
    std::array<float, kRimRays> best{};
    for (int i = 0; i < kRimRays; ++i) {
        float most = 0, where = 1.0f;
        for (float r = kRimNearest; r <= kRimFarthest; r += kRimStep) {
            const float v = sampleAt(thinDark, rim.at(i, r));
            if (v > most) {
                most = v, where = r;
            }
        }
        best[static_cast<size_t>(i)] = most;
        rim.radius[static_cast<size_t>(i)] = where;
    }
    int ring = 0;
    for (int i = 0; i < kRimRays; ++i) {
        const auto ray = [&](int j) { return static_cast<size_t>((j + kRimRays) % kRimRays); };
        bool steady = best[ray(i)] > least;
        for (const int j : {i - 1, i + 1}) {
            steady =
                steady && best[ray(j)] > least && std::abs(rim.radius[ray(j)] - rim.radius[ray(i)]) < 0.12f;
        }
        rim.found[ray(i)] = steady;
        ring += steady;
    }
    return static_cast<float>(ring) / kRimRays;
}

// The rim as a closed smooth curve: the distances found, the gaps bridged between their neighbours.
std::vector<cv::Point2f> rimCurve(const RimSearch& rim) {
    std::array<float, kRimRays> r = rim.radius;
    for (int i = 0; i < kRimRays; ++i) {
        if (rim.found[static_cast<size_t>(i)]) {
            continue;
        }
        int back = 1, ahead = 1;
        while (back < kRimRays && !rim.found[static_cast<size_t>((i - back + kRimRays) % kRimRays)]) {
            ++back;
        }
        while (ahead < kRimRays && !rim.found[static_cast<size_t>((i + ahead) % kRimRays)]) {
            ++ahead;
        }
        const float a = rim.radius[static_cast<size_t>((i - back + kRimRays) % kRimRays)],
                    b = rim.radius[static_cast<size_t>((i + ahead) % kRimRays)];
        r[static_cast<size_t>(i)] = a + (b - a) * static_cast<float>(back) / static_cast<float>(back + ahead);
    }
    std::vector<cv::Point2f> curve;
    for (int i = 0; i < kRimRays; ++i) {
        float sum = 0;
        for (int j = -2; j <= 2; ++j) {
            sum += r[static_cast<size_t>((i + j + kRimRays) % kRimRays)];
        }
        curve.push_back(rim.at(i, sum / 5.0f));
    }
    return curve;
}

} // namespace

void findGlasses(const cv::Mat& bgr, FaceShape& s) {
    s.rims.clear();
    s.bridge.clear();
    if (s.across < 40.0f || bgr.empty()) {
        return; // frames on a face this small are a pixel or two, and the face is drawn simplified
    }
    const cv::Point2f up(std::sin(s.roll), -std::cos(s.roll));
    const float pad = s.across * 0.3f;
    const cv::Rect area =
        cv::Rect(static_cast<int>(s.box.x - pad), static_cast<int>(s.box.y - pad),
                 static_cast<int>(s.box.width + 2 * pad), static_cast<int>(s.box.height + 2 * pad)) &
        cv::Rect(0, 0, bgr.cols, bgr.rows);
    if (area.empty()) {
        return;
    }
    // Thin dark lines: how much darker each pixel is than the closing of the picture over a few percent of
    // the face (wider dark areas, shadows and hair, are not thin).
    cv::Mat grey, closed, thin;
    cv::cvtColor(bgr(area), grey, cv::COLOR_BGR2GRAY);
    const int k = std::max(3, static_cast<int>(std::lround(s.across * 0.05f)) | 1);
    cv::morphologyEx(grey, closed, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k)));
    cv::Mat diff = closed - grey;
    diff.convertTo(thin, CV_32F);
    cv::GaussianBlur(thin, thin, cv::Size(), std::max(0.6, s.across * 0.004));
    const cv::Point2f origin(static_cast<float>(area.x), static_cast<float>(area.y));

    RimSearch rims[2];
    float share[2] = {0, 0};
    constexpr float least = 14.0f;
    for (int side = 0; side < 2; ++side) {
        const cv::Point2f outer = s.points[side == 0 ? mesh::kRightEyeOuter : mesh::kLeftEyeOuter];
        const cv::Point2f inner = s.points[side == 0 ? mesh::kRightEyeInner : mesh::kLeftEyeInner];
        const float width = std::max(1.0f, length(outer - inner));
        RimSearch& rim = rims[side];
        rim.centre = (outer + inner) * 0.5f - origin;
        rim.out = (outer - inner) * (1.0f / width);
        // Keep the frame of reference right-handed for both eyes: "up" is the face's up.
        rim.up = up;
        rim.ax = width * 0.8f;
        rim.ay = width * 0.6f;
        share[side] = ringShare(rim, thin, least);
    }
    // The bridge: a thin dark line across the nose between the eyes, near their height.
    const cv::Point2f between =
        (s.points[mesh::kRightEyeInner] + s.points[mesh::kLeftEyeInner]) * 0.5f - origin;
    const float eyeGap = length(s.points[mesh::kRightEyeInner] - s.points[mesh::kLeftEyeInner]);
    float bridgeMost = 0, bridgeAt = 0;
    for (float t = -0.45f; t <= 0.3f; t += 0.02f) {
        const float v = sampleAt(thin, between + up * (t * eyeGap));
        if (v > bridgeMost) {
            bridgeMost = v, bridgeAt = t;
        }
    }
    const bool bridge = bridgeMost > least;
    const float most = std::max(share[0], share[1]), fewest = std::min(share[0], share[1]);
    if (!((fewest > 0.5f) || (bridge && most > 0.5f && fewest > 0.3f))) {
        return;
    }
    for (int side = 0; side < 2; ++side) {
        std::vector<cv::Point2f> curve = rimCurve(rims[side]);
        for (cv::Point2f& q : curve) {
            q += origin;
        }
        s.rims.push_back(std::move(curve));
    }
    if (bridge) {
        // From each rim's point nearest the nose, over the bridge's line.
        const auto nearestTo = [&](const std::vector<cv::Point2f>& rim, cv::Point2f p) {
            return *std::min_element(rim.begin(), rim.end(), [&](cv::Point2f a, cv::Point2f b) {
                return length(a - p) < length(b - p);
            });
        };
        const cv::Point2f mid = between + origin + up * (bridgeAt * eyeGap);
        s.bridge = {nearestTo(s.rims[0], mid), mid, nearestTo(s.rims[1], mid)};
    }
}

std::optional<cv::Mat> findPerson(const cv::Mat& bgr) {
    const QString model = platform::segmentation::bundledModel();
    static std::mutex mutex;
    static std::set<QString> failed;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (failed.count(model)) {
            return std::nullopt;
        }
    }
    const QImage picture(bgr.data, bgr.cols, bgr.rows, static_cast<qsizetype>(bgr.step),
                         QImage::Format_BGR888);
    const auto mask = platform::segmentation::personMask(picture, model);
    if (!mask) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (failed.insert(model).second) {
            qWarning("stylize: the person mask model %s cannot run; the background keeps its outlines",
                     qPrintable(model));
        }
        return std::nullopt;
    }
    cv::Mat grey(mask->height(), mask->width(), CV_8U, const_cast<uchar*>(mask->constBits()),
                 static_cast<size_t>(mask->bytesPerLine()));
    cv::Mat out;
    grey.convertTo(out, CV_32F, 1.0 / 255.0);
    return out;
}

std::vector<cv::Point2f> jawLine(const FaceShape& shape) {
    // The face oval from the cheek below one ear (its 11th point) round the chin to the other (its 27th).
    std::vector<cv::Point2f> out;
    for (size_t i = 10; i <= 26; ++i) {
        out.push_back(shape.points[static_cast<size_t>(mesh::kFaceOval[i])]);
    }
    return out;
}

cv::Mat fineTexture(const cv::Mat& bgr, cv::Size size, float unit) {
    cv::Mat small, lab8, L, mean, meanSq, deviation;
    cv::resize(bgr, small, size, 0, 0, cv::INTER_AREA);
    cv::cvtColor(small, lab8, cv::COLOR_BGR2Lab);
    cv::extractChannel(lab8, L, 0);
    L.convertTo(L, CV_32F, 100.0 / 255.0);
    cv::blur(L, mean, cv::Size(3, 3));
    cv::blur(L.mul(L), meanSq, cv::Size(3, 3));
    cv::sqrt(cv::max(meanSq - mean.mul(mean), 0.0), deviation);
    cv::GaussianBlur(deviation, deviation, cv::Size(), 1.0 * unit + 0.5);
    return deviation;
}

cv::Mat bodySkin(const cv::Mat& lab, const std::vector<FaceShape>& shapes, double scale, const cv::Mat& inner,
                 const cv::Mat& neck, const cv::Mat& near, const cv::Mat& texture, float unit) {
    cv::Mat out(lab.size(), CV_32F, cv::Scalar(0));
    // Each face's own skin: the mean colour of its inner face (its features are small beside it). In a group
    // every body part takes the nearest face's skin, so one person's pale arm and another's tanned shoulder
    // do not pass for each other's skin.
    struct Reference {
        cv::Point2f centre;
        float across = 0, L = 0, a = 0, b = 0, chroma = 0;
    };
    std::vector<Reference> refs;
    const float k = static_cast<float>(scale);
    for (const FaceShape& s : shapes) {
        const std::vector<cv::Point2f> oval = pick(s.points, mesh::kFaceOval);
        const cv::Point2f centre = centroid(oval);
        std::vector<cv::Point> polygon;
        for (const cv::Point2f& q : oval) {
            const cv::Point2f r = (centre + (q - centre) * 0.8f) * k;
            polygon.emplace_back(static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)));
        }
        cv::Mat one(lab.size(), CV_8U, cv::Scalar(0));
        cv::fillPoly(one, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(255));
        one &= inner > 0.8f;
        if (cv::countNonZero(one) < 16) {
            continue;
        }
        const cv::Scalar m = cv::mean(lab, one);
        Reference r;
        r.centre = centre * k;
        r.across = std::max(1.0f, s.across * k);
        r.L = static_cast<float>(m[0]), r.a = static_cast<float>(m[1]), r.b = static_cast<float>(m[2]);
        r.chroma = std::hypot(r.a, r.b);
        refs.push_back(r);
    }
    if (refs.empty()) {
        return out;
    }
    cv::Mat hard(lab.size(), CV_8U, cv::Scalar(0));
    for (int y = 0; y < lab.rows; ++y) {
        const cv::Vec3f* p = lab.ptr<cv::Vec3f>(y);
        const float* n = near.ptr<float>(y);
        const float* nk = neck.ptr<float>(y);
        const float* tx = texture.empty() ? nullptr : texture.ptr<float>(y);
        uchar* h = hard.ptr<uchar>(y);
        for (int x = 0; x < lab.cols; ++x) {
            if (n[x] < 0.5f || (tx && tx[x] > 4.5f)) {
                continue;
            }
            const cv::Point2f q(static_cast<float>(x), static_cast<float>(y));
            const Reference* ref = &refs.front();
            float nearest = 1e30f;
            for (const Reference& r : refs) {
                const float d = length(q - r.centre) / r.across;
                if (d < nearest) {
                    nearest = d, ref = &r;
                }
            }
            if (ref->chroma < 6.0f) {
                continue; // a grey face (a monochrome photo): skin cannot be told by its colour
            }
            const float L = p[x][0], a = p[x][1], b = p[x][2];
            // Shade keeps the hue and loses some chroma: compare the direction and the chroma's share of
            // the lightness, with room for a shadow down to about a third of the face's lightness.
            const float chroma = std::hypot(a, b);
            const float hueOff =
                chroma > 1e-3f ? 1.0f - (a * ref->a + b * ref->b) / (chroma * ref->chroma) : 1.0f;
            const bool hue = hueOff < 0.06f; // about 20°
            // Under the chin the neck may lie in deep shadow; elsewhere as dark is hair or clothes.
            const float darkest = nk[x] > 0.5f ? 0.2f : 0.4f;
            const bool amount =
                chroma > ref->chroma * (nk[x] > 0.5f ? 0.2f : 0.45f) && chroma < ref->chroma * 1.8f;
            const bool light = L > ref->L * darkest && L < ref->L + 22.0f;
            h[x] = hue && amount && light ? 255 : 0;
        }
    }
    // Specks go; wrinkles, creases and shadow lines inside the skin close into it.
    const int kOpen = std::max(3, static_cast<int>(std::lround(5 * unit)) | 1);
    const int kClose = std::max(5, static_cast<int>(std::lround(14 * unit)) | 1);
    cv::morphologyEx(hard, hard, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(kOpen, kOpen)));
    cv::morphologyEx(hard, hard, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(kClose, kClose)));
    hard.convertTo(out, CV_32F, 1.0 / 255.0);
    cv::GaussianBlur(out, out, cv::Size(), 1.5 * unit);
    return out;
}

void shapeMasks(const std::vector<FaceShape>& shapes, cv::Size size, double scale, float unit, cv::Mat& inner,
                cv::Mat& features, cv::Mat& head, cv::Mat& subject, cv::Mat& jaw, cv::Mat& neck) {
    inner = cv::Mat(size, CV_32F, cv::Scalar(0));
    features = cv::Mat(size, CV_32F, cv::Scalar(0));
    head = cv::Mat(size, CV_32F, cv::Scalar(0));
    subject = cv::Mat(size, CV_32F, cv::Scalar(0));
    jaw = cv::Mat(size, CV_32F, cv::Scalar(0));
    neck = cv::Mat(size, CV_32F, cv::Scalar(0));
    for (const FaceShape& s : shapes) {
        // The neck: below the jaw line, down a third of the face's width, as wide as the jaw's middle.
        {
            const std::vector<cv::Point2f> j = jawLine(s);
            const cv::Point2f down(-std::sin(s.roll), std::cos(s.roll));
            std::vector<cv::Point> polygon;
            for (size_t i = 3; i + 3 < j.size(); ++i) {
                polygon.emplace_back(static_cast<int>(std::lround(j[i].x * scale)),
                                     static_cast<int>(std::lround(j[i].y * scale)));
            }
            for (size_t i = j.size() - 4; i >= 3; --i) {
                const cv::Point2f q = (j[i] + down * (s.across * 0.35f)) * static_cast<float>(scale);
                polygon.emplace_back(static_cast<int>(std::lround(q.x)), static_cast<int>(std::lround(q.y)));
            }
            cv::fillPoly(neck, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(1));
        }
        // The photo's edges near the jaw (a double chin, the shadow under it, wrinkles) give way to the
        // drawn line.
        std::vector<cv::Point> line;
        for (const cv::Point2f& q : jawLine(s)) {
            line.emplace_back(static_cast<int>(std::lround(q.x * scale)),
                              static_cast<int>(std::lround(q.y * scale)));
        }
        cv::polylines(jaw, std::vector<std::vector<cv::Point>>{line}, false, cv::Scalar(1),
                      std::max(2, static_cast<int>(std::lround(s.across * scale * 0.14))));
        const std::vector<cv::Point2f> oval = pick(s.points, mesh::kFaceOval);
        const cv::Point2f centre = centroid(oval);
        const auto scaled = [&](float f) {
            std::vector<cv::Point> out;
            for (const cv::Point2f& q : oval) {
                const cv::Point2f r = (centre + (q - centre) * f) * static_cast<float>(scale);
                out.emplace_back(static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)));
            }
            return std::vector<std::vector<cv::Point>>{out};
        };
        // The inner face stops a little short of the jaw and the cheeks, which keep their outline.
        cv::fillPoly(inner, scaled(0.9f), cv::Scalar(1));
        cv::fillPoly(head, scaled(1.35f), cv::Scalar(1));
        const double x = s.box.x * scale, y = s.box.y * scale, w = s.box.width * scale,
                     h = s.box.height * scale;
        cv::ellipse(subject, cv::Point(static_cast<int>(x + w * 0.5), static_cast<int>(y + h * 0.45)),
                    cv::Size(static_cast<int>(w * 0.95), static_cast<int>(h * 0.95)), 0, 0, 360,
                    cv::Scalar(1), cv::FILLED);
        cv::ellipse(subject, cv::Point(static_cast<int>(x + w * 0.5), static_cast<int>(y + h * 2.3)),
                    cv::Size(static_cast<int>(w * 1.9), static_cast<int>(h * 1.7)), 0, 0, 360, cv::Scalar(1),
                    cv::FILLED);
    }
    cv::GaussianBlur(inner, inner, cv::Size(), 6.0 * unit);
    cv::GaussianBlur(subject, subject, cv::Size(), 12.0 * unit);
    cv::GaussianBlur(jaw, jaw, cv::Size(), 1.0 * unit);
}

namespace {
// How near each pixel of `lab` is to the hair's colour sampled at `at` (1 near, 0 far), empty when too little
// was sampled to tell. Lit and shadowed hair differ mostly in lightness, so lightness has the wider room;
// hair that varies a lot at the temples (streaks, grey in dark hair) widens the room by as much.
cv::Mat hairLikeness(const cv::Mat& lab, const std::vector<cv::Point>& at) {
    if (at.size() < 12) {
        return {};
    }
    std::vector<float> ls, as, bs;
    for (const cv::Point& p : at) {
        const cv::Vec3f v = lab.at<cv::Vec3f>(p);
        ls.push_back(v[0]), as.push_back(v[1]), bs.push_back(v[2]);
    }
    const auto quantile = [](std::vector<float> v, float q) {
        const auto n = static_cast<std::ptrdiff_t>(q * static_cast<float>(v.size() - 1));
        std::nth_element(v.begin(), v.begin() + n, v.end());
        return v[static_cast<size_t>(n)];
    };
    const float refL = quantile(ls, 0.5f), refA = quantile(as, 0.5f), refB = quantile(bs, 0.5f);
    // Never so wide that a dark cap passes for grey hair.
    const float roomL = std::min(32.0f, 20.0f + (quantile(ls, 0.8f) - quantile(ls, 0.2f)));
    const float roomAB = std::min(16.0f, 8.0f + 0.5f * ((quantile(as, 0.8f) - quantile(as, 0.2f)) +
                                                        (quantile(bs, 0.8f) - quantile(bs, 0.2f))));
    cv::Mat out(lab.size(), CV_32F);
    for (int y = 0; y < lab.rows; ++y) {
        const cv::Vec3f* p = lab.ptr<cv::Vec3f>(y);
        float* o = out.ptr<float>(y);
        for (int x = 0; x < lab.cols; ++x) {
            // Lit hair and its sheen lie far lighter than the temples' shade; caps and hats as often darker.
            const float dl = (p[x][0] - refL) / (p[x][0] > refL ? roomL * 1.5f : roomL);
            const float dab = std::hypot(p[x][1] - refA, p[x][2] - refB) / roomAB;
            o[x] = 1.0f - smoothstep(1.0f, 1.6f, std::hypot(dl, dab));
        }
    }
    return out;
}

} // namespace

void hairMasks(const std::vector<FaceShape>& shapes, const cv::Mat& person, const cv::Mat& skin,
               const cv::Mat& lab, double scale, float unit, cv::Mat& hair, cv::Mat& band) {
    hair.release();
    band.release();
    if (person.empty() || shapes.empty()) {
        return;
    }
    cv::Mat head(person.size(), CV_8U, cv::Scalar(0));
    cv::Mat crown(person.size(), CV_8U, cv::Scalar(0));
    // Where the skin mask is believed: the face oval and below the eyes. Above them fair hair has the skin's
    // hue and is hair all the same.
    cv::Mat skinZone(person.size(), CV_8U, cv::Scalar(255));
    std::vector<cv::Point> temples;
    const float k = static_cast<float>(scale);
    for (const FaceShape& s : shapes) {
        const std::vector<cv::Point2f> oval = pick(s.points, mesh::kFaceOval);
        const cv::Point2f centre = centroid(oval);
        const cv::Point2f up(std::sin(s.roll), -std::cos(s.roll));
        const cv::Point2f along(std::cos(s.roll), std::sin(s.roll));
        const float top = (s.points[mesh::kForehead] - centre).dot(up);
        const float chin = -(s.points[mesh::kChin] - centre).dot(up);
        const float degrees = s.roll * 180.0f / static_cast<float>(CV_PI);
        // The head: an ellipse wider and taller than the face oval, cut at the chin's height.
        cv::Mat one(person.size(), CV_8U, cv::Scalar(0));
        const cv::Point2f headCentre = (centre + up * (top * 0.25f)) * k;
        cv::ellipse(one,
                    cv::RotatedRect(headCentre,
                                    cv::Size2f(s.across * 1.7f * k, (top * 1.25f + chin) * 2.0f * k),
                                    degrees),
                    cv::Scalar(255), cv::FILLED);
        std::vector<cv::Point> below;
        const cv::Point2f chinPoint = (centre - up * (chin * 0.9f)) * k;
        const float far = s.across * 4.0f * k;
        for (const cv::Point2f& q :
             {chinPoint - along * far, chinPoint + along * far, chinPoint + along * far - up * far,
              chinPoint - along * far - up * far}) {
            below.emplace_back(static_cast<int>(std::lround(q.x)), static_cast<int>(std::lround(q.y)));
        }
        cv::fillConvexPoly(one, below, cv::Scalar(0));
        head |= one;
        std::vector<cv::Point> above, face;
        const cv::Point2f eyes = (s.iris[0] + s.iris[1]) * 0.5f * k;
        for (const cv::Point2f& q : {eyes - along * far, eyes + along * far, eyes + along * far + up * far,
                                     eyes - along * far + up * far}) {
            above.emplace_back(static_cast<int>(std::lround(q.x)), static_cast<int>(std::lround(q.y)));
        }
        cv::Mat zone(person.size(), CV_8U, cv::Scalar(0));
        cv::fillConvexPoly(zone, above, cv::Scalar(255));
        zone &= one;
        for (const cv::Point2f& q : oval) {
            const cv::Point2f r = (centre + (q - centre) * 1.02f) * k;
            face.emplace_back(static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)));
        }
        cv::fillPoly(zone, std::vector<std::vector<cv::Point>>{face}, cv::Scalar(0));
        skinZone.setTo(0, zone);
        // The temples: beside the face from the cheekbones up to the eyes, where hair shows even under a cap
        // or a hat (higher up, the cap's brim).
        const cv::Rect bounds = cv::boundingRect(one) & cv::Rect(0, 0, person.cols, person.rows);
        for (int y = bounds.y; y < bounds.y + bounds.height; ++y) {
            for (int x = bounds.x; x < bounds.x + bounds.width; ++x) {
                const cv::Point2f q = cv::Point2f(static_cast<float>(x), static_cast<float>(y)) * (1.0f / k);
                const float side = std::abs((q - centre).dot(along)) / s.across;
                const float height = (q - eyes * (1.0f / k)).dot(up) / std::max(1.0f, top);
                if (side > 0.5f && side < 0.85f && height > -0.5f && height < 0.05f && one.at<uchar>(y, x)) {
                    temples.push_back(cv::Point(x, y));
                }
            }
        }
        // The band: an arc across the crown, a little above the hairline, as wide as the forehead.
        std::vector<cv::Point2f> arc;
        for (int i = -12; i <= 12; ++i) {
            const float t = static_cast<float>(i) / 12.0f * 1.0f; // ±57°
            arc.push_back(
                (centre + along * (std::sin(t) * s.across * 0.48f) + up * (std::cos(t) * top * 1.13f)) * k);
        }
        const std::vector<cv::Point2f> outline = strokeOutline(arc, [&](float t) {
            return s.across * 0.07f * k * std::sin(static_cast<float>(CV_PI) * std::clamp(t, 0.08f, 0.92f));
        });
        std::vector<cv::Point> pts;
        for (const cv::Point2f& q : outline) {
            pts.emplace_back(static_cast<int>(std::lround(q.x)), static_cast<int>(std::lround(q.y)));
        }
        cv::fillPoly(crown, std::vector<std::vector<cv::Point>>{pts}, cv::Scalar(255), cv::LINE_AA);
    }
    cv::Mat h;
    head.convertTo(h, CV_32F, 1.0 / 255.0);
    cv::GaussianBlur(h, h, cv::Size(), 1.5 * unit);
    hair = h.mul(cv::min(cv::max((person - 0.3f) * 2.5f, 0.0f), 1.0f));
    cv::Mat zoneF;
    skinZone.convertTo(zoneF, CV_32F, 1.0 / 255.0);
    cv::GaussianBlur(zoneF, zoneF, cv::Size(), 1.5 * unit);
    hair = hair.mul(cv::max(1.0f - skin.mul(zoneF) * 1.6f, 0.0f));
    // Hair is told from headwear (a cap, its badge, a hat's band) by its colour: only what is near the hair's
    // own colour at the temples is hair; the rest is painted as everything else is. What is taken for hair
    // at the temples gives that colour, where the skin mask is sure it is not skin (the temple's skin, an
    // ear), unless nothing is left (fair hair with the skin's hue).
    std::erase_if(temples, [&](const cv::Point& p) { return hair.at<float>(p) < 0.5f; });
    std::vector<cv::Point> clear;
    std::copy_if(temples.begin(), temples.end(), std::back_inserter(clear),
                 [&](const cv::Point& p) { return skin.at<float>(p) < 0.3f; });
    const std::vector<cv::Point>& samples = clear.size() >= 12 ? clear : temples;
    cv::Mat like = hairLikeness(lab, samples);
    if (like.empty()) {
        hair.release();
        return;
    }
    // Streaks and highlights inside the hair (narrower than a fifth of the face) close into it; a cap or a
    // badge is wider and stays out.
    float widest = 0;
    for (const FaceShape& s : shapes) {
        widest = std::max(widest, s.across * k);
    }
    const int streak = std::max(3, static_cast<int>(std::lround(widest * 0.2f)) | 1);
    // Hair or not, decided once: a flat tone with the photo showing through in patches is neither.
    cv::Mat hard = like > 0.5f;
    cv::morphologyEx(hard, hard, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(streak, streak)));
    // Hair grows from the temples: what is cut off from them (a cap's crown and its badge beyond a dark band,
    // a light hat above dark hair) is not hair even in hair's colours.
    cv::Mat labels;
    cv::connectedComponents(hard, labels, 8, CV_32S);
    std::set<int> grown;
    for (const cv::Point& p : samples) {
        if (const int label = labels.at<int>(p); label > 0) {
            grown.insert(label);
        }
    }
    for (int y = 0; y < hard.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        uchar* h = hard.ptr<uchar>(y);
        for (int x = 0; x < hard.cols; ++x) {
            h[x] = h[x] && grown.count(l[x]) ? 255 : 0;
        }
    }
    hard.convertTo(like, CV_32F, 1.0 / 255.0);
    cv::GaussianBlur(like, like, cv::Size(), 1.0 * unit);
    hair = hair.mul(like);
    if (cv::countNonZero(hair > 0.5f) == 0) {
        hair.release();
        return;
    }
    crown.convertTo(band, CV_32F, 1.0 / 255.0);
    band = band.mul(hair);
}

float jawNarrowing(float strength, bool chibi) {
    return (0.02f + 0.06f * strength) * (chibi ? 1.5f : 1.0f);
}

namespace {

// The jaw's warp: below the nose, points move towards the face's middle line by `k` of their distance from
// it, fully from the chin's height up to the jaw, fading out above the nose tip, below the chin and beyond
// the cheeks; smooth everywhere, so the picture bends and never tears.
struct JawWarp {
    cv::Point2f nose, along, down;
    float reach = 0, across = 0;
    float weight(cv::Point2f p) const {
        const float t = (p - nose).dot(down) / std::max(1.0f, reach);
        const float x = std::abs((p - nose).dot(along));
        return smoothstep(0.0f, 0.9f, t) * smoothstep(1.7f, 1.1f, t) *
               smoothstep(0.9f * across, 0.55f * across, x);
    }
    // The displacement of a point of the photo.
    cv::Point2f shift(cv::Point2f p, float k) const {
        return along * (-k * (p - nose).dot(along) * weight(p));
    }
};

JawWarp jawWarp(const FaceShape& s) {
    JawWarp w;
    w.nose = s.points[mesh::kNoseTip];
    w.along = cv::Point2f(std::cos(s.roll), std::sin(s.roll));
    w.down = cv::Point2f(-std::sin(s.roll), std::cos(s.roll));
    w.reach = (s.points[mesh::kChin] - w.nose).dot(w.down);
    w.across = s.across;
    return w;
}

// Narrows the jaw of `out` in place: each output pixel takes the colour from where the warp brought it
// (found by a few fixed-point steps; the warp is gentle).
void narrowJaw(cv::Mat& out, const FaceShape& scaled, float k) {
    if (k <= 0.0f) {
        return;
    }
    const JawWarp w = jawWarp(scaled);
    const float a = scaled.across;
    const cv::Point2f c = w.nose + w.down * (w.reach * 0.8f);
    const cv::Rect roi =
        cv::Rect(static_cast<int>(c.x - a), static_cast<int>(c.y - w.reach * 1.2f - a * 0.2f),
                 static_cast<int>(2 * a) + 1, static_cast<int>(w.reach * 2.4f + a * 0.4f) + 1) &
        cv::Rect(0, 0, out.cols, out.rows);
    if (roi.empty()) {
        return;
    }
    cv::Mat mapX(roi.size(), CV_32F), mapY(roi.size(), CV_32F);
    for (int y = 0; y < roi.height; ++y) {
        for (int x = 0; x < roi.width; ++x) {
            const cv::Point2f p(static_cast<float>(roi.x + x) + 0.5f, static_cast<float>(roi.y + y) + 0.5f);
            cv::Point2f q = p;
            for (int i = 0; i < 4; ++i) {
                q = p - w.shift(q, k);
            }
            mapX.at<float>(y, x) = q.x - 0.5f;
            mapY.at<float>(y, x) = q.y - 0.5f;
        }
    }
    cv::Mat warpedRoi;
    cv::remap(out, warpedRoi, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    warpedRoi.copyTo(out(roi));
}

} // namespace

float eyeEnlargement(float strength, bool chibi) {
    return (0.04f + 0.10f * strength) * (chibi ? 1.8f : 1.0f);
}

FaceShape mappedShape(const FaceShape& shape, float scale, float enlarge, float narrow) {
    FaceShape s = shape;
    // Every point drawn with the face (landmarks, the glasses' rims) moves as the picture under it does.
    const auto each = [&s](const std::function<void(cv::Point2f&)>& move) {
        for (cv::Point2f& p : s.points) {
            move(p);
        }
        for (auto& rim : s.rims) {
            for (cv::Point2f& p : rim) {
                move(p);
            }
        }
        for (cv::Point2f& p : s.bridge) {
            move(p);
        }
    };
    each([&](cv::Point2f& p) { p *= scale; });
    s.across *= scale;
    if (narrow > 0.0f) {
        const JawWarp jaw = jawWarp(s);
        each([&](cv::Point2f& p) { p += jaw.shift(p, narrow); });
    }
    for (int i = 0; i < 2; ++i) {
        s.iris[i] *= scale;
        s.irisRadius[i] *= scale;
    }
    const std::vector<EyeWarp> warps = eyeWarps(s);
    each([&](cv::Point2f& p) { p = warped(p, warps, enlarge); });
    for (int i = 0; i < 2; ++i) {
        s.iris[i] = warped(s.iris[i], warps, enlarge);
        s.irisRadius[i] *= 1.0f + enlarge;
    }
    return s;
}

namespace {

// Enlarges the eyes of `out` in place: each output pixel near an eye takes the colour from nearer its centre.
void enlargeEyes(cv::Mat& out, const FaceShape& scaled, float k) {
    for (const EyeWarp& w : eyeWarps(scaled)) {
        const cv::Rect roi =
            cv::Rect(static_cast<int>(w.centre.x - w.radius) - 1, static_cast<int>(w.centre.y - w.radius) - 1,
                     static_cast<int>(2 * w.radius) + 3, static_cast<int>(2 * w.radius) + 3) &
            cv::Rect(0, 0, out.cols, out.rows);
        if (roi.empty()) {
            continue;
        }
        cv::Mat mapX(roi.size(), CV_32F), mapY(roi.size(), CV_32F);
        for (int y = 0; y < roi.height; ++y) {
            for (int x = 0; x < roi.width; ++x) {
                const cv::Point2f p(static_cast<float>(roi.x + x) + 0.5f,
                                    static_cast<float>(roi.y + y) + 0.5f);
                const cv::Point2f d = p - w.centre;
                const cv::Point2f q = w.centre + d * (1.0f / magnification(length(d), w.radius, k));
                mapX.at<float>(y, x) = q.x - 0.5f;
                mapY.at<float>(y, x) = q.y - 0.5f;
            }
        }
        cv::Mat warpedRoi;
        cv::remap(out, warpedRoi, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        warpedRoi.copyTo(out(roi));
    }
}

void drawEye(Painter& painter, const FaceShape& s, int side, float amount) {
    const auto& p = s.points;
    const bool right = side == 0;
    std::vector<cv::Point2f> upper = pick(p, right ? mesh::kRightUpperLid : mesh::kLeftUpperLid);
    std::vector<cv::Point2f> lower = pick(p, right ? mesh::kRightLowerLid : mesh::kLeftLowerLid);
    const cv::Point2f outer = upper.front(), inner = upper.back();
    const float width = length(outer - inner);
    if (width < 2.0f) {
        return;
    }
    const cv::Point2f up(std::sin(s.roll), -std::cos(s.roll)); // towards the forehead
    // Anime eyes are open: the lids drawn at least this far from the corners' line, in widths of the eye.
    const auto openTo = [&](std::vector<cv::Point2f>& lid, float least, float sign) {
        float most = 0;
        for (const cv::Point2f& q : lid) {
            most = std::max(most, sign * (q - outer).dot(up));
        }
        const float target = std::max(most, least * width);
        const float gain = most > 0.5f ? target / most : 1.0f;
        for (size_t i = 1; i + 1 < lid.size(); ++i) {
            const float h = sign * (lid[i] - outer).dot(up);
            const float t = static_cast<float>(i) / static_cast<float>(lid.size() - 1);
            const float profile = std::sin(static_cast<float>(CV_PI) * t);
            lid[i] +=
                up * (sign * (std::max(h, 0.0f) * (gain - 1.0f) + (most > 0.5f ? 0.0f : target * profile)));
        }
    };
    openTo(upper, 0.36f, 1.0f);
    openTo(lower, 0.1f, -1.0f);
    upper = smoothCurve(upper);
    lower = smoothCurve(lower);

    // The opening: the white clean, the iris disc inside it.
    std::vector<cv::Point2f> opening = upper;
    opening.insert(opening.end(), lower.rbegin() + 1, lower.rend() - 1);
    const cv::Rect roi = painter.bounds(opening, 1.0f);
    if (roi.empty()) {
        return;
    }
    const cv::Mat cover = Painter::coverage({opening}, roi);
    painter.blend(
        cover, roi, [](float, float) { return cv::Vec3f(246, 244, 244); }, amount);

    // Iris: a large disc in the eye's own hue, dark at the top, light at the bottom, a darker pupil and rim.
    const cv::Point2f c = s.iris[side];
    float openingHeight = 0;
    for (const cv::Point2f& q : opening) {
        openingHeight = std::max(openingHeight, std::abs((q - c).dot(up)));
    }
    const float radius =
        std::clamp(std::max(s.irisRadius[side] * 1.15f, openingHeight * 0.95f), 1.0f, width * 0.42f);
    cv::Vec3f lab = toLab(s.eyeColour);
    float chroma = std::hypot(lab[1], lab[2]);
    if (chroma < 4.0f) {
        lab[1] = 10.0f, lab[2] = 20.0f, chroma = std::hypot(10.0f, 20.0f); // grey photo irises read as brown
    }
    const float boost = std::max(1.6f, 26.0f / chroma);
    const cv::Vec3f top = toBgr({22.0f, lab[1] * boost * 0.7f, lab[2] * boost * 0.7f});
    const cv::Vec3f bottom =
        toBgr({std::clamp(lab[0] + 20.0f, 45.0f, 68.0f), lab[1] * boost, lab[2] * boost});
    const cv::Vec3f pupil = toBgr({10.0f, lab[1] * 0.5f, lab[2] * 0.5f});
    painter.blend(
        cover, roi,
        [&](float x, float y) {
            const cv::Point2f d(x - c.x, y - c.y);
            const float r = length(d);
            const float inside = smoothstep(radius + 0.6f, radius - 0.6f, r);
            if (inside <= 0.0f) {
                return cv::Vec3f(246, 244, 244);
            }
            const float t = std::clamp(0.5f - d.dot(up) / (2.0f * radius), 0.0f, 1.0f);
            cv::Vec3f v = top * (1.0f - t * t) + bottom * (t * t);
            const float rim = smoothstep(radius * 0.82f, radius, r);
            v = v * (1.0f - 0.6f * rim) + pupil * (0.6f * rim);
            const float pup = smoothstep(radius * 0.5f, radius * 0.4f, r);
            v = v * (1.0f - pup) + pupil * pup;
            return v * inside + cv::Vec3f(246, 244, 244) * (1.0f - inside);
        },
        amount);
    // Catch-lights, kept inside the iris: one large towards the upper outer side, one small below.
    const cv::Point2f along = (outer - inner) * (1.0f / width);
    const cv::Point2f lights[2] = {c + up * (radius * 0.36f) + along * (radius * 0.3f),
                                   c - up * (radius * 0.45f) - along * (radius * 0.28f)};
    const float lightRadius[2] = {radius * 0.3f, radius * 0.13f};
    for (int i = 0; i < 2; ++i) {
        const cv::Rect spot = painter.bounds({lights[i] - cv::Point2f(lightRadius[i], lightRadius[i]),
                                              lights[i] + cv::Point2f(lightRadius[i], lightRadius[i])},
                                             1.0f) &
                              roi;
        if (spot.empty()) {
            continue;
        }
        cv::Mat within = cover(spot - roi.tl()).clone();
        for (int y = 0; y < spot.height; ++y) {
            float* w = within.ptr<float>(y);
            for (int x = 0; x < spot.width; ++x) {
                const cv::Point2f q(static_cast<float>(spot.x + x) + 0.5f,
                                    static_cast<float>(spot.y + y) + 0.5f);
                w[x] *= smoothstep(lightRadius[i] + 0.5f, lightRadius[i] - 0.5f, length(q - lights[i])) *
                        smoothstep(radius, radius - 1.0f, length(q - c));
            }
        }
        painter.blend(
            within, spot, [](float, float) { return cv::Vec3f(255, 255, 255); }, amount);
    }

    // Upper lash line: thick and dark, tapered to the inner corner, with a flick past the outer corner.
    std::vector<cv::Point2f> lash;
    lash.push_back(outer + along * (width * 0.16f) + up * (width * 0.1f));
    for (const cv::Point2f& q : upper) {
        lash.push_back(q);
    }
    const float thick = std::max(1.2f, width * 0.13f);
    std::vector<cv::Point2f> centre;
    for (size_t i = 0; i < lash.size(); ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(lash.size() - 1);
        centre.push_back(lash[i] + up * (thick * 0.35f * std::min(1.0f, t * 4.0f)));
    }
    const cv::Vec3f ink(28, 22, 30);
    painter.fill(strokeOutline(centre,
                               [&](float t) {
                                   const float flick = smoothstep(0.0f, 0.18f, t);
                                   return thick * flick * (1.0f - 0.75f * smoothstep(0.3f, 1.0f, t)) + 0.4f;
                               }),
                 ink, amount);
    // Lower line: thin, on the outer half.
    std::vector<cv::Point2f> lowerHalf(lower.begin(),
                                       lower.begin() + static_cast<long>(lower.size() * 6 / 10));
    painter.fill(strokeOutline(lowerHalf,
                               [&](float t) {
                                   return std::max(0.7f, width * 0.035f) *
                                          std::sin(static_cast<float>(CV_PI) * std::clamp(t, 0.05f, 0.95f));
                               }),
                 cv::Vec3f(60, 50, 62), amount * 0.8f);
}

void drawBrow(Painter& painter, const FaceShape& s, int side, float amount) {
    std::vector<cv::Point2f> brow = pick(s.points, side == 0 ? mesh::kRightBrow : mesh::kLeftBrow);
    const cv::Point2f down(-std::sin(s.roll), std::cos(s.roll));
    for (cv::Point2f& q : brow) {
        q += down * (s.across * 0.012f);
    }
    brow = smoothCurve(std::vector<cv::Point2f>(brow.begin() + 1, brow.end()));
    const float thick = std::max(1.0f, s.across * 0.022f);
    cv::Vec3f lab = toLab(s.browColour);
    const cv::Vec3f colour = toBgr({std::min(lab[0] * 0.6f, 30.0f), lab[1] * 0.8f, lab[2] * 0.8f});
    // Outer end thin, inner end full.
    painter.fill(
        strokeOutline(brow, [&](float t) { return thick * (0.25f + 0.75f * smoothstep(0.0f, 0.8f, t)); }),
        colour, amount * 0.9f);
}

void drawNoseAndMouth(Painter& painter, const FaceShape& s, float amount) {
    const auto& p = s.points;
    const cv::Point2f down(-std::sin(s.roll), std::cos(s.roll)), along(std::cos(s.roll), std::sin(s.roll));
    // Nose: one small tick under the tip, on the shadow side.
    const cv::Point2f tip = p[mesh::kNoseTip], bottom = p[mesh::kNoseBottom];
    const cv::Point2f a = tip * 0.35f + bottom * 0.65f + along * (s.across * 0.035f);
    const cv::Point2f b = bottom + along * (s.across * 0.01f);
    painter.fill(
        strokeOutline({a, (a + b) * 0.5f + down * (s.across * 0.004f), b},
                      [&](float t) { return std::max(0.8f, s.across * 0.012f) * (0.4f + 0.6f * t); }),
        cv::Vec3f(70, 80, 120), amount * 0.7f);

    // Mouth: tinted lips, an open mouth's inside with the teeth one white shape, one clean line on the seam.
    const std::vector<cv::Point2f> upperOuter = pick(p, mesh::kUpperLipOuter),
                                   lowerOuter = pick(p, mesh::kLowerLipOuter),
                                   upperInner = pick(p, mesh::kUpperLipInner),
                                   lowerInner = pick(p, mesh::kLowerLipInner);
    std::vector<cv::Point2f> lips = smoothCurve(upperOuter);
    const std::vector<cv::Point2f> lowerCurve = smoothCurve(lowerOuter);
    lips.insert(lips.end(), lowerCurve.rbegin() + 1, lowerCurve.rend() - 1);
    cv::Vec3f lipLab = toLab(s.lipColour);
    const cv::Vec3f tint = toBgr(
        {std::clamp(lipLab[0] - 4.0f, 35.0f, 70.0f), std::max(lipLab[1] * 1.3f, 22.0f), lipLab[2] * 0.9f});
    painter.fill(lips, tint, amount * 0.45f);
    float gap = 0;
    for (size_t i = 3; i < 8; ++i) {
        gap = std::max(gap, (lowerInner[i] - upperInner[i]).dot(down));
    }
    const float mouthWidth = length(upperOuter.back() - upperOuter.front());
    std::vector<cv::Point2f> seam;
    if (gap > mouthWidth * 0.12f) {
        std::vector<cv::Point2f> inside = smoothCurve(upperInner);
        const std::vector<cv::Point2f> lowerIn = smoothCurve(lowerInner);
        inside.insert(inside.end(), lowerIn.rbegin() + 1, lowerIn.rend() - 1);
        painter.fill(inside, cv::Vec3f(60, 50, 120), amount);
        std::vector<cv::Point2f> teeth = smoothCurve(upperInner);
        for (auto it = upperInner.rbegin() + 1; it != upperInner.rend() - 1; ++it) {
            teeth.push_back(*it + down * (gap * 0.38f));
        }
        painter.fill(teeth, cv::Vec3f(246, 246, 250), amount);
        seam = smoothCurve(upperInner);
    } else {
        for (size_t i = 0; i < upperInner.size(); ++i) {
            seam.push_back((upperInner[i] + lowerInner[i]) * 0.5f);
        }
        seam = smoothCurve(seam);
    }
    const float line = std::max(0.9f, s.across * 0.012f);
    painter.fill(
        strokeOutline(
            seam, [&](float t) { return line * (0.3f + 0.7f * std::sin(static_cast<float>(CV_PI) * t)); }),
        cv::Vec3f(45, 35, 70), amount * 0.9f);
}

// The face's outline below the ears: one line along the jaw, thickest at the cheeks, thinning to the chin and
// fading out towards the ears. As dark as the picture shows an edge there: full ink where the face stands
// against hair, a collar or the background, a faint shade of the skin where the chin meets a lit neck of
// the same tone (a black line there looks stuck on).
void drawJaw(Painter& painter, const FaceShape& s, float amount, const cv::Vec3f& ink) {
    const std::vector<cv::Point2f> jaw = smoothCurve(jawLine(s));
    if (jaw.size() < 3) {
        return;
    }
    const cv::Mat& out = painter.out();
    const cv::Point2f centre = centroid(pick(s.points, mesh::kFaceOval));
    const auto lightness = [&](cv::Point2f p, cv::Vec3f* colour) {
        const int x = std::clamp(static_cast<int>(p.x), 0, out.cols - 1),
                  y = std::clamp(static_cast<int>(p.y), 0, out.rows - 1);
        const cv::Vec3b v = out.at<cv::Vec3b>(y, x);
        if (colour) {
            *colour += cv::Vec3f(v[0], v[1], v[2]);
        }
        return 0.114f * v[0] + 0.587f * v[1] + 0.299f * v[2];
    };
    // How strongly the picture already parts the face from what lies beyond it, at each point of the line.
    const float reach = std::max(2.0f, s.across * 0.035f);
    std::vector<float> edge(jaw.size());
    cv::Vec3f skin(0, 0, 0);
    for (size_t i = 0; i < jaw.size(); ++i) {
        cv::Point2f outward = jaw[i] - centre;
        outward *= 1.0f / std::max(1e-3f, length(outward));
        const float inside = lightness(jaw[i] - outward * reach, &skin);
        const float beyond = lightness(jaw[i] + outward * reach, nullptr);
        edge[i] = smoothstep(6.0f, 30.0f, std::abs(inside - beyond));
    }
    skin *= 1.0f / static_cast<float>(jaw.size());
    // Neighbouring points alike: the line fades along its length, never in steps.
    std::vector<float> weight(jaw.size());
    for (size_t i = 0; i < jaw.size(); ++i) {
        float sum = 0, n = 0;
        for (size_t j = i >= 4 ? i - 4 : 0; j < std::min(jaw.size(), i + 5); ++j) {
            sum += edge[j], n += 1;
        }
        weight[i] = 0.3f + 0.7f * sum / n;
    }
    const float thick = std::max(1.2f, s.across * 0.011f);
    const std::vector<cv::Point2f> outline = strokeOutline(jaw, [&](float t) {
        const float ends = smoothstep(0.0f, 0.22f, t) * smoothstep(1.0f, 0.78f, t);
        const float chin = 1.0f - 0.35f * std::exp(-std::pow((t - 0.5f) / 0.12f, 2.0f));
        return thick * (0.1f + 0.9f * ends) * chin;
    });
    const cv::Rect roi = painter.bounds(outline);
    if (roi.empty()) {
        return;
    }
    cv::Mat cover = Painter::coverage({outline}, roi);
    for (int y = 0; y < cover.rows; ++y) {
        float* c = cover.ptr<float>(y);
        for (int x = 0; x < cover.cols; ++x) {
            if (c[x] <= 0.0f) {
                continue;
            }
            const cv::Point2f q(static_cast<float>(roi.x + x) + 0.5f, static_cast<float>(roi.y + y) + 0.5f);
            size_t best = 0;
            float nearest = 1e30f;
            for (size_t i = 0; i < jaw.size(); ++i) {
                const float d = length(q - jaw[i]);
                if (d < nearest) {
                    nearest = d, best = i;
                }
            }
            c[x] *= weight[best];
        }
    }
    // The line's colour: the ink, warmed by the skin's own shadow.
    const cv::Vec3f colour = ink * 0.6f + skin * (0.4f * 0.45f);
    painter.blend(
        cover, roi, [&](float, float) { return colour; }, amount);
}

// The glasses' frames: each rim a clean closed line, and the bridge, in ink.
void drawGlasses(Painter& painter, const FaceShape& s, float amount, const cv::Vec3f& ink) {
    const float thick = std::max(1.0f, s.across * 0.014f);
    for (const std::vector<cv::Point2f>& rim : s.rims) {
        if (rim.size() < 3) {
            continue;
        }
        std::vector<cv::Point2f> closed = rim;
        closed.push_back(rim.front());
        closed.push_back(rim[1]);
        painter.fill(strokeOutline(closed, [&](float) { return thick; }), ink, amount);
    }
    if (s.bridge.size() >= 3) {
        painter.fill(strokeOutline(smoothCurve(s.bridge), [&](float) { return thick * 0.9f; }), ink, amount);
    }
}

void drawSmallFace(Painter& painter, const FaceShape& s, float amount) {
    const auto& p = s.points;
    for (int side = 0; side < 2; ++side) {
        const cv::Point2f outer = p[side == 0 ? mesh::kRightEyeOuter : mesh::kLeftEyeOuter];
        const cv::Point2f inner = p[side == 0 ? mesh::kRightEyeInner : mesh::kLeftEyeInner];
        const cv::Point2f c = (outer + inner) * 0.5f;
        const float w = std::max(1.2f, length(outer - inner) * 0.32f);
        painter.ellipse(c, cv::Size2f(w, w * 1.35f), s.roll * 180.0f / static_cast<float>(CV_PI),
                        cv::Vec3f(40, 28, 32), amount);
        painter.ellipse(c + cv::Point2f(-w * 0.3f, -w * 0.45f), cv::Size2f(w * 0.35f, w * 0.35f), 0,
                        cv::Vec3f(255, 255, 255), amount);
    }
    std::vector<cv::Point2f> seam;
    for (size_t i = 2; i + 2 < mesh::kUpperLipInner.size(); ++i) {
        seam.push_back((p[static_cast<size_t>(mesh::kUpperLipInner[i])] +
                        p[static_cast<size_t>(mesh::kLowerLipInner[i])]) *
                       0.5f);
    }
    painter.fill(strokeOutline(seam, [&](float) { return std::max(0.9f, s.across * 0.02f); }),
                 cv::Vec3f(45, 35, 70), amount * 0.9f);
}

} // namespace

void drawFaces(cv::Mat& out, const std::vector<FaceShape>& shapes, float scale, float enlarge, float amount,
               float saturation, const cv::Vec3f& ink, float narrow) {
    Painter painter(out, std::max(0.0f, saturation));
    for (const FaceShape& shape : shapes) {
        FaceShape scaled = mappedShape(shape, scale, 0.0f);
        const bool small = scaled.across < kSmallFace;
        if (small) {
            drawSmallFace(painter, scaled, amount);
            continue;
        }
        narrowJaw(out, scaled, narrow);
        enlargeEyes(out, scaled, enlarge);
        scaled = mappedShape(shape, scale, enlarge, narrow);
        drawJaw(painter, scaled, amount, ink);
        for (int side = 0; side < 2; ++side) {
            drawBrow(painter, scaled, side, amount);
            drawEye(painter, scaled, side, amount);
        }
        drawNoseAndMouth(painter, scaled, amount);
        drawGlasses(painter, scaled, amount, ink);
    }
}

} // namespace stylize::faces
