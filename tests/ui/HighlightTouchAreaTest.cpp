/*
 * Tests the highlighting stack view and three touch-area views, each loaded from QML into a
 * uitest::Stage. For the stack view, the tests check which item is chosen and the notification
 * each choice posts as an [index, item] pair. They also check the chosen item's scale, background,
 * icon tint and label fade. The touch-area tests count taps through a dynamic "taps" property that
 * countTaps keeps on each view. With those counts they check how far a touch area reaches, which
 * touches fall through to views behind, and when one finger passes below a given view while two
 * still zoom.
 */
#include "UiStage.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Gestures.h"
#include "ui/UIStackViewHighlight.h"

#include <QTest>
#include <gtest/gtest.h>

using platform::View;

namespace {

// One posted notification, taken apart into the chosen index and the chosen item view.
struct Posted {
    int index;
    QObject* item;
};

int tapsOn(View* view) {
    // A view never tapped has no "taps" property, and the invalid QVariant gives 0.
    return view->property("taps").toInt();
}

void countTaps(View* view) {
    // The count lives on the view itself, so no separate map is needed; the lambda captures the
    // view pointer.
    view->addGestureRecognizer(new platform::TapGestureRecognizer([view](platform::GestureRecognizer*) {
        view->setProperty("taps", view->property("taps").toInt() + 1);
    }));
}

} // namespace

TEST(UIStackViewHighlight, FirstDrawingChoosesTheFirstItemAndEveryTapPostsPositionAndItem) {
    uitest::Stage stage;
    QObject owner;
    QList<Posted> posts;
    // owner is the observer's lifetime object; each post carries a two-element list, index first,
    // then the item.
    platform::NotificationCenter::defaultCenter().addObserver(
        &owner, QStringLiteral("stvManager.home.tab.filters"), [&posts](const platform::Notification& n) {
            const QVariantList pair = n.object.toList();
            posts.append({pair.value(0).toInt(), pair.value(1).value<QObject*>()});
        });
    stage.load(R"(
Item {
    width: 390; height: 200
    UIStackViewHighlight {
        objectName: "row"; x: 15; y: 50; width: 360; height: 60; spacing: 10; distribution: StackView.FillEqually
        notification: "stvManager.home.tab.filters"; scaleX100: 110
        buttonClickColor: "#ff0000"; buttonUnClickColor: "#0000ff"
        View { objectName: "item0" }
        View { objectName: "item1" }
        View { objectName: "item2" }
    }
})");
    auto* row = stage.find<ui::UIStackViewHighlight>(QStringLiteral("row"));
    ASSERT_NE(row, nullptr);
    auto* item0 = stage.find<View>(QStringLiteral("item0"));
    auto* item2 = stage.find<View>(QStringLiteral("item2"));
    // The first drawing chooses item 0 and posts once, before any tap.
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].index, 0);
    EXPECT_EQ(posts[0].item, item0);
    EXPECT_EQ(row->index(), 0);
    // scaleX100 is the chosen scale times 100: 110 gives 1.1.
    EXPECT_DOUBLE_EQ(item0->transformScaleX(), 1.1);

    const QPointF centre2 = item2->mapToScene(QPointF(item2->width() / 2, 30));
    stage.click(centre2);
    stage.settle();
    EXPECT_EQ(row->index(), 2);
    const QList<View*> items{item0, stage.find<View>(QStringLiteral("item1")), item2};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const bool chosen = i == 2;
        EXPECT_EQ(items[i]->backgroundColor(), chosen ? QColor("#ff0000") : QColor("#0000ff"));
        EXPECT_DOUBLE_EQ(items[i]->transformScaleX(), chosen ? 1.1 : 1.0);
        EXPECT_DOUBLE_EQ(items[i]->transformScaleY(), chosen ? 1.1 : 1.0);
    }
    // Drawn at 1.1 times its size: red reaches beyond the item's own left edge (into the 10-point gap).
    // (Measured in the row: mapping through the item would apply its own scale.)
    const QPointF leftEdge = row->mapToScene(QPointF(item2->x() - 3, 30));
    EXPECT_TRUE(uitest::near(stage.pixel(leftEdge), QColor("#ff0000"), 10));
    // Item 1 is not chosen and not scaled, so the gap before it stays white.
    const QPointF gapBefore1 = row->mapToScene(QPointF(items[1]->x() - 3, 30));
    EXPECT_TRUE(uitest::near(stage.pixel(gapBefore1), Qt::white, 10));

    // A tap on the chosen item posts again.
    stage.click(centre2);
    // Posting happens at the tap without a settle; posts[1] comes from the first tap and posts[2]
    // from the second.
    ASSERT_EQ(posts.size(), 3);
    EXPECT_EQ(posts[1].index, 2);
    EXPECT_EQ(posts[2].index, 2);
    EXPECT_EQ(posts[2].item, item2);
}

TEST(UIStackViewHighlight, TintsIconsAndFadesLabelsOfAnItemStack) {
    uitest::Stage stage;
    stage.load(R"(
Item {
    width: 390; height: 200
    UIStackViewHighlight {
        objectName: "row"; width: 300; height: 40; distribution: StackView.FillEqually
        iconClickColor: "#ffffff"; iconUnClickColor: "#000000"
        View { StackView { ImageView { objectName: "icon0"; width: 20 } Label { objectName: "label0"; text: "One" } } }
        View { StackView { ImageView { objectName: "icon1"; width: 20 } Label { objectName: "label1"; text: "Two" } } }
    }
})");
    auto* label1 = stage.find<platform::Label>(QStringLiteral("label1"));
    auto* icon1 = stage.find<platform::ImageView>(QStringLiteral("icon1"));
    // Item 0 is chosen at the first drawing, so its icon takes the click colour and item 1's parts
    // the unclick colour.
    EXPECT_EQ(stage.find<platform::ImageView>(QStringLiteral("icon0"))->tintColor(), QColor("#ffffff"));
    EXPECT_EQ(label1->textColor(), QColor("#000000"));
    EXPECT_EQ(icon1->tintColor(), QColor("#000000"));

    platform::Animator::setTimeScale(8); // a 2-second fade, so that the midway look is seen under any load
    // The label's parent is the inner StackView, and that StackView's parent is the item view.
    auto* item1 = qobject_cast<View*>(label1->parentItem()->parentItem());
    stage.click(item1->mapToScene(QPointF(10, 20)));
    // 400 ms falls inside the slowed fade, so the label colour is caught between black and white.
    QTest::qWait(400);
    const QColor midway = label1->textColor();
    EXPECT_GT(midway.red(), 0);
    EXPECT_LT(midway.red(), 255); // a fade, not a jump
    stage.settle();
    EXPECT_EQ(label1->textColor(), QColor("#ffffff"));
    EXPECT_EQ(icon1->tintColor(), QColor("#ffffff"));
}

TEST(TouchAreas, BiggerPointReachesTenPointsOutside) {
    uitest::Stage stage;
    stage.load(R"(
Item {
    width: 390; height: 300
    UIViewBiggerPoint { objectName: "bigger"; x: 100; y: 100; width: 40; height: 40 }
})");
    auto* bigger = stage.find<View>(QStringLiteral("bigger"));
    countTaps(bigger);
    // The touch area reaches 10 points beyond the 40 by 40 frame: 8 left of it hits, 12 left of it
    // misses, and 9 below it hits.
    stage.click({100 - 8, 120});
    EXPECT_EQ(tapsOn(bigger), 1);
    stage.click({100 - 12, 120});
    EXPECT_EQ(tapsOn(bigger), 1);
    stage.click({120, 140 + 9});
    EXPECT_EQ(tapsOn(bigger), 2);
}

TEST(TouchAreas, PointSubviewLetsEmptyHiddenAndInactiveAreasFallThrough) {
    uitest::Stage stage;
    stage.load(R"(
Item {
    width: 390; height: 300
    View { objectName: "behind"; width: 390; height: 300 }
    UIViewPointSubview {
        objectName: "front"; width: 390; height: 300
        View { objectName: "solid"; x: 0; y: 0; width: 100; height: 100 }
        View { objectName: "hidden"; x: 100; y: 0; width: 100; height: 100; opacity: 0 }
        View { objectName: "inactive"; x: 200; y: 0; width: 100; height: 100; userInteractionEnabled: false }
    }
})");
    auto* behind = stage.find<View>(QStringLiteral("behind"));
    auto* front = stage.find<View>(QStringLiteral("front"));
    auto* solid = stage.find<View>(QStringLiteral("solid"));
    for (View* v : {behind, front, solid})
        countTaps(v);
    struct Case {
        const char* name;
        QPointF point;
        int behind, solid;
    };
    // Counts are cumulative: behind gains one tap for each touch that falls through, and only the
    // visible subview takes a touch itself.
    const QList<Case> cases{{"empty area", {50, 200}, 1, 0},
                            {"hidden subview", {150, 50}, 2, 0},
                            {"inactive subview", {250, 50}, 3, 0},
                            {"visible subview", {50, 50}, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stage.click(c.point);
        EXPECT_EQ(tapsOn(behind), c.behind);
        EXPECT_EQ(tapsOn(solid), c.solid);
    }
    // The point-subview view itself never takes a touch on its own area, and the deepest view's tap wins.
    EXPECT_EQ(tapsOn(front), 0);
}

TEST(TouchAreas, MultitouchScrollViewPassesOneFingerBelowThePassViewButStillZooms) {
    uitest::Stage stage;
    stage.load(R"(
Item {
    width: 390; height: 600
    View { objectName: "pass"; y: 200; width: 390; height: 400 }
    UIScrollViewMultitouch {
        objectName: "scroll"; width: 390; height: 600
        contentSize: Qt.size(800, 1200); minimumZoomScale: 1; maximumZoomScale: 4
    }
})");
    auto* scroll = stage.find<ui::UIScrollViewMultitouch>(QStringLiteral("scroll"));
    auto* pass = stage.find<View>(QStringLiteral("pass"));
    scroll->setPassView(pass);
    int zoomEnds = 0;
    scroll->didEndZooming = [&zoomEnds](platform::ScrollView*, QQuickItem*, qreal) { ++zoomEnds; };

    // Above the pass view's top edge one finger scrolls.
    stage.drag({200, 150}, {200, 60});
    EXPECT_GT(scroll->contentOffset().y(), 0);
    const QPointF offset = scroll->contentOffset();
    // Below it, it does not.
    stage.drag({200, 400}, {200, 300});
    EXPECT_EQ(scroll->contentOffset(), offset);
    // The one-finger drag below the pass view still ends at least one zoom gesture.
    EXPECT_GE(zoomEnds, 1);

    // Two fingers pinch even there.
    QPointingDevice* device = QTest::createTouchDevice();
    // The fingers start 100 points apart and spread to 200, so the zoom scale goes from 1 to 2.
    QTest::touchEvent(stage.window.get(), device).press(0, {150, 400}).press(1, {250, 400});
    QTest::touchEvent(stage.window.get(), device).move(0, {100, 400}).move(1, {300, 400});
    QTest::touchEvent(stage.window.get(), device).release(0, {100, 400}).release(1, {300, 400});
    EXPECT_NEAR(scroll->zoomScale(), 2.0, 0.01);
}
