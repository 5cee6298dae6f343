#include "server/Stylize.h"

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

// Seed-dependent values, drawn in a fixed order so that each has its own meaning for every seed.
struct SeedVariation {
    float bandOffset; // 0 … 1 of a cel band
    float tintTurn;   // radians
    std::uint64_t grainState;
};

SeedVariation variationFor(std::uint64_t seed) {
    cv::RNG rng(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull);
    SeedVariation v{};
    v.bandOffset = static_cast<float>(rng.uniform(0.0, 1.0));
    v.tintTurn = static_cast<float>(rng.uniform(-1.0, 1.0)) * 10.0f * kPi / 180.0f;
    v.grainState = (static_cast<std::uint64_t>(rng.next()) << 32) | rng.next();
    return v;
}

int oddAtLeast(double v, int least) {
    int i = std::max(least, static_cast<int>(std::lround(v)));
    return i | 1;
}

struct Smoothed {
    cv::Mat detail; // texture removed, features (eyes, lips, lettering) kept
    cv::Mat flat;   // patches of one colour: the cel look, too coarse for faces
};

// Repeated bilateral filtering at half size (cheap, and it removes pores and noise that full-size passes
// keep); mean shift on top of that for the flat version.
Smoothed smoothColour(const cv::Mat& bgr, float unit, float s) {
    cv::Mat small;
    cv::resize(bgr, small, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    const int passes = 2 + static_cast<int>(std::lround(3.0f * s));
    const int d = oddAtLeast(4.5 * unit, 5);
    cv::Mat tmp;
    for (int i = 0; i < passes; ++i) {
        cv::bilateralFilter(small, tmp, d, 18.0 + 14.0 * s, 3.0 * unit);
        std::swap(small, tmp);
    }
    cv::Mat flat;
    cv::pyrMeanShiftFiltering(small, flat, 3.5 * unit, 16.0 + 18.0 * s, 1);
    // A median pass rounds off the ragged patch borders that mean shift leaves in hair and foliage.
    cv::medianBlur(flat, flat, oddAtLeast(2.5 * unit, 3));

    Smoothed out;
    cv::Mat up;
    cv::resize(small, up, bgr.size(), 0, 0, cv::INTER_LINEAR);
    cv::bilateralFilter(up, out.detail, oddAtLeast(3.0 * unit, 3), 14.0, 2.0 * unit);
    cv::resize(flat, up, bgr.size(), 0, 0, cv::INTER_LINEAR);
    cv::bilateralFilter(up, out.flat, oddAtLeast(3.0 * unit, 3), 14.0, 2.0 * unit);
    return out;
}

// A soft mask (0 … 1, float) of skin-coloured areas, from chroma only so that light and shadow on a face
// stay inside it.
cv::Mat skinMask(const cv::Mat& smoothBgr, float unit) {
    cv::Mat ycc;
    cv::cvtColor(smoothBgr, ycc, cv::COLOR_BGR2YCrCb);
    cv::Mat hard;
    cv::inRange(ycc, cv::Scalar(45, 136, 82), cv::Scalar(250, 172, 128), hard);
    // Opening drops stray skin-coloured specks; closing takes eyes, brows and lips into the face, so that
    // they are drawn from the detailed version too.
    cv::Mat open;
    const int k = oddAtLeast(3 * unit, 3), kc = oddAtLeast(17 * unit, 5);
    cv::morphologyEx(hard, open, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k)));
    cv::morphologyEx(open, open, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(kc, kc)));
    cv::Mat mask;
    open.convertTo(mask, CV_32F, 1.0 / 255.0);
    cv::GaussianBlur(mask, mask, cv::Size(), 3.0 * unit);
    return mask;
}

// The inner part of faces found by OpenCV's frontal-face cascade (package opencv-data; VELUMO_FACE_CASCADE
// names another file), as a soft mask of ellipses inside each face (its outline stays outside, so it keeps
// its ink). Inside it the skin is softened further and only strong features (eyes, brows, mouth, the outline)
// get ink: a face drawn with every wrinkle never looks anime. Empty when no cascade can be loaded or no face
// is found.
cv::Mat faceMask(const cv::Mat& bgr, float unit) {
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
    std::vector<cv::Rect> faces;
    const int minSide = std::max(24, std::max(small.cols, small.rows) / 14);
    cascade->detectMultiScale(small, faces, 1.1, 5, cv::CASCADE_SCALE_IMAGE, cv::Size(minSide, minSide));
    if (faces.empty()) {
        return {};
    }
    cv::Mat mask(bgr.size(), CV_32F, cv::Scalar(0));
    for (const cv::Rect& f : faces) {
        const cv::Point centre(static_cast<int>((f.x + f.width * 0.5) / scale),
                               static_cast<int>((f.y + f.height * 0.55) / scale));
        const cv::Size axes(static_cast<int>(f.width * 0.36 / scale),
                            static_cast<int>(f.height * 0.5 / scale));
        cv::ellipse(mask, centre, axes, 0, 0, 360, cv::Scalar(1), cv::FILLED);
    }
    cv::GaussianBlur(mask, mask, cv::Size(), 6.0 * unit);
    return mask;
}

float inkThreshold(float base0, float skin, float face) {
    return base0 * (1.0f + 0.5f * skin + 2.2f * face);
}

cv::Mat strokes(const cv::Mat& dog, const cv::Mat& skin, const cv::Mat& face, float s) {
    cv::Mat lines(dog.size(), CV_32F);
    const float base0 = 0.0025f + 0.002f * (1.0f - s);
    for (int y = 0; y < dog.rows; ++y) {
        const float* dr = dog.ptr<float>(y);
        const float* sk = skin.ptr<float>(y);
        const float* fc = face.empty() ? nullptr : face.ptr<float>(y);
        float* out = lines.ptr<float>(y);
        for (int x = 0; x < dog.cols; ++x) {
            const float t0 = inkThreshold(base0, sk[x], fc ? fc[x] : 0.0f);
            out[x] = smoothstep(t0, t0 * 2.4f, dr[x]);
        }
    }
    return lines;
}

// Ink: a difference of Gaussians on the smoothed lightness, shaped into soft strokes, with the specks that
// make a drawing look dirty removed. Faces get fewer lines (a higher threshold inside skin and faces).
// Strokes are found at the working size; for a larger output the (smooth) difference of Gaussians is
// enlarged and shaped again there, so enlarged pictures keep thin, crisp lines at a fraction of the cost.
cv::Mat inkLines(const cv::Mat& lightness01, const cv::Mat& skin, const cv::Mat& face, float unit, float s,
                 cv::Size outSize) {
    cv::Mat g1, g2;
    const double sigma = 0.8 * unit;
    cv::GaussianBlur(lightness01, g1, cv::Size(), sigma);
    cv::GaussianBlur(lightness01, g2, cv::Size(), sigma * 1.8);
    const cv::Mat dog = g2 - g1; // positive on the dark side of an edge
    const cv::Mat lines = strokes(dog, skin, face, s);

    // Hysteresis: a stroke survives when it is long enough and somewhere dark enough; what is left are
    // the specks (pores, hair noise, JPEG blocks) that make a drawing look dirty.
    cv::Mat weak = lines > 0.12f;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(weak, labels, stats, centroids, 8, CV_32S);
    std::vector<float> peak(static_cast<size_t>(n), 0.0f);
    for (int y = 0; y < lines.rows; ++y) {
        const int* lr = labels.ptr<int>(y);
        const float* in = lines.ptr<float>(y);
        for (int x = 0; x < lines.cols; ++x) {
            float& p = peak[static_cast<size_t>(lr[x])];
            p = std::max(p, in[x]);
        }
    }
    const int minExtent = std::max(4, static_cast<int>(std::lround(9.0f * unit)));
    std::vector<unsigned char> keep(static_cast<size_t>(n), 0);
    for (int i = 1; i < n; ++i) {
        const int extent =
            std::max(stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        keep[static_cast<size_t>(i)] = extent >= minExtent && peak[static_cast<size_t>(i)] > 0.7f;
    }
    cv::Mat kept(lines.size(), CV_32F);
    for (int y = 0; y < lines.rows; ++y) {
        const int* lr = labels.ptr<int>(y);
        const float* in = lines.ptr<float>(y);
        float* out = kept.ptr<float>(y);
        for (int x = 0; x < lines.cols; ++x) {
            out[x] = keep[static_cast<size_t>(lr[x])] ? in[x] : 0.0f;
        }
    }
    if (outSize == lightness01.size()) {
        return kept;
    }

    // Enlarged output: shape the enlarged difference of Gaussians again, inside the kept strokes (grown by
    // a pixel so their soft edges survive).
    cv::Mat keepMask = kept > 0.0f, grown;
    cv::dilate(keepMask, grown, cv::Mat());
    cv::Mat dogOut, skinOut, faceOut, keepOut;
    cv::resize(dog, dogOut, outSize, 0, 0, cv::INTER_CUBIC);
    cv::resize(skin, skinOut, outSize, 0, 0, cv::INTER_LINEAR);
    if (!face.empty()) {
        cv::resize(face, faceOut, outSize, 0, 0, cv::INTER_LINEAR);
    }
    cv::resize(grown, keepOut, outSize, 0, 0, cv::INTER_NEAREST);
    cv::Mat out = strokes(dogOut, skinOut, faceOut, s);
    out.setTo(0.0f, keepOut == 0);
    return out;
}

} // namespace

StyleParams paramsForPrompt(std::string_view prompt, double strength, std::uint64_t seed) {
    StyleParams p;
    p.strength = strength;
    p.seed = seed;
    p.palette = paletteForPrompt(prompt);
    return p;
}

cv::Mat stylize(const cv::Mat& bgr, const StyleParams& params) {
    if (bgr.empty() || bgr.type() != CV_8UC3 || bgr.cols < 8 || bgr.rows < 8) {
        return {};
    }
    const cv::Size outSize =
        params.outputSize.width > 0 && params.outputSize.height > 0 ? params.outputSize : bgr.size();
    const float requested =
        static_cast<float>(std::clamp(std::isfinite(params.strength) ? params.strength : 1.0, 0.0, 1.0));
    // The clients' strengths mostly lie between 0.3 and 0.8 (a diffusion model's denoising strength, where
    // 0.5 already redraws a lot); this curve makes the middle of the range clearly a drawing.
    const float s = 1.0f - (1.0f - requested) * (1.0f - requested);
    const Palette& pal = params.palette;
    const SeedVariation seedVar = variationFor(params.seed);
    // Radii scale with the picture so that a 512 and a 2048 picture get the same drawing.
    const float unit = static_cast<float>(std::max(bgr.cols, bgr.rows)) / 1024.0f;

    const Smoothed smooth = smoothColour(bgr, unit, s);
    const cv::Mat face = faceMask(bgr, unit);
    // Faces count as skin even where their colour is not (pale, grey or strongly lit skin).
    cv::Mat skin = skinMask(smooth.detail, unit);
    if (!face.empty()) {
        cv::max(skin, face * 0.9, skin);
    }

    // Softer skin: wide, tolerant passes over the detailed version, used where the mask says skin.
    cv::Mat skinSmooth;
    cv::bilateralFilter(smooth.detail, skinSmooth, oddAtLeast(7 * unit, 5), 30.0, 5.0 * unit);
    if (!face.empty()) {
        cv::Mat softer;
        cv::bilateralFilter(skinSmooth, softer, oddAtLeast(9 * unit, 5), 24.0, 6.0 * unit);
        skinSmooth = softer;
    }

    // 8-bit L*a*b* (L scaled to 0 … 255, a and b offset by 128): OpenCV's table-driven path, many times
    // faster than the float one, and precise enough for a drawing that ends in 8 bits anyway.
    cv::Mat lab, skinLab;
    cv::cvtColor(smooth.flat, lab, cv::COLOR_BGR2Lab);
    cv::cvtColor(skinSmooth, skinLab, cv::COLOR_BGR2Lab);

    const int levels = std::max(2, pal.toneLevels);
    const float step = 100.0f / static_cast<float>(levels);
    const float offset = seedVar.bandOffset * step * 0.5f;
    const float cosT = std::cos(seedVar.tintTurn), sinT = std::sin(seedVar.tintTurn);
    const float shA = pal.shadowA * cosT - pal.shadowB * sinT, shB = pal.shadowA * sinT + pal.shadowB * cosT;
    const float hiA = pal.highlightA * cosT - pal.highlightB * sinT,
                hiB = pal.highlightA * sinT + pal.highlightB * cosT;
    const float saturation = 1.0f + (pal.saturation - 1.0f) * s;
    const float contrast = 1.0f + (pal.contrast - 1.0f) * s;
    const float lift = pal.lift * s;
    constexpr float kL = 100.0f / 255.0f;

    // Lines follow the softened detailed version everywhere: the flat one has lost the small features that
    // need ink most, and switching between two versions at the skin mask's edge drew false rings.
    cv::Mat lightness(lab.size(), CV_32F);
    for (int y = 0; y < lab.rows; ++y) {
        cv::Vec3b* px = lab.ptr<cv::Vec3b>(y);
        const cv::Vec3b* sp = skinLab.ptr<cv::Vec3b>(y);
        const float* sk = skin.ptr<float>(y);
        float* lo = lightness.ptr<float>(y);
        for (int x = 0; x < lab.cols; ++x) {
            const float m = sk[x];
            lo[x] = sp[x][0] / 255.0f;
            float L = (px[x][0] * (1 - m) + sp[x][0] * m) * kL;
            float a = px[x][1] * (1 - m) + sp[x][1] * m - 128.0f;
            float b = px[x][2] * (1 - m) + sp[x][2] * m - 128.0f;

            // Cel shading: lightness snaps to bands with soft steps; skin keeps wider, gentler steps.
            const float w = 0.10f + 0.22f * m;
            const float t = (L + offset) / step;
            const float fl = std::floor(t);
            const float q = (fl + smoothstep(0.5f - w, 0.5f + w, t - fl)) * step - offset;
            const float cel = s * (0.78f - 0.33f * m);
            L = L * (1 - cel) + q * cel;
            L = (L - 50.0f) * contrast + 50.0f + lift;

            a *= saturation;
            b *= saturation;

            const float n = std::clamp(L / 100.0f, 0.0f, 1.0f);
            const float shadowW = (1 - n) * 1.2f * s, highW = n * 1.2f * s;
            a += shA * shadowW + hiA * highW;
            b += shB * shadowW + hiB * highW;
            px[x] = cv::Vec3b(cv::saturate_cast<uchar>(std::clamp(L, 0.0f, 100.0f) / kL),
                              cv::saturate_cast<uchar>(a + 128.0f), cv::saturate_cast<uchar>(b + 128.0f));
        }
    }
    cv::Mat colour8, colour;
    cv::cvtColor(lab, colour8, cv::COLOR_Lab2BGR);
    colour8.convertTo(colour, CV_32FC3, 1.0 / 255.0);

    const cv::Mat lines = inkLines(lightness, skin, face, unit, s, outSize);
    cv::Mat photo;
    bgr.convertTo(photo, CV_32FC3, 1.0 / 255.0);
    if (outSize != bgr.size()) {
        cv::resize(colour, colour, outSize, 0, 0, cv::INTER_CUBIC);
        cv::resize(photo, photo, outSize, 0, 0, cv::INTER_CUBIC);
    }

    // Paper grain: low-amplitude blurred noise, the one texture the seed chooses freely.
    cv::Mat grain(cv::Size(std::max(1, outSize.width / 2), std::max(1, outSize.height / 2)), CV_32F);
    cv::RNG grainRng(seedVar.grainState);
    grainRng.fill(grain, cv::RNG::NORMAL, 0.0, 1.0);
    cv::GaussianBlur(grain, grain, cv::Size(), 0.7);
    cv::resize(grain, grain, outSize, 0, 0, cv::INTER_LINEAR);

    const float ink[3] = {pal.inkB / 255.0f, pal.inkG / 255.0f, pal.inkR / 255.0f};
    const float inkAmount = std::min(1.0f, pal.inkWeight * (0.25f + 0.75f * s));
    const float alpha = 0.1f + 0.9f * s;
    const float grainAmount = 0.012f * s;
    cv::Mat out(outSize, CV_8UC3);
    for (int y = 0; y < outSize.height; ++y) {
        const cv::Vec3f* cp = colour.ptr<cv::Vec3f>(y);
        const cv::Vec3f* pp = photo.ptr<cv::Vec3f>(y);
        const float* lp = lines.ptr<float>(y);
        const float* gp = grain.ptr<float>(y);
        cv::Vec3b* op = out.ptr<cv::Vec3b>(y);
        for (int x = 0; x < outSize.width; ++x) {
            const float a = std::min(1.0f, lp[x] * inkAmount);
            for (int c = 0; c < 3; ++c) {
                float v = cp[x][c] * (1 - a) + ink[c] * a + gp[x] * grainAmount;
                v = pp[x][c] * (1 - alpha) + v * alpha;
                op[x][c] = cv::saturate_cast<unsigned char>(v * 255.0f);
            }
        }
    }
    return out;
}

} // namespace stylize
