// The colour mathematics of the filters, written once, plainly, per pixel. The reference renderer calls
// these directly; the fast renderer calls the same functions inside its loops or tabulates them.
//
// Our reading of the published filters where their maths is not published (chosen so that a photographer
// finds the controls right, and kept here so they can be recalibrated in one place):
// - Luma: Rec. 709 weights on linear sRGB primaries (the working space's own primaries).
// - Contrast and brightness act on sRGB-encoded (perceptual) values: contrast pivots at encoded 0.5, mid
//   grey as the eye sees it (linear 0.214), and brightness adds to the encoded value. Pivoting at linear
//   0.5 would darken almost every picture as contrast rises. Saturation mixes with the grey of equal luma in
//   linear light.
// - Shadows and highlights: the pointwise curve of the well-known open-source highlight/shadow shader
//   applied to the perceptual lightness of the pixel; colour ratios are kept by scaling r, g, b together.
//   At the defaults (shadow 0, highlight 1) it is exactly the identity; negative shadow amounts mirror the
//   positive ones (the shader's own curve ignores them).
// - Vibrance: mixes each pixel with its grey by k = 1 + amount × (1 − s), s = max − min of the pixel: muted
//   colours move most, saturated ones (skin included) little; k never goes below 0.
// - Temperature and tint: white-point adaptation (Bradford) from the source neutral to the target neutral;
//   (temperature, tint) become chromaticities by Robertson's isotemperature lines, tint in units of
//   1/3000 along them, positive towards green (as in camera raw conversion). So a lower target temperature
//   warms the picture and a negative target tint turns it magenta.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace platform::filters::math {

constexpr float kLumaR = 0.2126f;
constexpr float kLumaG = 0.7152f;
constexpr float kLumaB = 0.0722f;

// min and max that compile to single instructions in vectorised loops (std::fmin's NaN rules keep it a
// library call).
inline float minf(float a, float b) {
    return a < b ? a : b;
}
inline float maxf(float a, float b) {
    return a > b ? a : b;
}
inline float clampf(float v, float lo, float hi) {
    return minf(maxf(v, lo), hi);
}
// c ? a : b with both sides computed, as bit operations: the compiler turns a ?: with a costly side into a
// branch, which stops vectorisation.
inline float pick(bool c, float a, float b) {
    const std::uint32_t m = 0u - static_cast<std::uint32_t>(c);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & m) |
                                (std::bit_cast<std::uint32_t>(b) & ~m));
}

inline float luma(float r, float g, float b) {
    return kLumaR * r + kLumaG * g + kLumaB * b;
}

// sRGB transfer function, extended to values outside 0 … 1 by symmetry about 0.
inline double srgbToLinear(double v) {
    const double a = std::fabs(v);
    const double l = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    return v < 0 ? -l : l;
}
inline double linearToSrgb(double v) {
    const double a = std::fabs(v);
    const double e = a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1.0 / 2.4) - 0.055;
    return v < 0 ? -e : e;
}

// "CIExposureAdjust".
inline float exposureGain(double ev) {
    return static_cast<float>(std::exp2(ev));
}

// "CIColorControls", first step: saturation in linear light.
inline void saturate(float& r, float& g, float& b, float saturation) {
    const float y = luma(r, g, b);
    r = y + saturation * (r - y);
    g = y + saturation * (g - y);
    b = y + saturation * (b - y);
}
// "CIColorControls", second step: contrast then brightness on one encoded channel.
inline double contrastBrightness(double linear, double contrast, double brightness) {
    const double e = linearToSrgb(linear);
    return srgbToLinear((e - 0.5) * contrast + 0.5 + brightness);
}

// "CIVibrance".
inline void vibrance(float& r, float& g, float& b, float amount) {
    const float mx = maxf(r, maxf(g, b));
    const float mn = minf(r, minf(g, b));
    const float s = clampf(mx - mn, 0.0f, 1.0f);
    const float k = maxf(1.0f + amount * (1.0f - s), 0.0f);
    const float y = luma(r, g, b);
    r = y + k * (r - y);
    g = y + k * (g - y);
    b = y + k * (b - y);
}

// "CIHighlightShadowAdjust": the factor by which r, g, b of a pixel of linear luma y are scaled.
inline double highlightShadowGain(double y, double shadow, double highlight) {
    if (y <= 0) {
        return 1.0;
    }
    shadow = std::fmin(std::fmax(shadow, -1.0), 1.0);
    highlight = std::fmin(std::fmax(highlight, 0.0), 1.0);
    const double l = std::fmin(linearToSrgb(y), 1.0);
    // The shader's curve lifts shadows for positive amounts and does nothing below 0; a negative amount
    // here takes away the lift its opposite would add, so −1 … 1 is one symmetric control.
    const double sp = 1.0 / (std::fabs(shadow) + 1.0);
    double s = std::pow(l, sp) - 0.76 * std::pow(l, 2.0 * sp) - l;
    s = std::fmin(std::fmax(s, 0.0), 1.0);
    if (shadow < 0) {
        s = -s;
    }
    const double hp = 1.0 / (2.0 - highlight);
    double h = 1.0 - (std::pow(1.0 - l, hp) - 0.8 * std::pow(1.0 - l, 2.0 * hp)) - l;
    h = std::fmin(std::fmax(h, -1.0), 0.0);
    const double target = srgbToLinear(l + s + h);
    // Above encoded 1 the curve has nothing to say; keep the exposure the pixel already has.
    const double from = srgbToLinear(l);
    return from > 0 ? target / from : 1.0;
}

// Single-precision forms for the fast path: plain arithmetic and selects only, so that whole rows
// vectorise, and no division. log2 and exp2 are accurate to a few parts in a million, far below one step of
// 8-bit output.
inline float fastLog2(float v) { // v > 0, finite
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const float exponent = static_cast<float>(static_cast<int>(bits >> 23) - 127);
    const float m = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u); // 1 ≤ m < 2
    // log2(1 + x) on 0 ≤ x < 1: interpolation at Chebyshev nodes, degree 6, error below 2.5e-6.
    const float x = m - 1.0f;
    const float p =
        2.44343872e-06f +
        x * (1.44245353f +
             x * (-0.71731278f +
                  x * (0.454508492f + x * (-0.272697565f + x * (0.117613084f + x * -0.0245685347f)))));
    return exponent + p;
}
inline float fastExp2(float x) {
    x = clampf(x, -126.0f, 126.0f);
    const int truncated = static_cast<int>(x);
    const int whole = truncated - (x < static_cast<float>(truncated) ? 1 : 0);
    // 2^f on 0 ≤ f < 1: interpolation at Chebyshev nodes, degree 4, relative error below 3.5e-6.
    const float f = x - static_cast<float>(whole);
    const float p =
        1.00000349f + f * (0.692972922f + f * (0.241604357f + f * (0.0517449978f + f * 0.0136703095f)));
    return p * std::bit_cast<float>(static_cast<std::uint32_t>(whole + 127) << 23);
}
// x^p for x ≥ 0.
inline float fastPow(float x, float p) {
    return pick(x > 0, fastExp2(p * fastLog2(maxf(x, 1e-30f))), 0.0f);
}

// The sRGB curve on 0 … ∞ (callers mirror negative values themselves).
inline float fastLinearToSrgb(float v) {
    return pick(v <= 0.0031308f, v * 12.92f, 1.055f * fastPow(v, 1.0f / 2.4f) - 0.055f);
}
inline float fastSrgbToLinear(float e) {
    return pick(e <= 0.04045f, e * (1.0f / 12.92f), fastPow((e + 0.055f) * (1.0f / 1.055f), 2.4f));
}
inline float fastContrastBrightness(float linear, float contrast, float brightness) {
    const float e = fastLinearToSrgb(std::fabs(linear));
    const float moved = (std::copysign(e, linear) - 0.5f) * contrast + 0.5f + brightness;
    return std::copysign(fastSrgbToLinear(std::fabs(moved)), moved);
}
// The same gain; `Shadows` and `Highlights` false skip a term that is zero at that control's neutral value.
template <bool Shadows, bool Highlights>
inline float fastHighlightShadowGain(float y, float shadow, float highlight) {
    // shadow and highlight already clamped.
    const float l = minf(fastLinearToSrgb(maxf(y, 0.0f)), 1.0f);
    float moved = l;
    if constexpr (Shadows) {
        const float ls = fastPow(l, 1.0f / (std::fabs(shadow) + 1.0f));
        moved += std::copysign(clampf(ls - 0.76f * ls * ls - l, 0.0f, 1.0f), shadow);
    }
    if constexpr (Highlights) {
        const float lh = fastPow(1.0f - l, 1.0f / (2.0f - highlight));
        moved += clampf(1.0f - (lh - 0.8f * lh * lh) - l, -1.0f, 0.0f);
    }
    const float target = fastSrgbToLinear(maxf(moved, 0.0f));
    // Above 1 the curve leaves the pixel alone (l = 1 maps to itself), so the old value is min(y, 1).
    const float from = minf(y, 1.0f);
    return pick(y > 0, target / maxf(from, 1e-30f), 1.0f);
}

using Matrix3 = std::array<float, 9>; // row-major

inline void applyMatrix(const Matrix3& m, float& r, float& g, float& b) {
    const float nr = m[0] * r + m[1] * g + m[2] * b;
    const float ng = m[3] * r + m[4] * g + m[5] * b;
    const float nb = m[6] * r + m[7] * g + m[8] * b;
    r = nr;
    g = ng;
    b = nb;
}

// "CITemperatureAndTint": the linear-RGB matrix adapting white (temperature, tint) `neutral` to `target`.
Matrix3 temperatureAndTintMatrix(double neutralTemperature, double neutralTint, double targetTemperature,
                                 double targetTint);
// CIE 1931 xy of (temperature in kelvin, tint); exposed for tests.
std::array<double, 2> chromaticity(double temperature, double tint);

} // namespace platform::filters::math
