// Each record's object in the index, kept with the record until a field it stores changes, so a save of a
// large library re-encodes only the records that changed (the load primes the records it decodes). Used on
// the record's own thread: the main thread, or the load's thread for a record nobody else holds yet.
#pragma once

#include "library/ArtDependencies.h"
#include "library/Model.h"

#include <QJsonObject>

#include <optional>

// What encode(false) was made from, with its result.
struct Model::EncodedCache {
    QString id, prompt, negativePrompt, modelName, inputName, outputName, themeName;
    qint64 scale = 0, steps = 0, seed = 0;
    double date = 0;
    std::optional<Model::Gender> gender;
    QSizeF imageSize;
    library::deps::AdjustValues adjusts{};
    bool hasInput = false;
    double strength = 0;
    QJsonObject object;
};

namespace library {

// art.encode(false), from the record's cache when nothing it stores has changed since it was made. The
// record must not change meanwhile.
QJsonObject encodedObject(Model& art);

} // namespace library
