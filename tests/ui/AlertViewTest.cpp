/*
 * Tests the alert and drop-down menu popups from ui/AlertView.h on a uitest::Stage window. Each
 * test builds a Host, which puts a registered plain screen into the window with a full-window view
 * underneath that counts taps. A test shows a popup, drives it with stage.click and lets layout
 * and animations finish with stage.settle before checking. It then reads which choice reached the
 * completion, whether the touch passed through to the view beneath, and whether the popup deleted
 * itself. A QPointer turns null once a popup has removed itself.
 */
#include "ui/AlertView.h"
#include "UiStage.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Screens.h"

#include <QTest>
#include <gtest/gtest.h>

using platform::View;
using ui::MenuDropDown;
using ui::ResultAlert;
using ui::StringStyle;

namespace {

// A screen with a plain root view filling the stage's window, and a tap-counting view under everything.
struct Host {
    // Declared first so it is built before host, which takes the stage's window in its
    // initialiser; members are built in declaration order.
    uitest::Stage stage;
    platform::WindowHost host{stage.window.get()};
    // Both pointers are set in the constructor; screen is parented to host, and beneath to the
    // screen's root view.
    platform::ViewController* screen = nullptr;
    View* beneath = nullptr;
    // Counts taps that reach beneath; a non-zero count shows that a touch went past a popup's
    // overlay.
    int beneathTaps = 0;

    Host() {
        platform::ScreenRegistry::shared().registerScreen(QStringLiteral("Test"), QStringLiteral("plain"),
                                                          QUrl());
        screen =
            platform::ScreenRegistry::shared().instantiate(QStringLiteral("Test"), QStringLiteral("plain"));
        screen->setParent(&host);
        host.setRootViewController(screen);
        // At 390 by 844 it covers the whole window, so any tap outside a popup's own views can
        // land here.
        beneath = new View(screen->view());
        beneath->setPosition({0, 0});
        beneath->setSize({390, 844});
        beneath->addGestureRecognizer(
            new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) { ++beneathTaps; }));
        // Lets layout and any start-up animation finish, so each test begins from a still screen.
        stage.settle();
    }
    // The body runs before any member is destroyed, so the screen is detached while the stage and
    // its window still exist.
    ~Host() { host.setRootViewController(nullptr); }
};

// Returns the item's centre in scene coordinates, which is what stage.click expects.
QPointF centreOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

} // namespace

TEST(ResultAlert, ReportsTheTappedButtonIncludingOnesWithoutTextAndRemovesItself) {
    Host h;
    QList<std::optional<int>> choices;
    QPointer<ResultAlert> alert = ui::showAlert(
        h.screen, QStringLiteral("Oops"), Qt::black, QStringLiteral("Something went wrong."), Qt::darkGray,
        {StringStyle{QStringLiteral("Cancel"), Qt::gray}, StringStyle{std::nullopt, std::nullopt}},
        [&choices](std::optional<int> c) { choices << c; });
    h.stage.settle();
    ASSERT_TRUE(alert);
    // One cell per StringStyle, including the one whose text and colour are both nullopt.
    const auto cells = alert->stackItems()->arrangedSubviews();
    ASSERT_EQ(cells.size(), 2);
    EXPECT_DOUBLE_EQ(alert->alert()->width(), 290); // window 390 − 100
    EXPECT_DOUBLE_EQ(alert->alert()->opacity(), 1);
    EXPECT_TRUE(alert->alert()->viewTransform().isIdentity());

    // The cell without text still reports its index, 1, to the completion.
    h.stage.click(centreOf(cells[1]));
    h.stage.settle();
    ASSERT_EQ(choices.size(), 1);
    EXPECT_EQ(choices[0], 1);
    EXPECT_FALSE(alert); // removed and gone
    // The alert took the tap, so none of it reached the view beneath.
    EXPECT_EQ(h.beneathTaps, 0);
}

TEST(ResultAlert, EmptyItemListStillShowsTheFiftyPointRowAndRoundedCard) {
    Host h;
    ResultAlert* alert = ui::showAlert(h.screen, QStringLiteral("Title"), Qt::black, std::nullopt, Qt::black,
                                       {}, [](std::optional<int>) {});
    h.stage.settle();
    EXPECT_TRUE(alert->stackItems()->arrangedSubviews().isEmpty());
    // With no items the button row keeps its 50-point height and sits 1 point below the divider.
    // For example, a divider at y 100 puts the row at 101 and makes the card 151 high.
    EXPECT_DOUBLE_EQ(alert->stackItems()->height(), 50);
    EXPECT_DOUBLE_EQ(alert->stackItems()->y(), alert->divider()->y() + 1);
    EXPECT_DOUBLE_EQ(alert->alert()->height(), alert->divider()->y() + 1 + 50);

    // Pixels: the card's background inside, the overlay outside its 14-point corners.
    const QImage shot = h.stage.grab();
    const QRectF card =
        alert->alert()->mapRectToScene(QRectF(0, 0, alert->alert()->width(), alert->alert()->height()));
    const QColor inside = shot.pixelColor((card.center() + QPointF(0, 20)).toPoint());
    // A point 1 pixel in from the card's top-left lies outside its 14-point rounded corner, so it
    // must show the same colour as the overlay elsewhere.
    const QColor corner = shot.pixelColor((card.topLeft() + QPointF(1, 1)).toPoint());
    // (5, 5) is outside the card, where only the overlay over the white window shows.
    const QColor overlayOverWhite = shot.pixelColor(5, 5);
    EXPECT_TRUE(uitest::near(inside, platform::namedColor(QStringLiteral("Background"))));
    EXPECT_TRUE(uitest::near(corner, overlayOverWhite));
    EXPECT_LT(overlayOverWhite.lightness(), 255); // the overlay dims what lies below
}

TEST(ResultAlert, CloseButtonReportsNoneAtOnceOutsideTapOnlyAfterClosingAndPassesThrough) {
    Host h;
    platform::Animator::setTimeScale(5); // slow enough to see the closing under any load
    QList<std::optional<int>> choices;
    QPointer<ResultAlert> alert = ui::showAlert(h.screen, QStringLiteral("T"), Qt::black, QStringLiteral("M"),
                                                Qt::black, {StringStyle{QStringLiteral("OK"), Qt::blue}},
                                                [&](std::optional<int> c) { choices << c; });
    h.stage.settle();
    // The close button reports nullopt at once, before any closing animation has run.
    h.stage.click(centreOf(alert->closeButton()) + QPointF(-10, 10)); // inside the card part of the button
    ASSERT_EQ(choices.size(), 1);
    EXPECT_EQ(choices[0], std::nullopt);
    // The alert deletes itself only after its closing animation, so the QPointer is still set
    // here.
    EXPECT_TRUE(alert); // still closing
    h.stage.settle();
    EXPECT_FALSE(alert);

    choices.clear();
    // A second alert reuses the same choices list and QPointer.
    alert = ui::showAlert(h.screen, QStringLiteral("T"), Qt::black, QStringLiteral("M"), Qt::black,
                          {StringStyle{QStringLiteral("OK"), Qt::blue}},
                          [&](std::optional<int> c) { choices << c; });
    h.stage.settle();
    h.stage.click({20, 20}); // outside the card
    // An outside tap does not report at once: the completion runs only when closing has finished.
    EXPECT_TRUE(choices.isEmpty());
    EXPECT_EQ(h.beneathTaps, 1); // the tap reached the view beneath
    h.stage.click({20, 30});     // a second tap while closing reports nothing more
    h.stage.settle();
    ASSERT_EQ(choices.size(), 1);
    EXPECT_EQ(choices[0], std::nullopt);
    EXPECT_FALSE(alert);
}

// showAlertFromView returns nullptr when the view has no screen above it, and the completion is
// not called. A view placed under the Host's screen does get an alert, even with an empty
// completion.
TEST(ResultAlert, FromAViewWithoutScreenShowsNothing) {
    uitest::Stage stage;
    View orphan(stage.window->contentItem());
    bool called = false;
    EXPECT_EQ(ui::showAlertFromView(&orphan, QStringLiteral("T"), Qt::black, std::nullopt, Qt::black, {},
                                    [&called](std::optional<int>) { called = true; }),
              nullptr);
    stage.settle();
    EXPECT_FALSE(called);

    Host h;
    auto* inner = new View(h.beneath);
    EXPECT_NE(ui::showAlertFromView(inner, QStringLiteral("T"), Qt::black, std::nullopt, Qt::black, {}, {}),
              nullptr);
}

TEST(MenuDropDown, PlacementInsideTheSafeArea) {
    Host h;
    auto* source = new View(h.screen->view());
    source->setSize({44, 44});
    struct Case {
        const char* name;
        QPointF source;
        int items;
        bool down;
        QRectF frame;
    };
    // safeArea = (10, 10, 370, 824); right limit 380 − 10.
    const QList<Case> cases{
        {"below, at the source", {20, 100}, 3, true, {20, 100 + 44 + 16, 200, 150}},
        {"near the right edge", {300, 100}, 2, true, {380 - 200 - 10, 160, 200, 100}},
        {"too tall: reduced and scrolling", {20, 600}, 8, true, {20, 660, 200, 834 - 30 - 644}},
        {"above the source", {20, 600}, 2, false, {20, 600 - 16 - 100, 200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source->setPosition(c.source);
        QStringList items;
        for (int i = 0; i < c.items; ++i)
            items << QStringLiteral("Item %1").arg(i);
        QPointer<MenuDropDown> menu =
            ui::showMenu(h.screen, items, {}, std::nullopt, std::nullopt, std::nullopt, source, c.down,
                         platform::Button::AlignCenter, [](int) {});
        ASSERT_TRUE(menu);
        EXPECT_EQ(QRectF(menu->position(), menu->size()), c.frame);
        EXPECT_DOUBLE_EQ(menu->scrollV()->contentSize().height(), 50.0 * c.items);
        // Deleting the menu before the next case keeps the menus from piling up; the QPointer
        // notices the deletion.
        delete menu.data();
    }
}

TEST(MenuDropDown, ChoosingClosingAndTouchesOutside) {
    Host h;
    auto* source = new View(h.screen->view());
    source->setPosition({20, 100});
    source->setSize({44, 44});
    int sourceTaps = 0;
    source->addGestureRecognizer(
        new platform::TapGestureRecognizer([&sourceTaps](platform::GestureRecognizer*) { ++sourceTaps; }));

    // No items: nothing.
    bool called = false;
    // An empty item list shows no menu and returns nullptr.
    EXPECT_EQ(ui::showMenu(h.screen, {}, {}, {}, {}, {}, source, true, 0, [&called](int) { called = true; }),
              nullptr);

    // Without a completion a tap on an item does nothing and the menu stays.
    QPointer<MenuDropDown> quiet =
        ui::showMenu(h.screen, {QStringLiteral("A")}, {}, {}, {}, {}, source, true, 0, {});
    h.stage.settle();
    h.stage.click(centreOf(quiet->buttons()[0]));
    h.stage.settle();
    EXPECT_TRUE(quiet && !quiet->isClosing());
    delete quiet.data();

    QList<int> choices;
    QPointer<MenuDropDown> menu =
        ui::showMenu(h.screen, {QStringLiteral("A"), QStringLiteral("B")}, {}, 220.0, 10.0,
                     QStringLiteral("Title"), source, true, 0, [&](int i) { choices << i; });
    h.stage.settle();
    // With a title the first button is pushed down to y 40.
    EXPECT_DOUBLE_EQ(menu->buttons()[0]->y(), 40); // below the title bar
    h.stage.click(centreOf(menu->buttons()[1]));
    h.stage.settle();
    EXPECT_EQ(choices, QList<int>{1});
    EXPECT_FALSE(menu);

    // A tap on the source closes with −1 and the source does not get it.
    choices.clear();
    menu = ui::showMenu(h.screen, {QStringLiteral("A")}, {}, {}, {}, {}, source, true, 0,
                        [&](int i) { choices << i; });
    h.stage.settle();
    h.stage.click(centreOf(source));
    h.stage.settle();
    EXPECT_EQ(choices, QList<int>{-1});
    EXPECT_EQ(sourceTaps, 0);
    EXPECT_FALSE(menu);

    // A tap elsewhere closes with −1 and reaches the view beneath.
    choices.clear();
    menu = ui::showMenu(h.screen, {QStringLiteral("A")}, {}, {}, {}, {}, source, true, 0,
                        [&](int i) { choices << i; });
    h.stage.settle();
    // (300, 700) lies outside both the menu, which opens below the source at (20, 100), and the
    // source itself.
    h.stage.click({300, 700});
    h.stage.settle();
    EXPECT_EQ(choices, QList<int>{-1});
    EXPECT_EQ(h.beneathTaps, 1);
    EXPECT_FALSE(menu);
}
