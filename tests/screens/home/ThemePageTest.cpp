// The theme page on its real layout: favourites strip, section rows, story panorama, round tiles, and the
// screens they open.
#include "ShowcaseStage.h"
#include "app/state/NotificationNames.h"
#include "app/state/STVPreview.h"
#include "app/state/STVState.h"
#include "app/state/STVStory.h"
#include "catalogue/Defaults.h"
#include "catalogue/Favorites.h"
#include "library/ModelManager.h"
#include "platform/NotificationCenter.h"
#include "screens/home/FavoritePin.h"
#include "screens/home/FavoritePinCell.h"
#include "screens/home/HomeCarousel.h"
#include "screens/home/HomeCircleGallery.h"
#include "screens/home/HomeCrossGallery.h"
#include "screens/home/HomePreview.h"
#include "screens/home/HomeRectangleGallery.h"
#include "screens/home/HomeStory.h"
#include "screens/home/HomeThemePage.h"
#include "screens/home/HomeThemePagePictures.h"
#include "screens/home/HomeThemePageWipe.h"
#include "support/TestSupport.h"

#include <QtMath>
#include <gtest/gtest.h>

#include <cmath>

using showcasetest::Stage;

namespace {

// Two overloads because the catalogue lists and the preview's collections are different list
// types. Comparing the name lists checks both membership and order.
QStringList names(const CSImageFilterCollectionList& themes) {
    QStringList out;
    for (const auto& t : themes)
        out << t->name;
    return out;
}

QStringList names(const QList<STVPreview::CollectionPtr>& themes) {
    QStringList out;
    for (const auto& t : themes)
        out << t->name;
    return out;
}

} // namespace

TEST(ThemePage, FavouritesStripFollowsEveryChangeOnceAndHidesWhenEmpty) {
    showcasetest::clearFavorites();
    Stage stage;
    auto* pin = stage.find<screens::FavoritePin>(QStringLiteral("favoritePin"));
    ASSERT_NE(pin, nullptr);
    EXPECT_FALSE(pin->isShown()) << "no favourites: the strip is hidden";

    // A baseline is taken because building the stage may already have reloaded the pin.
    const int before = pin->reloadCount();
    addFavoriteTheme(Defaults::allFilters().at(6)); // posts once
    EXPECT_EQ(pin->reloadCount(), before + 1) << "one reload per post";
    EXPECT_TRUE(pin->isShown());
    addFavoriteTheme(Defaults::allFilters().at(2));
    EXPECT_EQ(pin->reloadCount(), before + 2);
    stage.ui.settle();
    ASSERT_EQ(pin->cells().size(), 2);
    EXPECT_EQ(pin->cells()[0]->theme()->name, Defaults::allFilters().at(6)->name) << "in the order added";
    // Cells are 150 points high with a 13:16 width, so 121.875 × 150.
    EXPECT_EQ(pin->cells()[0]->size(), QSizeF(150.0 * 13 / 16, 150));
    EXPECT_EQ(pin->cells()[1]->label()->text(), QStringLiteral("Cyberpunk")) << "the display name of 2077";
    const auto colour = screens::FavoritePinCell::themeColor(Defaults::allFilters().at(6)->name, false);
    ASSERT_TRUE(colour.has_value());
    EXPECT_EQ(pin->cells()[0]->back()->backgroundColor(), *colour);

    // Removing the last favourite hides the strip at once.
    removeFavoriteTheme(*Defaults::allFilters().at(6));
    removeFavoriteTheme(*Defaults::allFilters().at(2));
    EXPECT_FALSE(pin->isShown());
    EXPECT_FALSE(stage.find<QQuickItem>(QStringLiteral("favoritesRow"))->isVisible());
    // Two additions and two removals give four reloads, one for each change.
    EXPECT_EQ(pin->reloadCount(), before + 4);
}

TEST(ThemePage, FavouriteCellWithoutNamedColourOrSamplesShowsNothingExtra) {
    screens::FavoritePinCell cell;
    // A theme with no samples and a name that has no named colour. The cell then shows no colour,
    // label or picture.
    auto theme = std::make_shared<CSImageFilterCollection>(QList<CSImageFilterPtr>{},
                                                           QStringLiteral("NoSuchTheme"), QString());
    cell.configure(theme, nullptr);
    EXPECT_FALSE(screens::FavoritePinCell::themeColor(QStringLiteral("NoSuchTheme"), false).has_value());
    EXPECT_EQ(cell.back()->backgroundColor().alpha(), 0);
    EXPECT_TRUE(cell.label()->text().isEmpty());
    EXPECT_TRUE(cell.image()->afterPicture().isNull());
}

TEST(ThemePage, SelectingAFavouriteOpensThePreviewOnTheFavourites) {
    showcasetest::clearFavorites();
    Stage stage;
    // Favourites are added in the order 0, 3, 5. Tapping cell 1 must open the preview on theme 3
    // at carousel index 1, with the favourites as its collections.
    for (int i : {0, 3, 5})
        addFavoriteTheme(Defaults::allFilters().at(i));
    stage.ui.settle();
    auto* pin = stage.find<screens::FavoritePin>(QStringLiteral("favoritePin"));
    ASSERT_EQ(pin->cells().size(), 3);
    stage.click(pin->cells()[1]);
    auto* preview = qobject_cast<screens::HomePreview*>(stage.top());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(STVPreview::shared().modelName, Defaults::allFilters().at(3)->name);
    EXPECT_EQ(names(STVPreview::shared().collections), names(favoriteThemes()));
    EXPECT_EQ(preview->col()->currentIndex(), 1);
    showcasetest::clearFavorites();
}

// A card opens the preview on its row's themes, centred on the tapped one.
TEST(ThemePage, ACardOpensThePreviewOnItsRowCentredOnIt) {
    Stage stage;
    struct Case {
        const char* row;
        int card;
        const CSImageFilterCollectionList& themes;
    };
    const Case cases[] = {{"forYou", 2, Defaults::forYou()}, {"featuredArts", 0, Defaults::featuredArts()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        auto* row = stage.find<screens::HomeRectangleGallery>(QString::fromLatin1(c.row));
        ASSERT_NE(row, nullptr);
        // The row is scrolled into view first, so the card is on screen and can be clicked.
        stage.showOnPage(row);
        ASSERT_EQ(row->cards().size(), c.themes.size());
        EXPECT_EQ(row->cards()[c.card]->objectName(), c.themes[c.card]->name) << "catalogue order";
        screens::ThemeWipe* card = row->cards()[c.card];
        EXPECT_TRUE(card->isOnScreen());
        stage.click(card);
        auto* preview = qobject_cast<screens::HomePreview*>(stage.top());
        ASSERT_NE(preview, nullptr);
        EXPECT_FALSE(card->isOnScreen()) << "under the preview's sheet the card does not repaint";
        EXPECT_EQ(STVPreview::shared().modelName, c.themes[c.card]->name);
        EXPECT_EQ(names(STVPreview::shared().collections), names(c.themes));
        auto* carousel = preview->col();
        const int n = int(c.themes.size());
        // For n themes the start item is the multiple of n nearest 500, plus the card. With n = 4
        // and card 1 that is 125 * 4 + 1 = 501, so start % n is the card.
        EXPECT_EQ(carousel->startItem(), int(std::lround(500.0 / n)) * n + c.card);
        EXPECT_EQ(carousel->centredItem(), carousel->startItem());
        preview->close();
        EXPECT_EQ(stage.top(), stage.navigation.data());
        EXPECT_TRUE(card->isOnScreen());
    }
}

TEST(ThemePage, ThePanoramaOfFourStories) {
    // A window of its own, 500 × 400, with the gallery built directly under the content item and
    // deleted by hand at the end.
    uitest::Stage ui(500, 400);
    const CSImageFilterCollectionList stories = Defaults::story().first(4);
    auto* cross = new screens::HomeCrossGallery(stories, ui.window->contentItem());
    // 400 × 200 of strips, the band showing above and below.
    cross->setSize({400, 200 + 2 * screens::HomeCrossGallery::bandOverhang});
    // Story pictures arrive asynchronously, so the test waits for the first composite before
    // measuring.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        ui.settle();
        return cross->compositeCount() > 0;
    }));
    EXPECT_EQ(cross->compositeCount(), 1) << "composited once, when every story picture is in";
    EXPECT_DOUBLE_EQ(cross->panelWidth(), 96.25);
    EXPECT_NEAR(cross->slant(), 72.79, 0.01);
    EXPECT_EQ(cross->highlighted(), 2) << "the highlight starts on the third strip";

    // Hit-testing: strip centres at mid-height, a gap, and the slant (the strip leans right going up).
    const qreal a = cross->panelWidth(), s = cross->space(), top = screens::HomeCrossGallery::bandOverhang;
    const qreal mid = top + 100;
    for (int e = 0; e < 4; ++e)
        EXPECT_EQ(cross->panelAt({(s + a) * e + a / 2, mid}), e) << "strip " << e;
    EXPECT_EQ(cross->panelAt({a + s / 2, mid}), -1) << "the gap between the first two strips";
    // Because each strip leans right going up, the first strip covers a + 20 near the top, and the
    // second covers a - 20 near the bottom.
    EXPECT_EQ(cross->panelAt({a - 20, top + 2}), 0) << "near the top the first strip reaches past a";
    EXPECT_EQ(cross->panelAt({a + 20, top + 2}), 0);
    EXPECT_EQ(cross->panelAt({a + 20, top + 198}), 1) << "near the bottom the second strip starts before a";

    // The band follows the highlighted strip, leaning like it.
    const QPainterPath band = cross->highlightPath();
    EXPECT_TRUE(band.contains({(s + a) * 2 + a / 2, mid}));
    EXPECT_FALSE(band.contains({(s + a) * 1 + a / 2, mid}));
    EXPECT_FALSE(band.contains({(s + a) * 3 + a / 2, mid}));
    // Leaning with the strips: right of the centre line near the top, left of it near the bottom.
    EXPECT_TRUE(band.contains({(s + a) * 2 + a / 2 + 30, top + 2}));
    EXPECT_FALSE(band.contains({(s + a) * 2 + a / 2 + 30, top + 198}));

    // Composited once per size at the window's scale, not per layout pass and not at scale 8.
    const int composites = cross->compositeCount();
    for (int i = 0; i < 5; ++i)
        cross->layoutIfNeeded();
    ui.settle();
    EXPECT_EQ(cross->compositeCount(), composites);
    const qreal scale = ui.window->effectiveDevicePixelRatio();
    // The composite's pixel size is the band size scaled by the device pixel ratio and rounded up.
    // At a ratio of 1.5 it is 600 × 300.
    EXPECT_EQ(cross->composite().size(), QSize(int(std::ceil(400 * scale)), int(std::ceil(200 * scale))));
    // A new width forces exactly one more composite.
    cross->setWidth(360);
    ui.settle();
    EXPECT_EQ(cross->compositeCount(), composites + 1);
    delete cross;
}

TEST(ThemePage, APanMovesTheHighlightATapOpensTheStory) {
    Stage stage;
    auto* cross = stage.find<screens::HomeCrossGallery>(QStringLiteral("crossGallery"));
    ASSERT_NE(cross, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        stage.ui.settle();
        return cross->compositeCount() > 0;
    }));
    const qreal a = cross->panelWidth(), s = cross->space();
    const qreal mid = cross->imageRect().center().y();
    auto scene = [&](qreal x) { return cross->mapToScene(QPointF(x, mid)); };

    // A drag from strip 0's centre three pitches to the right leaves the highlight on strip 3 and
    // opens nothing.
    stage.ui.drag(scene(a / 2), scene(a / 2 + 3 * (a + s)), 8);
    EXPECT_EQ(cross->highlighted(), 3);
    EXPECT_EQ(stage.top(), stage.navigation.data()) << "a pan opens nothing";

    stage.ui.click(scene(a + s / 2));
    EXPECT_EQ(stage.top(), stage.navigation.data()) << "a tap in a gap does nothing";

    // A tap on strip 1's centre opens the story at index 1 and moves the highlight there.
    stage.ui.click(scene(a + s + a / 2));
    auto* story = qobject_cast<screens::HomeStory*>(stage.top());
    ASSERT_NE(story, nullptr);
    EXPECT_EQ(STVStory::shared().index, 1);
    EXPECT_EQ(cross->highlighted(), 1);
    story->close();
    EXPECT_EQ(stage.top(), stage.navigation.data());
}

TEST(ThemePage, ARoundTileStartsPhotoPickingForItsTheme) {
    Stage stage;
    auto* circles = stage.find<screens::HomeCircleGallery>(QStringLiteral("circleGallery"));
    ASSERT_NE(circles, nullptr);
    stage.showOnPage(circles);
    // One tile for each theme in aiVelumo.
    ASSERT_EQ(circles->tiles().size(), Defaults::aiVelumo().size());
    ModelManager::shared().model.reset();
    QQuickItem* tile = circles->tiles()[1];
    stage.click(tile);
    platform::ViewController* top = stage.top();
    ASSERT_NE(qobject_cast<showcasetest::StandInScreen*>(top), nullptr) << "the photo screen";
    EXPECT_EQ(top->layoutName(), QStringLiteral("Photo"));
    // The tile sets the popup state's model name as well as starting the art.
    EXPECT_EQ(STVPopup::shared().modelName, Defaults::aiVelumo()[1]->name);
    ASSERT_NE(ModelManager::shared().model, nullptr);
    EXPECT_EQ(ModelManager::shared().model->theme->name, Defaults::aiVelumo()[1]->name);
    top->dismiss(false);
    stage.ui.settle();
}

// A theme name the catalogue lacks must not leave an older art under work behind.
TEST(ThemePage, StartingACreationForAnUnknownThemeClearsTheArtUnderWork) {
    // An art is started first, so that clearing it can be seen.
    ModelManager::shared().newArt(Defaults::allFilters().first()->name);
    ASSERT_NE(ModelManager::shared().model, nullptr);
    // beginArt returns false for a name the catalogue does not hold, and it also resets the
    // current model.
    EXPECT_FALSE(screens::showcase::beginArt(QStringLiteral("Story_1")));
    EXPECT_EQ(ModelManager::shared().model, nullptr);
    EXPECT_TRUE(screens::showcase::beginArt(QStringLiteral("Medieval")));
    EXPECT_EQ(ModelManager::shared().model->theme->name, QStringLiteral("Medieval"));
    // Every theme the page can start from exists.
    for (const auto& theme : Defaults::aiVelumo())
        EXPECT_TRUE(
            catalogue::Catalogue::shared().themeNamed(screens::HomeCircleGallery::tileThemeName(*theme)));
    for (const auto& story : Defaults::story())
        EXPECT_TRUE(catalogue::Catalogue::shared().themeNamed(story->name)) << story->name.toStdString();
}

TEST(ThemePage, PicturesAreReducedToCover512OffTheMainThread) {
    struct Case {
        QSize in;
        QSize out;
    };
    // Each case keeps the aspect ratio and brings the shorter side to 512. 300 × 600 is scaled by
    // 512/300 to 512 × 1024, and 2048 × 1024 is halved. The other two already have a 512-pixel
    // short side.
    const Case cases[] = {{{300, 600}, {512, 1024}},
                          {{1024, 512}, {1024, 512}},
                          {{2048, 1024}, {1024, 512}},
                          {{512, 512}, {512, 512}}};
    for (const Case& c : cases) {
        QImage picture(c.in, QImage::Format_RGB32);
        picture.fill(Qt::red);
        EXPECT_EQ(screens::ThemePictures::reduced(picture).size(), c.out)
            << c.in.width() << "x" << c.in.height();
    }
    EXPECT_TRUE(screens::ThemePictures::reduced(QImage()).isNull()) << "absent stays absent";

    auto& pictures = screens::ThemePictures::shared();
    // The cache is emptied so that the request must decode.
    pictures.clear();
    const platform::AssetPicture story = Defaults::story().first()->imageFilters.first()->after;
    QImage got;
    QObject receiver;
    pictures.request(story, &receiver, [&](const QImage& image) { got = image; });
    EXPECT_TRUE(got.isNull()) << "a picture not cached arrives later, not in the caller's turn";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !got.isNull(); }));
    // Assuming a 480 × 854 source, the width scales to 512 and the height to 854 * 512 / 480 ≈
    // 910.93, rounded up to 911.
    EXPECT_EQ(got.size(), QSize(512, qCeil(854 * 512.0 / 480)));
    EXPECT_EQ(pictures.mainThreadDecodeCount(), 0);
    // A receiver that died gets nothing.
    pictures.clear();
    bool called = false;
    {
        QObject gone;
        pictures.request(story, &gone, [&](const QImage&) { called = true; });
    }
    QObject witness;
    bool second = false;
    pictures.request(story, &witness, [&](const QImage&) { second = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return second; }));
    EXPECT_FALSE(called);
}

// A card made in code with a parent already on screen (the rows' cards, the round tiles) runs on the window's
// clock as one made in a layout does: its wipe moves from frame to frame with nothing else moving.
TEST(ThemePage, ACardMadeOnScreenWipesOnTheWindowsClock) {
    uitest::Stage ui;
    QQuickItem* row = ui.load("Item { width: 390; height: 300 }");
    ASSERT_NE(row, nullptr);
    // Created in code under a row that is already in the window, and not loaded from a layout.
    auto* card = new screens::ThemeWipe(row);
    card->setSize({130, 170});
    QImage before(64, 64, QImage::Format_RGB32);
    before.fill(Qt::red);
    QImage after(64, 64, QImage::Format_RGB32);
    after.fill(Qt::blue);
    card->setImageBefore(before);
    card->setImageAfter(after);
    // Giving the card both a before and an after image makes it start wiping.
    ASSERT_TRUE(card->isWiping());
    ui.settle();
    const QRect area = card->mapRectToScene(card->boundingRect()).toAlignedRect();
    // The first frame is grabbed after settling. The wait then only processes events, so any
    // change in a later grab comes from the window's own frame clock.
    const QImage first = ui.window->grabWindow().copy(area);
    // Drawn only when something asks for a frame: a card without the clock shows its first frame for ever.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return ui.window->grabWindow().copy(area) != first;
    }));
}
