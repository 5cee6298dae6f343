/*
 * Keeps history and current at the given value from the start, and converts between control
 * positions and values through the type's mapping functions.
 */
#include "imaging/ModelAdjust.h"

namespace imaging {

ModelAdjust::ModelAdjust(ModelAdjustType type, double value, std::weak_ptr<platform::Filter> filter)
    : m_type(type)
    , m_history(value)
    , m_current(value)
    , m_filter(std::move(filter)) {}

void ModelAdjust::setNormalized(double n) {
    setCurrent(valueForPosition(m_type, n));
}

double ModelAdjust::normalizedValue() const {
    return positionForValue(m_type, current());
}

} // namespace imaging
