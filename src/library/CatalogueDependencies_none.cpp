// Stand-in for the theme catalogue while its room is not part of the build: no themes at all.
#include "library/ArtDependencies.h"

class CSImageFilterCollection {
public:
    QString name;
    QJsonObject d, m, f;
};
namespace library::deps {
QList<ThemePtr> catalogueThemes(const QString&) {
    return {};
}
ThemePtr firstCatalogueTheme(const QString&) {
    return {};
}
void allCatalogueThemes(const std::function<void(const ThemePtr&)>&) {}
QString themeName(const CSImageFilterCollection& t) {
    return t.name;
}
const QJsonObject& themeSet(const CSImageFilterCollection& t, Model::Gender g) {
    return g == Model::Gender::male ? t.m : g == Model::Gender::female ? t.f : t.d;
}
ThemeRequest themeRequest(const CSImageFilterCollection&) {
    return {};
}
} // namespace library::deps
