#include "library/EncodedRecords.h"

#include <memory>

namespace library {

namespace {

using Encoded = Model::EncodedCache;

QString themeNameOf(const Model& art) {
    return art.theme ? deps::themeName(*art.theme) : QString();
}

bool isCurrent(const Encoded& e, const Model& art) {
    // The numbers first: the cheapest to compare and the likeliest to change.
    return e.date == art.date && e.scale == art.scale && e.steps == art.num_inference_steps &&
           e.seed == art.seed && e.gender == art.gender && e.imageSize == art.imageSize &&
           e.hasInput == (art._imageInput != nullptr) &&
           (!art._imageInput || e.strength == art._imageInput->strength) && e.adjusts == art.adjustValues() &&
           e.id == art.id && e.prompt == art.prompt && e.negativePrompt == art.negative_prompt &&
           e.modelName == art.modelName && e.inputName == art.inputName && e.outputName == art.outputName &&
           e.themeName == themeNameOf(art);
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
    e->adjusts = art.adjustValues();
    e->hasInput = art._imageInput != nullptr;
    e->strength = art._imageInput ? art._imageInput->strength : 0;
    e->object = art.encode(false);
    return e;
}

} // namespace

QJsonObject encodedObject(Model& art) {
    std::unique_ptr<Encoded>& cached = art.encodedCache();
    if (!cached || !isCurrent(*cached, art)) {
        cached = encode(art);
    }
    return cached->object;
}

} // namespace library
