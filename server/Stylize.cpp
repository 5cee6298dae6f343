#include "server/Stylize.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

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
    cv::pyrMeanShiftFiltering(small, flat, 6.0 * unit, 16.0 + 18.0 * s, 1);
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

// Ink: a difference of Gaussians on the smoothed lightness, shaped into soft strokes, with the specks that
// make a drawing look dirty removed. Faces get fewer lines (a higher threshold inside skin).
cv::Mat inkLines(const cv::Mat& lightness01, const cv::Mat& skin, float unit, float s) {
    cv::Mat g1, g2;
    const double sigma = 0.8 * unit;
    cv::GaussianBlur(lightness01, g1, cv::Size(), sigma);
    cv::GaussianBlur(lightness01, g2, cv::Size(), sigma * 1.8);
    cv::Mat dog = g2 - g1; // positive on the dark side of an edge

    cv::Mat lines(dog.size(), CV_32F);
    const float base0 = 0.0025f + 0.002f * (1.0f - s);
    for (int y = 0; y < dog.rows; ++y) {
        const float* dr = dog.ptr<float>(y);
        const float* sk = skin.ptr<float>(y);
        float* out = lines.ptr<float>(y);
        for (int x = 0; x < dog.cols; ++x) {
            const float t0 = base0 * (1.0f + 0.5f * sk[x]);
            out[x] = smoothstep(t0, t0 * 2.4f, dr[x]);
        }
    }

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
    return kept;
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
    const float s =
        static_cast<float>(std::clamp(std::isfinite(params.strength) ? params.strength : 1.0, 0.0, 1.0));
    const Palette& pal = params.palette;
    const SeedVariation seedVar = variationFor(params.seed);
    // Radii scale with the picture so that a 512 and a 2048 picture get the same drawing.
    const float unit = static_cast<float>(std::max(bgr.cols, bgr.rows)) / 1024.0f;

    const Smoothed smooth = smoothColour(bgr, unit, s);
    const cv::Mat skin = skinMask(smooth.detail, unit);

    // Softer skin: one more wide, tolerant pass over the detailed version, used where the mask says skin.
    cv::Mat skinSmooth;
    cv::bilateralFilter(smooth.detail, skinSmooth, oddAtLeast(7 * unit, 5), 30.0, 5.0 * unit);

    cv::Mat f32, skinF32;
    smooth.flat.convertTo(f32, CV_32FC3, 1.0 / 255.0);
    skinSmooth.convertTo(skinF32, CV_32FC3, 1.0 / 255.0);

    cv::Mat lab, skinLab;
    cv::cvtColor(f32, lab, cv::COLOR_BGR2Lab);
    cv::cvtColor(skinF32, skinLab, cv::COLOR_BGR2Lab);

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

    // Lines follow the detailed version: the flat one has lost the small features that need ink most.
    // Inside skin they follow the softened version, so that pores and fine wrinkles draw no ink.
    cv::Mat detailF32, detailLab;
    smooth.detail.convertTo(detailF32, CV_32FC3, 1.0 / 255.0);
    cv::cvtColor(detailF32, detailLab, cv::COLOR_BGR2Lab);
    cv::Mat lightness, skinLightness;
    cv::extractChannel(detailLab, lightness, 0);
    cv::extractChannel(skinLab, skinLightness, 0);
    lightness = (lightness.mul(1.0 - skin) + skinLightness.mul(skin)) * (1.0 / 100.0);

    for (int y = 0; y < lab.rows; ++y) {
        cv::Vec3f* px = lab.ptr<cv::Vec3f>(y);
        const cv::Vec3f* sp = skinLab.ptr<cv::Vec3f>(y);
        const float* sk = skin.ptr<float>(y);
        for (int x = 0; x < lab.cols; ++x) {
            const float m = sk[x];
            float L = px[x][0] * (1 - m) + sp[x][0] * m;
            float a = px[x][1] * (1 - m) + sp[x][1] * m;
            float b = px[x][2] * (1 - m) + sp[x][2] * m;

            // Cel shading: lightness snaps to bands with soft steps; skin keeps wider, gentler steps.
            const float w = 0.10f + 0.22f * sk[x];
            const float t = (L + offset) / step;
            const float fl = std::floor(t);
            const float q = (fl + smoothstep(0.5f - w, 0.5f + w, t - fl)) * step - offset;
            const float cel = s * (0.78f - 0.33f * sk[x]);
            L = L * (1 - cel) + q * cel;
            L = (L - 50.0f) * contrast + 50.0f + lift;

            a *= saturation;
            b *= saturation;

            const float n = std::clamp(L / 100.0f, 0.0f, 1.0f);
            const float shadowW = (1 - n) * 1.2f * s, highW = n * 1.2f * s;
            a += shA * shadowW + hiA * highW;
            b += shB * shadowW + hiB * highW;
            px[x] = cv::Vec3f(std::clamp(L, 0.0f, 100.0f), a, b);
        }
    }
    cv::Mat colour;
    cv::cvtColor(lab, colour, cv::COLOR_Lab2BGR);

    cv::Mat photo;
    bgr.convertTo(photo, CV_32FC3, 1.0 / 255.0);
    cv::Mat skinOut = skin;
    float outUnit = unit;
    if (outSize != bgr.size()) {
        cv::resize(colour, colour, outSize, 0, 0, cv::INTER_CUBIC);
        cv::resize(photo, photo, outSize, 0, 0, cv::INTER_CUBIC);
        cv::resize(lightness, lightness, outSize, 0, 0, cv::INTER_CUBIC);
        cv::resize(skin, skinOut, outSize, 0, 0, cv::INTER_LINEAR);
        outUnit = static_cast<float>(std::max(outSize.width, outSize.height)) / 1024.0f;
    }
    // Lines are found at the output size so that enlarged pictures keep thin, crisp strokes.
    const cv::Mat lines = inkLines(lightness, skinOut, outUnit, s);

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
