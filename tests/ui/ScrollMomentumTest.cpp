// The scroll view's glide and bounce: the physics on their own, then the scroll view beside a real Qt Quick
// Flickable in one offscreen window, both driven by the same pointer events (same positions, same
// timestamps) through the window's own delivery.
#include "UiStage.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Widgets.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using platform::FlickAxis;
using platform::FlickPhysics;
using platform::FlickVelocity;

namespace {

// ---- The physics alone

struct GlideCase {
    const char* name;
    qreal from;
    qreal velocity;
    qreal restsAt; // where the glide ends
};

class FlickAxisGlide : public ::testing::TestWithParam<GlideCase> {};

TEST_P(FlickAxisGlide, RestsWhereConstantDecelerationTakesItOnAWholePoint) {
    const GlideCase c = GetParam();
    const FlickAxis axis = FlickAxis::glide(c.from, c.velocity, 0, 100000);
    EXPECT_DOUBLE_EQ(axis.restingPosition(), c.restsAt);
    EXPECT_EQ(axis.overshoot(), 0);
    // The speed falls linearly to 0: the motion takes |v| / a (a adjusted by the rounding only).
    const qreal v = std::min(std::abs(c.velocity), FlickPhysics::MAXIMUM_VELOCITY);
    EXPECT_NEAR(axis.duration(), v / FlickPhysics::DECELERATION, 0.002);
    // Never back, never past the rest.
    qreal last = c.from;
    for (double t = 0; t <= axis.duration(); t += 0.01) {
        const qreal p = axis.positionAt(t);
        EXPECT_GE((p - last) * (c.velocity < 0 ? -1 : 1), -1e-9) << t;
        last = p;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FlickAxisGlide,
                         ::testing::Values(GlideCase{"slow_down", 5000, 300, 5030},  // 300² / 3000 = 30
                                           GlideCase{"brisk_up", 5000, -1200, 4520}, // 1200² / 3000 = 480
                                           GlideCase{"rounded", 5000, 1000, 5333},   // 333.3 rounds to 333
                                           GlideCase{"capped", 5000, 9000, 7083}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlickAxis, AGlideReachingAnEndRunsPastItAThirdOfItsSpeedAtMostAndReturnsExactly) {
    // 2000 points per second, 100 points before the end: it reaches the end at about 1918 points/s.
    const FlickAxis axis = FlickAxis::glide(900, 2000, 0, 1000);
    const qreal speedAtEnd = std::sqrt(2000.0 * 2000.0 - 2 * FlickPhysics::DECELERATION * 100);
    EXPECT_GT(axis.overshoot(), 0);
    EXPECT_LE(axis.overshoot(), std::min<qreal>(FlickPhysics::MAXIMUM_OVERSHOOT, speedAtEnd / 3) + 1e-9);
    EXPECT_DOUBLE_EQ(axis.restingPosition(), 1000);
    qreal farthest = 0;
    for (double t = 0; t <= axis.duration(); t += 0.002)
        farthest = std::max(farthest, axis.positionAt(t));
    EXPECT_NEAR(farthest, 1000 + axis.overshoot(), 0.5);
    // A slow glide past the end goes as far as eight times the friction lets it: v² / (2 · 8a).
    const FlickAxis slow = FlickAxis::glide(990, 400, 0, 1000);
    const qreal slowAtEnd =
        std::sqrt(400.0 * 400 - 2 * (400.0 * 400 / (2 * std::round(400.0 * 400 / 3000))) * 10);
    EXPECT_NEAR(slow.overshoot(), slowAtEnd * slowAtEnd / (2 * 8 * FlickPhysics::DECELERATION), 0.05);
    EXPECT_DOUBLE_EQ(slow.restingPosition(), 1000);
    // Towards the start it ends at 0.
    EXPECT_DOUBLE_EQ(FlickAxis::glide(50, -1500, 0, 1000).restingPosition(), 0);
}

TEST(FlickAxis, ReleasedPastAnEndItEasesBackInFourTenthsHalfWayAtAQuarter) {
    const FlickAxis axis = FlickAxis::glide(-80, -600, 0, 1000);
    EXPECT_DOUBLE_EQ(axis.duration(), FlickPhysics::RETURN_DURATION);
    EXPECT_DOUBLE_EQ(axis.positionAt(0), -80);
    EXPECT_NEAR(axis.positionAt(FlickPhysics::RETURN_DURATION / 4), -40, 1e-6);
    EXPECT_GT(axis.positionAt(0.3), -2);
    EXPECT_DOUBLE_EQ(axis.restingPosition(), 0);
    EXPECT_DOUBLE_EQ(FlickAxis::glide(1030, 0, 0, 1000).restingPosition(), 1000);
    // Nothing to do: no motion at all.
    EXPECT_TRUE(FlickAxis::glide(300, 0, 0, 1000).isEmpty());
    EXPECT_TRUE(FlickAxis::glide(300, 0.0001, 0, 1000).isEmpty());
}

TEST(FlickAxis, ATargetAheadIsReachedDeceleratingOneBehindIsEasedTo) {
    const FlickAxis ahead = FlickAxis::toTarget(0, 1000, 300);
    EXPECT_NEAR(ahead.duration(), 2 * 300 / 1000.0, 1e-9); // uniform deceleration: d = v·t / 2
    EXPECT_DOUBLE_EQ(ahead.restingPosition(), 300);
    const FlickAxis behind = FlickAxis::toTarget(0, 1000, -40);
    EXPECT_DOUBLE_EQ(behind.duration(), FlickPhysics::RETURN_DURATION);
    EXPECT_DOUBLE_EQ(behind.restingPosition(), -40);
}

TEST(FlickVelocity, SteadyMovesGiveTheirSpeedAPauseNoneAndTheCapHolds) {
    FlickVelocity v;
    v.reset(1000, {0, 0});
    for (int i = 1; i <= 10; ++i)
        v.add(1000 + 10 * i, {0, 8.0 * i}); // 800 points per second downwards
    EXPECT_NEAR(v.velocity(1100).y(), 800, 8);
    EXPECT_NEAR(v.velocity(1100).x(), 0, 1e-9);
    EXPECT_EQ(v.velocity(1100 + FlickPhysics::PAUSE_MS), QPointF());
    // Events of one timestamp are no division by zero.
    v.add(1100, {0, 200});
    EXPECT_TRUE(std::isfinite(v.velocity(1100).y()));
    FlickVelocity fast;
    fast.reset(0, {0, 0});
    for (int i = 1; i <= 6; ++i)
        fast.add(i * 5, {-100.0 * i, 0}); // 20,000 points per second
    EXPECT_DOUBLE_EQ(fast.velocity(30).x(), -FlickPhysics::MAXIMUM_VELOCITY);
    EXPECT_EQ(FlickVelocity().velocity(0), QPointF());
    // Velocities Qt measured for the pointer are taken as they are (capped), whatever the positions say.
    FlickVelocity measured;
    measured.reset(0, {0, 0});
    measured.add(10, {0, 0}, QPointF(0, 300));
    measured.add(20, {0, 0}, QPointF(0, 600));
    measured.add(30, {0, 0}, QPointF(0, 900));
    measured.add(40, {0, 0}, QPointF(0, 9000));
    EXPECT_DOUBLE_EQ(measured.velocity(40).y(), (600 + 900 + FlickPhysics::MAXIMUM_VELOCITY) / 3);
}

// ---- Beside a real Flickable

// Pointer events through the window's own delivery: the mouse on QTest's clock (timestamps as chosen), two
// fingers in real time.
class Pointer {
public:
    explicit Pointer(QQuickWindow* window)
        : m_window(window) {}
    // A press at `from`, moves of `step` every `intervalMs`, the release `intervalMs` after the last move.
    void fling(const QPointF& from, const QPointF& step, int moves, int intervalMs) {
        QPointF p = from;
        QTest::mousePress(m_window, Qt::LeftButton, {}, p.toPoint(), 1000);
        for (int i = 0; i < moves; ++i) {
            p += step;
            QTest::mouseMove(m_window, p.toPoint(), intervalMs);
        }
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, p.toPoint(), intervalMs);
    }
    // Two fingers, one at `a` and one at `b`, moving alike in the same touch events: whatever the machine's
    // timing, both surfaces see the same positions at the same timestamps.
    void flingTogether(const QPoint& a, const QPoint& b, const QPoint& step, int moves, int intervalMs) {
        static QPointingDevice* device = QTest::createTouchDevice();
        QPoint pa = a, pb = b;
        QTest::touchEvent(m_window, device).press(0, pa, m_window).press(1, pb, m_window);
        for (int i = 0; i < moves; ++i) {
            QTest::qWait(intervalMs);
            pa += step;
            pb += step;
            QTest::touchEvent(m_window, device).move(0, pa, m_window).move(1, pb, m_window);
        }
        QTest::touchEvent(m_window, device).release(0, pa, m_window).release(1, pb, m_window);
    }
    void wheel(const QPointF& at, const QPoint& pixelDelta, const QPoint& angleDelta, Qt::ScrollPhase phase) {
        QTest::lastMouseTimestamp += 16;
        QWheelEvent event(at, m_window->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                          phase, false);
        event.setTimestamp(ulong(QTest::lastMouseTimestamp));
        QCoreApplication::sendEvent(m_window, &event);
    }

private:
    QQuickWindow* m_window;
};

struct Side {
    QQuickItem* flickable;
    platform::ScrollView* scroll;
};

Side loadSideBySide(uitest::Stage& stage, int contentHeight) {
    QQuickItem* root = stage.load(QByteArray(R"(
Item {
    width: 390; height: 600
    Flickable { objectName: "flickable"; x: 0; width: 190; height: 600; contentWidth: 190; contentHeight: )") +
                                  QByteArray::number(contentHeight) + R"( }
    ScrollView { objectName: "scroll"; x: 200; width: 190; height: 600; contentSize: Qt.size(190, )" +
                                  QByteArray::number(contentHeight) + R"() }
})");
    if (!root)
        return {};
    return {stage.find<QQuickItem>(QStringLiteral("flickable")),
            stage.find<platform::ScrollView>(QStringLiteral("scroll"))};
}

qreal flickableY(QQuickItem* f) {
    return f->property("contentY").toReal();
}

bool flickableMoving(QQuickItem* f) {
    return f->property("moving").toBool();
}

void waitForRest(const Side& s) {
    QElapsedTimer timer;
    timer.start();
    while ((flickableMoving(s.flickable) || s.scroll->isDecelerating()) && timer.elapsed() < 8000)
        QTest::qWait(10);
}

struct FlingCase {
    const char* name;
    int pointsPerMove; // the finger's step, upwards (content goes down the list)
    int intervalMs;
    int moves;
};

class BesideFlickable : public ::testing::TestWithParam<FlingCase> {};

TEST_P(BesideFlickable, TheDistanceAfterTheReleaseIsFlickablesWithinTenPercent) {
    const FlingCase c = GetParam();
    uitest::Stage stage(390, 600);
    platform::Animator::setTimeScale(1); // real time: the stage starts at 0
    const Side s = loadSideBySide(stage, 200000);
    ASSERT_TRUE(s.flickable && s.scroll);
    // Both start mid-list so that no end interferes.
    s.flickable->setProperty("contentY", 50000);
    s.scroll->setContentOffset({0, 50000});
    stage.settle();

    Pointer pointer(stage.window.get());
    const QPoint step(0, -c.pointsPerMove);
    pointer.flingTogether({95, 500}, {295, 500}, step, c.moves, c.intervalMs);
    const qreal flickableAtRelease = flickableY(s.flickable);
    const qreal scrollAtRelease = s.scroll->contentOffset().y();
    waitForRest(s);

    const qreal flickableGlide = flickableY(s.flickable) - flickableAtRelease;
    const qreal scrollGlide = s.scroll->contentOffset().y() - scrollAtRelease;
    const qreal speed = c.pointsPerMove * 1000 / c.intervalMs;
    RecordProperty("flickable_glide", std::to_string(flickableGlide));
    RecordProperty("scroll_view_glide", std::to_string(scrollGlide));
    ASSERT_GT(flickableGlide, 10) << "Flickable did not glide at " << speed << " points/s";
    EXPECT_NEAR(scrollGlide, flickableGlide, 0.1 * flickableGlide)
        << c.name << ": " << speed << " points/s; Flickable " << flickableGlide << ", scroll view "
        << scrollGlide;
    platform::Animator::setTimeScale(0);
}

INSTANTIATE_TEST_SUITE_P(Table, BesideFlickable,
                         ::testing::Values(FlingCase{"gentle", 6, 16, 12},          // 375 points/s
                                           FlingCase{"brisk", 16, 16, 12},          // 1000 points/s
                                           FlingCase{"fast", 30, 16, 10},           // 1875 points/s
                                           FlingCase{"few_moves", 20, 10, 4},       // 2000 points/s
                                           FlingCase{"beyond_the_cap", 40, 8, 10}), // 5000 points/s
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScrollMomentum, AFlickTowardsAnEndBouncesPastItAndBothComeToRestExactlyAtTheEnd) {
    uitest::Stage stage(390, 600);
    platform::Animator::setTimeScale(1);        // real time: the stage starts at 0
    const Side s = loadSideBySide(stage, 3000); // ends at 2400
    ASSERT_TRUE(s.flickable && s.scroll);
    s.flickable->setProperty("contentY", 1900);
    s.scroll->setContentOffset({0, 1900});
    stage.settle();
    qreal flickableFarthest = 0, scrollFarthest = 0;
    QObject::connect(s.scroll, &platform::ScrollView::scrolled, s.scroll,
                     [&] { scrollFarthest = std::max(scrollFarthest, s.scroll->contentOffset().y()); });
    Pointer pointer(stage.window.get());
    pointer.flingTogether({95, 500}, {295, 500}, {0, -30}, 10, 16);
    QElapsedTimer timer;
    timer.start();
    while ((flickableMoving(s.flickable) || s.scroll->isDecelerating()) && timer.elapsed() < 8000) {
        flickableFarthest = std::max(flickableFarthest, flickableY(s.flickable));
        QTest::qWait(5);
    }
    EXPECT_GT(flickableFarthest, 2400); // Flickable bounces here too
    EXPECT_GT(scrollFarthest, 2400);
    EXPECT_LE(scrollFarthest, 2400 + FlickPhysics::MAXIMUM_OVERSHOOT);
    EXPECT_DOUBLE_EQ(flickableY(s.flickable), 2400);
    EXPECT_DOUBLE_EQ(s.scroll->contentOffset().y(), 2400);
    platform::Animator::setTimeScale(0);
}

TEST(ScrollMomentum, AWheelNotchGlidesAsFlickablesDoesAndATouchpadFollowsTheFingersExactly) {
    uitest::Stage stage(390, 600);
    platform::Animator::setTimeScale(1); // real time: the stage starts at 0
    const Side s = loadSideBySide(stage, 20000);
    ASSERT_TRUE(s.flickable && s.scroll);
    s.flickable->setProperty("contentY", 5000);
    s.scroll->setContentOffset({0, 5000});
    stage.settle();
    Pointer pointer(stage.window.get());
    pointer.wheel({95, 300}, {}, {0, -120}, Qt::NoScrollPhase);
    pointer.wheel({295, 300}, {}, {0, -120}, Qt::NoScrollPhase);
    waitForRest(s);
    const qreal flickableNotch = flickableY(s.flickable) - 5000;
    const qreal scrollNotch = s.scroll->contentOffset().y() - 5000;
    ASSERT_GT(flickableNotch, 10);
    EXPECT_NEAR(scrollNotch, flickableNotch, 0.1 * flickableNotch);

    // Pixel deltas in a scroll phase move the content by exactly as much, at once.
    const qreal before = s.scroll->contentOffset().y();
    pointer.wheel({295, 300}, {0, -3}, {0, -3}, Qt::ScrollBegin);
    pointer.wheel({295, 300}, {0, -7}, {0, -7}, Qt::ScrollUpdate);
    EXPECT_DOUBLE_EQ(s.scroll->contentOffset().y(), before + 10);
    pointer.wheel({295, 300}, {0, -25}, {0, -25}, Qt::ScrollUpdate);
    EXPECT_DOUBLE_EQ(s.scroll->contentOffset().y(), before + 35);
    // Lifting the fingers glides on in the same direction.
    pointer.wheel({295, 300}, {}, {}, Qt::ScrollEnd);
    waitForRest(s);
    EXPECT_GT(s.scroll->contentOffset().y(), before + 35);
    platform::Animator::setTimeScale(0);
}

TEST(ScrollMomentum, DraggedPastTheTopItFollowsAtHalfPaceAndReturnsOnRelease) {
    uitest::Stage stage(390, 600);
    const Side s = loadSideBySide(stage, 3000);
    ASSERT_TRUE(s.scroll);
    QTest::mousePress(stage.window.get(), Qt::LeftButton, {}, QPoint(295, 100));
    for (int y = 120; y <= 200; y += 20)
        QTest::mouseMove(stage.window.get(), QPoint(295, y), 40);
    EXPECT_DOUBLE_EQ(s.scroll->contentOffset().y(), -50); // 100 points down, half of them shown
    QTest::qWait(150);                                    // held still: no glide, only the return
    QTest::mouseRelease(stage.window.get(), Qt::LeftButton, {}, QPoint(295, 200));
    EXPECT_TRUE(s.scroll->isDecelerating());
    stage.settle();
    EXPECT_FALSE(s.scroll->isDecelerating());
    EXPECT_DOUBLE_EQ(s.scroll->contentOffset().y(), 0);
}

TEST(ScrollMomentum, ATouchCatchesTheGlideAndSettingTheOffsetStopsIt) {
    uitest::Stage stage(390, 600);
    platform::Animator::setTimeScale(1); // real time: the stage starts at 0
    const Side s = loadSideBySide(stage, 200000);
    ASSERT_TRUE(s.scroll);
    s.scroll->setContentOffset({0, 50000});
    Pointer pointer(stage.window.get());
    pointer.fling({295, 500}, {0, -30}, 10, 16);
    QTest::qWait(100);
    ASSERT_TRUE(s.scroll->isDecelerating());
    QTest::mousePress(stage.window.get(), Qt::LeftButton, {}, QPoint(295, 300));
    EXPECT_FALSE(s.scroll->isDecelerating());
    const qreal caught = s.scroll->contentOffset().y();
    QTest::qWait(100);
    EXPECT_DOUBLE_EQ(s.scroll->contentOffset().y(), caught);
    QTest::mouseRelease(stage.window.get(), Qt::LeftButton, {}, QPoint(295, 300));

    pointer.fling({295, 500}, {0, -30}, 10, 16);
    ASSERT_TRUE(s.scroll->isDecelerating());
    s.scroll->setContentOffset({0, 1234});
    EXPECT_FALSE(s.scroll->isDecelerating());
    QTest::qWait(100);
    EXPECT_DOUBLE_EQ(s.scroll->contentOffset().y(), 1234);
    platform::Animator::setTimeScale(0);
}

TEST(ScrollMomentum, TheDelegateMayMoveTheRestAndHearsTheEndsOfDragAndGlide) {
    uitest::Stage stage(390, 600);
    const Side s = loadSideBySide(stage, 200000);
    ASSERT_TRUE(s.scroll);
    s.scroll->setContentOffset({0, 50000});
    QPointF heardVelocity, heardTarget;
    QList<QString> heard;
    s.scroll->willEndDragging = [&](platform::ScrollView*, const QPointF& v, QPointF* target) {
        heardVelocity = v;
        heardTarget = *target;
        *target = QPointF(0, std::round(target->y() / 100) * 100); // rows of 100 points
        heard << QStringLiteral("willEnd");
    };
    s.scroll->didEndDragging = [&](platform::ScrollView*, bool decelerate) {
        heard << (decelerate ? QStringLiteral("endDragging+glide") : QStringLiteral("endDragging"));
    };
    s.scroll->didEndDecelerating = [&](platform::ScrollView*) { heard << QStringLiteral("rest"); };
    Pointer pointer(stage.window.get());
    pointer.fling({295, 500}, {0, -16}, 12, 16); // 1000 points per second, content downwards
    EXPECT_NEAR(heardVelocity.y(), 1000, 30);
    EXPECT_GT(heardTarget.y(), 50000 + 12 * 16 + 250);
    stage.settle();
    EXPECT_EQ(heard, (QList<QString>{"willEnd", "endDragging+glide", "rest"}));
    EXPECT_DOUBLE_EQ(std::fmod(s.scroll->contentOffset().y(), 100), 0);
    EXPECT_DOUBLE_EQ(s.scroll->contentOffset().y(), std::round(heardTarget.y() / 100) * 100);
}

TEST(ScrollMomentum, ARowThatOnlyScrollsSidewaysTakesTheWheelSidewaysAndNeverBouncesUpAndDown) {
    uitest::Stage stage(390, 200);
    stage.load(R"(
Item {
    width: 390; height: 200
    ScrollView { objectName: "row"; width: 390; height: 60; contentSize: Qt.size(1200, 60) }
})");
    auto* row = stage.find<platform::ScrollView>(QStringLiteral("row"));
    ASSERT_NE(row, nullptr);
    Pointer pointer(stage.window.get());
    pointer.wheel({100, 30}, {}, {0, -120}, Qt::NoScrollPhase);
    stage.settle();
    EXPECT_GT(row->contentOffset().x(), 20);
    EXPECT_EQ(row->contentOffset().y(), 0);
    // Dragged up and down: it stays.
    stage.drag({100, 30}, {100, 140}, 8);
    stage.settle();
    EXPECT_EQ(row->contentOffset().y(), 0);
    // At its start, a wheel turned towards the start is left to what lies behind.
    row->setContentOffset({0, 0});
    QWheelEvent towardsStart(QPointF(100, 30), stage.window->mapToGlobal(QPointF(100, 30)), QPoint(),
                             QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(row, &towardsStart);
    EXPECT_FALSE(towardsStart.isAccepted());
}

} // namespace

namespace {

// A row of tappable chips (views with a tap recogniser, as the kit's cells are) in a sideways scroll view.
struct ChipRow {
    uitest::Stage stage{390, 200};
    platform::ScrollView* row = nullptr;
    QList<platform::View*> chips;
    QList<int> taps;

    ChipRow() {
        stage.load(R"(
Item {
    width: 390; height: 200
    ScrollView { objectName: "row"; width: 390; height: 60; contentSize: Qt.size(1500, 60) }
})");
        row = stage.find<platform::ScrollView>(QStringLiteral("row"));
        for (int i = 0; i < 15; ++i) {
            auto* chip = new platform::View();
            chip->setPosition({i * 100.0, 0});
            chip->setSize({90, 60});
            row->addSubview(chip);
            taps << 0;
            chip->addGestureRecognizer(
                new platform::TapGestureRecognizer([this, i](platform::GestureRecognizer*) { ++taps[i]; }));
            chips << chip;
        }
        stage.settle();
    }
};

} // namespace

TEST(ScrollMomentum, ADragStartingOnATappableChildScrollsAndTapsItNot) {
    ChipRow r;
    ASSERT_NE(r.row, nullptr);
    r.stage.drag({300, 30}, {100, 30}, 10);
    EXPECT_GT(r.row->contentOffset().x(), 150) << "the row follows a drag that starts on a chip";
    r.stage.settle();
    EXPECT_EQ(r.taps, QList<int>(15, 0)) << "the chip under the press is not tapped";
    // A tap (no travel) still belongs to the chip under it.
    const qreal at = r.row->contentOffset().x();
    const int chip = int((at + 45) / 100);
    r.stage.click({std::fmod(chip * 100.0 - at, 390.0) + 45, 30});
    EXPECT_EQ(r.taps[chip], 1);
    EXPECT_DOUBLE_EQ(r.row->contentOffset().x(), at);
    // An up-and-down drag on a sideways row leaves it to the chip (and to whatever scrolls vertically).
    r.stage.drag({200, 10}, {200, 55}, 6);
    EXPECT_DOUBLE_EQ(r.row->contentOffset().x(), at);
}

TEST(ScrollMomentum, APressOnAGlidingRowStopsItAndTapsNothing) {
    ChipRow r;
    ASSERT_NE(r.row, nullptr);
    platform::Animator::setTimeScale(1);
    Pointer pointer(r.stage.window.get());
    pointer.fling({350, 30}, {-20, 0}, 8, 16); // 1250 points per second, starting on a chip
    ASSERT_TRUE(r.row->isDecelerating());
    QTest::qWait(60);
    QTest::mouseClick(r.stage.window.get(), Qt::LeftButton, {}, QPoint(200, 30));
    EXPECT_FALSE(r.row->isDecelerating());
    const qreal stopped = r.row->contentOffset().x();
    QTest::qWait(100);
    EXPECT_DOUBLE_EQ(r.row->contentOffset().x(), stopped);
    EXPECT_EQ(r.taps, QList<int>(15, 0));
    platform::Animator::setTimeScale(0);
}
