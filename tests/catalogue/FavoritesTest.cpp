/*
 * Tests the favourites store that keeps theme names under the "historyData" key of user defaults.
 * Each case seeds or reads that key, then checks the stored names, the theme objects the names
 * resolve to, and how many "favorites.number.change" notifications were posted. The fixture builds
 * resources, documents, catalogue, defaults and favourites in that order, because each object is
 * constructed from references to the ones before it. The index puts "Shared" in two sections, so
 * the cases can show which section wins when a name is resolved.
 */
#include "catalogue/Favorites.h"
#include "CatalogueFixture.h"
#include "catalogue/Constants.h"
#include "catalogue/Defaults.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>

using catalogue::Catalogue;
using catalogue::Favorites;
using catalogue::FilterDocuments;
using cataloguetest::ResourceFolder;

namespace {

class FavoritesTest : public ::testing::Test {
protected:
    FavoritesTest() {
        // "Shared" sits in both featuredArts and allFilters, while "OnlyFeatured" and "OnlyForYou"
        // occur in one section each; the resolution-order case depends on this layout.
        folder.writeJson("catalogue/datas.json",
                         QJsonObject{{"featuredArts", QJsonArray{"Shared", "OnlyFeatured"}},
                                     {"allFilters", QJsonArray{"A", "Shared", "B"}},
                                     {"forYou", QJsonArray{"OnlyForYou"}}});
        folder.writeColors();
        resources = std::make_unique<platform::Resources>(folder.root());
        documents = std::make_unique<FilterDocuments>(*resources);
        catalogue = std::make_unique<Catalogue>(*resources, *documents, false);
        defaults = std::make_unique<platform::UserDefaults>(folder.root() + "/settings.json");
        favorites = std::make_unique<Favorites>(*catalogue, *defaults, center);
        // Each post bumps the counter, and every post must carry no object, so observers learn
        // only that the favourites changed.
        center.addObserver(&owner, "favorites.number.change", [this](const platform::Notification& n) {
            ++posts;
            EXPECT_FALSE(n.object.isValid());
        });
    }

    // The "<absent>" fallback lets a check tell a key that was never written apart from one that
    // holds an empty list.
    QStringList stored() const { return defaults->stringListForKey("historyData", {"<absent>"}); }
    CSImageFilterCollectionPtr theme(const QString& name) const { return catalogue->themeNamed(name); }

    ResourceFolder folder;
    std::unique_ptr<platform::Resources> resources;
    std::unique_ptr<FilterDocuments> documents;
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<platform::UserDefaults> defaults;
    platform::NotificationCenter center;
    QObject owner;
    // Declared last so it is destroyed first, while the catalogue, defaults and centre it was
    // built from still exist.
    std::unique_ptr<Favorites> favorites;
    int posts = 0;
};

} // namespace

// Posts go 0 → 2 after two new names, then only to 3: re-adding "B" and adding the same "Shared"
// object a second time change nothing and post nothing.
TEST_F(FavoritesTest, AddKeepsOrderAndAddingTwiceChangesNothingAndPostsNothing) {
    EXPECT_TRUE(favorites->favoriteThemes().isEmpty());
    favorites->addFavoriteTheme(theme("B"));
    favorites->addFavoriteTheme(theme("A"));
    EXPECT_EQ(stored(), (QStringList{"B", "A"}));
    EXPECT_EQ(posts, 2);

    favorites->addFavoriteTheme(theme("B"));
    favorites->addFavoriteTheme(catalogue->featuredArts()[0]); // "Shared" is new, from another section
    favorites->addFavoriteTheme(catalogue->featuredArts()[0]);
    EXPECT_EQ(stored(), (QStringList{"B", "A", "Shared"}));
    EXPECT_EQ(posts, 3);
    EXPECT_TRUE(favorites->isFavorite(*theme("A")));
}

// The stored list holds "A" twice; one removal clears both copies.
TEST_F(FavoritesTest, RemoveDropsEveryThemeOfThatNameAndPosts) {
    defaults->setStringList("historyData", {"A", "B", "A"});
    favorites->removeFavoriteTheme(*theme("A"));
    EXPECT_EQ(stored(), QStringList{"B"});
    EXPECT_EQ(posts, 1);
    // Removing a theme that is no favourite still saves and posts.
    favorites->removeFavoriteTheme(*theme("A"));
    EXPECT_EQ(stored(), QStringList{"B"});
    EXPECT_EQ(posts, 2);
    EXPECT_FALSE(favorites->isFavorite(*theme("A")));
}

// "Gone" matches no theme, so reading yields only "B" and leaves the stored list alone. The next
// save writes the resolved list, ["B", "A"], so the stale name is gone.
TEST_F(FavoritesTest, AStaleNameIsSkippedOnReadAndForgottenAtTheNextSave) {
    defaults->setStringList("historyData", {"Gone", "B"});
    ASSERT_EQ(favorites->favoriteThemes().size(), 1);
    EXPECT_EQ(favorites->favoriteThemes()[0]->name, "B");
    EXPECT_EQ(stored(), (QStringList{"Gone", "B"})); // reading alone writes nothing

    favorites->addFavoriteTheme(theme("A"));
    EXPECT_EQ(stored(), (QStringList{"B", "A"}));
}

// With allFilters = [A, Shared, B], "Shared" resolves to allFilters()[1] even though featuredArts
// also holds a "Shared" object.
TEST_F(FavoritesTest, NamesResolveInAllFiltersFirstThenFeaturedThenForYou) {
    defaults->setStringList("historyData", {"OnlyForYou", "Shared", "OnlyFeatured"});
    const CSImageFilterCollectionList list = favorites->favoriteThemes();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], catalogue->forYou()[0]);
    EXPECT_EQ(list[1], catalogue->allFilters()[1]); // not the featuredArts object of the same name
    EXPECT_EQ(list[2], catalogue->featuredArts()[1]);
}

// A number, a lone string, or a list with a non-text item each read as no favourites. Adding then
// replaces the bad value with ["A"].
TEST_F(FavoritesTest, AStoredValueThatIsNotAListOfTextsReadsAsEmpty) {
    for (const QJsonValue& value : {QJsonValue(3), QJsonValue("A"), QJsonValue(QJsonArray{"A", 1})}) {
        defaults->setValue("historyData", value);
        EXPECT_TRUE(favorites->favoriteThemes().isEmpty());
    }
    favorites->addFavoriteTheme(theme("A"));
    EXPECT_EQ(stored(), QStringList{"A"});
}
