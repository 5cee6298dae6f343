/*
 * Answers every question about the ten adjustments from one table, kTable, which is indexed by the
 * enum value, so its rows must stay in ModelAdjustType declaration order. Warmth is the only type
 * whose range and neutral are shifted by the filter's default temperature. defaultValue reads that
 * default once from the platform filter and keeps it for the process. Control positions map
 * linearly to values about base(type), and positionForValue inverts valueForPosition.
 */
#include "imaging/ModelAdjustType.h"

#include "platform/filters/Filter.h"

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

constexpr double kDefaultTemperature = 6500; // the published target neutral's x
// Half-width of warmth's range around the filter's default temperature. With a default of 6500 the
// range is 2500 … 10500.
constexpr double kWarmthSpan = 4000;

// One adjustment: its stored name, the filter and parameter key that carry it, its bounds and
// neutral value. When hasOffset is set it also gives the starting control position; offset is
// ignored otherwise.
struct Row {
    ModelAdjustType type;
    const char* raw;
    const char* filter;
    const char* key;
    double lower;
    double upper;
    double neutral;
    bool hasOffset;
    double offset;
};

// The one declaration of the ten adjustments. Warmth's bounds and neutral are offsets from the filter's
// default temperature (filled in by row()).
constexpr Row kTable[] = {
    {ModelAdjustType::exposure, "Exposure", "CIExposureAdjust", "inputEV", -3, 3, 0, true, 0.1},
    {ModelAdjustType::contrast, "Contrast", "CIColorControls", "inputContrast", 0, 2, 1, true, 0.0},
    {ModelAdjustType::saturation, "Saturation", "CIColorControls", "inputSaturation", -2, 2, 1, true, 0.08},
    {ModelAdjustType::vibrance, "Vibrance", "CIVibrance", "inputAmount", -2, 2, 0, true, 0.15},
    {ModelAdjustType::shadow, "Shadow", "CIHighlightShadowAdjust", "inputShadowAmount", -1, 1, 0, true, 0.1},
    {ModelAdjustType::highlight, "Highlight", "CIHighlightShadowAdjust", "inputHighlightAmount", 0, 1, 0,
     false, 0},
    {ModelAdjustType::brightness, "Brightness", "CIColorControls", "inputBrightness", -1, 1, 0, false, 0},
    {ModelAdjustType::sharpen, "Sharpen", "CISharpenLuminance", "inputSharpness", -2, 2, 0, true, 0.05},
    {ModelAdjustType::warmth, "Warmth", "CITemperatureAndTint", "inputTargetNeutral", -kWarmthSpan,
     kWarmthSpan, 0, true, -0.1},
    {ModelAdjustType::tint, "Tint", "CITemperatureAndTint", "inputTargetNeutral", -160, 160, 0, false, 0},
};

// Direct indexing, correct only while row i of kTable describes enum value i.
const Row& row(ModelAdjustType type) {
    return kTable[static_cast<int>(type)];
}

double warmthDefault() {
    return defaultValue(ModelAdjustType::warmth);
}

} // namespace

const std::array<ModelAdjustType, 10>& allAdjustTypes() {
    static const std::array<ModelAdjustType, 10> all = {
        ModelAdjustType::exposure,   ModelAdjustType::contrast, ModelAdjustType::saturation,
        ModelAdjustType::vibrance,   ModelAdjustType::shadow,   ModelAdjustType::highlight,
        ModelAdjustType::brightness, ModelAdjustType::sharpen,  ModelAdjustType::warmth,
        ModelAdjustType::tint};
    return all;
}

QString rawValue(ModelAdjustType type) {
    return QLatin1String(row(type).raw);
}

std::optional<ModelAdjustType> adjustTypeFromRawValue(const QString& raw) {
    for (const Row& r : kTable) {
        if (raw == QLatin1String(r.raw)) {
            return r.type;
        }
    }
    return std::nullopt;
}

QString filterName(ModelAdjustType type) {
    return QLatin1String(row(type).filter);
}
QString parameterKey(ModelAdjustType type) {
    return QLatin1String(row(type).key);
}

AdjustRange valueRange(ModelAdjustType type) {
    const Row& r = row(type);
    if (type == ModelAdjustType::warmth) {
        const double d = warmthDefault();
        return {d + r.lower, d + r.upper};
    }
    return {r.lower, r.upper};
}

double neutralValue(ModelAdjustType type) {
    return type == ModelAdjustType::warmth ? warmthDefault() : row(type).neutral;
}

double defaultValue(ModelAdjustType type) {
    // Built once on the first call. As a function-local static its initialisation is thread-safe.
    // Each filter is looked up by name and asked for its own default under the row's key.
    static const std::array<double, 10> defaults = [] {
        std::array<double, 10> values{};
        for (const Row& r : kTable) {
            const auto filter = platform::Filter::named(QLatin1String(r.filter));
            // The six filters are part of the platform: without one the app is misbuilt.
            Q_ASSERT(filter);
            const platform::FilterValue v =
                filter ? filter->value(QLatin1String(r.key)) : platform::FilterValue();
            double value = 0;
            // Warmth and tint share one vector parameter: warmth takes component 0 and tint
            // component 1. A missing or short vector falls back to kDefaultTemperature and 0.
            if (QLatin1String(r.filter) == QLatin1String("CITemperatureAndTint")) {
                const bool isVector = v.isVector() && v.components().size() >= 2;
                const double x = isVector ? v.component(0) : kDefaultTemperature;
                const double y = isVector ? v.component(1) : 0.0;
                value = r.type == ModelAdjustType::warmth ? x : y;
            } else {
                // Every other parameter is read as a number, with 0 passed as the fallback.
                value = v.toNumber(0);
            }
            values[static_cast<size_t>(r.type)] = value;
        }
        return values;
    }();
    return defaults[static_cast<size_t>(type)];
}

double base(ModelAdjustType type) {
    // Contrast has range 0 … 2 and neutral 1, so its base is 1. Exposure has range −3 … 3 and
    // neutral 0, so its base is 0.
    return std::max(valueRange(type).lower, neutralValue(type));
}

std::optional<double> startingOffset(ModelAdjustType type) {
    const Row& r = row(type);
    return r.hasOffset ? std::optional<double>(r.offset) : std::nullopt;
}

bool isOneSided(ModelAdjustType type) {
    // Highlight has neutral 0 and lower 0, so it is one-sided. Brightness has neutral 0 and lower
    // −1, a distance of 1, so it is centred.
    return std::fabs(neutralValue(type) - valueRange(type).lower) < 0.1;
}

double valueForPosition(ModelAdjustType type, double n) {
    const double b = base(type);
    // Saturation (base 1, upper 2): n = 0.5 gives 1.5, and n = −1 gives 0, not the lower bound −2.
    return b + n * (valueRange(type).upper - b);
}

double positionForValue(ModelAdjustType type, double value) {
    const double b = base(type);
    // upper − base is positive for every row, so the division is defined. Contrast value 1.5 gives
    // (1.5 − 1) / (2 − 1) = 0.5.
    return (value - b) / (valueRange(type).upper - b);
}

} // namespace imaging
