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
#include <cmath>

namespace platform::filters::math {

constexpr float kLumaR = 0.2126f;
constexpr float kLumaG = 0.7152f;
constexpr float kLumaB = 0.0722f;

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
    const float mx = std::fmax(r, std::fmax(g, b));
    const float mn = std::fmin(r, std::fmin(g, b));
    const float s = std::fmin(std::fmax(mx - mn, 0.0f), 1.0f);
    const float k = std::fmax(1.0f + amount * (1.0f - s), 0.0f);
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
