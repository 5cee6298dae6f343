// TEMPORARY local stand-in until the catalogue and adjustment engine land; not for main.
#include "library/ArtDependencies.h"

// Holds only a name and three theme sets: d for the default gender, m for male and f for female,
// as themeSet selects them.
class CSImageFilterCollection {
public:
    QString name;
    QJsonObject d, m, f;
};
namespace imaging {
class ModelAdjustManager {
public:
    // Ten current values in ModelAdjustType declaration order, the same order as kNames.
    double values[10] = {0.3, 1.0, 1.08, 0.3, 0.1, 1.0, 0.0, 0.1, 6100, 0};
};
}

namespace library::deps {
// The stored keys, index for index with ModelAdjustManager::values.
static const char* kNames[10] = {"Exposure", "Contrast", "Saturation", "Vibrance", "Shadow",
                                 "Highlight", "Brightness", "Sharpen", "Warmth", "Tint"};
QList<ThemePtr> catalogueThemes(const QString&) { return {}; }
ThemePtr firstCatalogueTheme(const QString&) { return {}; }
void allCatalogueThemes(const std::function<void(const ThemePtr&)>&) {}
QString themeName(const CSImageFilterCollection& t) { return t.name; }
const QJsonObject& themeSet(const CSImageFilterCollection& t, Model::Gender g) {
    return g == Model::Gender::male ? t.m : g == Model::Gender::female ? t.f : t.d;
}
ThemeRequest themeRequest(const CSImageFilterCollection&) { return {}; }
std::shared_ptr<imaging::ModelAdjustManager> newAdjustManager() { return std::make_shared<imaging::ModelAdjustManager>(); }
void writeAdjusts(const imaging::ModelAdjustManager& a, QJsonObject& o) {
    for (int i = 0; i < 10; ++i) o.insert(QLatin1String(kNames[i]), a.values[i]);
}
void readAdjusts(imaging::ModelAdjustManager& a, const QJsonObject& o) {
    // Used for any key that is missing or not a JSON number.
    static const double defs[10] = {0, 1, 1, 0, 0, 1, 0, 0.4, 6500, 0};
    for (int i = 0; i < 10; ++i) {
        const QJsonValue v = o.value(QLatin1String(kNames[i]));
        a.values[i] = v.isDouble() ? v.toDouble() : defs[i];
    }
}
// Returns an unchanged copy of the picture, or a null image for a null picture.
QImage renderAdjusted(imaging::ModelAdjustManager&, const QImage& p) { return p.isNull() ? QImage() : p.copy(); }
} // namespace library::deps
