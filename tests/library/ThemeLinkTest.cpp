// Records and the shipped catalogue: a new art copies its theme, a stored art finds its theme again by name.
#include "LibraryFixture.h"

#include "catalogue/Defaults.h"

namespace {
CSImageFilterCollectionPtr shippedTheme(const QString& name) {
    for (const auto& theme : Defaults::allFilters()) {
        if (theme->name == name) {
            return theme;
        }
    }
    return nullptr;
}
} // namespace

using ThemeLink = LibraryFixture;

TEST_F(ThemeLink, NewArtCopiesTheThemeButNotItsStrength) {
    const CSImageFilterCollectionPtr medieval = shippedTheme(QStringLiteral("Medieval"));
    ASSERT_TRUE(medieval);
    ASSERT_FALSE(medieval->_default.isEmpty());
    ModelManager manager;
    manager.newArt(QStringLiteral("no such theme"));
    EXPECT_FALSE(manager.model);

    manager.newArt(QStringLiteral("Medieval"));
    const ModelPtr art = manager.model;
    ASSERT_TRUE(art);
    // A name the catalogue does not know leaves no art under work: the previous one (which may be kept in
    // the library) must not receive the next photo.
    manager.newArt(QStringLiteral("no such theme"));
    EXPECT_FALSE(manager.model);
    manager.model = art;
    EXPECT_EQ(art->theme, medieval);
    EXPECT_EQ(art->prompt, medieval->prompt);
    EXPECT_EQ(art->negative_prompt, medieval->negative_prompt);
    EXPECT_EQ(art->modelName, medieval->modelName);
    EXPECT_EQ(art->scale, medieval->scale);
    EXPECT_EQ(art->num_inference_steps, medieval->num_inference_steps);
    EXPECT_EQ(art->_default, medieval->_default);
    EXPECT_EQ(art->male, medieval->male);
    EXPECT_EQ(art->female, medieval->female);
    ASSERT_TRUE(art->_imageInput);
    EXPECT_EQ(art->_imageInput->strength, 0.5);
    EXPECT_EQ(art->_imageInput->model.lock(), art);
    EXPECT_TRUE(art->_imageInput->imageInput().isNull());
    // The middle position asks for the theme's own strength of the gender's set.
    art->setGender(Model::Gender::female);
    EXPECT_EQ(art->prompt, medieval->female.value(QStringLiteral("prompt")).toString());
    EXPECT_NEAR(art->parameters().value(QStringLiteral("strength")).toDouble(),
                medieval->female.value(QStringLiteral("strength")).toDouble(), 1e-12);
}

TEST_F(ThemeLink, StoredArtsFindTheirThemeAgainAndFallBackToMedieval) {
    ModelManager manager;
    const CSImageFilterCollectionPtr other = Defaults::allFilters().last();
    manager.newArt(other->name);
    const ModelPtr art = manager.model;
    art->setGender(Model::Gender::male);
    QJsonObject stored = art->encode(false);
    EXPECT_EQ(stored.value(QStringLiteral("theme")).toString(), other->name);
    EXPECT_EQ(stored.value(QStringLiteral("gender")).toString(), QStringLiteral("male"));

    const ModelPtr back = Model::decode(stored);
    EXPECT_EQ(back->theme, other);
    EXPECT_EQ(back->male, other->male);
    EXPECT_EQ(back->prompt, art->prompt);

    stored.remove(QStringLiteral("theme"));
    EXPECT_EQ(Model::decode(stored)->theme, shippedTheme(QStringLiteral("Medieval")));

    // A theme that is gone: prompts kept, sets empty, so the request falls back to the plain position.
    stored.insert(QStringLiteral("theme"), QStringLiteral("A theme that was removed"));
    const ModelPtr orphan = Model::decode(stored);
    EXPECT_FALSE(orphan->theme);
    EXPECT_TRUE(orphan->_default.isEmpty());
    EXPECT_EQ(orphan->prompt, art->prompt);
    orphan->attachInput(0.8);
    EXPECT_EQ(orphan->parameters().value(QStringLiteral("strength")).toDouble(), 0.8);
}
