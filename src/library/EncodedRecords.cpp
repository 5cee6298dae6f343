/*
 * Caches each record's encode(false) result by the record's address, together with a copy of every
 * field that result is compared on. encodedObject checks those copies against the record and
 * returns the cached JSON when none has changed. Otherwise it encodes again outside the lock and
 * replaces the entry. One mutex guards the process-wide table, and an entry stays until
 * forgetEncoded is called for that address.
 */
#include "library/EncodedRecords.h"

#include "library/ArtDependencies.h"

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace library {

namespace {

// What encode(false) was made from, with its result.
struct Encoded {
    QString id, prompt, negativePrompt, modelName, inputName, outputName, themeName;
    qint64 scale = 0, steps = 0, seed = 0;
    double date = 0;
    std::optional<Model::Gender> gender;
    QSizeF imageSize;
    deps::AdjustValues adjusts{};
    bool hasInput = false;
    double strength = 0;
    QJsonObject object;
};

// An art without a theme compares as an empty name.
QString themeNameOf(const Model& art) {
    return art.theme ? deps::themeName(*art.theme) : QString();
}

// Any differing field makes the cached object stale. Strength is compared only when the art has an
// input, because encode stores 0 otherwise.
bool isCurrent(const Encoded& e, const Model& art) {
    // The numbers first: the cheapest to compare and the likeliest to change.
    return e.date == art.date && e.scale == art.scale && e.steps == art.num_inference_steps &&
           e.seed == art.seed && e.gender == art.gender && e.imageSize == art.imageSize &&
           e.hasInput == (art._imageInput != nullptr) &&
           (!art._imageInput || e.strength == art._imageInput->strength) &&
           e.adjusts == deps::adjustValues(art.adjusts()) && e.id == art.id && e.prompt == art.prompt &&
           e.negativePrompt == art.negative_prompt && e.modelName == art.modelName &&
           e.inputName == art.inputName && e.outputName == art.outputName && e.themeName == themeNameOf(art);
}

std::unique_ptr<Encoded> encode(Model& art) {
    auto e = std::make_unique<Encoded>();
    e->id = art.id;
    e->prompt = art.prompt;
    e->negativePrompt = art.negative_prompt;
    e->modelName = art.modelName;
    e->inputName = art.inputName;
    e->outputName = art.outputName;
    e->themeName = themeNameOf(art);
    e->scale = art.scale;
    e->steps = art.num_inference_steps;
    e->seed = art.seed;
    e->date = art.date;
    e->gender = art.gender;
    e->imageSize = art.imageSize;
    e->adjusts = deps::adjustValues(art.adjusts());
    e->hasInput = art._imageInput != nullptr;
    e->strength = art._imageInput ? art._imageInput->strength : 0;
    // The JSON is made last, from the same record state the fields above were copied from.
    e->object = art.encode(false);
    return e;
}

struct Table {
    std::mutex mutex;
    std::unordered_map<const Model*, std::unique_ptr<Encoded>> entries;
};

Table& table() {
    // Never deleted, so the table stays valid for records destroyed during static destruction.
    static auto* t = new Table; // records may outlive static destruction
    return *t;
}

} // namespace

QJsonObject encodedObject(Model& art) {
    Table& t = table();
    {
        std::lock_guard lock(t.mutex);
        const auto it = t.entries.find(&art);
        // Only this record's own thread changes the record, so the comparison may run under the lock.
        if (it != t.entries.end() && isCurrent(*it->second, art)) {
            return it->second->object;
        }
    }
    // Encoding runs without the lock so that other records are not held up; the entry is then
    // replaced whole.
    std::unique_ptr<Encoded> fresh = encode(art);
    QJsonObject object = fresh->object;
    std::lock_guard lock(t.mutex);
    t.entries[&art] = std::move(fresh);
    return object;
}

void forgetEncoded(const Model* art) {
    Table& t = table();
    // Declared before the lock, so the removed entry is destroyed only after the mutex is
    // released.
    std::unique_ptr<Encoded> gone;
    std::lock_guard lock(t.mutex);
    const auto it = t.entries.find(art);
    if (it != t.entries.end()) {
        gone = std::move(it->second);
        t.entries.erase(it);
    }
}

} // namespace library
