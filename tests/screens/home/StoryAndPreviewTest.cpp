// The story viewer and the theme preview on their real layouts, opened from the theme page as a person
// opens them.
#include "ShowcaseStage.h"
#include "app/state/NotificationNames.h"
#include "app/state/STVPreview.h"
#include "app/state/STVStory.h"
#include "catalogue/Constants.h"
#include "catalogue/Defaults.h"
#include "catalogue/Favorites.h"
#include "library/ModelManager.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Widgets.h"
#include "screens/home/FavoritePin.h"
#include "screens/home/FavoritePinCell.h"
#include "screens/home/HomeCarousel.h"
#include "screens/home/HomeCarouselCell.h"
#include "screens/home/HomePreview.h"
#include "screens/home/HomePreviewStack.h"
#include "screens/home/HomeStory.h"
#include "screens/home/HomeThemePage.h"
#include "screens/home/HomeThemePageWipe.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using showcasetest::Stage;

namespace {

// The viewer opens on whatever index the shared story state holds, so the index is set before
// presenting. The result is null if the top screen is not a HomeStory.
screens::HomeStory* openStory(Stage& stage, int index) {
    STVStory::shared().index = index;
    EXPECT_TRUE(screens::showcase::presentStory(stage.page->view()));
    return qobject_cast<screens::HomeStory*>(stage.top());
}

screens::HomePreview* openPreview(Stage& stage, const CSImageFilterCollectionList& themes, int centred) {
    // The preview is opened with every theme of the list, centred on the theme named in modelName.
    STVPreview::shared().modelName = themes[centred]->name;
    STVPreview::shared().setCollections(themes);
    EXPECT_TRUE(screens::showcase::presentPreview(stage.page->view()));
    return qobject_cast<screens::HomePreview*>(stage.top());
}

QColor named(const char* name) {
    return platform::namedColor(QString::fromLatin1(name));
}

} // namespace

TEST(Story, TapsWrapAndTheStepBarsShowThePosition) {
    Stage stage;
    // Opening on the last story, n - 1, lets the first tap check the wrap forward.
    const int n = int(Defaults::story().size());
    auto* story = openStory(stage, n - 1);
    ASSERT_NE(story, nullptr);
    ASSERT_NE(story->imageView(), nullptr);
    EXPECT_EQ(story->storyStep()->arrangedSubviews().size(), n);
    EXPECT_EQ(story->themeTitle(), Constants::displayName(Defaults::story()[n - 1]->name));
    EXPECT_FALSE(story->themeTitle().contains(QLatin1Char('_')));

    const QQuickItem* picture = story->imageView();
    // Maps a fraction of the picture's width, at half its height, to a scene point. 0.8 falls in
    // the right half and 0.2 in the left half.
    auto at = [&](qreal fx) {
        return picture->mapToScene(QPointF(picture->width() * fx, picture->height() / 2));
    };
    stage.ui.click(at(0.8));
    EXPECT_EQ(STVStory::shared().index, 0) << "right half on the last story wraps to the first";
    stage.ui.click(at(0.2));
    EXPECT_EQ(STVStory::shared().index, n - 1) << "left half on the first wraps to the last";
    stage.ui.click(at(0.2));
    EXPECT_EQ(STVStory::shared().index, n - 2);
    stage.ui.settle();
    // After going back to n - 2, the test expects bars 0 to n - 2 white and only bar n - 1 unseen,
    // because k > n - 2 holds only for the last bar. With n = 5, bars 0 to 3 are white and bar 4
    // is unseen.
    const auto bars = story->storyStep()->arrangedSubviews();
    for (int k = 0; k < n; ++k)
        EXPECT_EQ(qobject_cast<platform::View*>(bars[k])->backgroundColor(),
                  named(k > n - 2 ? "UnSeen_Line" : "White"))
            << "bar " << k;
    // The shown picture is the after picture of the first filter of story n - 2.
    EXPECT_EQ(story->imageView()->afterPicture(), Defaults::story()[n - 2]->imageFilters.first()->after);
    // The title over the picture changes with the picture, not before it arrives.
    ASSERT_TRUE(testsupport::waitUntil([&] { return story->shownTitle() == story->themeTitle(); }));
    // The spy is attached before forward so that a delivery during the call is still counted.
    QSignalSpy arrived(story->imageView(), &screens::ThemeWipe::picturesArrived);
    const QString before = story->shownTitle();
    story->forward();
    EXPECT_NE(story->themeTitle(), before);
    // If the pictures were already cached they can arrive inside forward, and the shown title may
    // then be the new one already, so the check is made only when nothing has arrived.
    if (arrived.isEmpty()) {
        EXPECT_EQ(story->shownTitle(), before) << "the next name over the last picture";
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return !arrived.isEmpty(); }));
    EXPECT_EQ(story->shownTitle(), story->themeTitle());
    story->close();
    EXPECT_EQ(stage.top(), stage.navigation.data());
}

TEST(Story, AdvancesAfterFourSeconds) {
    Stage stage;
    QPointer<screens::HomeStory> story = openStory(stage, 0);
    ASSERT_NE(story, nullptr);
    EXPECT_TRUE(story->isTimeTickInterval);
    struct Case {
        int sinceMs;
        int index;
    };
    // The count runs from the last change; each tick looks at it.
    for (const Case c : {Case{3900, 0}, Case{4100, 1}, Case{100, 1}, Case{4600, 2}}) {
        // Moving the recorded time into the past stands for the time that has passed since the
        // last change.
        story->time = QDateTime::currentDateTime().addMSecs(-c.sinceMs);
        story->tick();
        EXPECT_EQ(STVStory::shared().index, c.index) << c.sinceMs << " ms";
    }
    // The timer itself: with the last change 4 s ago, the next scheduled tick advances.
    story->time = QDateTime::currentDateTime().addMSecs(-4000);
    EXPECT_TRUE(
        testsupport::waitUntil([] { return STVStory::shared().index == 3; }, std::chrono::seconds(3)));
    story->close();
    EXPECT_EQ(stage.top(), stage.navigation.data());
}

TEST(Story, ADragDownClosesOnlyPastTheLimit) {
    Stage stage;
    auto* story = openStory(stage, 1);
    ASSERT_NE(story, nullptr);
    const qreal limit = story->closeDistance();
    // The limit is 0.47 of half the view height. For an 800-point view that is 188.
    EXPECT_DOUBLE_EQ(limit, 0.47 * story->view()->height() / 2);
    story->dragChanged(limit);
    EXPECT_DOUBLE_EQ(story->container()->transformTranslateY(), limit) << "the content follows the finger";
    // The opacity falls linearly with the drag. For 188 points in an 800-point view it is 1 -
    // 188/800 = 0.765.
    EXPECT_NEAR(story->view()->opacity(), 1 - limit / story->view()->height(), 1e-9);
    // A release exactly at the limit must not close the viewer, so closing needs a drag beyond it.
    story->dragEnded(limit);
    stage.ui.settle();
    EXPECT_EQ(stage.top(), story) << "released at the limit it springs back";
    EXPECT_DOUBLE_EQ(story->container()->transformTranslateY(), 0);

    // A real drag past the limit closes the viewer.
    const QQuickItem* picture = story->imageView();
    const QPointF from = picture->mapToScene(QPointF(picture->width() / 2, 200));
    // Ten move steps take the finger 40 points past the limit, starting 200 points down the
    // picture.
    stage.ui.drag(from, from + QPointF(0, limit + 40), 10);
    EXPECT_EQ(stage.top(), stage.navigation.data());
}

TEST(Story, TryThisThemeStartsACreationForTheStoryOnScreen) {
    Stage stage;
    // The model is cleared first so that the assertion below sees only the art started by the tap.
    ModelManager::shared().model.reset();
    QPointer<screens::HomeStory> story = openStory(stage, 2);
    ASSERT_NE(story, nullptr);
    auto* button = stage.find<QQuickItem>(QStringLiteral("storyTry"));
    ASSERT_NE(button, nullptr);
    stage.click(button);
    // story is a QPointer, so it may already be null once the viewer has gone. The check passes
    // either when it is gone or when its timer flag is off.
    EXPECT_FALSE(story && story->isTimeTickInterval) << "the timer stops before the viewer goes";
    platform::ViewController* top = stage.top();
    EXPECT_EQ(top->layoutName(), QStringLiteral("Photo"));
    // The photo screen must be presented by the navigation controller, not by the story viewer
    // that launched it.
    EXPECT_EQ(top->presentingViewController(), stage.navigation.data()) << "presented where the story was";
    ASSERT_NE(ModelManager::shared().model, nullptr);
    EXPECT_EQ(ModelManager::shared().model->theme->name, Defaults::story()[2]->name);
    top->dismiss(false);
    stage.ui.settle();
}

TEST(Preview, OpensCentredAndScalesCardsByTheirDistance) {
    Stage stage;
    // Four themes centred on index 1 give start item lround(500 / 4) * 4 + 1 = 501, so that item %
    // 4 picks the theme.
    const CSImageFilterCollectionList themes = Defaults::featuredArts().first(4);
    auto* preview = openPreview(stage, themes, 1);
    ASSERT_NE(preview, nullptr);
    auto* carousel = preview->col();
    ASSERT_NE(carousel, nullptr);
    EXPECT_EQ(carousel->startItem(), 501) << "four themes, the second named";
    EXPECT_EQ(carousel->centredItem(), 501);
    // h is the card width, three quarters of the carousel's height. It is used below as the step
    // between cards together with the spacing.
    const qreal h = carousel->cardWidth();
    EXPECT_DOUBLE_EQ(h, 0.75 * carousel->height());
    ASSERT_NE(carousel->cardForItem(501), nullptr);
    EXPECT_DOUBLE_EQ(carousel->cardForItem(501)->viewTransform().sx, 1.0) << "the centred card";
    ASSERT_NE(carousel->cardForItem(500), nullptr);
    EXPECT_NEAR(carousel->cardForItem(500)->viewTransform().sx, 0.79, 1e-9)
        << "a neighbour, never below 0.79";
    EXPECT_EQ(carousel->cardForItem(501)->objectName(), themes[1]->name);
    EXPECT_EQ(carousel->cardForItem(502)->objectName(), themes[2]->name) << "item t shows theme t mod n";

    // Moving 0.3 card widths: the centred card scales to 0.7 + 0.3 × 0.7.
    const qreal start = carousel->contentOffsetX();
    carousel->setContentOffsetX(start + 0.3 * h);
    EXPECT_NEAR(carousel->cardForItem(501)->viewTransform().sx, 0.91, 1e-9);

    // Scrolling in small steps towards the next card: it becomes current exactly once.
    int posts = 0;
    QObject counter;
    platform::NotificationCenter::defaultCenter().addObserver(&counter, notification::homePreviewColChange,
                                                              [&](const auto&) { ++posts; });
    // next is the offset that centres item 502, one pitch of h + spacing after start.
    const qreal next = start + h + carousel->spacing();
    // Twenty equal steps from 0.3 h to next. The last step lands exactly on next, so the centred
    // card changes once somewhere along the way.
    for (int i = 1; i <= 20; ++i)
        carousel->setContentOffsetX(start + 0.3 * h + (next - start - 0.3 * h) * i / 20);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(carousel->currentIndex(), 2);
    EXPECT_EQ(STVPreview::shared().modelName, themes[2]->name);

    // Where a released drag comes to rest: a card centred.
    for (qreal proposed : {start + 0.4 * h, start + 0.6 * h, start - 0.7 * h}) {
        const qreal rest = carousel->restingOffset(proposed);
        const qreal centre = rest + carousel->width() / 2;
        // k is a whole number exactly when the viewport's centre sits on a card centre, with cards
        // a pitch of h + spacing apart.
        const qreal k = (centre - h / 2) / (h + carousel->spacing());
        EXPECT_NEAR(k, std::round(k), 1e-9) << proposed;
        // The resting offset is never more than half a pitch from the proposal, so the drag rests
        // on the nearest card. The 1e-9 allows for rounding.
        EXPECT_LE(std::abs(rest - proposed), (h + carousel->spacing()) / 2 + 1e-9);
    }
    // A real swipe to the left comes to rest on a later card, centred (how far depends on the speed).
    carousel->setContentOffsetX(start);
    stage.ui.settle();
    const QPointF c = Stage::centreOf(carousel);
    // A drag of 120 points to the left, in 12 steps, across the carousel's centre.
    stage.ui.drag(c + QPointF(60, 0), c - QPointF(60, 0), 12);
    stage.ui.settle();
    const int rest = carousel->centredItem();
    EXPECT_GT(rest, 501);
    // At rest, the centred item's centre, itemX + h / 2, lies on the viewport's centre.
    EXPECT_NEAR(carousel->contentOffsetX(), carousel->itemX(rest) + h / 2 - carousel->width() / 2, 1e-6);
    EXPECT_EQ(STVPreview::shared().modelName, themes[rest % 4]->name);

    // The same swipe with its moves arriving in one burst (the event loop held up): no speed beyond a
    // finger's, so it rests a few cards on, on a card, and names that card's theme.
    carousel->setContentOffsetX(start);
    stage.ui.settle();
    // The press, 12 moves 10 points apart and the release are all sent with no delay and no settle
    // between them, so no time passes between moves. The carousel must not read this as an
    // unbounded speed.
    QTest::mousePress(stage.ui.window.get(), Qt::LeftButton, {}, (c + QPointF(60, 0)).toPoint());
    for (int i = 1; i <= 12; ++i)
        QTest::mouseMove(stage.ui.window.get(), (c + QPointF(60 - 10 * i, 0)).toPoint(), 0);
    QTest::mouseRelease(stage.ui.window.get(), Qt::LeftButton, {}, (c - QPointF(60, 0)).toPoint(), 0);
    stage.ui.settle();
    const int burst = carousel->centredItem();
    EXPECT_GT(burst, 501);
    // The rest is bounded to at most four cards beyond item 501.
    EXPECT_LE(burst, 505);
    EXPECT_NEAR(carousel->contentOffsetX(), carousel->itemX(burst) + h / 2 - carousel->width() / 2, 1e-6);
    EXPECT_EQ(STVPreview::shared().modelName, themes[burst % 4]->name);
    // Wherever a release would take it, it rests on a card: the first or the last at the ends.
    EXPECT_DOUBLE_EQ(carousel->restingOffset(-1e7), carousel->itemX(0) + h / 2 - carousel->width() / 2);
    EXPECT_DOUBLE_EQ(carousel->restingOffset(1e9),
                     carousel->itemX(screens::HomeCarousel::itemCount - 1) + h / 2 - carousel->width() / 2);
    preview->close();
    EXPECT_EQ(stage.top(), stage.navigation.data());
}

// Every frame of the swipe draws the whole window; a view that only holds others (a screen's frame, the
// preview's root, a card holding its picture and button) must add no layer of transparent pixels to it.
TEST(Preview, ViewsThatOnlyHoldOthersDrawNothingOfTheirOwn) {
    Stage stage;
    auto* preview = openPreview(stage, Defaults::featuredArts().first(4), 1);
    ASSERT_NE(preview, nullptr);
    stage.ui.settle();
    const QList<screens::HomeCarouselCell*> cards = preview->col()->visibleCards();
    ASSERT_FALSE(cards.isEmpty());
    int holders = 0;
    // Walks from each card up through its parents. Only views whose background alpha is 0 are
    // counted as holders that must not draw.
    for (screens::HomeCarouselCell* card : cards) {
        for (QQuickItem* item = card; item; item = item->parentItem()) {
            auto* view = qobject_cast<platform::View*>(item);
            if (!view || view->backgroundColor().alpha() > 0)
                continue;
            SCOPED_TRACE(view->metaObject()->className());
            EXPECT_FALSE(view->drawsContent());
            ++holders;
        }
    }
    // The card, the preview's root, its frame, and below it the navigation stack's frames at least.
    EXPECT_GE(holders, int(cards.size()) * 3);
    preview->close();
}

TEST(Preview, TheSampleStripChangesTheCardsAndKeepsTheChoice) {
    Stage stage;
    const CSImageFilterCollectionList themes = Defaults::allFilters().first(4);
    auto* preview = openPreview(stage, themes, 0);
    ASSERT_NE(preview, nullptr);
    auto* strip = stage.find<screens::HomePreviewStack>(QStringLiteral("sampleStrip"));
    ASSERT_NE(strip, nullptr);
    const auto items = strip->items();
    // The strip holds one item per sample of the theme. This theme has four.
    ASSERT_EQ(items.size(), 4);
    const auto theme = STVPreview::shared().currentCollection();
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(items[0]->afterPicture(), theme->imageFilters[0]->after) << "the first set starts chosen";

    // Tapping the third sample makes it the chosen one: the theme's index becomes 2, that item
    // gets a 3-point border, and the first loses its border.
    stage.click(items[2]);
    EXPECT_EQ(theme->index, 2);
    EXPECT_DOUBLE_EQ(items[2]->borderWidth(), 3);
    EXPECT_DOUBLE_EQ(items[0]->borderWidth(), 0);
    EXPECT_EQ(items[2]->afterPicture(), theme->imageFilters[2]->after);
    // A sample that is not chosen shows its before picture.
    EXPECT_EQ(items[0]->afterPicture(), theme->imageFilters[0]->before);
    auto* carousel = preview->col();
    const int centred = carousel->centredItem();
    // The centred card follows the chosen sample's after picture.
    EXPECT_EQ(carousel->cardForItem(centred)->imageV()->afterPicture(), theme->imageFilters[2]->after);

    // Away to the next theme and back: the third set is still chosen.
    carousel->scrollToItem(centred + 1, false);
    stage.ui.settle();
    EXPECT_EQ(STVPreview::shared().modelName, themes[1]->name);
    EXPECT_EQ(items[0]->afterPicture(), themes[1]->imageFilters[0]->after) << "the next theme's first set";
    carousel->scrollToItem(centred, false);
    stage.ui.settle();
    // The choice is held on the theme object itself, so it is still 2 after the strip has shown
    // another theme.
    EXPECT_EQ(theme->index, 2);
    EXPECT_EQ(items[2]->afterPicture(), theme->imageFilters[2]->after);
    EXPECT_EQ(carousel->cardForItem(centred)->imageV()->beforePicture(), theme->imageFilters[2]->before);
    preview->close();
    stage.ui.settle();
}

TEST(Preview, TheLastSampleIsHiddenForSomeThemes) {
    Stage stage;
    // allFilters: Default, Medieval, 2077, Yukata, …
    const CSImageFilterCollectionList themes = Defaults::allFilters().first(5);
    struct Case {
        int opensOn;
        int scrollTo;
        bool hiddenOnOpen;
        bool hiddenAfterScroll;
    };
    const Case cases[] = {{2, 1, true, false},  // "2077" opened on, then "Medieval"
                          {1, 2, false, false}, // "2077" reached by scrolling shows it
                          {3, 4, true, true},   // "Yukata" then "Suit"
                          {0, 3, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(themes[c.opensOn]->name.toStdString());
        auto* preview = openPreview(stage, themes, c.opensOn);
        ASSERT_NE(preview, nullptr);
        auto* strip = stage.find<screens::HomePreviewStack>(QStringLiteral("sampleStrip"));
        // The last strip item's visibility is checked before and after scrolling, because it
        // depends on the centred theme and not only on the theme opened on.
        EXPECT_EQ(!strip->items().last()->isVisible(), c.hiddenOnOpen);
        auto* carousel = preview->col();
        // Scrolls by the difference of the theme indices. In the first case, opened on 2 and
        // scrolling to 1, that is one item back.
        carousel->scrollToItem(carousel->centredItem() + (c.scrollTo - c.opensOn), false);
        stage.ui.settle();
        EXPECT_EQ(STVPreview::shared().modelName, themes[c.scrollTo]->name);
        EXPECT_EQ(!strip->items().last()->isVisible(), c.hiddenAfterScroll);
        preview->close();
        stage.ui.settle();
    }
}

TEST(Preview, FavouriteButtonTogglesAndTheStripFollows) {
    // Favourites are cleared before the stage is built, so the pin starts hidden.
    showcasetest::clearFavorites();
    Stage stage;
    auto* pin = stage.find<screens::FavoritePin>(QStringLiteral("favoritePin"));
    ASSERT_FALSE(pin->isShown());
    const CSImageFilterCollectionList themes = Defaults::forYou();
    auto* preview = openPreview(stage, themes, 3);
    ASSERT_NE(preview, nullptr);
    // The card the carousel centres, which shows the theme at index 3.
    auto* card = preview->col()->cardForItem(preview->col()->centredItem());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->favoritePictureName(), QStringLiteral("FavoritesOff"));

    int posts = 0;
    QObject counter;
    platform::NotificationCenter::defaultCenter().addObserver(&counter, notification::favoritesNumberChange,
                                                              [&](const auto&) { ++posts; });
    stage.click(card->favB());
    EXPECT_EQ(card->favoritePictureName(), QStringLiteral("FavoritesOn"));
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(pin->isShown()) << "the strip below the sheet shows the new favourite";
    ASSERT_EQ(pin->cells().size(), 1);
    EXPECT_EQ(pin->cells()[0]->theme()->name, themes[3]->name);
    // The centred item must still be the start item after the two taps on the button.
    EXPECT_EQ(preview->col()->centredItem(), preview->col()->startItem()) << "a tap is not a swipe";

    stage.click(card->favB());
    EXPECT_EQ(card->favoritePictureName(), QStringLiteral("FavoritesOff"));
    EXPECT_EQ(posts, 2);
    EXPECT_FALSE(pin->isShown());
    EXPECT_TRUE(favoriteThemes().isEmpty());
    preview->close();
    stage.ui.settle();
}

TEST(Preview, SheetDragClosesPast150Points) {
    Stage stage;
    auto* preview = openPreview(stage, Defaults::featuredArts(), 0);
    ASSERT_NE(preview, nullptr);
    // dragChanged moves the sheet's content by the drag distance.
    preview->dragChanged(150);
    EXPECT_DOUBLE_EQ(preview->contentV()->transformTranslateY(), 150);
    // A release at 150 snaps back at once, and one at 151 closes, so closing needs more than 150
    // points.
    preview->dragEnded(150);
    EXPECT_DOUBLE_EQ(preview->contentV()->transformTranslateY(), 0) << "back in place at once";
    EXPECT_EQ(stage.top(), preview);
    preview->dragEnded(151);
    EXPECT_EQ(stage.top(), stage.navigation.data());
}

TEST(Preview, PhotoAndCameraStartACreationForTheCentredTheme) {
    Stage stage;
    const CSImageFilterCollectionList themes = Defaults::featuredArts();
    auto* preview = openPreview(stage, themes, 2);
    ASSERT_NE(preview, nullptr);
    // Reset after the preview opens, so that the only model seen is the one the photo pick starts.
    ModelManager::shared().model.reset();
    stage.click(stage.find<QQuickItem>(QStringLiteral("previewPickPhoto")));
    platform::ViewController* top = stage.top();
    EXPECT_EQ(top->layoutName(), QStringLiteral("Photo"));
    EXPECT_EQ(top->presentingViewController(), stage.navigation.data());
    ASSERT_NE(ModelManager::shared().model, nullptr);
    EXPECT_EQ(ModelManager::shared().model->theme->name, themes[2]->name);
    top->dismiss(false);
    stage.ui.settle();

    preview = openPreview(stage, themes, 4);
    ModelManager::shared().model.reset();
    // A null image leaves the model unset and the preview on top.
    preview->cameraDidFinish(QImage());
    EXPECT_EQ(ModelManager::shared().model, nullptr) << "no picture changes nothing";
    EXPECT_EQ(stage.top(), preview);
    // A 400 × 300 picture starts the art and pushes StrengthAdjust onto the navigation stack,
    // which is read there rather than through stage.top.
    preview->cameraDidFinish(testsupport::gradientPicture(400, 300));
    stage.ui.settle();
    ASSERT_NE(ModelManager::shared().model, nullptr);
    EXPECT_EQ(ModelManager::shared().model->theme->name, themes[4]->name);
    EXPECT_EQ(stage.navigation->topViewController()->layoutName(), QStringLiteral("StrengthAdjust"));
    // Popping without animation leaves the stack as the next test expects it.
    stage.navigation->popViewController(false);
    stage.ui.settle();
}
