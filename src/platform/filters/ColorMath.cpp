/*
 * Converts a (temperature, tint) white into CIE xy by interpolating between Robertson's
 * isotemperature lines, and builds the linear-RGB matrix that adapts one such white to another.
 * chromaticity finds the two table rows around the reciprocal temperature, blends their uv points
 * and line directions, steps along the blended direction by the tint and converts uv to xy.
 * temperatureAndTintMatrix turns both whites into XYZ, maps them to Bradford cone responses and
 * scales each cone by target over source. It then wraps that scale between the RGB-to-XYZ matrix
 * and its inverse.
 */
#include "platform/filters/ColorMath.h"

#include <algorithm>

namespace platform::filters::math {

namespace {

struct IsoTemperature {
    double r; // reciprocal megakelvin
    double u;
    double v;
    double t; // slope of the isotemperature line
};

// Robertson's isotemperature lines (Wyszecki & Stiles, Color Science, table 1(3.11)).
constexpr IsoTemperature kIsoTemperatures[] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24702, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};
constexpr int kIsoCount = sizeof(kIsoTemperatures) / sizeof(kIsoTemperatures[0]);
// Tint units per unit of distance in the uv plane; positive tint lies above the Planckian locus (green).
constexpr double kTintScale = 3000.0;

using M3 = std::array<double, 9>;

// Row-major 3×3 product a·b; element (i, j) is row i of a dotted with column j of b.
M3 multiply(const M3& a, const M3& b) {
    M3 m{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
        }
    }
    return m;
}

// Inverse by cofactors over the determinant, with no check for a zero determinant; it is only
// called on the two constant matrices below.
M3 inverse(const M3& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
            (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
            (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

constexpr M3 kBradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
constexpr M3 kXyzFromRgb = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};

std::array<double, 3> whiteXyz(double temperature, double tint) {
    const auto xy = chromaticity(temperature, tint);
    // XYZ of the white at luminance Y = 1: X = x / y and Z = (1 − x − y) / y.
    return {xy[0] / xy[1], 1.0, (1.0 - xy[0] - xy[1]) / xy[1]};
}

} // namespace

std::array<double, 2> chromaticity(double temperature, double tint) {
    // Beyond the table the lines are not defined; 1667 K … endless covers every useful white.
    const double r = std::clamp(1.0e6 / std::max(temperature, 1.0), 0.0, 600.0);
    int index = 1;
    // Stops at the first row whose r is not below the target, with index kept in 1 … kIsoCount − 1
    // so that both lo and hi exist. For example, r = 200 stops at the 200 row and blends rows 175
    // and 200 with f = 0, giving the 200 row exactly.
    while (index < kIsoCount - 1 && r > kIsoTemperatures[index].r) {
        ++index;
    }
    const IsoTemperature& lo = kIsoTemperatures[index - 1];
    const IsoTemperature& hi = kIsoTemperatures[index];
    // Example: r = 110 between rows 100 and 125 gives f = (125 − 110) / 25 = 0.6.
    const double f = (hi.r - r) / (hi.r - lo.r); // weight of `lo`
    double u = lo.u * f + hi.u * (1 - f);
    double v = lo.v * f + hi.v * (1 - f);

    // Unit directions of the two isotemperature lines, interpolated the same way.
    double du1 = 1, dv1 = lo.t;
    // Each direction (1, t) is made a unit vector before blending, so only its angle counts; the
    // blend is normalised again below.
    double len = std::hypot(du1, dv1);
    du1 /= len;
    dv1 /= len;
    double du2 = 1, dv2 = hi.t;
    len = std::hypot(du2, dv2);
    du2 /= len;
    dv2 /= len;
    double du = du1 * f + du2 * (1 - f);
    double dv = dv1 * f + dv2 * (1 - f);
    len = std::hypot(du, dv);
    du /= len;
    dv /= len;
    // The lines' direction (1, t) with t < 0 points below the locus (towards magenta): step against it.
    u -= du * tint / kTintScale;
    v -= dv * tint / kTintScale;

    // CIE 1960 uv to 1931 xy: x = 3u / (2u − 8v + 4) and y = 2v / (2u − 8v + 4), written here with
    // the denominator halved.
    const double d = u - 4 * v + 2;
    return {1.5 * u / d, v / d};
}

// Equal neutral and target whites give the identity up to rounding, since every cone scale is then
// 1.
Matrix3 temperatureAndTintMatrix(double neutralTemperature, double neutralTint, double targetTemperature,
                                 double targetTint) {
    const auto source = whiteXyz(neutralTemperature, neutralTint);
    const auto target = whiteXyz(targetTemperature, targetTint);
    std::array<double, 3> coneSource{}, coneTarget{};
    for (int i = 0; i < 3; ++i) {
        coneSource[i] = kBradford[i * 3] * source[0] + kBradford[i * 3 + 1] * source[1] +
                        kBradford[i * 3 + 2] * source[2];
        coneTarget[i] = kBradford[i * 3] * target[0] + kBradford[i * 3 + 1] * target[1] +
                        kBradford[i * 3 + 2] * target[2];
    }
    // Von Kries scaling in cone space: each cone response of the source white is carried onto the
    // target's.
    const M3 scale = {coneTarget[0] / coneSource[0], 0, 0, 0, coneTarget[1] / coneSource[1], 0, 0, 0,
                      coneTarget[2] / coneSource[2]};
    // adapt = B⁻¹·S·B acts on XYZ; wrapping it with the RGB-to-XYZ matrix and its inverse makes
    // the result act on linear RGB, the form applyMatrix takes.
    const M3 adapt = multiply(inverse(kBradford), multiply(scale, kBradford));
    const M3 m = multiply(inverse(kXyzFromRgb), multiply(adapt, kXyzFromRgb));
    Matrix3 out{};
    for (int i = 0; i < 9; ++i) {
        // Computed in double precision and narrowed to float only here.
        out[i] = static_cast<float>(m[i]);
    }
    return out;
}

} // namespace platform::filters::math
