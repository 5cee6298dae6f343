#include "library/ArtDependencies.h"

#include "imaging/ModelAdjustManager.h"
#include "imaging/ModelAdjustType.h"

#include <QJsonValue>

namespace library::deps {

std::shared_ptr<imaging::ModelAdjustManager> newAdjustManager() {
    return std::make_shared<imaging::ModelAdjustManager>();
}

AdjustValues adjustValues(const imaging::ModelAdjustManager& adjusts) {
    AdjustValues values{};
    size_t i = 0;
    for (const auto& [type, adjust] : adjusts.adjusts()) {
        if (i < values.size()) {
            values[i++] = adjust->current();
        }
    }
    return values;
}

// The manager's own reading and writing (ModelAdjustManager::decodeFrom and encodeInto), on plain values.
AdjustValues readAdjustValues(const QJsonObject& object) {
    AdjustValues values{};
    size_t i = 0;
    for (imaging::ModelAdjustType type : imaging::allAdjustTypes()) {
        const QJsonValue stored = object.value(imaging::rawValue(type));
        values[i++] = stored.isDouble() ? stored.toDouble() : imaging::defaultValue(type);
    }
    return values;
}

void writeAdjustValues(const AdjustValues& values, QJsonObject& object) {
    size_t i = 0;
    for (imaging::ModelAdjustType type : imaging::allAdjustTypes()) {
        object.insert(imaging::rawValue(type), values[i++]);
    }
}

void setAdjustValues(imaging::ModelAdjustManager& adjusts, const AdjustValues& values) {
    size_t i = 0;
    for (imaging::ModelAdjustType type : imaging::allAdjustTypes()) {
        imaging::ModelAdjust& adjust = adjusts.adjust(type);
        adjust.setHistory(values[i]);
        adjust.setCurrent(values[i]);
        ++i;
    }
}

QImage renderAdjusted(imaging::ModelAdjustManager& adjusts, const QImage& picture) {
    return adjusts.renderImage(picture);
}

} // namespace library::deps
