// The catalogue as shipped: every name it refers to must resolve in the resources the app installs.
#include "catalogue/Constants.h"
#include "catalogue/Defaults.h"
#include "platform/resources/Resources.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Every colour name the layouts use.
const QStringList kPalette = {
    "White",  "Black",   "Adaptive_Black", "Pink",    "Purple",    "UnSeen_Line", "Overlay",    "Background",
    "Gray_5", "Gray_10", "Gray_30",        "Gray_50", "Dark_Blur", "Sub_Red",     "Sub_Yellow", "Highlight"};

QStringList names(const CSImageFilterCollectionList& themes) {
    QStringList result;
    for (const auto& theme : themes) {
        result.append(theme->name);
    }
    return result;
}

} // namespace

TEST(ShippedCatalogue, IsFoundWhereTheAppLooks) {
    // The resources folder the app would use from here (VELUMO_RESOURCES, or the source tree's copy).
    EXPECT_FALSE(platform::Resources::shared().pathForResource("datas.json").isEmpty())
        << qPrintable(platform::Resources::shared().root());
    EXPECT_FALSE(Defaults::datas().isEmpty());
}

TEST(ShippedCatalogue, HasTheThemesTheAppReliesOn) {
    const QStringList all = names(Defaults::allFilters());
    EXPECT_GE(QSet<QString>(all.begin(), all.end()).size(), 16);
    for (const char* required : {"Default", "Medieval", "2077"}) {
        EXPECT_TRUE(all.contains(QString::fromLatin1(required))) << required;
    }
    EXPECT_EQ(Constants::displayName("2077"), "Cyberpunk");
    EXPECT_GE(Defaults::story().size(), 6);
    EXPECT_EQ(Defaults::story().size(), Defaults::datas().value("story").size());
    EXPECT_EQ(Defaults::storyShowcase().size(), 4);
    EXPECT_FALSE(Defaults::featuredArts().isEmpty());
    EXPECT_FALSE(Defaults::forYou().isEmpty());
    EXPECT_EQ(Defaults::aiVelumo().size(), Defaults::datas().value("aiVelumo").size());

    // Themes named by other sections exist in allFilters, where new arts look them up. The picker opens a
    // new art by its first sample set's name, which is the picture base: it must be a theme's name too.
    for (const auto& theme :
         Defaults::featuredArts() + Defaults::forYou() + Defaults::aiVelumo() + Defaults::story()) {
        EXPECT_TRUE(all.contains(theme->name)) << qPrintable(theme->name);
    }
    for (const auto& theme : Defaults::aiVelumo()) {
        EXPECT_TRUE(all.contains(theme->imageFilters.first()->name))
            << qPrintable(theme->imageFilters.first()->name);
    }
}

TEST(ShippedCatalogue, EveryThemeHasAllThreeVariantsWrittenForThem) {
    for (const auto& theme : Defaults::allFilters() + Defaults::featuredArts() + Defaults::forYou() +
                                 Defaults::aiVelumo() + Defaults::story()) {
        SCOPED_TRACE(qPrintable(theme->name));
        ASSERT_FALSE(theme->_default.isEmpty());
        ASSERT_FALSE(theme->male.isEmpty());
        ASSERT_FALSE(theme->female.isEmpty());
        EXPECT_FALSE(theme->prompt.isEmpty());
        EXPECT_NE(theme->male.value("prompt"), theme->female.value("prompt"));
        EXPECT_NE(theme->_default.value("prompt"), theme->male.value("prompt"));
        for (const QJsonObject& variant : {theme->_default, theme->male, theme->female}) {
            const double strength = variant.value("strength").toDouble(-1);
            const double low = variant.value("lowStrength").toDouble(-1);
            EXPECT_GT(strength, 0.0);
            EXPECT_LE(strength, 1.0);
            EXPECT_GT(low, 0.0);
            EXPECT_LT(low, strength);
            EXPECT_TRUE(variant.value("scale").isDouble());
            EXPECT_TRUE(variant.value("num_inference_steps").isDouble());
            EXPECT_TRUE(variant.value("model_name").isString());
            EXPECT_TRUE(variant.value("negative_prompt").isString());
        }
    }
}

TEST(ShippedCatalogue, EveryNamedColourExistsWithLightAndDarkValues) {
    const platform::Resources& resources = platform::Resources::shared();
    for (const QString& name : kPalette) {
        EXPECT_TRUE(resources.color(name).has_value()) << qPrintable(name);
    }
    const auto adaptive = resources.color("Adaptive_Black");
    ASSERT_TRUE(adaptive.has_value());
    EXPECT_NE(adaptive->light, adaptive->dark);
    // Each theme's favourites-strip background, named after the theme with "_" appended.
    for (const auto& theme : Defaults::allFilters()) {
        EXPECT_TRUE(resources.color(theme->name + "_").has_value()) << qPrintable(theme->name);
    }
    ASSERT_TRUE(Defaults::allFilters().first()->imageFilters.first()->backColor.has_value());
}

TEST(ShippedCatalogue, EveryPictureTheCatalogueNamesExistsAndDecodes) {
    const platform::Resources& resources = platform::Resources::shared();
    QStringList named;
    const QHash<QString, QStringList>& index = Defaults::datas();
    for (const char* section : {"featuredArts", "allFilters", "forYou", "aiVelumoImages"}) {
        for (const QString& base : index.value(QString::fromLatin1(section))) {
            named.append(base);
            for (int i = 1; i <= 4; ++i) {
                named << base + "_Before_" + QString::number(i) << base + "_After_" + QString::number(i);
            }
        }
    }
    named += index.value("story");
    // The ratio pickers' icons: the raw value with ":" as "_", then "_Fill".
    for (const char* ratio : {"Original", "Square", "2_3", "3_2", "4_5", "5_4", "16_9", "9_16"}) {
        named.append(QString::fromLatin1(ratio) + "_Fill");
    }
    named.removeDuplicates();
    for (const QString& name : named) {
        const platform::AssetPicture picture = resources.picture(name);
        ASSERT_FALSE(picture.isNull()) << "no picture named " << qPrintable(name);
        const QImage image = picture.image();
        ASSERT_FALSE(image.isNull()) << qPrintable(picture.path());
        // Theme pictures are shown reduced to cover 512: none may be so small that it shows blurred.
        if (!name.endsWith("_Fill")) {
            EXPECT_GE(std::max(image.width(), image.height()), 512) << qPrintable(name);
        }
    }
    // And the themes built from them carry the pictures, the plain one its own rather than a stand-in.
    for (const auto& theme : Defaults::allFilters()) {
        for (const CSImageFilterPtr& set : theme->imageFilters) {
            EXPECT_EQ(set->pure.name(), theme->name);
            EXPECT_FALSE(set->before.isNull());
            EXPECT_FALSE(set->after.isNull());
            EXPECT_NE(set->before, set->after);
        }
    }
    for (const auto& story : Defaults::story()) {
        EXPECT_FALSE(story->imageFilters.first()->after.isNull()) << qPrintable(story->name);
    }
}
