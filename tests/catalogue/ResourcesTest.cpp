/*
 * Tests platform::Resources over a written folder. Documents are found by exact file name,
 * pictures by base name at any depth, and colours come from a palette with light and dark values;
 * the default root follows an environment variable. The font mapping is checked against the real
 * resources in the source tree, because it needs the shipped Outfit files.
 */
#include "platform/resources/Resources.h"
#include "CatalogueFixture.h"
#include "platform/resources/Fonts.h"

#include <QFontInfo>
#include <gtest/gtest.h>

using cataloguetest::ResourceFolder;
using platform::Appearance;
using platform::Resources;

// "catalogue/deeper/hidden.json" lies two levels below the root, one level deeper than the search
// reaches.
TEST(Resources, DocumentsAreFoundByFullFileNameInTheRootAndItsSubFolders) {
    ResourceFolder folder;
    folder.writeFile("catalogue/datas.json", "{}");
    folder.writeFile("animations/Tab 1.json", "[1]");
    folder.writeFile("top.txt", "root");
    folder.writeFile("catalogue/deeper/hidden.json", "x");
    const Resources resources(folder.root());

    EXPECT_EQ(resources.textForResource("datas.json"), std::optional<QString>("{}"));
    EXPECT_EQ(resources.textForResource("Tab 1.json"), std::optional<QString>("[1]"));
    EXPECT_EQ(resources.textForResource("top.txt"), std::optional<QString>("root"));
    // Documents are looked for one level deep only, and a name is never a path.
    for (const char* name :
         {"hidden.json", "missing.json", "catalogue/datas.json", "../datas.json", "..", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(resources.dataForResource(QString::fromUtf8(name)).has_value());
    }
}

// Pictures are named by base name without suffix, whatever their folder depth. Files with a
// non-picture suffix are ignored, and a name with a folder part matches nothing.
TEST(Resources, PicturesAreFoundByNameInAnyDepthAndDecodedOnUse) {
    ResourceFolder folder;
    folder.writePicture("pictures/themes/Neon_City_Before_1.jpg", Qt::red, 20, 10);
    folder.writePicture("icons/Original_Fill.png", Qt::blue);
    folder.writeFile("pictures/notes.txt", "not a picture");
    folder.writeFile("pictures/Broken.jpg", "not a jpeg either");
    const Resources resources(folder.root());

    const platform::AssetPicture before = resources.picture("Neon_City_Before_1");
    ASSERT_FALSE(before.isNull());
    EXPECT_EQ(before.image().size(), QSize(20, 10));
    EXPECT_EQ(resources.picture("Original_Fill").image().pixelColor(0, 0), QColor(Qt::blue));
    // Two look-ups of the same name compare equal; different names do not.
    EXPECT_EQ(before, resources.picture("Neon_City_Before_1"));
    EXPECT_NE(before, resources.picture("Original_Fill"));

    EXPECT_TRUE(resources.picture("Neon_City_Before_2").isNull());
    EXPECT_TRUE(resources.picture("notes").isNull());
    EXPECT_TRUE(resources.picture("themes/Neon_City_Before_1").isNull());
    EXPECT_TRUE(resources.picture("Neon_City_Before_1").image().isNull() == false);
    // A file that cannot be decoded is found but draws nothing.
    EXPECT_FALSE(resources.picture("Broken").isNull());
    EXPECT_TRUE(resources.picture("Broken").image().isNull());
    // The names are expected in this order; "notes" is absent because ".txt" is not a picture
    // suffix.
    EXPECT_EQ(resources.pictureNames(), (QStringList{"Broken", "Neon_City_Before_1", "Original_Fill"}));
}

// Only entries that are objects with both a light and a dark hexadecimal value become colours.
// "#66000000" uses the #AARRGGBB form, giving alpha 0x66.
TEST(Resources, NamedColoursHaveLightAndDarkValuesAndAMissingNameIsLoud) {
    ResourceFolder folder;
    folder.writeColors(QJsonObject{
        {"Adaptive_Black", QJsonObject{{"light", "#121217"}, {"dark", "#F4F4F7"}}},
        {"Overlay", QJsonObject{{"light", "#66000000"}, {"dark", "#99000000"}}},
        {"NoDark", QJsonObject{{"light", "#123456"}}},
        {"SvgName", QJsonObject{{"light", "red"}, {"dark", "blue"}}},
        {"NotAnObject", 5},
    });
    const Resources resources(folder.root());

    const std::optional<platform::NamedColor> adaptive = resources.color("Adaptive_Black");
    ASSERT_TRUE(adaptive.has_value());
    EXPECT_EQ(adaptive->resolved(Appearance::Light), QColor(0x12, 0x12, 0x17));
    EXPECT_EQ(adaptive->resolved(Appearance::Dark), QColor(0xF4, 0xF4, 0xF7));
    EXPECT_EQ(resources.color("Overlay")->light.alpha(), 0x66);
    // Incomplete or non-hexadecimal entries are packaging faults, not colours.
    EXPECT_EQ(resources.colorNames(), (QStringList{"Adaptive_Black", "Overlay", "Purple"}));
    EXPECT_FALSE(resources.color("Gray_5").has_value());
    // An unknown name yields magenta rather than a plausible colour, so the gap shows on screen.
    EXPECT_EQ(resources.colorValue("Gray_5", Appearance::Light), QColor(255, 0, 255));
}

// The environment is process-wide, so the variable is unset before the fallback is checked.
// Comparing std::string values makes gtest print both paths on failure.
TEST(Resources, TheDefaultRootFollowsTheEnvironment) {
    ResourceFolder folder;
    qputenv("VELUMO_RESOURCES", folder.root().toLocal8Bit());
    EXPECT_EQ(Resources::defaultRoot().toStdString(), folder.root().toStdString());
    qunsetenv("VELUMO_RESOURCES");
    // Without it the test binary, which is not installed, finds the source tree's resources.
    EXPECT_EQ(Resources::defaultRoot().toStdString(), VELUMO_SOURCE_DIR "/resources");
}

// Uses the fonts shipped in the source tree; if they are missing, the ASSERT reports that instead
// of weight mismatches.
TEST(Fonts, OutfitNamesMapToWeightsAndEverythingElseIsTheBoldSystemFont) {
    const Resources resources(QStringLiteral(VELUMO_SOURCE_DIR "/resources"));
    platform::fonts::loadApplicationFonts(resources);
    ASSERT_TRUE(platform::fonts::outfitAvailable())
        << "the Outfit font files are missing from resources/fonts";

    const struct {
        const char* name;
        QFont::Weight weight;
    } cases[] = {{"Outfit-SemiBold", QFont::DemiBold},
                 {"Outfit-Semibold", QFont::DemiBold},
                 {"Outfit-Medium", QFont::Medium},
                 {"Outfit-Regular", QFont::Normal},
                 {"Outfit-Bold", QFont::Bold}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QFont font = platform::fonts::font(QString::fromLatin1(c.name), 14);
        // QFontInfo gives the family actually resolved, which shows whether the Outfit file was
        // loaded rather than just requested.
        EXPECT_TRUE(QFontInfo(font).family().startsWith(QStringLiteral("Outfit")))
            << qPrintable(QFontInfo(font).family());
        EXPECT_EQ(font.weight(), c.weight);
        EXPECT_EQ(font.pointSizeF(), 14);
    }
    // Any other name, including an Outfit weight with no mapping, falls back to the bold system
    // font at the requested size.
    for (const char* other : {"Outfit-Black", "Helvetica", ""}) {
        SCOPED_TRACE(other);
        const QFont font = platform::fonts::font(QString::fromLatin1(other), 11);
        EXPECT_FALSE(QFontInfo(font).family().startsWith(QStringLiteral("Outfit")));
        EXPECT_EQ(font.weight(), QFont::Bold);
        EXPECT_EQ(font.pointSizeF(), 11);
    }
}
