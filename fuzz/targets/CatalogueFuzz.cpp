// The catalogue documents as the app reads them from its resources folder: the section index datas.json,
// the three filter documents (default, male, female) and the named-colour table, in that order as the
// input's parts, through platform::Resources, catalogue::FilterDocuments and catalogue::Catalogue.
//
// What must hold: every section builds whatever the documents say; a theme takes all three parameter sets
// or none; a phone shows at most four stories; each named colour answers valid light and dark values.
#include "FuzzSupport.h"

#include "catalogue/Constants.h"
#include "catalogue/Defaults.h"
#include "platform/resources/Resources.h"

#include <QDir>

namespace {

void walk(const CSImageFilterCollectionList& themes, const catalogue::Catalogue& catalogue) {
    for (const CSImageFilterCollectionPtr& theme : themes) {
        FUZZ_CHECK(theme);
        for (const CSImageFilterPtr& set : theme->imageFilters) {
            FUZZ_CHECK(set);
        }
        (void)Constants::displayName(theme->name);
        (void)catalogue.themeNamed(theme->name);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArray> files = fuzz::parts(data, size, 5);
    const QString root = fuzz::freshFolder(QStringLiteral("resources"));
    const QStringList paths = {QStringLiteral("catalogue/%1").arg(QLatin1String(catalogue::INDEX_DOCUMENT)),
                               QStringLiteral("catalogue/%1").arg(QLatin1String(catalogue::DEFAULT_DOCUMENT)),
                               QStringLiteral("catalogue/%1").arg(QLatin1String(catalogue::MALE_DOCUMENT)),
                               QStringLiteral("catalogue/%1").arg(QLatin1String(catalogue::FEMALE_DOCUMENT)),
                               QStringLiteral("colors/colors.json")};
    for (qsizetype i = 0; i < files.size(); ++i) {
        FUZZ_CHECK(fuzz::writeFile(QDir(root).filePath(paths[i]), files[i]));
    }

    const platform::Resources resources(root);
    for (const QString& name : resources.colorNames()) {
        const std::optional<platform::NamedColor> color = resources.color(name);
        FUZZ_CHECK(color && color->light.isValid() && color->dark.isValid(), name);
        FUZZ_CHECK(resources.colorValue(name, platform::Appearance::Dark) == color->dark, name);
    }

    catalogue::FilterDocuments documents(resources);
    const bool tablet = size % 2 == 1; // an odd length stands for a tablet
    const catalogue::Catalogue catalogue(resources, documents, tablet);
    const QHash<QString, QStringList>& datas = catalogue.datas();
    walk(catalogue.featuredArts(), catalogue);
    walk(catalogue.allFilters(), catalogue);
    walk(catalogue.forYou(), catalogue);
    walk(catalogue.aiVelumo(), catalogue);
    walk(catalogue.story(), catalogue);
    FUZZ_CHECK(catalogue.allFilters().size() == datas.value(QStringLiteral("allFilters")).size());
    const CSImageFilterCollectionList showcase = catalogue.storyShowcase();
    FUZZ_CHECK(showcase.size() <= catalogue.story().size());
    FUZZ_CHECK(tablet || showcase.size() <= Defaults::PHONE_STORY_SHOWCASE);

    // Every theme's sets come from the documents, so asking the documents again answers the same objects.
    for (const CSImageFilterCollectionPtr& theme : catalogue.allFilters()) {
        const std::optional<QJsonObject> d =
            documents.parameters(QString::fromLatin1(catalogue::DEFAULT_DOCUMENT), theme->name);
        const std::optional<QJsonObject> m =
            documents.parameters(QString::fromLatin1(catalogue::MALE_DOCUMENT), theme->name);
        const std::optional<QJsonObject> f =
            documents.parameters(QString::fromLatin1(catalogue::FEMALE_DOCUMENT), theme->name);
        if (d && m && f) {
            FUZZ_CHECK(theme->_default == *d && theme->male == *m && theme->female == *f, theme->name);
        } else {
            FUZZ_CHECK(theme->_default.isEmpty() && theme->male.isEmpty() && theme->female.isEmpty(),
                       theme->name);
            FUZZ_CHECK(theme->scale == CSImageFilterCollection::DEFAULT_SCALE, theme->name);
        }
    }
    return 0;
}
