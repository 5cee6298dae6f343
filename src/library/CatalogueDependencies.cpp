/*
 * Answers the art record's theme questions from Defaults::allFilters, skipping null entries. It
 * also copies the request fields and the gender-specific parameter sets out of a theme.
 */
#include "library/ArtDependencies.h"

#include "catalogue/Defaults.h"

namespace library::deps {

QList<ThemePtr> catalogueThemes(const QString& name) {
    QList<ThemePtr> found;
    // Collects every match in list order, not only the first.
    for (const ThemePtr& theme : Defaults::allFilters()) {
        if (theme && theme->name == name) {
            found.append(theme);
        }
    }
    return found;
}

ThemePtr firstCatalogueTheme(const QString& name) {
    for (const ThemePtr& theme : Defaults::allFilters()) {
        if (theme && theme->name == name) {
            return theme;
        }
    }
    return nullptr;
}

void allCatalogueThemes(const std::function<void(const ThemePtr&)>& visit) {
    for (const ThemePtr& theme : Defaults::allFilters()) {
        if (theme) {
            visit(theme);
        }
    }
}

QString themeName(const CSImageFilterCollection& theme) {
    return theme.name;
}

const QJsonObject& themeSet(const CSImageFilterCollection& theme, Model::Gender gender) {
    switch (gender) {
    case Model::Gender::male:
        return theme.male;
    case Model::Gender::female:
        return theme.female;
    // _default leaves the switch and shares the final return; any value outside the three
    // enumerators also gets _default.
    case Model::Gender::_default:
        break;
    }
    return theme._default;
}

ThemeRequest themeRequest(const CSImageFilterCollection& theme) {
    // Copies the five generation parameters field by field.
    return ThemeRequest{theme.prompt, theme.negative_prompt, theme.modelName, theme.scale,
                        theme.num_inference_steps};
}

} // namespace library::deps
