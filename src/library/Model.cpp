/*
 * Implements the art record: reading it from an index object and writing it back, deriving the
 * generation request from the theme's parameter sets and the user's strength, and handling the
 * input, output and preview picture files that the record names. decode starts from a fresh record
 * made by create and overwrites a field only when the object holds a valid value there, so missing
 * keys keep the values of init. loadPictures and unloadPictures move pictures in and out of
 * memory, guarded by didLoad. makePreview builds the preview file from the adjusted output, either
 * synchronously through previewPicture or through loadPreview, which does the work on the global
 * queue and applies the result on the main queue. ModelImageInput holds its owner weakly, so it
 * never keeps a record alive, and it finds its file through the owner's inputName.
 */
#include "library/Model.h"

#include "library/ArtDependencies.h"
#include "library/EncodedRecords.h"
#include "library/LibraryFolder.h"
#include "platform/Foundation.h"
#include "platform/Picture.h"
#include "platform/Queues.h"

#include <QFile>
#include <QJsonValue>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Accepts only JSON numbers, so the string "20" gives none while 20 gives 20; the bound below
// stays just under 2^63, so the cast cannot overflow.
std::optional<qint64> jsonInteger(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = value.toDouble();
    // Only whole numbers that a 64-bit integer holds; 7.5 or 1e300 count as absent.
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18) {
        return std::nullopt;
    }
    // d is whole and in range here, so the cast value doubles as the fallback and both paths give
    // the same integer.
    return value.toInteger(static_cast<qint64>(d));
}

// Accepts whole and fractional numbers alike; strings, booleans and null give none.
std::optional<double> jsonNumber(const QJsonValue& value) {
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        return std::nullopt;
    }
    return value.toDouble();
}

// Only a real JSON string counts: a stored empty string stays empty, while a number or null takes
// the fallback.
QString jsonString(const QJsonValue& value, const QString& fallback) {
    return value.isString() ? value.toString() : fallback;
}

// 'f' never switches to exponent form, so the dot test is reliable: 1024 gives "1024", which
// becomes "1024.0", and 1.5 stays "1.5".
QString numberText(double value) {
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

const QJsonObject kEmptySet;

} // namespace

// ---------------------------------------------------------------------------------------------------------
// ModelImageInput

ModelImageInput::ModelImageInput(const QImage& picture, double strength_, const ModelPtr& owner)
    : strength(strength_)
    , model(owner)
    , m_imageInput(picture) {}

void ModelImageInput::setImageInput(const QImage& picture) {
    // Without a live owner there is no file name to write to, so an orphaned input only holds the
    // picture in memory.
    const ModelPtr owner = model.lock();
    if (owner && platform::pointSize(picture).width() > 50) {
        // Replaced as a whole, and never by an empty picture, so the old file survives every failure.
        library::writePicture(picture, library::artFilePath(owner->inputName));
    }
    m_imageInput = picture;
}

QImage ModelImageInput::inputPicture() const {
    return inputPictureReader()();
}

std::function<QImage()> ModelImageInput::inputPictureReader() const {
    const ModelPtr owner = model.lock();
    if (!owner) {
        return [] { return QImage(); };
    }
    // The path is captured now, so a later change to inputName or the owner's end does not change
    // which file the reader opens.
    return [path = library::artFilePath(owner->inputName)] { return platform::pictureFromFile(path); };
}

// ---------------------------------------------------------------------------------------------------------
// Model

QString Model::rawValue(Gender gender) {
    switch (gender) {
    case Gender::male:
        return QStringLiteral("male");
    case Gender::female:
        return QStringLiteral("female");
    // Falls through to the "default" return below, which also answers any value outside the three
    // enumerators.
    case Gender::_default:
        break;
    }
    return QStringLiteral("default");
}

std::optional<Model::Gender> Model::genderFromRawValue(const QString& raw) {
    // The comparison is case-sensitive, so "Male" gives none.
    for (Gender g : {Gender::_default, Gender::male, Gender::female}) {
        if (raw == rawValue(g)) {
            return g;
        }
    }
    return std::nullopt;
}

Model::Model()
    : m_adjusts(library::deps::newAdjustManager()) {}

Model::~Model() {
    // Runs with the record's address before another record can be created at that address.
    library::forgetEncoded(this);
}

ModelPtr Model::create() {
    ModelPtr model(new Model);
    // Three independent UUIDs, so id and the file names share no part.
    model->id = platform::uuidString();
    // bounded(1000001) yields 0 to 1000000 inclusive.
    model->seed = static_cast<qint64>(QRandomGenerator::global()->bounded(1000001));
    model->date = platform::secondsSince1970();
    model->outputName = platform::uuidString() + QStringLiteral("_output.jpeg");
    model->inputName = platform::uuidString() + QStringLiteral("_input.jpeg");
    return model;
}

std::shared_ptr<ModelImageInput> Model::attachInput(double strength) {
    // Replaces any earlier input. shared_from_this needs the record to be owned by a shared_ptr;
    // the private constructor with create ensures that.
    _imageInput = std::make_shared<ModelImageInput>(QImage(), strength, shared_from_this());
    return _imageInput;
}

const QJsonObject& Model::parametersSet(Gender g) const {
    switch (g) {
    case Gender::male:
        return male;
    case Gender::female:
        return female;
    case Gender::_default:
        break;
    }
    return _default;
}

// With no gender only the field changes and the prompts stay as they are. A set without "scale",
// or with a non-whole value such as 7.5, gives 10, not the field's initial 7.
void Model::setGender(std::optional<Gender> g) {
    gender = g;
    if (!g) {
        return;
    }
    const QJsonObject& set = parametersSet(*g);
    prompt = jsonString(set.value(QLatin1String("prompt")), QString());
    negative_prompt = jsonString(set.value(QLatin1String("negative_prompt")), QString());
    scale = jsonInteger(set.value(QLatin1String("scale"))).value_or(10);
    num_inference_steps = jsonInteger(set.value(QLatin1String("num_inference_steps"))).value_or(20);
    modelName = jsonString(set.value(QLatin1String("model_name")), QStringLiteral("anythingv3"));
}

QVariantMap Model::parameters() const {
    // Without an input the strength position is the middle, 0.5. A missing gender reads the
    // default set.
    const double u = _imageInput ? _imageInput->strength : 0.5;
    const QJsonObject& set = parametersSet(gender.value_or(Gender::_default));
    double strength = u;
    double low = u;
    if (const auto e = jsonNumber(set.value(QLatin1String("strength")))) {
        // With theme strength e = 0.6: u = 0 gives 0.3, u = 0.25 gives 0.45, u = 0.5 gives 0.6 and
        // u = 1 gives 1.0. Below the middle e is scaled; above it the value climbs linearly to 1.
        strength = u < 0.5 ? *e * (0.5 + u) : *e + 2 * (u - 0.5) * (1 - *e);
        if (const auto g = jsonNumber(set.value(QLatin1String("lowStrength")))) {
            if (u < 0.5) {
                low = *g * (0.5 + u);
            } else {
                // With g = 0.3 and u = 1, strength is 1.0, span = 1.0 - min(0.5, 0.3) = 0.7, so
                // low = 0.3 + 0.5 * 0.7 / 0.7 = 0.8. At u = 0.5, low is exactly g. Without
                // "lowStrength" low stays u.
                const double span = strength - std::min(strength / 2, *g);
                // A theme strength of 0 at the middle position leaves no span; the low end then stays at its
                // own value instead of becoming 0/0.
                low = span != 0 ? *g + (u - 0.5) * (strength - *g) / span : *g;
            }
        }
    }
    QVariantMap result;
    result.insert(QStringLiteral("prompt"), prompt);
    result.insert(QStringLiteral("negative_prompt"), negative_prompt);
    result.insert(QStringLiteral("scale"), scale);
    result.insert(QStringLiteral("num_inference_steps"), num_inference_steps);
    result.insert(QStringLiteral("strength"), strength);
    result.insert(QStringLiteral("seed"), seed);
    result.insert(QStringLiteral("model_name"), modelName);
    result.insert(QStringLiteral("scheduler"), scheduler);
    // The last six entries are fixed for every art and are not read from the theme's sets.
    result.insert(QStringLiteral("hide_nsfw"), false);
    result.insert(QStringLiteral("should_activate_token"), true);
    result.insert(QStringLiteral("upscale"), true);
    result.insert(QStringLiteral("upscale_ratio"), 2);
    result.insert(QStringLiteral("lowStr"), low);
    return result;
}

QString Model::previewName() const {
    // "x_output.jpeg" gives "x_outputPreview.jpeg". Only the first two pieces are used, so "a.b.c"
    // gives "aPreview.b".
    const QStringList pieces = outputName.split(QLatin1Char('.'));
    if (pieces.size() < 2) {
        // Never made by the app; a name of its own keeps the preview from overwriting the output.
        return outputName + QStringLiteral("Preview.jpeg");
    }
    return pieces.at(0) + QStringLiteral("Preview.") + pieces.at(1);
}

void Model::loadPictures() {
    if (didLoad) {
        return;
    }
    // Set before the reads, so a missing file still counts as loaded. create leaves didLoad true,
    // so only decoded records read their files here.
    didLoad = true;
    const QImage input = platform::pictureFromFile(library::artFilePath(inputName));
    // An unreadable input file does not clear a picture the input already holds.
    if (!input.isNull() && _imageInput) {
        _imageInput->holdPicture(input);
    }
    const QImage output = platform::pictureFromFile(library::artFilePath(outputName));
    // imageSize keeps its previous value when the output cannot be read, while imageOutput becomes
    // null.
    if (!output.isNull()) {
        imageSize = platform::pointSize(output);
    }
    imageOutput = output;
}

void Model::unloadPictures() {
    if (!didLoad) {
        return;
    }
    didLoad = false;
    // imageOutputPreview and imageSize are kept, so galleries can still show unloaded arts.
    if (_imageInput) {
        _imageInput->holdPicture(QImage());
    }
    imageOutput = QImage();
}

namespace {

// Steps 1–2 of making the preview: the preview file from the adjusted output when it is missing, then the
// small gallery picture from the file. Runs on any thread with pictures it was handed.
QImage makePreview(imaging::ModelAdjustManager& adjusts, const QImage& output, const QString& path,
                   bool needSmall) {
    // An existing preview file is never rewritten here; only encode with isCurrent refreshes it.
    if (!QFile::exists(path) && !output.isNull()) {
        const QImage rendered = library::deps::renderAdjusted(adjusts, output);
        if (!rendered.isNull()) {
            library::writePicture(rendered, path);
        }
    }
    if (!needSmall) {
        return QImage();
    }
    const QImage full = platform::pictureFromFile(path);
    if (full.isNull()) {
        return QImage();
    }
    const QSizeF size = platform::pointSize(full);
    // The small picture is a fifth of the point size: 1024×1536 gives 204.8×307.2.
    return platform::resizeTo(full, QSizeF(size.width() * 0.2, size.height() * 0.2));
}

} // namespace

QImage Model::previewPicture() {
    const QImage small = makePreview(*m_adjusts, imageOutput, library::artFilePath(previewName()),
                                     imageOutputPreview.isNull());
    // A failed read keeps the previous small picture rather than clearing it.
    if (!small.isNull()) {
        imageOutputPreview = small;
    }
    return imageOutputPreview;
}

void Model::loadPreview(std::function<void(const QImage&)> completion) {
    const ModelPtr self = shared_from_this();
    // The output, the path and needSmall are taken on the calling thread, so the background block
    // reads none of the record's fields except the adjustments.
    const QImage output = imageOutput;
    const QString path = library::artFilePath(previewName());
    const bool needSmall = imageOutputPreview.isNull();
    platform::globalQueue().async(
        [self, output, path, needSmall, completion = std::move(completion)]() mutable {
            const QImage small = makePreview(*self->m_adjusts, output, path, needSmall);
            // The field is written only on the main queue, where record fields live; self keeps
            // the record alive until then.
            platform::mainQueue().async([self, small, completion = std::move(completion)] {
                if (!small.isNull()) {
                    self->imageOutputPreview = small;
                }
                if (completion) {
                    // The completion receives imageOutputPreview even when it is still null.
                    completion(self->imageOutputPreview);
                }
            });
        });
}

QJsonObject Model::encode(bool isCurrent) {
    QJsonObject o;
    o.insert(QLatin1String("id"), id);
    o.insert(QLatin1String("prompt"), prompt);
    o.insert(QLatin1String("negative_prompt"), negative_prompt);
    o.insert(QLatin1String("scale"), scale);
    o.insert(QLatin1String("num_inference_steps"), num_inference_steps);
    o.insert(QLatin1String("seed"), seed);
    o.insert(QLatin1String("model_name"), modelName);
    o.insert(QLatin1String("inputName"), inputName);
    o.insert(QLatin1String("outputName"), outputName);
    o.insert(QLatin1String("date"), date);
    // A record without a gender is saved as "default".
    o.insert(QLatin1String("gender"), rawValue(gender.value_or(Gender::_default)));
    // A record without a theme is saved with an empty name.
    o.insert(QLatin1String("theme"), theme ? library::deps::themeName(*theme) : QString());
    o.insert(QLatin1String("imageSize"), sizeText(imageSize));
    library::deps::writeAdjusts(*m_adjusts, o);
    if (_imageInput) {
        QJsonObject input;
        input.insert(QLatin1String("image"), inputName);
        input.insert(QLatin1String("strength"), _imageInput->strength);
        o.insert(QLatin1String("input"), input);
    }
    o.insert(QLatin1String("output"), outputName);
    o.insert(QLatin1String("outputPreview"), previewName());
    // Unlike makePreview, this overwrites the preview file whenever the output renders, so it
    // reflects the current adjustments.
    if (isCurrent && !imageOutput.isNull()) {
        const QImage rendered = library::deps::renderAdjusted(*m_adjusts, imageOutput);
        if (!rendered.isNull()) {
            library::writePicture(rendered, library::artFilePath(previewName()));
        }
    }
    return o;
}

ModelPtr Model::decode(const QJsonObject& d) {
    return decode(d, library::deps::catalogueThemes);
}

ModelPtr Model::decode(const QJsonObject& d, const ThemeLookup& themes) {
    ModelPtr m = create();
    m->didLoad = false;
    // The three sets are still empty at this point, so this only resets the prompts to empty,
    // scale to 10, steps to 20 and the model name. The keys read below then override these values.
    m->setGender(genderFromRawValue(d.value(QLatin1String("gender")).toString()).value_or(Gender::_default));

    const auto readString = [&d](const char* key, QString& field) {
        const QJsonValue v = d.value(QLatin1String(key));
        if (v.isString()) {
            field = v.toString();
        }
    };
    const auto readInteger = [&d](const char* key, qint64& field) {
        if (const auto v = jsonInteger(d.value(QLatin1String(key)))) {
            field = *v;
        }
    };
    readString("id", m->id);
    readString("prompt", m->prompt);
    readString("negative_prompt", m->negative_prompt);
    readInteger("scale", m->scale);
    readInteger("num_inference_steps", m->num_inference_steps);
    readInteger("seed", m->seed);
    m->modelName = jsonString(d.value(QLatin1String("model_name")), QStringLiteral("anythingv3"));
    if (const auto date = jsonNumber(d.value(QLatin1String("date")))) {
        m->date = *date;
    }

    // A missing theme name looks up "Medieval". When several themes share a name, the last
    // non-null one sets the record's theme and sets.
    const QString themeName = jsonString(d.value(QLatin1String("theme")), QStringLiteral("Medieval"));
    if (themes) {
        for (const ThemePtr& theme : themes(themeName)) {
            if (!theme) {
                continue;
            }
            m->_default = library::deps::themeSet(*theme, Gender::_default);
            m->male = library::deps::themeSet(*theme, Gender::male);
            m->female = library::deps::themeSet(*theme, Gender::female);
            m->theme = theme;
        }
    }

    // Adjustments are read after the theme is chosen, from the same object.
    library::deps::readAdjusts(*m->m_adjusts, d);

    // Only a plain name inside the art folder is taken; anything else keeps the fresh name of init. Each
    // name is stored twice ("input"/"image" and "inputName", "output" and "outputName"): when the first is
    // missing or damaged the second still names the art's file, which would otherwise be swept as nobody's.
    const auto readName = [](const QJsonValue& first, const QJsonValue& second, QString& field) {
        for (const QJsonValue& value : {first, second}) {
            const QString name = jsonString(value, QString());
            if (library::isPlainFileName(name)) {
                field = name;
                return;
            }
        }
    };
    const QJsonValue inputValue = d.value(QLatin1String("input"));
    // Any "input" object attaches an input with 0.5 even without "strength". Without the key the
    // record has no input.
    if (inputValue.isObject()) {
        const QJsonObject input = inputValue.toObject();
        auto attached = m->attachInput(0.5);
        if (const auto strength = jsonNumber(input.value(QLatin1String("strength")))) {
            attached->strength = *strength;
        }
    }
    // toObject on a value that is not an object gives an empty object, so the "inputName" key is
    // tried next.
    readName(inputValue.toObject().value(QLatin1String("image")), d.value(QLatin1String("inputName")),
             m->inputName);
    readName(d.value(QLatin1String("output")), d.value(QLatin1String("outputName")), m->outputName);

    const QJsonValue sizeValue = d.value(QLatin1String("imageSize"));
    // A stored string that fails to parse keeps the initial 100×100.
    if (sizeValue.isString()) {
        if (const auto size = sizeFromText(sizeValue.toString())) {
            m->imageSize = *size;
        }
    } else {
        // didLoad is false, so imageOutput is still null and no render happens. Only an existing
        // preview file is read, and its reduced size becomes imageSize.
        const QImage small = m->previewPicture();
        if (!small.isNull()) {
            m->imageSize = platform::pointSize(small);
        } else if (!m->imageOutput.isNull()) {
            m->imageSize = platform::pointSize(m->imageOutput);
        }
    }
    return m;
}

bool Model::isEqual(const Model& other) const {
    // Two records decoded from the same object compare equal even though they are separate
    // objects.
    return id == other.id && prompt == other.prompt && ratio == other.ratio && preview == other.preview;
}

QString Model::sizeText(const QSizeF& size) {
    return numberText(size.width()) + QLatin1Char('*') + numberText(size.height());
}

std::optional<QSizeF> Model::sizeFromText(const QString& text) {
    // "1024.0*1536.0" gives 1024×1536. "0*5", "1*2*3" and "a*2" all give none.
    const QStringList parts = text.split(QLatin1Char('*'));
    if (parts.size() != 2) {
        return std::nullopt;
    }
    bool okW = false;
    bool okH = false;
    const double w = parts.at(0).toDouble(&okW);
    const double h = parts.at(1).toDouble(&okH);
    if (!okW || !okH || !std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) {
        return std::nullopt;
    }
    return QSizeF(w, h);
}
