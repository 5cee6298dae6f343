#include "server/Stylize.h"

#include "server/StylizeFaces.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace stylize {

namespace {

constexpr float kPi = 3.14159265358979f;

float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float mix(float a, float b, float t) {
    return a + (b - a) * t;
}

// Seed-dependent values, drawn in a fixed order so that each has its own meaning for every seed.
struct SeedVariation {
    float bandOffset; // 0 … 1 of a cel band
    float tintTurn;   // radians
    std::uint64_t grainState;
    std::uint64_t cloudState;
    std::uint64_t overlayState;
};

SeedVariation variationFor(std::uint64_t seed) {
    cv::RNG rng(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull);
    SeedVariation v{};
    v.bandOffset = static_cast<float>(rng.uniform(0.0, 1.0));
    v.tintTurn = static_cast<float>(rng.uniform(-1.0, 1.0)) * 10.0f * kPi / 180.0f;
    v.grainState = (static_cast<std::uint64_t>(rng.next()) << 32) | rng.next();
    v.cloudState = (static_cast<std::uint64_t>(rng.next()) << 32) | rng.next();
    v.overlayState = (static_cast<std::uint64_t>(rng.next()) << 32) | rng.next();
    return v;
}

int oddAtLeast(double v, int least) {
    int i = std::max(least, static_cast<int>(std::lround(v)));
    return i | 1;
}

// Bilinear sampling of a smaller map at each pixel of a larger picture, along one axis: for every target
// index the first source index and the weight of the next one (pixel centres aligned, as cv::resize).
struct Axis {
    std::vector<int> i0, i1;
    std::vector<float> f;
    Axis(int target, int source)
        : i0(static_cast<size_t>(target))
        , i1(static_cast<size_t>(target))
        , f(static_cast<size_t>(target)) {
        const float scale = static_cast<float>(source) / static_cast<float>(target);
        for (int i = 0; i < target; ++i) {
            const float c = std::max(0.0f, (static_cast<float>(i) + 0.5f) * scale - 0.5f);
            const int lo = std::min(source - 1, static_cast<int>(c));
            i0[static_cast<size_t>(i)] = lo;
            i1[static_cast<size_t>(i)] = std::min(source - 1, lo + 1);
            f[static_cast<size_t>(i)] = c - static_cast<float>(lo);
        }
    }
};

template <typename T> T sampleRow(const T* r0, const T* r1, float fy, const Axis& ax, int x) {
    const size_t i = static_cast<size_t>(x);
    const float fx = ax.f[i];
    const T top = r0[ax.i0[i]] * (1 - fx) + r0[ax.i1[i]] * fx;
    const T bottom = r1[ax.i0[i]] * (1 - fx) + r1[ax.i1[i]] * fx;
    return top * (1 - fy) + bottom * fy;
}

// CIE L*a*b* as floats (L 0 … 100, a and b around 0) through OpenCV's table-driven 8-bit conversion, many
// times faster than the float one and precise enough for a drawing that ends in 8 bits anyway.
cv::Mat labOf(const cv::Mat& bgr8) {
    cv::Mat lab8, lab;
    cv::cvtColor(bgr8, lab8, cv::COLOR_BGR2Lab);
    lab8.convertTo(lab, CV_32FC3);
    lab = lab.mul(cv::Scalar(100.0 / 255.0, 1, 1)) - cv::Scalar(0, 128, 128);
    return lab;
}

// Smooth value noise in 0 … 1 with features of about `cell` pixels: a coarse random grid, enlarged.
cv::Mat valueNoise(cv::Size size, float cellX, float cellY, cv::RNG& rng) {
    const cv::Size grid(std::max(2, static_cast<int>(size.width / std::max(1.0f, cellX)) + 2),
                        std::max(2, static_cast<int>(size.height / std::max(1.0f, cellY)) + 2));
    cv::Mat coarse(grid, CV_32F);
    rng.fill(coarse, cv::RNG::UNIFORM, 0.0, 1.0);
    cv::Mat out;
    cv::resize(coarse, out, size, 0, 0, cv::INTER_CUBIC);
    return out;
}

// Fractal noise: octaves of value noise, each half the size and half the weight of the one before.
cv::Mat fractalNoise(cv::Size size, float cellX, float cellY, int octaves, cv::RNG& rng) {
    cv::Mat sum(size, CV_32F, cv::Scalar(0));
    float weight = 0.5f, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += valueNoise(size, cellX, cellY, rng) * weight;
        total += weight;
        cellX *= 0.5f;
        cellY *= 0.5f;
        weight *= 0.5f;
    }
    return sum / total;
}

// Faces by OpenCV's frontal-face cascade (package opencv-data; VELUMO_FACE_CASCADE names another file), in
// the picture's pixels. Empty when no cascade can be loaded or no face is found.
std::vector<cv::Rect> findFaces(const cv::Mat& bgr) {
    thread_local std::unique_ptr<cv::CascadeClassifier> cascade;
    thread_local bool tried = false;
    if (!tried) {
        tried = true;
        const char* named = std::getenv("VELUMO_FACE_CASCADE");
        const std::string path =
            named && *named ? named : "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";
        auto loaded = std::make_unique<cv::CascadeClassifier>();
        if (loaded->load(path)) {
            cascade = std::move(loaded);
        }
    }
    if (!cascade) {
        return {};
    }
    // Detection on a copy of about 512 pixels: faster, and fewer false faces in fine texture.
    const double scale = std::min(1.0, 512.0 / std::max(bgr.cols, bgr.rows));
    cv::Mat grey, small;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::equalizeHist(small, small);
    std::vector<cv::Rect> found;
    const int minSide = std::max(24, std::max(small.cols, small.rows) / 14);
    cascade->detectMultiScale(small, found, 1.1, 5, cv::CASCADE_SCALE_IMAGE, cv::Size(minSide, minSide));
    std::vector<cv::Rect> faces;
    for (const cv::Rect& f : found) {
        faces.emplace_back(static_cast<int>(f.x / scale), static_cast<int>(f.y / scale),
                           static_cast<int>(f.width / scale), static_cast<int>(f.height / scale));
    }
    std::sort(faces.begin(), faces.end(),
              [](const cv::Rect& a, const cv::Rect& b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); });
    return faces;
}

// Masks of a picture of `size`, for faces given in pixels of a picture `scale` times larger: the face's
// inner part (inside it only strong features get ink) and the subject (head and shoulders down to the
// bottom), both soft, 0 … 1.
void faceMasks(const std::vector<cv::Rect>& faces, cv::Size size, double scale, float unit, cv::Mat& inner,
               cv::Mat& features, cv::Mat& head, cv::Mat& subject) {
    inner = cv::Mat(size, CV_32F, cv::Scalar(0));
    features = cv::Mat(size, CV_32F, cv::Scalar(0));
    head = cv::Mat(size, CV_32F, cv::Scalar(0));
    subject = cv::Mat(size, CV_32F, cv::Scalar(0));
    for (const cv::Rect& f : faces) {
        const double x = f.x * scale, y = f.y * scale, w = f.width * scale, h = f.height * scale;
        // Where a frontal face has its eyes with the brows, its nose tip and its mouth.
        const auto feature = [&](double fx, double fy, double ax, double ay) {
            cv::ellipse(features, cv::Point(static_cast<int>(x + w * fx), static_cast<int>(y + h * fy)),
                        cv::Size(static_cast<int>(w * ax), static_cast<int>(h * ay)), 0, 0, 360,
                        cv::Scalar(1), cv::FILLED);
        };
        feature(0.31, 0.40, 0.15, 0.12);
        feature(0.69, 0.40, 0.15, 0.12);
        feature(0.50, 0.62, 0.08, 0.05);
        feature(0.50, 0.78, 0.18, 0.08);
        // The inner face stops short of the jaw and the cheeks' outline, which keep their lines.
        cv::ellipse(inner, cv::Point(static_cast<int>(x + w * 0.5), static_cast<int>(y + h * 0.52)),
                    cv::Size(static_cast<int>(w * 0.32), static_cast<int>(h * 0.42)), 0, 0, 360,
                    cv::Scalar(1), cv::FILLED);
        cv::ellipse(head, cv::Point(static_cast<int>(x + w * 0.5), static_cast<int>(y + h * 0.55)),
                    cv::Size(static_cast<int>(w * 0.6), static_cast<int>(h * 0.75)), 0, 0, 360, cv::Scalar(1),
                    cv::FILLED);
        cv::ellipse(subject, cv::Point(static_cast<int>(x + w * 0.5), static_cast<int>(y + h * 0.5)),
                    cv::Size(static_cast<int>(w * 0.85), static_cast<int>(h * 1.0)), 0, 0, 360, cv::Scalar(1),
                    cv::FILLED);
        // Shoulders and body: a wide ellipse from the chin down past the bottom.
        cv::ellipse(subject, cv::Point(static_cast<int>(x + w * 0.5), static_cast<int>(y + h * 2.6)),
                    cv::Size(static_cast<int>(w * 1.9), static_cast<int>(h * 1.9)), 0, 0, 360, cv::Scalar(1),
                    cv::FILLED);
    }
    cv::GaussianBlur(inner, inner, cv::Size(), 3.0 * unit);
    cv::GaussianBlur(features, features, cv::Size(), 1.5 * unit);
    cv::GaussianBlur(subject, subject, cv::Size(), 12.0 * unit);
}

// A soft mask (0 … 1, float) of skin-coloured areas, from chroma only so that light and shadow on a face
// stay inside it.
// Skin by chroma finds beige walls, brown ground and orange clothes too: only the head and body of a found
// face may hold skin, and without a face there is none.
cv::Mat skinMask(const cv::Mat& smoothBgr, const cv::Mat& nearFace, float unit) {
    if (nearFace.empty()) {
        return cv::Mat(smoothBgr.size(), CV_32F, cv::Scalar(0));
    }
    cv::Mat ycc, calm;
    cv::GaussianBlur(smoothBgr, calm, cv::Size(), 2.0 * unit + 0.5);
    cv::cvtColor(calm, ycc, cv::COLOR_BGR2YCrCb);
    cv::Mat hard;
    cv::inRange(ycc, cv::Scalar(45, 141, 82), cv::Scalar(250, 172, 122), hard);
    hard &= nearFace > 0.3f;
    // Opening drops stray skin-coloured specks; closing takes eyes, brows and lips into the face.
    cv::Mat open;
    const int k = oddAtLeast(6 * unit, 3), kc = oddAtLeast(15 * unit, 5);
    cv::morphologyEx(hard, open, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k)));
    cv::morphologyEx(open, open, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(kc, kc)));
    cv::Mat mask;
    open.convertTo(mask, CV_32F, 1.0 / 255.0);
    cv::GaussianBlur(mask, mask, cv::Size(), 2.0 * unit);
    return mask;
}

// Sky: smooth blue areas connected to the top edge, covering a fair part of the picture. Soft
// mask, 0 … 1; empty when there is none.
cv::Mat skyMask(const cv::Mat& lab, const cv::Mat& skin, float unit) {
    std::vector<cv::Mat> ch;
    cv::split(lab, ch);
    cv::Mat mean, meanSq;
    const cv::Size box(oddAtLeast(9 * unit, 3), oddAtLeast(9 * unit, 3));
    cv::blur(ch[0], mean, box);
    cv::blur(ch[0].mul(ch[0]), meanSq, box);
    cv::Mat candidate(lab.size(), CV_8U, cv::Scalar(0));
    for (int y = 0; y < lab.rows; ++y) {
        const cv::Vec3f* p = lab.ptr<cv::Vec3f>(y);
        const float* m = mean.ptr<float>(y);
        const float* q = meanSq.ptr<float>(y);
        const float* sk = skin.ptr<float>(y);
        uchar* c = candidate.ptr<uchar>(y);
        const float height = static_cast<float>(y) / static_cast<float>(lab.rows);
        for (int x = 0; x < lab.cols; ++x) {
            const float L = p[x][0], a = p[x][1], b = p[x][2];
            const float deviation = std::sqrt(std::max(0.0f, q[x] - m[x] * m[x]));
            // Only blue skies (day or night): a white or grey one cannot be told from a wall.
            const bool blue = L > 12 && b < -8 && a < 14 && b < -0.5f * std::abs(a) && height < 0.8f;
            c[x] = blue && deviation < 3.5f && sk[x] < 0.3f ? 255 : 0;
        }
    }
    cv::morphologyEx(candidate, candidate, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)));
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(candidate, labels, stats, centroids, 4, CV_32S);
    const int topBand = std::max(2, lab.rows / 25);
    const double least = 0.02 * lab.rows * lab.cols;
    std::vector<uchar> keep(static_cast<size_t>(n), 0);
    bool any = false;
    for (int i = 1; i < n; ++i) {
        if (stats.at<int>(i, cv::CC_STAT_TOP) < topBand && stats.at<int>(i, cv::CC_STAT_AREA) >= least) {
            keep[static_cast<size_t>(i)] = 1;
            any = true;
        }
    }
    if (!any) {
        return {};
    }
    cv::Mat mask(lab.size(), CV_32F);
    for (int y = 0; y < lab.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        float* o = mask.ptr<float>(y);
        for (int x = 0; x < lab.cols; ++x) {
            o[x] = keep[static_cast<size_t>(l[x])] ? 1.0f : 0.0f;
        }
    }
    // Where the blue fades into haze or a pale horizon the sky fades out with it, not at a hard edge that
    // would look pasted: beside the sky found, smooth pixels count as much as they are still blue.
    cv::Mat near;
    const int reach = oddAtLeast(24 * unit, 3);
    cv::dilate(mask, near, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(reach, reach)));
    for (int y = 0; y < lab.rows; ++y) {
        const cv::Vec3f* p = lab.ptr<cv::Vec3f>(y);
        const float* m = mean.ptr<float>(y);
        const float* q = meanSq.ptr<float>(y);
        const float* sk = skin.ptr<float>(y);
        const float* n = near.ptr<float>(y);
        float* o = mask.ptr<float>(y);
        for (int x = 0; x < lab.cols; ++x) {
            if (n[x] > 0.0f && o[x] < 1.0f && sk[x] < 0.3f) {
                const float deviation = std::sqrt(std::max(0.0f, q[x] - m[x] * m[x]));
                o[x] = smoothstep(-3.0f, -10.0f, p[x][2]) * smoothstep(6.0f, 3.5f, deviation);
            }
        }
    }
    // No closing of holes: masts, towers and branches against the sky are holes, and stay.
    cv::GaussianBlur(mask, mask, cv::Size(), 1.2 * unit + 0.3);
    return mask;
}

cv::Mat sCh0(const cv::Mat& lab) {
    cv::Mat L;
    cv::extractChannel(lab, L, 0);
    return L;
}

struct LabColour {
    float L, a, b;
};

LabColour lerp(const LabColour& p, const LabColour& q, float t) {
    return {mix(p.L, q.L, t), mix(p.a, q.a, t), mix(p.b, q.b, t)};
}

// The sky of a style, in L*a*b*, for the whole picture (the sky mask decides where it shows): a vertical
// gradient, soft clouds with a lit top and a shaded underside, and stars on night skies.
cv::Mat paintSky(cv::Size size, SkyStyle style, float unit, std::uint64_t seed, float clouds = 1.0f,
                 const LabColour* photo = nullptr) {
    LabColour top{}, horizon{}, cloud{}, cloudShade{};
    float cloudAmount = 0.5f;
    bool stars = false;
    switch (style) {
    case SkyStyle::Day:
        top = {52, 8, -58}, horizon = {86, -6, -16}, cloud = {98, 0, -2}, cloudShade = {82, 2, -14};
        break;
    case SkyStyle::Sunset:
        top = {38, 28, -42}, horizon = {82, 22, 58}, cloud = {80, 38, 30}, cloudShade = {52, 30, -12};
        break;
    case SkyStyle::Night:
        top = {10, 12, -34}, horizon = {32, 28, -40}, cloud = {34, 14, -26}, cloudShade = {18, 10, -28};
        cloudAmount = 0.35f, stars = true;
        break;
    case SkyStyle::Space:
        top = {6, 14, -26}, horizon = {22, 40, -44}, cloud = {40, 48, -30}, cloudShade = {26, -18, -22};
        cloudAmount = 0.45f, stars = true;
        break;
    case SkyStyle::Storm:
        top = {30, -2, -10}, horizon = {62, -3, -4}, cloud = {52, -2, -6}, cloudShade = {26, 0, -8};
        cloudAmount = 0.8f;
        break;
    case SkyStyle::Winter:
        top = {66, -3, -22}, horizon = {93, -2, -6}, cloud = {97, 0, -3}, cloudShade = {84, 0, -10};
        cloudAmount = 0.45f;
        break;
    case SkyStyle::Ink:
        top = {70, 0, 0}, horizon = {94, 2, 6}, cloud = {55, 0, 0}, cloudShade = {40, 0, 0};
        cloudAmount = 0.5f;
        break;
    }
    if (photo) {
        // Towards the photo's own sky: a hazy or pale sky stays lighter and greyer, so the repainted part
        // meets the photo's clouds and horizon without a seam.
        const auto toward = [&](LabColour& c, float t) { c = lerp(c, *photo, t); };
        toward(top, 0.6f), toward(horizon, 0.6f), toward(cloud, 0.3f), toward(cloudShade, 0.4f);
    }
    cv::RNG rng(seed);
    cv::Mat n1 = fractalNoise(size, 140 * unit, 60 * unit, 4, rng);
    cv::Mat sky(size, CV_32FC3);
    for (int y = 0; y < size.height; ++y) {
        const float t = smoothstep(0.0f, 1.0f, std::min(1.0f, static_cast<float>(y) / (0.7f * size.height)));
        const LabColour g = lerp(top, horizon, t);
        const float* c = n1.ptr<float>(y);
        const float* above = n1.ptr<float>(std::max(0, y - static_cast<int>(std::lround(8 * unit))));
        cv::Vec3f* o = sky.ptr<cv::Vec3f>(y);
        for (int x = 0; x < size.width; ++x) {
            // Cumulus-like: a soft threshold of the noise; the underside (where the noise above is lower)
            // shaded.
            const float threshold = 0.62f - 0.18f * cloudAmount;
            const float cover = smoothstep(threshold, threshold + 0.14f, c[x]) * clouds;
            const float shade = smoothstep(0.0f, 0.06f, above[x] - c[x]);
            const LabColour cl = lerp(cloud, cloudShade, shade * 0.7f);
            const LabColour px = lerp(g, cl, cover);
            o[x] = cv::Vec3f(px.L, px.a, px.b);
        }
    }
    if (stars) {
        const int count = static_cast<int>(size.area() / (2600.0 * unit * unit));
        for (int i = 0; i < count; ++i) {
            const cv::Point p(rng.uniform(0, size.width), rng.uniform(0, size.height * 2 / 3));
            const float bright = static_cast<float>(rng.uniform(60.0, 100.0));
            const int r = rng.uniform(0.0, 1.0) < 0.08 ? 2 : 1;
            cv::circle(sky, p, std::max(0, static_cast<int>(std::lround((r - 1) * unit))),
                       cv::Scalar(bright, 0, -4), cv::FILLED, cv::LINE_AA);
        }
    }
    return sky;
}

// How a treatment draws its lines: width (in pixels of a 1024 picture), darkness, and whether the width
// follows a brush.
struct LineStyle {
    float width = 2.8f;
    float opacity = 1.0f;
    bool brush = false;
    float edgeScale = 1.0f; // > 1: fewer lines (only stronger edges)
};

LineStyle lineStyleFor(Treatment t) {
    switch (t) {
    case Treatment::InkWash:
        return {4.0f, 1.0f, true, 1.1f};
    case Treatment::Watercolor:
        return {1.6f, 0.45f, false, 1.3f};
    case Treatment::Neon:
        return {2.4f, 0.9f, false, 1.0f};
    case Treatment::Painterly:
        return {2.8f, 0.85f, true, 1.1f};
    case Treatment::Vintage:
        return {2.6f, 0.9f, false, 1.0f};
    case Treatment::Pastel:
        return {3.6f, 0.8f, false, 1.2f};
    case Treatment::Cel:
        break;
    }
    return {};
}

// Outlines: edges of the flat colour regions (and, inside faces, only the strong features of the detailed
// version; around a person, none in the background but the person's silhouette; with the trained networks, no
// soft or crowded edges and only long lines in a background), cleaned of short bits, as a distance field:
// distance in pixels to the nearest line. A distance field enlarges cleanly, so lines are drawn crisp and of
// steady weight at any output size.
cv::Mat lineDistance(const cv::Mat& flat, const cv::Mat& detail, const cv::Mat& faceInner,
                     const cv::Mat& features, const cv::Mat& head, const cv::Mat& skin, const cv::Mat& sky,
                     const cv::Mat& person, const cv::Mat& jaw, const cv::Mat& hair, bool painted, float unit,
                     float s, float edgeScale) {
    // The masks are at a smaller size: nearest sampling is enough to choose between two edge maps.
    const int mw = faceInner.cols, mh = faceInner.rows;
    // The person mask is coarse (the network sees the picture at 256 pixels): the photo's own edges a little
    // outside it are the person's silhouette, and stay.
    cv::Mat nearPerson;
    if (!person.empty()) {
        const int reach = oddAtLeast(4 * unit, 3);
        cv::dilate(person, nearPerson, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(reach, reach)));
    }
    std::vector<int> mx(static_cast<size_t>(flat.cols));
    for (int x = 0; x < flat.cols; ++x) {
        mx[static_cast<size_t>(x)] = std::min(mw - 1, x * mw / flat.cols);
    }
    const double lo = (18.0 + 20.0 * (1.0 - s)) * edgeScale, hi = lo * 2.6;
    cv::Mat edges, faceEdges, strongEdges;
    cv::Canny(flat, edges, lo, hi, 3, true);
    cv::Canny(detail, faceEdges, lo * 1.5, hi * 1.3, 3, true);
    // The detail's gradient, for the strong and the faint edges below (on its grey: cheaper than more Canny
    // passes, and enough to choose among edges already found).
    cv::Mat gradient;
    {
        cv::Mat grey, gx, gy;
        cv::cvtColor(detail, grey, cv::COLOR_BGR2GRAY);
        cv::Sobel(grey, gx, CV_32F, 1, 0, 3);
        cv::Sobel(grey, gy, CV_32F, 0, 1, 3);
        cv::magnitude(gx, gy, gradient);
    }
    // How crowded with edges each place is: foliage, gravel, grass and print are textures to paint, not to
    // outline line by line (a contour alone fills a few per cent of its neighbourhood).
    cv::Mat crowded;
    if (painted) {
        const int window = oddAtLeast(24 * unit, 15);
        cv::boxFilter(edges, crowded, CV_32F, cv::Size(window, window), cv::Point(-1, -1), true,
                      cv::BORDER_REFLECT);
        crowded *= 1.0 / 255.0;
    }
    // A photo's soft edges (clouds, haze, an out-of-focus background, the folds of cloth) are shading, not
    // lines: mean shift makes them steps, the smoothed photo shows how gentle they are. The gradient is
    // averaged along a few pixels so that a line is kept or dropped in long runs, not cut into dashes. Where
    // they were judged so (outside faces and skin): 1 outside a person, 2 on one.
    const float sharp = static_cast<float>(hi * 0.8);
    {
        // (At a quarter of the size: a wide blur of a smooth field.)
        cv::Mat quarter;
        cv::resize(gradient, quarter, cv::Size((gradient.cols + 3) / 4, (gradient.rows + 3) / 4), 0, 0,
                   cv::INTER_AREA);
        cv::GaussianBlur(quarter, quarter, cv::Size(), 0.75 * unit);
        cv::resize(quarter, gradient, gradient.size(), 0, 0, cv::INTER_LINEAR);
    }
    cv::Mat judged(edges.size(), CV_8U, cv::Scalar(0));
    if (!jaw.empty()) {
        // Where one person's arm crosses another's, or a hand lies on a knee, skin meets skin: only such
        // strong contours are drawn inside the skin, not its folds.
        strongEdges = faceEdges & (gradient > hi * 2.0);
    }
    for (int y = 0; y < edges.rows; ++y) {
        uchar* e = edges.ptr<uchar>(y);
        const uchar* f = faceEdges.ptr<uchar>(y);
        const int my = std::min(mh - 1, y * mh / edges.rows);
        const float* fm = faceInner.ptr<float>(my);
        const float* ft = features.ptr<float>(my);
        const float* hd = head.ptr<float>(my);
        const float* sn = skin.ptr<float>(my);
        const float* sk = sky.empty() ? nullptr : sky.ptr<float>(my);
        const float* pm = nearPerson.empty() ? nullptr : nearPerson.ptr<float>(my);
        const float* jw = jaw.empty() ? nullptr : jaw.ptr<float>(my);
        const float* hr = hair.empty() ? nullptr : hair.ptr<float>(my);
        const uchar* st = strongEdges.empty() ? nullptr : strongEdges.ptr<uchar>(y);
        uchar* jd = judged.ptr<uchar>(y);
        const float* gr = gradient.ptr<float>(y);
        const float* cr = painted ? crowded.ptr<float>(y) : nullptr;
        for (int x = 0; x < edges.cols; ++x) {
            const int m = mx[static_cast<size_t>(x)];
            if (jw && (jw[m] > 0.3f || (hr && hr[m] > 0.85f) || (sn[m] > 0.85f && hd[m] > 0.3f))) {
                // Around faces drawn from their geometry, the head's skin and hair have no ink but their
                // silhouettes (hair is flat tones, not strands), and the jaw is the drawn line.
                e[x] = 0;
            } else if (jw && sn[m] > 0.85f) {
                e[x] = st[x]; // the body's skin: only where it meets other skin
            } else if (fm[m] > 0.5f || (hd[m] > 0.3f && sn[m] > 0.85f)) {
                // Inside a face's skin only its features are drawn: no wrinkles, no blotches.
                e[x] = ft[m] > 0.3f ? f[x] : 0;
            } else if (hd[m] < 0.3f) {
                // Strong edges that mean shift merged away (a face against a pale wall); not on the rest of
                // the head, where they would be wrinkles.
                e[x] |= f[x];
            }
            if (sk && sk[m] > 0.9f) {
                e[x] = 0; // clouds and the old sky's texture get no outline
            }
            if (painted && e[x] && hd[m] < 0.3f && sn[m] < 0.5f) {
                const bool onPerson = pm && pm[m] >= 0.3f;
                jd[x] = onPerson ? 2 : 1;
                if (gr[x] < sharp || cr[x] > (onPerson ? 0.2f : 0.14f)) {
                    e[x] = 0;
                }
            }
            if (pm && pm[m] < 0.3f) {
                e[x] = 0; // the background around a person is painted, not outlined
            }
        }
    }
    if (!person.empty()) {
        // The person's silhouette is drawn whole, also where the photo's edge against the background is too
        // faint for an outline (dark clothes before a dark room): the person mask's outer outline (not its
        // holes, not along the picture's border), where the photo has at least a faint edge near it (the
        // mask is coarse and sometimes dips into a person) and away from heads (their outline is the drawn
        // jaw and the hair's).
        cv::Mat inside;
        cv::resize(person, inside, edges.size(), 0, 0, cv::INTER_LINEAR);
        inside = inside > 0.5f;
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(inside, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        cv::Mat outline(edges.size(), CV_8U, cv::Scalar(0));
        cv::drawContours(outline, contours, -1, cv::Scalar(255), 1);
        cv::Mat nearFaint;
        const cv::Mat faint = gradient > lo * 0.4;
        const int snap = oddAtLeast(5 * unit, 3);
        cv::dilate(faint, nearFaint, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(snap, snap)));
        outline &= nearFaint;
        const int margin = std::max(2, static_cast<int>(std::lround(3 * unit)));
        for (int y = margin; y < edges.rows - margin; ++y) {
            const uchar* o = outline.ptr<uchar>(y);
            uchar* e = edges.ptr<uchar>(y);
            const float* hd = head.ptr<float>(std::min(mh - 1, y * mh / edges.rows));
            uchar* jd = judged.ptr<uchar>(y);
            for (int x = margin; x < edges.cols - margin; ++x) {
                if (o[x] && hd[mx[static_cast<size_t>(x)]] < 0.3f) {
                    e[x] = 255;
                    jd[x] = 0;
                }
            }
        }
    }
    // Short bits (texture, speckle) go; what is left are contours and features.
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(edges, labels, stats, centroids, 8, CV_32S);
    const int minExtent = std::max(5, static_cast<int>(std::lround(12.0f * unit)));
    const int minFeature = std::max(3, static_cast<int>(std::lround(5.0f * unit)));
    // Lines of the background (most of their pixels judged outside a person) must be long: a painted
    // background has a few contours, not bits.
    std::vector<int> behind(static_cast<size_t>(n), 0);
    for (int y = 0; y < edges.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        const uchar* jd = judged.ptr<uchar>(y);
        for (int x = 0; x < edges.cols; ++x) {
            behind[static_cast<size_t>(l[x])] += jd[x] == 1;
        }
    }
    const int minBackground = std::max(12, static_cast<int>(std::lround(30.0f * unit)));
    std::vector<uchar> keep(static_cast<size_t>(n), 0);
    for (int i = 1; i < n; ++i) {
        if (behind[static_cast<size_t>(i)] * 2 > stats.at<int>(i, cv::CC_STAT_AREA) &&
            std::max(stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)) <
                minBackground) {
            continue;
        }
        const int extent =
            std::max(stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        const cv::Point c(std::min(mw - 1, static_cast<int>(centroids.at<double>(i, 0)) * mw / flat.cols),
                          std::min(mh - 1, static_cast<int>(centroids.at<double>(i, 1)) * mh / flat.rows));
        const bool inFace = faceInner.at<float>(c) > 0.5f;
        keep[static_cast<size_t>(i)] = extent >= (inFace ? minFeature : minExtent);
    }
    cv::Mat background(edges.size(), CV_8U);
    for (int y = 0; y < edges.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        uchar* b = background.ptr<uchar>(y);
        for (int x = 0; x < edges.cols; ++x) {
            b[x] = keep[static_cast<size_t>(l[x])] ? 0 : 255;
        }
    }
    cv::Mat distance;
    cv::distanceTransform(background, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    // Rounds the steps of pixel chains so enlarged lines are smooth.
    cv::GaussianBlur(distance, distance, cv::Size(), 0.8);
    return distance;
}

// Per-treatment colour of the paper the picture sits on (BGR 0 … 1) and how much it shows.
struct Paper {
    cv::Vec3f colour{1, 1, 1};
    float amount = 0;
};

Paper paperFor(Treatment t) {
    switch (t) {
    case Treatment::InkWash:
        return {{0.86f, 0.93f, 0.96f}, 1.0f};
    case Treatment::Watercolor:
        return {{0.93f, 0.97f, 0.98f}, 0.6f};
    case Treatment::Painterly:
        return {{0.62f, 0.82f, 0.93f}, 0.35f};
    case Treatment::Vintage:
        return {{0.70f, 0.86f, 0.95f}, 0.2f};
    default:
        return {};
    }
}

// Adds `amount` of a soft shape to `out` (8-bit BGR) with the colour `colour`: the shape is drawn by `draw`
// into a mask of the shape's bounding box.
template <typename Draw>
void blendShape(cv::Mat& out, cv::Rect box, const cv::Scalar& colour, float amount, float blurSigma,
                Draw draw) {
    const int pad = static_cast<int>(std::ceil(blurSigma * 3)) + 2;
    box = cv::Rect(box.x - pad, box.y - pad, box.width + 2 * pad, box.height + 2 * pad);
    const cv::Rect clipped = box & cv::Rect(0, 0, out.cols, out.rows);
    if (clipped.empty()) {
        return;
    }
    cv::Mat mask(box.size(), CV_32F, cv::Scalar(0));
    draw(mask, cv::Point(-box.x, -box.y));
    if (blurSigma > 0.3f) {
        cv::GaussianBlur(mask, mask, cv::Size(), blurSigma);
    }
    cv::Mat region = out(clipped);
    const cv::Mat m = mask(cv::Rect(clipped.x - box.x, clipped.y - box.y, clipped.width, clipped.height));
    for (int y = 0; y < region.rows; ++y) {
        cv::Vec3b* p = region.ptr<cv::Vec3b>(y);
        const float* a = m.ptr<float>(y);
        for (int x = 0; x < region.cols; ++x) {
            const float t = std::min(1.0f, a[x] * amount);
            if (t <= 0) {
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                p[x][c] = cv::saturate_cast<uchar>(p[x][c] + (colour[c] - p[x][c]) * t);
            }
        }
    }
}

// Overlays (snow, petals, sparkles, …) at the output size, away from faces; placed by the seed.
void drawOverlays(cv::Mat& out, unsigned overlays, const cv::Mat& faceInner, float unitOut, float amount,
                  std::uint64_t state) {
    if (overlays == 0 || amount <= 0.01f) {
        return;
    }
    cv::RNG rng(state);
    // faceInner is smaller than the picture.
    const auto freeSpot = [&](cv::Point p) {
        const cv::Point m(std::min(faceInner.cols - 1, p.x * faceInner.cols / out.cols),
                          std::min(faceInner.rows - 1, p.y * faceInner.rows / out.rows));
        return faceInner.at<float>(m) < 0.05f;
    };
    const auto spot = [&] { return cv::Point(rng.uniform(0, out.cols), rng.uniform(0, out.rows)); };
    const double area = out.cols * static_cast<double>(out.rows) / (unitOut * unitOut * 1024.0 * 1024.0);
    const auto count = [&](double per) { return static_cast<int>(per * area); };
    const auto px = [&](double v) { return std::max(1, static_cast<int>(std::lround(v * unitOut))); };

    if (overlays & Lights) {
        for (int i = 0; i < count(26); ++i) {
            const cv::Point p = spot();
            const int r = px(rng.uniform(10.0, 26.0));
            if (!freeSpot(p)) {
                continue;
            }
            const cv::Scalar c = i % 3 == 0 ? cv::Scalar(120, 200, 255) : cv::Scalar(90, 170, 255);
            blendShape(out, cv::Rect(p.x - r, p.y - r, 2 * r, 2 * r), c, 0.45f * amount, r * 0.25f,
                       [&](cv::Mat& m, cv::Point o) {
                           cv::circle(m, p + o, r, cv::Scalar(1), cv::FILLED, cv::LINE_AA);
                       });
        }
    }
    if (overlays & Fireflies) {
        for (int i = 0; i < count(60); ++i) {
            const cv::Point p = spot();
            if (!freeSpot(p)) {
                continue;
            }
            const int r = px(rng.uniform(2.0, 4.0));
            blendShape(out, cv::Rect(p.x - 4 * r, p.y - 4 * r, 8 * r, 8 * r), cv::Scalar(120, 255, 220),
                       0.9f * amount, r * 1.2f, [&](cv::Mat& m, cv::Point o) {
                           cv::circle(m, p + o, 2 * r, cv::Scalar(1), cv::FILLED, cv::LINE_AA);
                       });
            blendShape(out, cv::Rect(p.x - r, p.y - r, 2 * r, 2 * r), cv::Scalar(210, 255, 255), amount, 0,
                       [&](cv::Mat& m, cv::Point o) {
                           cv::circle(m, p + o, r, cv::Scalar(1), cv::FILLED, cv::LINE_AA);
                       });
        }
    }
    if (overlays & Sparkles) {
        for (int i = 0; i < count(40); ++i) {
            const cv::Point p = spot();
            if (!freeSpot(p)) {
                continue;
            }
            const int r = px(rng.uniform(6.0, 16.0));
            const cv::Scalar c = i % 2 ? cv::Scalar(200, 240, 255) : cv::Scalar(230, 200, 255);
            blendShape(
                out, cv::Rect(p.x - r, p.y - r, 2 * r, 2 * r), c, amount, 0.6f, [&](cv::Mat& m, cv::Point o) {
                    const cv::Point q = p + o;
                    const int t = std::max(1, r / 6);
                    std::vector<cv::Point> star = {q + cv::Point(0, -r), q + cv::Point(t, -t),
                                                   q + cv::Point(r, 0),  q + cv::Point(t, t),
                                                   q + cv::Point(0, r),  q + cv::Point(-t, t),
                                                   q + cv::Point(-r, 0), q + cv::Point(-t, -t)};
                    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{star}, cv::Scalar(1), cv::LINE_AA);
                });
        }
    }
    if (overlays & Snowfall) {
        for (int i = 0; i < count(220); ++i) {
            const cv::Point p = spot();
            if (!freeSpot(p)) {
                continue;
            }
            const int r = px(rng.uniform(1.5, 5.0));
            blendShape(out, cv::Rect(p.x - r, p.y - r, 2 * r, 2 * r), cv::Scalar(255, 250, 245),
                       0.9f * amount, r * 0.35f, [&](cv::Mat& m, cv::Point o) {
                           cv::circle(m, p + o, r, cv::Scalar(1), cv::FILLED, cv::LINE_AA);
                       });
        }
    }
    if (overlays & Petals) {
        for (int i = 0; i < count(60); ++i) {
            const cv::Point p = spot();
            if (!freeSpot(p)) {
                continue;
            }
            const int r = px(rng.uniform(5.0, 10.0));
            const double angle = rng.uniform(0.0, 180.0);
            blendShape(out, cv::Rect(p.x - r, p.y - r, 2 * r, 2 * r), cv::Scalar(200, 180, 255),
                       0.95f * amount, 0.5f, [&](cv::Mat& m, cv::Point o) {
                           cv::ellipse(m, p + o, cv::Size(r, r / 2), angle, 0, 360, cv::Scalar(1), cv::FILLED,
                                       cv::LINE_AA);
                       });
        }
    }
    if (overlays & Confetti) {
        const cv::Scalar colours[] = {
            {80, 80, 255}, {80, 220, 255}, {255, 160, 80}, {200, 110, 255}, {120, 230, 120}};
        for (int i = 0; i < count(90); ++i) {
            const cv::Point p = spot();
            if (!freeSpot(p)) {
                continue;
            }
            const int r = px(rng.uniform(4.0, 8.0));
            const float angle = static_cast<float>(rng.uniform(0.0, 180.0));
            const cv::Scalar c = colours[rng.uniform(0, 5)];
            blendShape(
                out, cv::Rect(p.x - r, p.y - r, 2 * r, 2 * r), c, amount, 0.5f, [&](cv::Mat& m, cv::Point o) {
                    const cv::RotatedRect rect(cv::Point2f(p + o), cv::Size2f(2.0f * r, 0.9f * r), angle);
                    cv::Point2f corners[4];
                    rect.points(corners);
                    std::vector<cv::Point> poly(corners, corners + 4);
                    cv::fillConvexPoly(m, poly, cv::Scalar(1), cv::LINE_AA);
                });
        }
    }
    if (overlays & Rain) {
        for (int i = 0; i < count(160); ++i) {
            const cv::Point p = spot();
            if (!freeSpot(p)) {
                continue;
            }
            const int len = px(rng.uniform(18.0, 36.0));
            blendShape(out, cv::Rect(p.x - len / 3, p.y, len / 3 + 2, len), cv::Scalar(255, 235, 220),
                       0.45f * amount, 0.4f, [&](cv::Mat& m, cv::Point o) {
                           cv::line(m, p + o, p + o + cv::Point(-len / 4, len), cv::Scalar(1), px(1.2),
                                    cv::LINE_AA);
                       });
        }
    }
    if (overlays & Dust) {
        for (int i = 0; i < count(300); ++i) {
            const cv::Point p = spot();
            const int r = px(rng.uniform(0.8, 2.2));
            blendShape(out, cv::Rect(p.x - r, p.y - r, 2 * r, 2 * r), cv::Scalar(170, 210, 235),
                       0.5f * amount, r * 0.5f, [&](cv::Mat& m, cv::Point o) {
                           cv::circle(m, p + o, r, cv::Scalar(1), cv::FILLED, cv::LINE_AA);
                       });
        }
    }
}

// A red seal in the lower right corner of an ink painting: a square stamp with a few white strokes.
void drawSeal(cv::Mat& out, float unitOut, float amount) {
    const int side = std::max(8, static_cast<int>(std::lround(70 * unitOut)));
    const cv::Point corner(out.cols - side - static_cast<int>(40 * unitOut),
                           out.rows - side - static_cast<int>(40 * unitOut));
    if (corner.x < 0 || corner.y < 0) {
        return;
    }
    const cv::Rect box(corner, cv::Size(side, side));
    blendShape(out, box, cv::Scalar(40, 40, 190), 0.9f * amount, 0.6f, [&](cv::Mat& m, cv::Point o) {
        cv::rectangle(m, box + o, cv::Scalar(1), cv::FILLED, cv::LINE_AA);
    });
    const int t = std::max(1, side / 12);
    blendShape(out, box, cv::Scalar(225, 235, 240), 0.9f * amount, 0.5f, [&](cv::Mat& m, cv::Point o) {
        const cv::Point c = corner + o;
        cv::rectangle(m, cv::Rect(c + cv::Point(t, t), cv::Size(side - 2 * t, side - 2 * t)), cv::Scalar(1),
                      std::max(1, t / 2), cv::LINE_AA);
        cv::line(m, c + cv::Point(side / 2, 3 * t), c + cv::Point(side / 2, side - 3 * t), cv::Scalar(1), t,
                 cv::LINE_AA);
        cv::line(m, c + cv::Point(3 * t, side / 3), c + cv::Point(side - 3 * t, side / 3), cv::Scalar(1), t,
                 cv::LINE_AA);
        cv::line(m, c + cv::Point(3 * t, 2 * side / 3), c + cv::Point(side / 2 - t, side - 3 * t),
                 cv::Scalar(1), t, cv::LINE_AA);
        cv::line(m, c + cv::Point(side - 3 * t, 2 * side / 3), c + cv::Point(side / 2 + t, side - 3 * t),
                 cv::Scalar(1), t, cv::LINE_AA);
    });
}

// The scale choices of one rendering, in one place: the strength as asked and as drawn, the working sizes
// (the input; half of it for the smoothing, the masks and the fields; a quarter of that for the wide blurs;
// the output) and the unit that every radius is measured in.
struct Scales {
    cv::Size size, smallSize, quarter, outSize;
    float r = 1, s = 1;
    float unit = 1, halfUnit = 0.5f, outScale = 1, unitOut = 1;
};

Scales scalesFor(const cv::Mat& bgr, const StyleParams& params) {
    Scales sc;
    sc.size = bgr.size();
    sc.outSize = params.outputSize.width > 0 && params.outputSize.height > 0 ? params.outputSize : sc.size;
    sc.r = static_cast<float>(std::clamp(std::isfinite(params.strength) ? params.strength : 1.0, 0.0, 1.0));
    // The clients send a diffusion model's denoising strength (mostly 0.3 … 0.8, where 0.5 already redraws a
    // lot); this curve makes the middle of the range clearly a drawing and still leaves room above it.
    sc.s = 1.0f - std::pow(1.0f - sc.r, 1.7f);
    // Radii scale with the picture so that a 512 and a 2048 picture get the same drawing.
    sc.unit = static_cast<float>(std::max(sc.size.width, sc.size.height)) / 1024.0f;
    sc.halfUnit = sc.unit * 0.5f;
    sc.smallSize = cv::Size((sc.size.width + 1) / 2, (sc.size.height + 1) / 2);
    // Wide blurs run at a quarter of the half size: they are smooth, and this is where the time went.
    sc.quarter = cv::Size((sc.smallSize.width + 3) / 4, (sc.smallSize.height + 3) / 4);
    sc.outScale = static_cast<float>(sc.outSize.width) / static_cast<float>(sc.size.width);
    sc.unitOut = sc.unit * sc.outScale;
    return sc;
}

struct Smoothed {
    cv::Mat smooth; // edge-preserving smoothing at half size: texture gone, edges kept
    cv::Mat flat;   // mean shift on top of it: flat regions
    cv::Mat labSmooth, labFlat;
};

// Smoothing at half size: texture goes, edges stay; mean shift on top gives flat regions.
Smoothed smoothPicture(const cv::Mat& bgr, const Scales& sc) {
    const float s = sc.s, halfUnit = sc.halfUnit;
    cv::Mat small;
    cv::resize(bgr, small, sc.smallSize, 0, 0, cv::INTER_AREA);
    const int passes = 1 + static_cast<int>(std::lround(4.0f * s));
    Smoothed out;
    cv::Mat& smooth = out.smooth;
    cv::Mat& flat = out.flat;
    smooth = small.clone();
    cv::Mat tmp;
    for (int i = 0; i < passes; ++i) {
        cv::bilateralFilter(smooth, tmp, oddAtLeast(9 * halfUnit, 5), 16.0 + 18.0 * s, 6.0 * halfUnit);
        std::swap(smooth, tmp);
    }
    cv::pyrMeanShiftFiltering(smooth, flat, std::max(2.0, 8.0 * halfUnit), 12.0 + 26.0 * s, 1);
    cv::medianBlur(flat, flat, oddAtLeast(5 * halfUnit, 3));

    out.labSmooth = labOf(smooth);
    out.labFlat = labOf(flat);
    return out;
}

// How much more of the drawing (and less of the photo) a face drawn from its geometry shows than the rest of
// the picture: none at a light touch (the face stays the photo's, its strokes light), most from the middle of
// the range on (the photo's eyes and lines would ghost behind the drawn ones).
float drawnFaceCover(float r) {
    return 0.85f * smoothstep(0.15f, 0.55f, r);
}

struct Masks {
    std::vector<faces::FaceShape> shapes;           // faces with their geometry (empty: drawn from the photo)
    std::vector<cv::Rect> faces;                    // in pixels of the input
    cv::Mat faceInner, faceFeatures, head, subject; // soft, 0 … 1, at half size
    cv::Mat skin;
    cv::Mat sky, skyLab;    // empty when the look paints no sky
    cv::Mat person;         // the person mask (soft, half size); empty without the network or a person
    cv::Mat neck;           // below the jaw of faces drawn from their geometry
    cv::Mat hair, hairBand; // hair around faces drawn from their geometry and its crown's highlight; or empty
    cv::Mat jaw; // along the jaw of faces drawn from their geometry: the drawn line, no photo edges
    // The trained networks ran (faces found or not): the background is painted with few lines. Without them
    // the picture keeps the look drawn from the photo alone.
    bool models = false;
};

// Whether a person mask (soft, half size) around found faces holds a person at all.
bool personNearFaces(const cv::Mat& person) {
    double most = 0;
    cv::minMaxLoc(person, nullptr, &most);
    return most > 0.5;
}

// Whether a person mask of a picture without a face holds a person the network is sure of: a fair part of
// the picture, most of it far above the threshold (a faint, patchy answer is the network guessing on
// plain shapes), and not the whole picture.
bool personWithoutFace(const cv::Mat& person) {
    const double area = static_cast<double>(person.total());
    const int some = cv::countNonZero(person > 0.5f), sure = cv::countNonZero(person > 0.85f);
    return some > 0.03 * area && some < 0.85 * area && sure > 0.75 * some;
}

// The masks at half size: faces and the subject, skin, sky (and the sky repainted in its style).
Masks pictureMasks(const cv::Mat& bgr, const Smoothed& sm, const StyleParams& params,
                   const SeedVariation& seedVar, const Scales& sc) {
    const Look& look = params.look;
    const cv::Size smallSize = sc.smallSize;
    const float halfUnit = sc.halfUnit;
    const Treatment treatment = look.treatment;
    const cv::Mat& smooth = sm.smooth;
    const cv::Mat& labSmooth = sm.labSmooth;
    Masks m;
    const auto shapes = params.facesFromGeometry ? faces::findFaceShapes(bgr) : std::nullopt;
    cv::Mat &faceInner = m.faceInner, &faceFeatures = m.faceFeatures, &head = m.head, &subject = m.subject;
    cv::Mat &skin = m.skin, &sky = m.sky, &skyLab = m.skyLab;
    m.models = shapes.has_value();
    if (shapes) {
        m.shapes = *shapes;
        for (const faces::FaceShape& shape : m.shapes) {
            m.faces.push_back(shape.box);
        }
        faces::shapeMasks(m.shapes, smallSize, 0.5, halfUnit, faceInner, faceFeatures, head, subject, m.jaw,
                          m.neck);
    } else {
        m.faces = findFaces(bgr);
        faceMasks(m.faces, smallSize, 0.5, halfUnit, faceInner, faceFeatures, head, subject);
    }
    if (shapes) {
        // The person mask: the subject is the person, the rest background (painted without outlines). On a
        // picture without a face (a body from behind, a figure far off) only a mask the network is sure of:
        // on plain shapes it sees a person faintly.
        if (const auto person = faces::findPerson(bgr)) {
            cv::Mat p;
            cv::resize(*person, p, smallSize, 0, 0, cv::INTER_LINEAR);
            cv::GaussianBlur(p, p, cv::Size(), 3.0 * halfUnit);
            if (shapes->empty() ? personWithoutFace(p) : personNearFaces(p)) {
                m.person = p;
                cv::max(subject, p, subject);
            }
        }
    }
    const std::vector<cv::Rect>& faces = m.faces;
    if (faces.empty() && m.person.empty()) {
        subject.setTo(0.6f); // without a face or a person, everything is drawn alike
    }
    const cv::Mat nearFace = !faces.empty() ? cv::Mat(cv::max(head, subject * 0.5)) : m.person;
    skin = skinMask(smooth, nearFace, halfUnit);
    cv::max(skin, faceInner, skin);
    if (m.shapes.empty()) {
        m.jaw.release();
    } else {
        // Neck, ears and hands in their face's own colours are skin as the face is: even, without ink.
        const cv::Mat& near = m.person.empty() ? subject : m.person;
        // Texture tells hair of the skin's hue on shoulders and backs; around the head the hair mask does,
        // and under the chin stubble and creases are the neck's own.
        cv::Mat texture = faces::fineTexture(bgr, smallSize, halfUnit);
        texture.setTo(0, (head > 0.3f) | (m.neck > 0.5f));
        cv::max(skin, faces::bodySkin(labSmooth, m.shapes, 0.5, faceInner, m.neck, near, texture, halfUnit),
                skin);
        faces::hairMasks(m.shapes, m.person, skin, labSmooth, 0.5, halfUnit, m.hair, m.hairBand);
        if (!m.hair.empty()) {
            skin = skin.mul(1.0f - m.hair);
            cv::max(skin, faceInner, skin);
        }
    }

    const bool paintsSky = treatment != Treatment::InkWash;
    sky = paintsSky ? skyMask(labSmooth, skin, halfUnit) : cv::Mat();
    if (!sky.empty()) {
        // A photo taken at night keeps a night sky unless the prompt names another.
        SkyStyle style = look.sky;
        if (style == SkyStyle::Day && cv::mean(sCh0(labSmooth), sky > 0.5f)[0] < 35.0) {
            style = SkyStyle::Night;
        }
        // Clouds of its own only in a clear sky: beside the photo's clouds (holes in the sky mask) or in a
        // sliver of blue they look pasted on.
        const cv::Mat clear = sky > 0.5f;
        const cv::Rect extent = cv::boundingRect(clear);
        const double clearShare =
            extent.area() > 0 ? cv::countNonZero(clear(extent)) / static_cast<double>(extent.area()) : 0.0;
        const float clouds = smoothstep(0.75f, 0.95f, static_cast<float>(clearShare));
        const cv::Scalar mean = cv::mean(labSmooth, clear);
        const LabColour photoSky{static_cast<float>(mean[0]), static_cast<float>(mean[1]),
                                 static_cast<float>(mean[2])};
        skyLab = paintSky(smallSize, style, halfUnit, seedVar.cloudState, clouds, &photoSky);
    }
    return m;
}

// The drawing's fields at half size, per pixel (L, a, b, shading): lightness to be banded, chroma, and the
// shading relative to the region. Skin becomes one even tone with large soft shading; backgrounds get a wide
// blur for a painted, simpler look.
cv::Mat toneField(const Smoothed& sm, const Masks& mk, const Scales& sc) {
    const cv::Size smallSize = sc.smallSize, quarter = sc.quarter;
    const float s = sc.s, halfUnit = sc.halfUnit;
    const cv::Mat &smooth = sm.smooth, &labSmooth = sm.labSmooth, &labFlat = sm.labFlat;
    const cv::Mat &skin = mk.skin, &faceInner = mk.faceInner, &subject = mk.subject,
                  &faceFeatures = mk.faceFeatures;
    // Skin: lightness and colour averaged over the skin only (normalised convolution), so a face becomes
    // one even tone with large soft shading; backgrounds get a wide blur for a painted, simpler look.
    std::vector<cv::Mat> sCh, fCh;
    cv::split(labSmooth, sCh);
    cv::split(labFlat, fCh);
    const auto wideBlur = [&](const cv::Mat& m, double sigma) {
        cv::Mat q, out;
        cv::resize(m, q, quarter, 0, 0, cv::INTER_AREA);
        cv::GaussianBlur(q, q, cv::Size(), sigma / 4.0);
        cv::resize(q, out, smallSize, 0, 0, cv::INTER_LINEAR);
        return out;
    };
    const double skinSigma = 16.0 * halfUnit;
    const cv::Mat skinW = wideBlur(skin, skinSigma), skinL = wideBlur(sCh[0].mul(skin), skinSigma);
    const cv::Mat skinA = wideBlur(sCh[1].mul(skin), skinSigma * 2),
                  skinB = wideBlur(sCh[2].mul(skin), skinSigma * 2);
    const cv::Mat skinW2 = wideBlur(skin, skinSigma * 2);
    // Backgrounds: a wide edge-preserving blur of the smooth version (soft painted gradients, no halos
    // around dark objects, no patches on plain walls), at half the half size.
    cv::Mat bgSmooth, bgHalf;
    cv::resize(smooth, bgHalf, cv::Size((smallSize.width + 1) / 2, (smallSize.height + 1) / 2), 0, 0,
               cv::INTER_AREA);
    cv::bilateralFilter(bgHalf, bgSmooth, oddAtLeast(7 * halfUnit, 5), 24.0, 5.0 * halfUnit);
    cv::resize(bgSmooth, bgHalf, smallSize, 0, 0, cv::INTER_LINEAR);
    const cv::Mat bgFlat = labOf(bgHalf);

    // ---- the drawing's fields at half size: lightness to be banded, chroma, and the sky mixed in.
    // Each pixel: its region's lightness, its chroma, and its shading relative to the region (what splits
    // a region into a lit tone, a shadow tone and a highlight).
    const cv::Mat mediumL = wideBlur(sCh[0], 6.0 * halfUnit);
    // A face drawn from its geometry takes its shading from a much wider blur: one soft shadow shape from the
    // key light, not the photo's wrinkles, glasses and blotches.
    const bool geometry = !mk.shapes.empty();
    // As wide for a close-up as for a face across the room: a fifth of the largest face.
    float largest = 0;
    for (const faces::FaceShape& shape : mk.shapes) {
        largest = std::max(largest, shape.across * 0.5f);
    }
    const cv::Mat faceL =
        geometry ? wideBlur(sCh[0], std::max(40.0 * halfUnit, 0.22 * static_cast<double>(largest)))
                 : cv::Mat();
    // Hair: two flat tones from its own colour (lit and shadow, split where its broad shading falls below its
    // mean) and a lighter band across the crown.
    const cv::Mat& hair = mk.hair;
    float hairL = 0, hairA = 0, hairB = 0;
    if (!hair.empty()) {
        const cv::Mat inHair = hair > 0.5f;
        hairL = static_cast<float>(cv::mean(sCh[0], inHair)[0]);
        hairA = static_cast<float>(cv::mean(fCh[1], inHair)[0]);
        hairB = static_cast<float>(cv::mean(fCh[2], inHair)[0]);
    }
    const float hairLit = hairL + 3.0f, hairShadow = hairL * 0.68f,
                hairLight = hairLit + (100.0f - hairLit) * 0.4f + 8.0f;
    const float hairAmount = std::min(1.0f, 1.5f * s);
    // Shading without the noise that mean shift leaves between regions (it would speckle walls).
    cv::Mat shadeL;
    cv::GaussianBlur(sCh[0], shadeL, cv::Size(), 2.5 * halfUnit);
    cv::Mat field(smallSize, CV_32FC4);
    for (int y = 0; y < smallSize.height; ++y) {
        const float* ml = mediumL.ptr<float>(y);
        const float* fl = geometry ? faceL.ptr<float>(y) : nullptr;
        const cv::Vec3f* sp = labSmooth.ptr<cv::Vec3f>(y);
        const cv::Vec3f* fp = labFlat.ptr<cv::Vec3f>(y);
        const cv::Vec3f* bp = bgFlat.ptr<cv::Vec3f>(y);
        const float* sk = skin.ptr<float>(y);
        const float* fi = faceInner.ptr<float>(y);
        const float* sw = skinW.ptr<float>(y);
        const float* sw2 = skinW2.ptr<float>(y);
        const float* sl = skinL.ptr<float>(y);
        const float* sa = skinA.ptr<float>(y);
        const float* sb = skinB.ptr<float>(y);
        const float* subj = subject.ptr<float>(y);
        const float* ff = faceFeatures.ptr<float>(y);
        cv::Vec4f* o = field.ptr<cv::Vec4f>(y);
        for (int x = 0; x < smallSize.width; ++x) {
            // The region's lightness: mean shift's patch, half-way to the smooth shading (mean shift alone
            // splits a plain wall into blotches).
            const float smoothL = shadeL.at<float>(y, x);
            float L = mix(fp[x][0], smoothL, 0.5f), a = fp[x][1], b = fp[x][2];
            float shade = smoothL - L;
            // Background: wider, painterly simplification, more with strength.
            const float bg = (1.0f - subj[x]) * s;
            L = mix(L, bp[x][0], 0.7f * bg);
            a = mix(a, bp[x][1], 0.7f * bg);
            b = mix(b, bp[x][2], 0.7f * bg);
            shade *= 1.0f - 0.7f * bg;
            const float m = sk[x];
            if (m > 0.001f && sw[x] > 1e-3f) {
                const float evenL = sl[x] / sw[x];
                const float evenA = sa[x] / std::max(1e-3f, sw2[x]);
                const float evenB = sb[x] / std::max(1e-3f, sw2[x]);
                // Skin: even and bright; eyes, brows and lips (darker or redder than the skin around them)
                // keep their detail.
                float skinLight = evenL + (100.0f - evenL) * 0.22f * s;
                // Inside a face only where eyes, brows and mouth are (wrinkles are dark too).
                // Around a face drawn from its geometry, nowhere: its features are drawn strokes, and the
                // rest of the skin (neck, hands) one even tone.
                const float where = geometry ? 0.0f : mix(1.0f, ff[x], fi[x]);
                // Drawn crisp: a hard threshold, the dark parts darker still.
                const float dark = smoothstep(11.0f, 14.0f, evenL - sp[x][0]);
                const float red = smoothstep(8.0f, 11.0f, sp[x][1] - evenA) * fi[x];
                const float feature = std::max(dark, red) * where;
                skinLight = mix(skinLight, dark > red ? sp[x][0] * 0.65f : sp[x][0], feature);
                const float skinA2 = mix(evenA, sp[x][1], feature);
                const float skinB2 = mix(evenB, sp[x][2], feature);
                // Skin shading: only the large shapes (the side of a face in shade), never its detail.
                // Around a face drawn from its geometry the rest of the skin too takes mostly the wide
                // shading: a shadow shape under the chin, not the photo's folds.
                const float shapeL = fl ? mix(ml[x], fl[x], std::max(fi[x], 0.7f)) : ml[x];
                const float skinShade = (shapeL - evenL) * (1.0f - feature);
                L = mix(L, skinLight, m);
                a = mix(a, skinA2, m);
                b = mix(b, skinB2, m);
                shade = mix(shade, skinShade, m);
            }
            if (!hair.empty()) {
                const float h = hair.at<float>(y, x) * hairAmount;
                if (h > 0.001f) {
                    float tone = mix(hairLit, hairShadow, smoothstep(-5.0f, -9.0f, ml[x] - hairL));
                    tone = mix(tone, hairLight, mk.hairBand.at<float>(y, x));
                    L = mix(L, tone, h);
                    a = mix(a, hairA, h);
                    b = mix(b, hairB, h);
                    shade *= 1.0f - h;
                }
            }
            o[x] = cv::Vec4f(L, a, b, shade);
        }
    }
    return field;
}

// The grade of a look at strength s: the palette's saturation, contrast and lift as the treatment leans them.
struct Grade {
    float saturation = 1, contrast = 1, lift = 0;
};

Grade gradeFor(const Look& look, float s) {
    const Palette& pal = look.palette;
    const Treatment treatment = look.treatment;
    float satTarget = pal.saturation, contrastTarget = pal.contrast, liftTarget = pal.lift + look.depth;
    switch (treatment) {
    case Treatment::Neon:
        satTarget *= 1.1f, contrastTarget *= 1.08f, liftTarget -= 10;
        break;
    case Treatment::Watercolor:
        satTarget *= 1.1f, contrastTarget *= 0.8f, liftTarget += 10;
        break;
    case Treatment::Pastel:
        contrastTarget *= 0.9f, liftTarget += 6;
        break;
    case Treatment::Vintage:
        satTarget *= 0.75f, contrastTarget *= 0.92f;
        break;
    case Treatment::Painterly:
        satTarget *= 0.95f;
        break;
    default:
        break;
    }
    return {1.0f + (satTarget - 1.0f) * s, 1.0f + (contrastTarget - 1.0f) * s, liftTarget * s};
}

// To the input size: banding with hard, antialiased steps, grade, the sky mixed in. BGR floats 0 … 1.
cv::Mat paintTones(const cv::Mat& field, const Masks& mk, const Look& look, const SeedVariation& seedVar,
                   const Scales& sc) {
    const cv::Size size = sc.size, smallSize = sc.smallSize;
    const float r = sc.r, s = sc.s;
    const Palette& pal = look.palette;
    const Treatment treatment = look.treatment;
    const cv::Mat &skin = mk.skin, &subject = mk.subject, &sky = mk.sky, &skyLab = mk.skyLab;
    // The shading's gradient (per pixel of the input size), for steps about one pixel wide.
    cv::Mat grad;
    {
        cv::Mat L, gx, gy;
        cv::extractChannel(field, L, 3);
        cv::Sobel(L, gx, CV_32F, 1, 0, 3, 0.0625);
        cv::Sobel(L, gy, CV_32F, 0, 1, 3, 0.0625);
        cv::magnitude(gx, gy, grad);
    }
    const Axis ax(size.width, smallSize.width), ay(size.height, smallSize.height);

    const bool mono = treatment == Treatment::InkWash;
    // Tones of a region: its own lightness, a shadow tone where its shading falls below it, a highlight
    // where it rises well above; fewer palette levels mean deeper, bolder shadows.
    const int levels = treatment == Treatment::InkWash ? 4 : std::max(2, pal.toneLevels);
    const float shadowDepth = 60.0f / static_cast<float>(levels);
    const float shadowAt = -2.0f - 1.0f * seedVar.bandOffset, highlightAt = 6.0f + 1.0f * seedVar.bandOffset;
    const float cosT = std::cos(seedVar.tintTurn), sinT = std::sin(seedVar.tintTurn);
    float shA0 = look.namedColours ? look.shadowA : pal.shadowA,
          shB0 = look.namedColours ? look.shadowB : pal.shadowB;
    float hiA0 = look.namedColours ? look.lightA : pal.highlightA,
          hiB0 = look.namedColours ? look.lightB : pal.highlightB;
    if (look.namedColours) {
        // The palette's own tints still lean the grade a little.
        shA0 += pal.shadowA * 0.4f, shB0 += pal.shadowB * 0.4f, hiA0 += pal.highlightA * 0.4f,
            hiB0 += pal.highlightB * 0.4f;
    }
    const float shA = shA0 * cosT - shB0 * sinT, shB = shA0 * sinT + shB0 * cosT;
    const float hiA = hiA0 * cosT - hiB0 * sinT, hiB = hiA0 * sinT + hiB0 * cosT;
    const Grade grade = gradeFor(look, s);
    const float saturation = grade.saturation, contrast = grade.contrast, lift = grade.lift;
    const float skyAmount = smoothstep(0.25f, 0.75f, r);
    // Hard edges between tones: the step's width follows the lightness gradient (about one pixel wide);
    // watercolour keeps soft washes.
    const float edgeSoftness = treatment == Treatment::Watercolor ? 2.5f : 0.7f;

    cv::Mat lab(size, CV_8UC3);
    const bool hasSky = !sky.empty();
    for (int y = 0; y < size.height; ++y) {
        const int y0 = ay.i0[static_cast<size_t>(y)], y1 = ay.i1[static_cast<size_t>(y)];
        const float fy = ay.f[static_cast<size_t>(y)];
        const cv::Vec4f *f0 = field.ptr<cv::Vec4f>(y0), *f1 = field.ptr<cv::Vec4f>(y1);
        const float *sk0 = skin.ptr<float>(y0), *sk1 = skin.ptr<float>(y1);
        const float *su0 = subject.ptr<float>(y0), *su1 = subject.ptr<float>(y1);
        const float *g0 = grad.ptr<float>(y0), *g1 = grad.ptr<float>(y1);
        const float* sy0 = hasSky ? sky.ptr<float>(y0) : nullptr;
        const float* sy1 = hasSky ? sky.ptr<float>(y1) : nullptr;
        const cv::Vec3f* sc0 = hasSky ? skyLab.ptr<cv::Vec3f>(y0) : nullptr;
        const cv::Vec3f* sc1 = hasSky ? skyLab.ptr<cv::Vec3f>(y1) : nullptr;
        cv::Vec3b* o = lab.ptr<cv::Vec3b>(y);
        for (int x = 0; x < size.width; ++x) {
            const float m = sampleRow(sk0, sk1, fy, ax, x);
            const cv::Vec4f fv = sampleRow(f0, f1, fy, ax, x);
            float L = fv[0], a = fv[1], b = fv[2];
            const float shade = fv[3];
            const float suX = sampleRow(su0, su1, fy, ax, x);
            const float gpX = sampleRow(g0, g1, fy, ax, x);
            // Hard steps: as wide as the shading takes to cross about one pixel.
            const float w = std::clamp(edgeSoftness * gpX, 0.25f, 8.0f);
            const float lit = smoothstep(shadowAt - w, shadowAt + w, shade);
            const float high = smoothstep(highlightAt - w, highlightAt + w, shade) * (1.0f - m);
            // Skin: one soft shadow tone, no highlight.
            const float q = L - shadowDepth * (1.0f - 0.4f * m) * (1.0f - lit) + 0.5f * shadowDepth * high;
            // Backgrounds keep more of their smooth gradients.
            const float cel = s * (0.95f - 0.1f * m) * (0.6f + 0.4f * suX);
            L = mix(L + shade, q, cel);
            L = (L - 50.0f) * contrast + 50.0f + lift;
            a *= saturation;
            b *= saturation;
            const float n = std::clamp(L / 100.0f, 0.0f, 1.0f);
            const float shadowW = smoothstep(0.7f, 0.2f, n) * 1.2f * s,
                        highW = smoothstep(0.5f, 0.95f, n) * s;
            a += shA * shadowW + hiA * highW;
            b += shB * shadowW + hiB * highW;
            if (hasSky) {
                const float k = sampleRow(sy0, sy1, fy, ax, x) * skyAmount;
                if (k > 0.0f) {
                    const cv::Vec3f c = sampleRow(sc0, sc1, fy, ax, x);
                    L = mix(L, c[0], k);
                    a = mix(a, c[1], k);
                    b = mix(b, c[2], k);
                }
            }
            if (mono) {
                // Ink washes: a few greys, lighter than the photo, on paper.
                L = std::clamp(L * 0.85f + 18.0f, 0.0f, 100.0f);
                a = 0, b = 0;
            }
            o[x] = cv::Vec3b(cv::saturate_cast<uchar>(L * 2.55f), cv::saturate_cast<uchar>(a + 128.0f),
                             cv::saturate_cast<uchar>(b + 128.0f));
        }
    }
    cv::Mat colour;
    cv::cvtColor(lab, colour, cv::COLOR_Lab2BGR);
    colour.convertTo(colour, CV_32FC3, 1.0 / 255.0);
    return colour;
}

// Treatments that work on the colour picture at the input size: wet edges, glow, warm light, blush, brush
// strokes and paper.
void applyTreatments(cv::Mat& colour, const Masks& mk, const Look& look, cv::RNG& grainRng,
                     const Scales& sc) {
    const cv::Size size = sc.size, smallSize = sc.smallSize;
    const float s = sc.s, unit = sc.unit, halfUnit = sc.halfUnit;
    const Treatment treatment = look.treatment;
    const std::vector<cv::Rect>& faces = mk.faces;
    const Paper paper = paperFor(treatment);
    if (treatment == Treatment::Watercolor) {
        // Wet edges: pigment gathers where a wash ends (density above its blurred self), granulation in the
        // darker washes.
        cv::Mat density = cv::Scalar::all(1.0) - colour, blurred;
        cv::GaussianBlur(density, blurred, cv::Size(), 4.0 * unit);
        cv::Mat edge = cv::max(density - blurred, 0.0);
        cv::Mat gran = fractalNoise(size, 3 * unit, 3 * unit, 2, grainRng);
        cv::Mat gran3;
        cv::merge(std::vector<cv::Mat>{gran, gran, gran}, gran3);
        density = density + edge * (3.0 * s) + density.mul(gran3 - cv::Scalar::all(0.5)) * (0.22 * s);
        colour = cv::Scalar::all(1.0) - density;
    }
    if (look.glow || treatment == Treatment::Neon) {
        cv::Mat bright, bloom;
        cv::resize(colour, bright, smallSize, 0, 0, cv::INTER_AREA);
        bright = cv::max(bright - cv::Scalar::all(0.7), 0.0);
        cv::GaussianBlur(bright, bloom, cv::Size(), 14.0 * halfUnit);
        cv::resize(bloom, bloom, size, 0, 0, cv::INTER_LINEAR);
        colour += bloom * (1.4 * s);
    }
    if (look.sunlit) {
        // Warm light from the upper left.
        for (int y = 0; y < size.height; ++y) {
            cv::Vec3f* p = colour.ptr<cv::Vec3f>(y);
            for (int x = 0; x < size.width; ++x) {
                const float k =
                    std::max(0.0f, 1.0f - (x + y * 1.3f) / (size.width + size.height * 1.3f)) * 0.22f * s;
                p[x] += cv::Vec3f(0.55f, 0.85f, 1.0f) * k;
            }
        }
    }
    if (treatment == Treatment::Pastel && !faces.empty()) {
        // Blushed cheeks.
        cv::Mat blush(size, CV_32F, cv::Scalar(0));
        for (const cv::Rect& f : faces) {
            for (const int side : {-1, 1}) {
                cv::ellipse(
                    blush,
                    cv::Point(f.x + f.width / 2 + side * f.width * 22 / 100, f.y + f.height * 66 / 100),
                    cv::Size(f.width / 9, f.height / 18), 0, 0, 360, cv::Scalar(1), cv::FILLED);
            }
        }
        cv::GaussianBlur(blush, blush, cv::Size(), 3.0 * unit);
        for (int y = 0; y < size.height; ++y) {
            cv::Vec3f* p = colour.ptr<cv::Vec3f>(y);
            const float* k = blush.ptr<float>(y);
            for (int x = 0; x < size.width; ++x) {
                p[x] += (cv::Vec3f(0.62f, 0.55f, 0.98f) - p[x]) * (0.45f * k[x] * s);
            }
        }
    }
    if (treatment == Treatment::Painterly || treatment == Treatment::Vintage || paper.amount > 0) {
        // Brush strokes (Painterly): noise stretched along a diagonal; paper: a fine fibre texture with
        // blotches.
        cv::Mat blotch = fractalNoise(size, 90 * unit, 90 * unit, 3, grainRng);
        cv::Mat strokes;
        if (treatment == Treatment::Painterly) {
            cv::Mat fine = fractalNoise(size, 6 * unit, 6 * unit, 1, grainRng);
            const int len = oddAtLeast(21 * unit, 5);
            cv::Mat kernel = cv::Mat::zeros(len, len, CV_32F);
            for (int i = 0; i < len; ++i) {
                kernel.at<float>(i, len - 1 - i) = 1.0f / static_cast<float>(len);
            }
            cv::filter2D(fine, strokes, CV_32F, kernel);
        }
        for (int y = 0; y < size.height; ++y) {
            cv::Vec3f* p = colour.ptr<cv::Vec3f>(y);
            const float* bl = blotch.ptr<float>(y);
            const float* st = strokes.empty() ? nullptr : strokes.ptr<float>(y);
            for (int x = 0; x < size.width; ++x) {
                cv::Vec3f c = p[x];
                if (st) {
                    c *= 1.0f + (st[x] - 0.5f) * 0.45f * s;
                }
                if (paper.amount > 0) {
                    const float k = paper.amount * s;
                    const cv::Vec3f tone = paper.colour * (0.93f + 0.1f * bl[x]);
                    // Multiply by the paper where the paint is light; dark paint covers it.
                    c = cv::Vec3f(c[0] * mix(1.0f, tone[0], k), c[1] * mix(1.0f, tone[1], k),
                                  c[2] * mix(1.0f, tone[2], k));
                }
                p[x] = c;
            }
        }
    }
}

// Lines at the input size, as a distance field.
cv::Mat lineField(const Smoothed& sm, const Masks& mk, Treatment treatment, const Scales& sc) {
    const cv::Size size = sc.size;
    const float s = sc.s, unit = sc.unit;
    const cv::Mat &flat = sm.flat, &smooth = sm.smooth;
    const cv::Mat &faceInner = mk.faceInner, &faceFeatures = mk.faceFeatures, &head = mk.head,
                  &skin = mk.skin, &sky = mk.sky;
    cv::Mat flatUp, detailUp;
    cv::resize(flat, flatUp, size, 0, 0, cv::INTER_LINEAR);
    cv::resize(smooth, detailUp, size, 0, 0, cv::INTER_LINEAR);
    const LineStyle line = lineStyleFor(treatment);
    // The neck's creases are the head's: the drawn jaw stands for them.
    const cv::Mat headAndNeck = mk.neck.empty() ? head : cv::Mat(cv::max(head, mk.neck));
    return lineDistance(flatUp, detailUp, faceInner, faceFeatures, headAndNeck, skin, sky, mk.person, mk.jaw,
                        mk.hair, mk.models, unit, s, line.edgeScale);
}

// To the output size: the colour enlarged, the lines drawn from the distance field at this size, grain, neon
// rim light, vignette, and the photo blended back at low strengths.
// `drawnFaces` (half size, 0 … 1; empty for none) marks faces drawn from their geometry: the photo shows
// through them much less, so its eyes, lines and glasses do not ghost behind the drawn ones.
cv::Mat composite(const cv::Mat& bgr, const cv::Mat& colour, const cv::Mat& distance,
                  const cv::Mat& drawnFaces, const Look& look, cv::RNG& grainRng, const Scales& sc) {
    const cv::Size size = sc.size, smallSize = sc.smallSize, outSize = sc.outSize;
    const float s = sc.s, unit = sc.unit, halfUnit = sc.halfUnit, outScale = sc.outScale,
                unitOut = sc.unitOut;
    const Palette& pal = look.palette;
    const Treatment treatment = look.treatment;
    const bool mono = treatment == Treatment::InkWash;
    const LineStyle line = lineStyleFor(treatment);
    const float alpha = 0.15f + 0.85f * s;
    const float cover = drawnFaceCover(sc.r);
    cv::Mat colourOut, photoOut;
    cv::Mat colour8;
    colour.convertTo(colour8, CV_8UC3, 255.0);
    if (outSize != size) {
        cv::resize(colour8, colourOut, outSize, 0, 0, cv::INTER_CUBIC);
    } else {
        colourOut = colour8;
    }
    const bool blendPhoto = alpha < 0.999f;
    if (blendPhoto) {
        if (outSize != size) {
            cv::resize(bgr, photoOut, outSize, 0, 0, cv::INTER_LINEAR);
        } else {
            photoOut = bgr;
        }
        if (mono) {
            // An ink painting is monochrome at every strength: it blends with the photo's greys. (A new
            // matrix: photoOut may share the caller's pixels.)
            cv::Mat grey, greyBgr;
            cv::cvtColor(photoOut, grey, cv::COLOR_BGR2GRAY);
            cv::cvtColor(grey, greyBgr, cv::COLOR_GRAY2BGR);
            photoOut = greyBgr;
        }
    }
    // Line half-width in output pixels; grows with strength.
    // At least about 1.6 pixels of the input wide, so that small pictures keep visible outlines.
    const float halfWidth =
        std::max(0.8f * std::max(1.0f, outScale), 0.5f * line.width * unitOut * (0.45f + 0.55f * s));
    const float inkAmount = std::min(1.0f, pal.inkWeight * line.opacity * (0.35f + 0.65f * s));
    const float widest = halfWidth * (line.brush ? 1.65f : 1.0f) + 0.7f;
    // Maps at the input or half size, sampled at every output pixel (no enlarged copies: at ×2 they would
    // cost more in memory traffic than the drawing itself).
    cv::Mat brush, neon;
    if (line.brush) {
        brush = fractalNoise(size, 60 * unit, 60 * unit, 2, grainRng);
    }
    if (treatment == Treatment::Neon) {
        // Neon rim light: the lines' glow, magenta on the left of the picture turning cyan on the right.
        cv::Mat glow = distance < 2.0f * unit, glowF;
        glow.convertTo(glowF, CV_32F, 1.0 / 255.0);
        cv::resize(glowF, neon, smallSize, 0, 0, cv::INTER_AREA);
        cv::GaussianBlur(neon, neon, cv::Size(), 4.0 * halfUnit);
    }
    // Film or paper grain: low-amplitude blurred noise, the one texture the seed chooses freely.
    cv::Mat grain(size, CV_32F);
    grainRng.fill(grain, cv::RNG::NORMAL, 0.0, 1.0);
    cv::GaussianBlur(grain, grain, cv::Size(), 0.7);
    const float grainAmount = (treatment == Treatment::Vintage ? 0.05f : 0.012f) * 255.0f * s;

    const float ink[3] = {pal.inkB, pal.inkG, pal.inkR};
    const float inkMono[3] = {22, 20, 18};
    const float* inkColour = mono ? inkMono : ink;
    const bool vignette =
        look.vignette || treatment == Treatment::Vintage || treatment == Treatment::Painterly;
    const float cx = outSize.width * 0.5f, cy = outSize.height * 0.5f;
    const float radius2 = cx * cx + cy * cy;
    const Axis ox(outSize.width, size.width), oy(outSize.height, size.height);
    const Axis nx(outSize.width, smallSize.width), ny(outSize.height, smallSize.height);
    std::vector<int> nearestX(static_cast<size_t>(outSize.width));
    for (int x = 0; x < outSize.width; ++x) {
        nearestX[static_cast<size_t>(x)] = std::min(size.width - 1, static_cast<int>(x / outScale));
    }
    cv::Mat out(outSize, CV_8UC3);
    for (int y = 0; y < outSize.height; ++y) {
        const int yi0 = oy.i0[static_cast<size_t>(y)], yi1 = oy.i1[static_cast<size_t>(y)];
        const float fy = oy.f[static_cast<size_t>(y)];
        const int yn = std::min(size.height - 1, static_cast<int>(y / outScale));
        const cv::Vec3b* cp = colourOut.ptr<cv::Vec3b>(y);
        const cv::Vec3b* pp = blendPhoto ? photoOut.ptr<cv::Vec3b>(y) : nullptr;
        const float *d0 = distance.ptr<float>(yi0), *d1 = distance.ptr<float>(yi1);
        const float* gp = grain.ptr<float>(yn);
        const float* bp = brush.empty() ? nullptr : brush.ptr<float>(yn);
        const float* n0 = neon.empty() ? nullptr : neon.ptr<float>(ny.i0[static_cast<size_t>(y)]);
        const float* n1 = neon.empty() ? nullptr : neon.ptr<float>(ny.i1[static_cast<size_t>(y)]);
        const float nfy = ny.f[static_cast<size_t>(y)];
        const float* df = drawnFaces.empty() ? nullptr : drawnFaces.ptr<float>(ny.i0[static_cast<size_t>(y)]);
        const float dy = y - cy;
        cv::Vec3b* op = out.ptr<cv::Vec3b>(y);
        for (int x = 0; x < outSize.width; ++x) {
            const int xn = nearestX[static_cast<size_t>(x)];
            // (The blur that rounds the distance field lifts it by about half a pixel on the line.)
            const float d = std::max(0.0f, sampleRow(d0, d1, fy, ox, x) - 0.45f) * outScale;
            float a = 0.0f;
            if (d < widest) {
                const float hw = bp ? halfWidth * (0.35f + 1.3f * bp[xn]) : halfWidth;
                a = smoothstep(hw + 0.7f, hw - 0.7f, d) * inkAmount;
            }
            const float g = gp[xn] * grainAmount;
            float v[3];
            for (int c = 0; c < 3; ++c) {
                v[c] = cp[x][c] * (1 - a) + inkColour[c] * a + g;
            }
            if (n0) {
                const float k = sampleRow(n0, n1, nfy, nx, x) * 0.8f * s;
                const float side = static_cast<float>(x) / static_cast<float>(outSize.width);
                v[0] += 255.0f * k;
                v[1] += mix(60.0f, 240.0f, side) * k;
                v[2] += mix(255.0f, 40.0f, side) * k;
            }
            if (vignette) {
                const float dx = x - cx;
                const float k = 1.0f - 0.45f * s * smoothstep(0.35f, 1.0f, (dx * dx + dy * dy) / radius2);
                for (float& c : v) {
                    c *= k;
                }
            }
            if (pp) {
                const float al =
                    df ? alpha + (1.0f - alpha) * cover * df[nx.i0[static_cast<size_t>(x)]] : alpha;
                for (int c = 0; c < 3; ++c) {
                    op[x][c] = cv::saturate_cast<uchar>(pp[x][c] * (1 - al) + v[c] * al);
                }
            } else {
                op[x] = cv::Vec3b(cv::saturate_cast<uchar>(v[0]), cv::saturate_cast<uchar>(v[1]),
                                  cv::saturate_cast<uchar>(v[2]));
            }
        }
    }
    return out;
}

} // namespace

StyleParams paramsForPrompt(std::string_view prompt, double strength, std::uint64_t seed) {
    StyleParams p;
    p.strength = strength;
    p.seed = seed;
    p.look = lookForPrompt(prompt);
    std::string lower(prompt);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    p.chibi = lower.find("chibi") != std::string::npos;
    return p;
}

cv::Mat stylize(const cv::Mat& bgr, const StyleParams& params) {
    if (bgr.empty() || bgr.type() != CV_8UC3 || bgr.cols < 8 || bgr.rows < 8) {
        return {};
    }
    const Scales sc = scalesFor(bgr, params);
    const Look& look = params.look;
    const SeedVariation seedVar = variationFor(params.seed);
    const Smoothed smoothed = smoothPicture(bgr, sc);
    const Masks masks = pictureMasks(bgr, smoothed, params, seedVar, sc);
    const cv::Mat field = toneField(smoothed, masks, sc);
    cv::Mat colour = paintTones(field, masks, look, seedVar, sc);
    cv::RNG grainRng(seedVar.grainState);
    applyTreatments(colour, masks, look, grainRng, sc);
    const cv::Mat distance = lineField(smoothed, masks, look.treatment, sc);
    const bool geometry = !masks.shapes.empty();
    cv::Mat out =
        composite(bgr, colour, distance, geometry ? masks.faceInner : cv::Mat(), look, grainRng, sc);
    if (geometry) {
        // The strokes are as opaque as the drawn face under them.
        const float alpha = 0.15f + 0.85f * sc.s;
        faces::drawFaces(out, masks.shapes, sc.outScale, faces::eyeEnlargement(sc.s, params.chibi),
                         alpha + (1.0f - alpha) * drawnFaceCover(sc.r),
                         look.treatment == Treatment::InkWash ? 0.0f : gradeFor(look, sc.s).saturation,
                         cv::Vec3f(look.palette.inkB, look.palette.inkG, look.palette.inkR),
                         faces::jawNarrowing(sc.s, params.chibi));
    }
    const cv::Mat& faceInner = masks.faceInner;
    const float r = sc.r, unitOut = sc.unitOut;
    drawOverlays(out, look.overlays, faceInner, unitOut, smoothstep(0.3f, 0.8f, r), seedVar.overlayState);
    if (look.treatment == Treatment::InkWash) {
        drawSeal(out, unitOut, smoothstep(0.3f, 0.7f, r));
    }
    return out;
}

} // namespace stylize
