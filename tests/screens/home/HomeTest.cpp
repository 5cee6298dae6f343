#include "HomeFixture.h"
#include "app/state/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animator.h"
#include "platform/ui/LottieView.h"
#include "screens/home/HomeLibrary.h"
#include "support/TestSupport.h"

#include <QQuickWindow>

using hometest::HomeFixture;
using hometest::StandIn;

namespace {
const QString kOnboarding = QStringLiteral("OnBoarding/onb");
}

// The app's start: home from the registry at the root of the window's navigation stack; its first
// appearance loads the library in the background (the screen is up before the load ends) and presents the
// onboarding once, because it has never been finished.
TEST_F(HomeFixture, FirstAppearanceLoadsTheLibraryAndPresentsTheOnboardingOnce) {
    hometest::registerStandIn(QStringLiteral("OnBoarding"), QStringLiteral("onb"));
    writeLibrary(makeArts(3));
    const int before = StandIn::made(kOnboarding);
    EXPECT_EQ(manager->loadState(), ModelManager::LoadState::notStarted);
    openHome();
    EXPECT_EQ(host->rootViewController()->metaObject()->className(),
              QByteArray("platform::NavigationController"));
    EXPECT_TRUE(home->didLoadOnce());
    EXPECT_EQ(manager->history.allArts().size(), 3);
    if (platform::ScreenRegistry::shared().contains(QStringLiteral("OnBoarding"), QStringLiteral("onb")) &&
        StandIn::made(kOnboarding) == before) {
        // The real onboarding is registered: it is the screen presented on home.
        EXPECT_NE(home->presentedViewController(), nullptr);
    } else {
        EXPECT_EQ(StandIn::made(kOnboarding), before + 1);
    }
    // Later appearances do nothing more.
    if (home->presentedViewController())
        home->presentedViewController()->dismiss(false);
    stage->settle();
    EXPECT_EQ(StandIn::made(kOnboarding), before + 1);
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

TEST_F(HomeFixture, OnboardingIsNotPresentedOnceFinished) {
    hometest::registerStandIn(QStringLiteral("OnBoarding"), QStringLiteral("onb"));
    defaults->setBool(QStringLiteral("showNeeded"), true);
    openHome();
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

// An empty library: the library tab shows the empty panel, the header is transparent, edit mode is left.
TEST_F(HomeFixture, EmptyLibraryShowsTheEmptyPanelAndForcesViewMode) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    openHome();
    state->mode = STVHome::Mode::edit;
    showLibraryPage();
    auto* library = find<screens::HomeLibrary>("homeLibrary");
    ASSERT_NE(library, nullptr);
    library->update();
    stage->settle();
    EXPECT_DOUBLE_EQ(item("emptyLibrary")->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(item("existLibrary")->opacity(), 0.0);
    EXPECT_DOUBLE_EQ(item("libraryHeader")->opacity(), 0.0);
    EXPECT_DOUBLE_EQ(item("albumRow")->opacity(), 0.0);
    EXPECT_EQ(state->mode, STVHome::Mode::view);
    // The empty panel prepared a "Medieval" art for the creation it offers.
    ASSERT_NE(manager->model, nullptr);
    ASSERT_NE(manager->model->theme, nullptr);
}

// The tab control: the pages follow the tab; choosing the theme tab (even again) leaves edit mode.
TEST_F(HomeFixture, TabsSlideThePagesAndTheThemeTabLeavesEditMode) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    writeLibrary(makeArts(2));
    openHome();
    auto* row = find<platform::View>("stackTab");
    ASSERT_NE(row, nullptr);
    EXPECT_DOUBLE_EQ(row->x(), 0.0);
    showLibraryPage();
    EXPECT_DOUBLE_EQ(row->x(), -stage->window->width());

    auto* tabs = find<screens::HomeTabSegment>("tabSegment");
    // The chosen tab's label and icon take the chosen colour, the other the idle one.
    const auto labelOf = [this](const char* tab) {
        platform::Label* found = nullptr;
        for (QQuickItem* i : item(QString::fromLatin1(tab))->childItems().first()->childItems())
            if (auto* label = qobject_cast<platform::Label*>(i))
                found = label;
        return found;
    };
    EXPECT_EQ(labelOf("artsTab")->textColor(), tabs->iconClickColor());
    EXPECT_EQ(labelOf("themesTab")->textColor(), tabs->iconUnClickColor());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        state->mode = STVHome::Mode::edit;
        click(item("themesTab"));
        stage->settle();
        EXPECT_EQ(tabs->selectedTab(), 0);
        EXPECT_EQ(labelOf("themesTab")->textColor(), tabs->iconClickColor());
        EXPECT_DOUBLE_EQ(row->x(), 0.0);
        EXPECT_EQ(state->mode, STVHome::Mode::view);
    }
    // The pages stay aligned when the window changes width.
    showLibraryPage();
    stage->window->resize(500, 844);
    stage->settle();
    EXPECT_DOUBLE_EQ(row->x(), -500.0);
}

// The tab icons are the animations of the resources, light and dark: a switch plays the chosen tab's first
// half (grey to purple) and the left tab's second half (back to grey), and each ends in the colour it
// stands for.
TEST_F(HomeFixture, TabIconsPlayTheirAnimationsToTheirColours) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    openHome();
    const auto animationsOf = [this](const char* tab) {
        QList<platform::LottieView*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
            if (auto* a = qobject_cast<platform::LottieView*>(i))
                found << a;
            for (QQuickItem* c : i->childItems())
                walk(c);
        };
        walk(item(QString::fromLatin1(tab)));
        return found;
    };
    // How purple a frame is: the most saturated blue-red pixel of it.
    const auto purpleness = [](platform::LottieView* a) {
        const QImage frame = a->renderFrame(a->currentFrame(), QSize(52, 52));
        int best = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QColor c = QColor::fromRgba(frame.pixel(x, y));
                if (c.alpha() > 200)
                    best = std::max(best, c.blue() - c.green());
            }
        return best;
    };
    const QList<platform::LottieView*> themes = animationsOf("themesTab");
    const QList<platform::LottieView*> arts = animationsOf("artsTab");
    ASSERT_EQ(themes.size(), 2);
    ASSERT_EQ(arts.size(), 2);
    for (platform::LottieView* a : themes + arts)
        ASSERT_TRUE(a->isLoaded()) << a->animation().toStdString();
    for (const char* tab : {"artsTab", "themesTab"}) {
        SCOPED_TRACE(tab);
        click(item(QString::fromLatin1(tab)));
        const bool toArts = QByteArray(tab) == "artsTab";
        ASSERT_TRUE(testsupport::waitUntil([&] {
            for (platform::LottieView* a : themes + arts)
                if (a->isPlaying())
                    return false;
            return true;
        }));
        for (platform::LottieView* a : toArts ? arts : themes) {
            EXPECT_NEAR(a->progress(), 0.5, 0.02) << a->animation().toStdString();
            EXPECT_GT(purpleness(a), 60) << a->animation().toStdString();
        }
        for (platform::LottieView* a : toArts ? themes : arts) {
            EXPECT_NEAR(a->progress(), 1.0, 0.02) << a->animation().toStdString();
            EXPECT_LT(purpleness(a), 30) << a->animation().toStdString();
        }
    }
}

// The toolbar and the tab control trade places: the toolbar shows only in edit mode with a selection.
TEST_F(HomeFixture, ToolbarAndTabControlTradePlaces) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    writeLibrary(makeArts(3));
    openHome();
    showLibraryPage();
    auto* tabs = item("tabSegment");
    auto* toolbar = item("toolContent");
    EXPECT_DOUBLE_EQ(tabs->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(toolbar->opacity(), 0.0);

    click(item("selectButton")); // edit mode, nothing selected yet
    stage->settle();
    EXPECT_EQ(state->mode, STVHome::Mode::edit);
    EXPECT_DOUBLE_EQ(tabs->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(item("cancelButton")->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(item("selectButton")->opacity(), 0.0);

    auto* cell = gallery()->cellForItem(1);
    ASSERT_NE(cell, nullptr);
    click(cell);
    stage->settle();
    EXPECT_EQ(gallery()->selectedRows(), QList<int>{1});
    EXPECT_DOUBLE_EQ(tabs->opacity(), 0.0);
    EXPECT_DOUBLE_EQ(toolbar->opacity(), 1.0);

    click(item("cancelButton"));
    stage->settle();
    EXPECT_EQ(state->mode, STVHome::Mode::view);
    EXPECT_TRUE(gallery()->selectedRows().isEmpty());
    EXPECT_DOUBLE_EQ(tabs->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(toolbar->opacity(), 0.0);
}

// Screens of other rooms are opened by their registry names: photo picking from the empty panel.
TEST_F(HomeFixture, CreateOpensPhotoPickingForANewMedievalArt) {
    hometest::registerStandIn(QStringLiteral("Photo"), QStringLiteral("photo"));
    defaults->setBool(QStringLiteral("showNeeded"), true);
    openHome();
    showLibraryPage();
    const ModelPtr before = manager->model;
    click(item("createButton"));
    stage->settle();
    EXPECT_NE(home->presentedViewController(), nullptr);
    ASSERT_NE(manager->model, nullptr);
    EXPECT_NE(manager->model, before);
}
