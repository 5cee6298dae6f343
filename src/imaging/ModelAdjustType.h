// The ten colour adjustments of an art, and the one table that says everything about each: the filter and
// parameter that carry it, its range, the value at which its control shows 0, and the position a new art
// starts at. Everything here is pure and thread-safe.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace imaging {

// Declaration order is the order of enumerating all cases (allAdjustTypes()).
enum class ModelAdjustType {
    exposure,
    contrast,
    saturation,
    vibrance,
    shadow,
    highlight,
    brightness,
    sharpen,
    warmth,
    tint
};

struct AdjustRange {
    double lower = 0;
    double upper = 0;
};

// All ten types in declaration order.
const std::array<ModelAdjustType, 10>& allAdjustTypes();

// The raw value: the name shown to the user and the key under which the value is stored ("Exposure", …).
QString rawValue(ModelAdjustType type);
// Exactly the ten raw values are accepted.
std::optional<ModelAdjustType> adjustTypeFromRawValue(const QString& raw);

QString filterName(ModelAdjustType type);
QString parameterKey(ModelAdjustType type);
AdjustRange valueRange(ModelAdjustType type);
// The value at which the control shows 0.
double neutralValue(ModelAdjustType type);
// The filter's own default for the key ("CITemperatureAndTint": warmth the x, tint the y of its target
// neutral), read from a new filter reset to its defaults.
double defaultValue(ModelAdjustType type);
// max(lower, neutral): the value at control position 0.
double base(ModelAdjustType type);
// The control position a new art starts at, if the type has one.
std::optional<double> startingOffset(ModelAdjustType type);
// A one-sided control (positions 0 … 1) when the neutral value lies within 0.1 of the lower bound; every
// other type has a centred control (positions −1 … 1). Only highlight is one-sided.
bool isOneSided(ModelAdjustType type);

// The value at control position n, and back: linear about base(type), so n = 1 is the upper bound and
// n = −1 is base − (upper − base), which need not be the lower bound.
double valueForPosition(ModelAdjustType type, double n);
double positionForValue(ModelAdjustType type, double value);

} // namespace imaging
