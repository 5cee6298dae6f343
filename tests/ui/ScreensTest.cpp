#include "platform/ui/Screens.h"
#include "UiStage.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "ui/KitGallery.h"

#include <QTest>
#include <gtest/gtest.h>

using platform::NavigationController;
using platform::ScreenRegistry;
using platform::ViewController;
using platform::WindowHost;

namespace {

// Records its lifecycle calls.
class Probe : public ViewController {
public:
    QStringList* log;
    QString name;
    Probe(QStringList* l, QString n)
        : log(l)
        , name(std::move(n)) {}

protected:
    void viewDidLoad() override { *log << name + QStringLiteral(".loaded"); }
    void viewWillAppear(bool) override { *log << name + QStringLiteral(".willAppear"); }
    void viewDidAppear(bool) override { *log << name + QStringLiteral(".didAppear"); }
    void viewWillDisappear(bool) override { *log << name + QStringLiteral(".willDisappear"); }
    void viewDidDisappear(bool) override { *log << name + QStringLiteral(".didDisappear"); }
};

struct Screens {
    uitest::Stage stage;
    WindowHost host{stage.window.get()};
    QStringList log;

    Probe* make(const QString& name) {
        ScreenRegistry::shared().registerScreen(QStringLiteral("Probe"), name, QUrl(),
                                                [this, name] { return new Probe(&log, name); });
        return static_cast<Probe*>(ScreenRegistry::shared().instantiate(QStringLiteral("Probe"), name));
    }
    ~Screens() { host.setRootViewController(nullptr); }
};

} // namespace

TEST(ScreenRegistry, MakesScreensByLayoutNameAndIdentifierWithTheirLayout) {
    uitest::Stage stage;
    ScreenRegistry::shared().registerScreen(QStringLiteral("StrengthAdjust"), QStringLiteral("strength"),
                                            QUrl(QStringLiteral("data:,")));
    EXPECT_TRUE(
        ScreenRegistry::shared().contains(QStringLiteral("StrengthAdjust"), QStringLiteral("strength")));
    EXPECT_EQ(ScreenRegistry::shared().instantiate(QStringLiteral("StrengthAdjust"), QStringLiteral("nope")),
              nullptr);

    ui::KitGallery::registerScreen();
    std::unique_ptr<ViewController> gallery(ScreenRegistry::shared().instantiate(
        QString::fromLatin1(ui::KitGallery::layoutName), QString::fromLatin1(ui::KitGallery::identifier)));
    ASSERT_NE(qobject_cast<ui::KitGallery*>(gallery.get()), nullptr);
    EXPECT_EQ(gallery->layoutName(), QStringLiteral("KitGallery"));
    QQuickItem* view = gallery->view();
    ASSERT_NE(view, nullptr);
    // The layout holds the screen in its required property.
    EXPECT_EQ(view->property("screen").value<QObject*>(), gallery.get());
    EXPECT_EQ(platform::owningViewController(uitest::Stage::findItem(view, QStringLiteral("snapSlider"))),
              gallery.get());
}

TEST(Screens, PresentAndDismissWithCompletionsAndLifecycleOrder) {
    Screens s;
    auto* home = s.make(QStringLiteral("home"));
    home->setParent(&s.host);
    s.host.setRootViewController(home);
    auto* sheet = s.make(QStringLiteral("sheet"));
    s.log.clear();
    platform::Animator::setTimeScale(1);
    bool presented = false;
    home->present(sheet, true, [&presented] { presented = true; });
    EXPECT_EQ(sheet->presentingViewController(), home);
    EXPECT_EQ(home->presentedViewController(), sheet);
    EXPECT_FALSE(presented);
    EXPECT_GT(sheet->view()->parentItem()->y(), 0); // sliding up from below
    ASSERT_TRUE(QTest::qWaitFor([&presented] { return presented; }, 3000));
    EXPECT_DOUBLE_EQ(sheet->view()->parentItem()->y(), 0);
    EXPECT_EQ(s.host.topViewController(), sheet);
    EXPECT_EQ(s.log, (QStringList{QStringLiteral("sheet.loaded"), QStringLiteral("home.willDisappear"),
                                  QStringLiteral("sheet.willAppear"), QStringLiteral("home.didDisappear"),
                                  QStringLiteral("sheet.didAppear")}));

    // A second presentation from the same screen is refused.
    auto* other = s.make(QStringLiteral("other"));
    home->present(other, false);
    EXPECT_EQ(home->presentedViewController(), sheet);
    delete other;

    s.log.clear();
    QPointer<ViewController> gone(sheet);
    bool dismissed = false;
    sheet->dismiss(true, [&dismissed] { dismissed = true; }); // from the presented screen itself
    ASSERT_TRUE(QTest::qWaitFor([&dismissed] { return dismissed; }, 3000));
    EXPECT_EQ(home->presentedViewController(), nullptr);
    EXPECT_EQ(s.log, (QStringList{QStringLiteral("sheet.willDisappear"), QStringLiteral("home.willAppear"),
                                  QStringLiteral("sheet.didDisappear"), QStringLiteral("home.didAppear")}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone); // the presenter kept no reference
}

TEST(Screens, NavigationStackPushesAndPops) {
    Screens s;
    auto* first = s.make(QStringLiteral("first"));
    auto* nav = new NavigationController(first, &s.host);
    s.host.setRootViewController(nav);
    auto* second = s.make(QStringLiteral("second"));
    bool pushed = false;
    nav->pushViewController(second, false, [&pushed] { pushed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&pushed] { return pushed; }, 3000));
    EXPECT_EQ(nav->viewControllers(), (QList<ViewController*>{first, second}));
    EXPECT_EQ(second->navigationController(), nav);
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(platform::owningViewController(second->view()), second);

    bool popped = false;
    EXPECT_EQ(nav->popViewController(true, [&popped] { popped = true; }), second);
    ASSERT_TRUE(QTest::qWaitFor([&popped] { return popped; }, 3000));
    EXPECT_EQ(nav->viewControllers(), QList<ViewController*>{first});
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(nav->popViewController(false), nullptr); // the root stays
}

TEST(Screens, IdiomFollowsTheWindowWidthAndAppearanceFollowsTheOverride) {
    Screens s;
    auto* home = s.make(QStringLiteral("home"));
    home->setParent(&s.host);
    s.host.setRootViewController(home);
    EXPECT_FALSE(home->isPad());
    s.stage.window->resize(820, 1180);
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->isPad(); }, 2000));
    EXPECT_DOUBLE_EQ(home->view()->width(), 820); // the root screen fills the window

    auto& style = platform::InterfaceStyle::shared();
    const auto before = style.override();
    style.setOverride(true);
    EXPECT_TRUE(style.isDark());
    EXPECT_NE(style.color(QStringLiteral("Background")), style.color(QStringLiteral("Background"), false));
    style.setOverride(false);
    EXPECT_FALSE(style.isDark());
    style.setOverride(before);
}

TEST(Animator, SpringIsCriticallyDampedAndTheTimeScaleShortensIt) {
    EXPECT_DOUBLE_EQ(platform::Animator::springProgress(0), 0);
    EXPECT_DOUBLE_EQ(platform::Animator::springProgress(1), 1);
    qreal last = 0;
    for (int i = 1; i <= 100; ++i) {
        const qreal v = platform::Animator::springProgress(i / 100.0);
        EXPECT_GE(v, last); // no overshoot, no way back
        EXPECT_LE(v, 1.0);
        last = v;
    }
    EXPECT_GT(platform::Animator::springProgress(0.5), 0.9); // most of the way by half time

    uitest::Stage stage;
    auto* view = new platform::View(stage.window->contentItem());
    platform::Animator::setTimeScale(4); // 2 seconds, so that the midway value is seen under any load
    bool done = false;
    platform::Animator::spring(
        0.5, [view] { view->setX(100); }, [&done](bool finished) { done = finished; });
    EXPECT_DOUBLE_EQ(view->x(), 0);
    QTest::qWait(300);
    EXPECT_GT(view->x(), 0);
    EXPECT_LT(view->x(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 15000));
    EXPECT_DOUBLE_EQ(view->x(), 100);

    platform::Animator::setTimeScale(0);
    done = false;
    platform::Animator::spring(
        0.5, [view] { view->setX(0); }, [&done](bool finished) { done = finished; });
    EXPECT_FALSE(done); // never inside the caller's turn
    ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 1000));
    EXPECT_DOUBLE_EQ(view->x(), 0);
}

// A button scheduled to fade in after a delay (the progress screen's Cancel) and hidden again before the
// delay ends (the art arrived) stays hidden: the delayed change is stale once a later one has begun on the
// same property. A delayed change that nothing replaced still runs, as do two delayed changes made in
// sequence.
TEST(Animator, ADelayedChangeGivesWayToALaterOneOfTheSameProperty) {
    uitest::Stage stage;
    platform::Animator::setTimeScale(1);
    auto* replaced = new platform::View(stage.window->contentItem());
    auto* untouched = new platform::View(stage.window->contentItem());
    auto* sequence = new platform::View(stage.window->contentItem());
    for (platform::View* v : {replaced, untouched, sequence})
        v->setOpacity(0);
    bool replacedFinished = true;
    platform::Animator::animate(
        0.05, platform::Animator::Curve::EaseInOut,
        [replaced, untouched] {
            replaced->setOpacity(1);
            untouched->setOpacity(1);
        },
        [&replacedFinished](bool finished) { replacedFinished = finished; }, 0.3);
    // In sequence: shown after 0.1 s, hidden again after 0.4 s.
    platform::Animator::animate(
        0.05, platform::Animator::Curve::Linear, [sequence] { sequence->setOpacity(1); }, {}, 0.1);
    platform::Animator::animate(
        0.05, platform::Animator::Curve::Linear, [sequence] { sequence->setOpacity(0); }, {}, 0.4);
    QTest::qWait(50);
    platform::Animator::spring(0.05, [replaced] { replaced->setOpacity(0); });
    QTest::qWait(250);
    EXPECT_DOUBLE_EQ(sequence->opacity(), 1);
    ASSERT_TRUE(QTest::qWaitFor([] { return platform::Animator::runningCount() == 0; }, 5000));
    QTest::qWait(400);
    ASSERT_TRUE(QTest::qWaitFor([] { return platform::Animator::runningCount() == 0; }, 5000));
    EXPECT_DOUBLE_EQ(replaced->opacity(), 0);
    EXPECT_FALSE(replacedFinished);
    EXPECT_DOUBLE_EQ(untouched->opacity(), 1);
    EXPECT_DOUBLE_EQ(sequence->opacity(), 0);
    platform::Animator::setTimeScale(0);
}

// A panel faded out and, before the fade shows, asked back (a library that loads while its page is drawn
// for the first time) must end visible: the second block is a change even though the value it asks for is
// the one still shown. Also midway, and when the second block repeats the first's target.
TEST(Animator, ASecondBlockRetargetsARunningAnimation) {
    struct Case {
        const char* name;
        int waitMs;   // between the two blocks
        qreal second; // what the second block asks for
    };
    const Case cases[] = {{"back at once", 0, 1}, {"back midway", 150, 1}, {"same target", 150, 0}};
    uitest::Stage stage;
    platform::Animator::setTimeScale(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* view = new platform::View(stage.window->contentItem());
        auto* other = new platform::View(stage.window->contentItem());
        platform::Animator::spring(0.25, [view, other] {
            view->setOpacity(0);
            other->setX(50);
        });
        QTest::qWait(c.waitMs);
        const qreal shownX = other->x();
        bool done = false;
        platform::Animator::spring(
            0.25, [view, &c] { view->setOpacity(c.second); }, [&done](bool) { done = true; });
        // The animation the second block did not touch goes on from where it was.
        EXPECT_DOUBLE_EQ(other->x(), shownX);
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 15000));
        ASSERT_TRUE(QTest::qWaitFor([] { return platform::Animator::runningCount() == 0; }, 15000));
        EXPECT_DOUBLE_EQ(view->opacity(), c.second);
        EXPECT_DOUBLE_EQ(other->x(), 50);
        delete view;
        delete other;
    }
    platform::Animator::setTimeScale(0);
}
