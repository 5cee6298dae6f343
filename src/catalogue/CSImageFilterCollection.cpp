/*
 * Builds a theme and fills its generation parameters from three catalogue documents. The
 * three-argument constructor delegates with FilterDocuments::shared(). Values that are missing or
 * of the wrong type in the default document fall back to the class defaults.
 */
#include "catalogue/CSImageFilterCollection.h"

#include "catalogue/Constants.h"

#include <QJsonValue>

#include <cmath>

namespace {

// An integral JSON number as an integer; nullopt for other types and for numbers with a fraction.
std::optional<qint64> integralValue(const QJsonValue& value) {
    // Only JSON numbers count; a string holding digits gives nullopt.
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = value.toDouble();
    // 2^63 itself is out of range for qint64, so the bound is exclusive.
    constexpr double bound = 9223372036854775808.0;
    // 10.0 gives 10; 10.5 and NaN give nullopt, and 1e19 fails the bound check.
    if (!std::isfinite(d) || std::trunc(d) != d || d >= bound || d < -bound) {
        return std::nullopt;
    }
    return static_cast<qint64>(d);
}

} // namespace

CSImageFilterCollection::CSImageFilterCollection(QList<CSImageFilterPtr> imageFilters_, QString name_,
                                                 QString descript_)
    : CSImageFilterCollection(std::move(imageFilters_), std::move(name_), std::move(descript_),
                              catalogue::FilterDocuments::shared()) {}

CSImageFilterCollection::CSImageFilterCollection(QList<CSImageFilterPtr> imageFilters_, QString name_,
                                                 QString descript_, catalogue::FilterDocuments& documents)
    : name(std::move(name_))
    , descript(std::move(descript_))
    , imageFilters(std::move(imageFilters_)) {
    // Runs in the body, after the member initialisers, because the look-up reads `name`.
    loadParameters(documents);
}

CSImageFilterCollection::~CSImageFilterCollection() = default;

void CSImageFilterCollection::loadParameters(catalogue::FilterDocuments& documents) {
    // All three variants or none: a theme that one gender document lacks keeps every default.
    const std::optional<QJsonObject> d = documents.parameters(catalogue::DEFAULT_DOCUMENT, name);
    if (!d) {
        return;
    }
    const std::optional<QJsonObject> m = documents.parameters(catalogue::MALE_DOCUMENT, name);
    if (!m) {
        return;
    }
    const std::optional<QJsonObject> f = documents.parameters(catalogue::FEMALE_DOCUMENT, name);
    if (!f) {
        return;
    }
    _default = *d;
    male = *m;
    female = *f;

    // Only the default document feeds the scalar fields; the male and female objects are kept
    // whole.
    const QJsonValue promptValue = d->value(QStringLiteral("prompt"));
    prompt = promptValue.isString() ? promptValue.toString() : QString();
    const QJsonValue negativeValue = d->value(QStringLiteral("negative_prompt"));
    negative_prompt = negativeValue.isString() ? negativeValue.toString() : QString();
    const QJsonValue strengthValue = d->value(QStringLiteral("strength"));
    // Any JSON number is taken as is, fractional or not, unlike scale and steps.
    strength = strengthValue.isDouble() ? strengthValue.toDouble() : DEFAULT_STRENGTH;
    // A fractional scale such as 7.5 falls back to DEFAULT_SCALE (10), not 7.
    scale = integralValue(d->value(QStringLiteral("scale"))).value_or(DEFAULT_SCALE);
    num_inference_steps =
        integralValue(d->value(QStringLiteral("num_inference_steps"))).value_or(DEFAULT_STEPS);
    const QJsonValue modelValue = d->value(QStringLiteral("model_name"));
    modelName = modelValue.isString() ? modelValue.toString() : QString::fromLatin1(DEFAULT_MODEL_NAME);
}
