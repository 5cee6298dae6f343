// The adjustment row and the ruler in the result screen's layout: positions, detents, the first half second,
// the ring and its label, and where a drag of the row comes to rest.
#include "ResultFixture.h"

#include "app/state/NotificationNames.h"
#include "imaging/ModelAdjustManager.h"
#include "library/ModelManager.h"
#include "platform/Foundation.h"
#include "platform/NotificationCenter.h"
#include "screens/creation/Result.h"
#include "screens/creation/ResultAdjust.h"

#include <gtest/gtest.h>

using namespace resulttest;
using screens::ResultAdjustSlider;
using screens::ResultAdjustStack;
using T = imaging::ModelAdjustType;

namespace {

// Opens an art, taps the adjust button and finds the row and ruler by object name. It records the
// value of every resultAdjustChange notification, in the order posted, into `changes`.
struct AdjustStage : ResultStage {
    ResultAdjustStack* row = nullptr;
    ResultAdjustSlider* slider = nullptr;
    // Serves as the observer key for the notification; it lives exactly as long as the stage.
    QObject listener;
    QList<double> changes;

    AdjustStage() {
        open(makeArt(picture(300, 400, 1), picture(384, 512, 2)));
        tap(QStringLiteral("adjustB"));
        row = qobject_cast<ResultAdjustStack*>(view(QStringLiteral("adjustRow")));
        slider = qobject_cast<ResultAdjustSlider*>(view(QStringLiteral("adjustSlider")));
        platform::NotificationCenter::defaultCenter().addObserver(
            &listener, notification::resultAdjustChange,
            [this](const platform::Notification& n) { changes.append(n.object.toDouble()); });
        // Moves the slider's start time a second back, so scrollTo is no longer ignored;
        // TheFirstHalfSecondProducesNoChanges shows that with the current time nothing is posted.
        slider->time = platform::secondsSince1970() - 1; // past the first half second
    }
};

} // namespace

// The cases fit 300 points per unit position less m. The centred ruler gives x = 300 + 300n − m,
// so n = 0.1 gives 330 − 195 = 135. The one-sided ruler gives x = 300n − m, so n = 0.5 gives 150 −
// 195 = −45. Each pair is checked in both directions.
TEST(ResultAdjust, RulerPositionsAndOffsetsAreInverse) {
    const qreal m = 195;
    struct Case {
        bool lead;
        double n;
        qreal x;
    };
    const Case cases[] = {{false, 0, 300 - m},   {false, 1, 600 - m}, {false, -1, -m},
                          {false, 0.1, 330 - m}, {true, 0, -m},       {true, 1, 300 - m},
                          {true, 0.5, 150 - m}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.lead ? "one-sided " : "centred ") << c.n);
        EXPECT_NEAR(ResultAdjustSlider::offsetFor(c.lead, c.n, m), c.x, 1e-9);
        EXPECT_NEAR(ResultAdjustSlider::positionFor(c.lead, c.x, m), c.n, 1e-9);
    }
}

TEST(ResultAdjust, OpeningSelectsExposureOnTheCentredRulerAndHighlightOnTheOneSided) {
    AdjustStage s;
    ASSERT_NE(s.row, nullptr);
    ASSERT_NE(s.slider, nullptr);
    EXPECT_FALSE(s.slider->showsLead());
    // The centred ruler opens at position 0.1, read back from its current offset.
    EXPECT_NEAR(ResultAdjustSlider::positionFor(false, s.slider->offset(false), s.slider->m()), 0.1, 1e-6);
    EXPECT_NEAR(s.slider->scrollMid()->opacity(), 1, 1e-6);

    // Scrolled into view, then tapped.
    s.row->scroll()->setContentOffset({s.row->offsetFor(int(T::highlight)) - 60, 0});
    // The scroll puts the highlight item on screen before the tap.
    s.tapItem(s.row->views().at(int(T::highlight)));
    EXPECT_EQ(s.row->selectedView(), s.row->views().at(int(T::highlight)));
    EXPECT_TRUE(s.slider->showsLead());
    // Switching selects the one-sided ruler, which opens at position 1; the label shows that
    // position times 100.
    EXPECT_NEAR(ResultAdjustSlider::positionFor(true, s.slider->offset(true), s.slider->m()), 1, 1e-6);
    EXPECT_NEAR(s.slider->scrollLead()->opacity(), 1, 1e-6);
    EXPECT_EQ(s.row->selectedView()->hoverFloat()->text(), QStringLiteral("100"));
    EXPECT_EQ(s.gallery->filterLabel()->text(), QStringLiteral("HIGHLIGHT"));
    EXPECT_NEAR(s.row->selectedView()->hover()->opacity(), 1, 1e-6);
    // Only the selected item's hover is shown.
    EXPECT_NEAR(s.row->views().at(0)->hover()->opacity(), 0, 1e-6);
}

// Direction is judged from `previous` to the new x. At 3 points from the centre detent the value
// snaps to 0 when coming from 20 points out, but stays at −3/300 = −0.01 when coming from 1 point
// out. At 6 points away it never snaps and gives −0.02. Each snap also fires exactly one haptic
// impact.
TEST(ResultAdjust, DetentsCatchOnlyWhenMovingTowardThem) {
    AdjustStage s;
    const qreal m = s.slider->m();
    struct Case {
        const char* name;
        bool lead;
        qreal previous;
        qreal x;
        double expected;
        bool snaps;
    };
    const Case cases[] = {
        {"towards the centre from the left", false, 300 - m - 20, 300 - m - 3, 0, true},
        {"away from the centre", false, 300 - m - 1, 300 - m - 3, -3.0 / 300, false},
        {"just outside the detent", false, 300 - m - 20, 300 - m - 6, -6.0 / 300, false},
        {"towards the right end", false, 600 - m - 30, 600 - m - 4, 1, true},
        {"one-sided towards its full end", true, 300 - m - 30, 300 - m - 2, 1, true},
        {"one-sided towards zero", true, -m + 20, -m + 4, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.changes.clear();
        const int haptics = s.slider->haptic().impactCount();
        s.slider->previous = c.previous;
        s.slider->scrollTo(c.lead, c.x);
        // Each scrollTo posts exactly one change, snapped or not.
        ASSERT_EQ(s.changes.size(), 1);
        EXPECT_NEAR(s.changes.first(), c.expected, 1e-9);
        EXPECT_EQ(s.slider->haptic().impactCount() - haptics, c.snaps ? 1 : 0);
    }
}

TEST(ResultAdjust, TheFirstHalfSecondProducesNoChanges) {
    AdjustStage s;
    s.slider->time = platform::secondsSince1970();
    s.slider->scrollTo(false, 100);
    EXPECT_TRUE(s.changes.isEmpty());
}

TEST(ResultAdjust, ADragOfTheRulerMovesTheSelectedAdjustment) {
    AdjustStage s;
    const double before = ModelManager::shared().model->adjusts().adjust(T::exposure).normalizedValue();
    const QRectF r = s.slider->mapRectToScene(QRectF(0, 0, s.slider->width(), s.slider->height()));
    // Dragging the ruler to the right brings lower positions under the marker.
    s.stage.drag(r.center(), r.center() + QPointF(90, 0), 6);
    ASSERT_FALSE(s.changes.isEmpty());
    const double after = ModelManager::shared().model->adjusts().adjust(T::exposure).normalizedValue();
    EXPECT_NEAR(after, before - 90.0 / 300, 0.02);
    // The model's value and the last posted value must be the same number.
    EXPECT_NEAR(after, s.changes.last(), 1e-9);
    EXPECT_EQ(s.row->selectedView()->hoverFloat()->text(), QString::asprintf("%.0f", after * 100));
}

TEST(ResultAdjust, RingAndLabelOfAPosition) {
    AdjustStage s;
    auto* item = s.row->selectedView();
    struct Case {
        double n;
        double sweep;
        const char* label;
    };
    // The sweep is the position times 360 with no clamping, so 1.4 gives 504 and −1.2 gives −432.
    // The label is clamped to ±100, so those give "100" and "-100".
    const Case cases[] = {{-0.3, -108, "-30"}, {0.25, 90, "25"}, {1.4, 504, "100"}, {-1.2, -432, "-100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // Posting directly drives the item without going through the ruler.
        platform::NotificationCenter::defaultCenter().post(notification::resultAdjustChange, c.n);
        EXPECT_NEAR(item->hoverLine()->sweepDegrees(), c.sweep, 1e-9) << "negative: counter-clockwise";
        EXPECT_EQ(item->hoverFloat()->text(), QLatin1String(c.label));
    }
    // The ring is drawn from the top: a quarter turn clockwise reaches the right edge, not the left.
    platform::NotificationCenter::defaultCenter().post(notification::resultAdjustChange, 0.25);
    s.stage.settle();
    const QImage shot = s.stage.grab();
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // The ring runs just inside the 2-point border.
    const QColor right = shot.pixelColor(QPointF(r.right() - 3, r.center().y() - 3).toPoint());
    const QColor left = shot.pixelColor(QPointF(r.left() + 3, r.center().y() - 3).toPoint());
    // Purple shows as blue well above green.
    EXPECT_GT(right.blue() - right.green(), 60) << "purple ring on the right";
    EXPECT_LT(left.blue() - left.green(), 40) << "no ring on the left";
}

TEST(ResultAdjust, ARowDragComesToRestOnTheTruncatedItem) {
    AdjustStage s;
    const qreal perItem = s.row->offsetFor(1) - s.row->offsetFor(0);
    struct Case {
        qreal t;
        int index;
    };
    // The index is the drag end over the item width, truncated and clamped: 2.6 widths gives 2,
    // 0.6 gives 0, −40 points gives 0, and 30 widths gives the last index, 9.
    const Case cases[] = {{0, 0}, {perItem * 2.6, 2}, {perItem * 0.6, 0}, {-40, 0}, {perItem * 30, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        s.row->endDrag(c.t);
        EXPECT_EQ(s.row->selectedView(), s.row->views().at(c.index));
        // The row settles exactly on the chosen item's offset.
        EXPECT_NEAR(s.row->scroll()->contentOffset().x(), s.row->offsetFor(c.index), 1e-6);
    }
}

TEST(ResultAdjust, WithoutAnArtNothingIsSelectedOrApplied) {
    AdjustStage s;
    // With no model, selection must not move. The final post carries no expectation; the test only
    // has to return from it.
    ModelManager::shared().model.reset();
    auto* before = s.row->selectedView();
    s.row->select(s.row->views().at(3), true);
    EXPECT_EQ(s.row->selectedView(), before);
    platform::NotificationCenter::defaultCenter().post(notification::resultAdjustChange, 0.5);
}
