/*
 * Connects the art record to ModelAdjustManager. It creates managers, writes and reads their
 * values in the record's JSON, lists the current values, and renders the full-size adjusted
 * picture.
 */
#include "library/ArtDependencies.h"

#include "imaging/ModelAdjustManager.h"

namespace library::deps {

std::shared_ptr<imaging::ModelAdjustManager> newAdjustManager() {
    return std::make_shared<imaging::ModelAdjustManager>();
}

void writeAdjusts(const imaging::ModelAdjustManager& adjusts, QJsonObject& object) {
    adjusts.encodeInto(object);
}

void readAdjusts(imaging::ModelAdjustManager& adjusts, const QJsonObject& object) {
    adjusts.decodeFrom(object);
}

AdjustValues adjustValues(const imaging::ModelAdjustManager& adjusts) {
    AdjustValues values{};
    size_t i = 0;
    // std::map iterates in ascending ModelAdjustType order, so index i holds the i-th type in
    // declaration order. The bound keeps writes inside the ten slots.
    for (const auto& [type, adjust] : adjusts.adjusts()) {
        if (i < values.size()) {
            values[i++] = adjust->current();
        }
    }
    return values;
}

QImage renderAdjusted(imaging::ModelAdjustManager& adjusts, const QImage& picture) {
    return adjusts.renderImage(picture);
}

} // namespace library::deps
