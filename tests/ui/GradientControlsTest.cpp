/*
 * Tests the gradient slider and gradient switch, each loaded from a QML snippet into a
 * uitest::Stage. makeSlider fills a template and finds the slider by objectName. Spy delegates
 * record the slider's begin/change/end calls with the value seen at each change, and count the
 * switch's changes. The slider tests read the value, the knob's x and the active track width,
 * which move together: on this 222-wide slider the knob's x runs from 0 to 200 as the value runs
 * from 0 to 1. Pixel checks grab the rendered window to confirm where the gradient is drawn.
 */
#include "ui/GradientControls.h"
#include "UiStage.h"
#include "platform/ui/Animator.h"

#include <QTest>
#include <gtest/gtest.h>

using ui::SliderGradient;
using ui::SwitchGradient;

namespace {

// Keeps the order of delegate calls, so tests can check that begin comes first, end comes last,
// and each occurs once.
struct SliderSpy : ui::SliderGradientDelegate {
    QStringList calls;
    QList<double> values;
    void sliderGradientDidBegin(SliderGradient*) override { calls << QStringLiteral("begin"); }
    void sliderGradientDidChange(SliderGradient* s) override {
        calls << QStringLiteral("change");
        values << s->value();
    }
    void sliderGradientDidEnd(SliderGradient*) override { calls << QStringLiteral("end"); }
};

struct SwitchSpy : ui::SwitchGradientDelegate {
    int changes = 0;
    void switchGradientDidChange() override { ++changes; }
};

// %1 is replaced by extra QML properties; each extra string starts with "; " so it follows the
// height setting on the same line.
const QByteArray kSlider = R"(
Item {
    width: 390; height: 200
    SliderGradient { objectName: "slider"; x: 20; y: 40; width: 222; height: 30 %1 }
})";

SliderGradient* makeSlider(uitest::Stage& stage, const QByteArray& extra = {}) {
    // QByteArray::replace changes its object in place, so it works on a copy of the const
    // template.
    stage.load(QByteArray(kSlider).replace("%1", extra));
    return stage.find<SliderGradient>(QStringLiteral("slider"));
}

// Scene point of the knob's centre.
QPointF knobCentre(SliderGradient* s) {
    // The thumb's position is in slider coordinates, so half of thumbSize is added in both axes
    // before mapping to the scene.
    return s->mapToScene(s->thumb()->position() + QPointF(s->thumbSize() / 2, s->thumbSize() / 2));
}

} // namespace

TEST(SliderGradient, StartsAtBaseValueAndClampsValues) {
    uitest::Stage stage;
    // baseValuex10 is ten times the start value: 7 gives 0.7 and a knob x of 0.7 × 200 = 140.
    SliderGradient* slider = makeSlider(stage, "; baseValuex10: 7");
    ASSERT_NE(slider, nullptr);
    EXPECT_DOUBLE_EQ(slider->value(), 0.7);
    EXPECT_DOUBLE_EQ(slider->thumb()->x(), 0.7 * 200);

    struct Case {
        double set, value, leading;
    };
    // Values outside 0 to 1 clamp: 1.3 becomes 1.0 with the knob at 200, and −0.2 becomes 0 with
    // the knob at 0.
    for (const Case c : {Case{0.5, 0.5, 100}, Case{1.3, 1.0, 200}, Case{-0.2, 0, 0}}) {
        SCOPED_TRACE(c.set);
        slider->setValue(c.set);
        stage.settle();
        EXPECT_DOUBLE_EQ(slider->value(), c.value);
        EXPECT_DOUBLE_EQ(*slider->thumbLeadingConstant(), c.leading);
        EXPECT_DOUBLE_EQ(slider->thumb()->x(), c.leading);
        EXPECT_DOUBLE_EQ(slider->trackActive()->width(), c.leading); // the active part ends at the knob
    }
}

TEST(SliderGradient, DraggingSnapsToEvenValuesWithASpringAndTellsTheDelegate) {
    uitest::Stage stage;
    // valueSnapCount 5 gives the stops 0, 0.25, 0.5, 0.75 and 1.
    SliderGradient* slider = makeSlider(stage, "; baseValuex10: 0; valueSnapCount: 5");
    SliderSpy spy;
    slider->setDelegate(&spy);
    // Slowed eightfold so the snapping spring is still running when drag returns.
    platform::Animator::setTimeScale(8); // the spring must still run when the drag has ended
    const QPointF start = knobCentre(slider);
    stage.drag(start, start + QPointF(60, 0));
    // 60 / 200 = 0.3 → 0.25; the knob is still on its way to 50 (a 0.25 s spring).
    EXPECT_DOUBLE_EQ(slider->value(), 0.25);
    EXPECT_GT(platform::Animator::runningCount(), 0);
    EXPECT_LT(slider->thumb()->x(), 50);
    stage.settle();
    EXPECT_DOUBLE_EQ(slider->thumb()->x(), 50);
    ASSERT_GE(spy.calls.size(), 3);
    EXPECT_EQ(spy.calls.first(), QStringLiteral("begin"));
    EXPECT_EQ(spy.calls.last(), QStringLiteral("end"));
    EXPECT_EQ(spy.calls.count(QStringLiteral("begin")), 1);
    EXPECT_EQ(spy.calls.count(QStringLiteral("end")), 1);
    // Only snapped stops reach the delegate, never the raw finger position.
    for (double v : spy.values)
        EXPECT_TRUE(v == 0 || v == 0.25 || v == 0.5) << v;
}

TEST(SliderGradient, ContinuousSlidersFollowTheFingerAndStopAtTheEnds) {
    // Snap counts of −1, 0 and 1 all give a continuous slider.
    for (const char* snap : {"-1", "0", "1"}) {
        SCOPED_TRACE(snap);
        uitest::Stage stage;
        SliderGradient* slider = makeSlider(stage, QByteArray("; baseValuex10: 0; valueSnapCount: ") + snap);
        platform::Animator::setTimeScale(1);
        const QPointF start = knobCentre(slider);
        // A press followed by separate moves keeps the finger down, so the value can be checked
        // mid-drag.
        QTest::mousePress(stage.window.get(), Qt::LeftButton, {}, start.toPoint());
        QTest::mouseMove(stage.window.get(), (start + QPointF(30, 0)).toPoint(), 5);
        QTest::mouseMove(stage.window.get(), (start + QPointF(60, 0)).toPoint(), 5);
        EXPECT_DOUBLE_EQ(slider->value(), 0.3);
        EXPECT_EQ(platform::Animator::runningCount(), 0); // no animation without snapping
        // Renders a frame before the knob's x is read.
        stage.window->grabWindow();
        EXPECT_DOUBLE_EQ(slider->thumb()->x(), 60);
        // 400 points past the start clamps to 1.0, and −300 then clamps to 0.
        QTest::mouseMove(stage.window.get(), (start + QPointF(400, 0)).toPoint(), 5);
        EXPECT_DOUBLE_EQ(slider->value(), 1.0);
        QTest::mouseMove(stage.window.get(), (start + QPointF(-300, 0)).toPoint(), 5);
        EXPECT_DOUBLE_EQ(slider->value(), 0.0);
        QTest::mouseRelease(stage.window.get(), Qt::LeftButton, {}, (start + QPointF(-300, 0)).toPoint(), 5);
        stage.settle();
        EXPECT_DOUBLE_EQ(slider->thumb()->x(), 0);
    }
}

TEST(SliderGradient, KnobTakesTouchesTenPointsAroundItAndDrawsTheGradientLeftOfIt) {
    uitest::Stage stage;
    SliderGradient* slider = makeSlider(stage, R"(; baseValuex10: 5; trackHeight: 10
        trackBackColor: "#808080"; trackActive1st: "#ff0000"; trackActive2st: "#0000ff")");
    const QPointF knob = slider->thumb()->position(); // (100, 4)
    // The knob at (100, 4) takes touches up to 10 points around it: 9 to its left still hits it,
    // while 11 to its left falls to the track.
    EXPECT_EQ(slider->hitTest(knob + QPointF(-9, 11)), slider->thumb());
    EXPECT_EQ(slider->hitTest(knob + QPointF(-11, 11)), slider->track());
    EXPECT_EQ(slider->hitTest(knob + QPointF(33, 11)), slider->track());

    // A press 8 points left of the knob still drags it.
    const QPointF nearKnob = slider->mapToScene(knob + QPointF(-8, 11));
    // The drag starts at 0.5, and 40 / 200 = 0.2 more gives 0.7.
    stage.drag(nearKnob, nearKnob + QPointF(40, 0));
    EXPECT_DOUBLE_EQ(slider->value(), 0.7);

    stage.settle();
    const QImage shot = stage.grab();
    // y 15 is halfway down the 30-high slider, through the track.
    const QPointF trackMid = slider->mapToScene(QPointF(0, 15));
    // Left of the knob: the red-to-blue gradient, reddish at the start and bluer towards the knob.
    const QColor early = shot.pixelColor((trackMid + QPointF(20, 0)).toPoint());
    // x 130 is still left of the knob, which sits at 0.7 × 200 = 140.
    const QColor late = shot.pixelColor((trackMid + QPointF(130, 0)).toPoint());
    EXPECT_GT(early.red(), early.blue());
    EXPECT_GT(late.blue() - late.red(), early.blue() - early.red());
    // Right of the knob: the plain track.
    EXPECT_TRUE(uitest::near(shot.pixelColor((trackMid + QPointF(200, 0)).toPoint()), QColor("#808080")));
}

TEST(SwitchGradient, StartsOnAndATapTurnsItOffOnce) {
    uitest::Stage stage;
    stage.load(R"(
Item {
    width: 390; height: 200
    SwitchGradient { objectName: "switch"; x: 40; y: 40; width: 60; height: 32
                     color_1: "#ff0000"; color_2: "#ff0000"; dotColor: "#00ff00" }
})");
    auto* sw = stage.find<SwitchGradient>(QStringLiteral("switch"));
    ASSERT_NE(sw, nullptr);
    SwitchSpy spy;
    sw->setDelegate(&spy);
    EXPECT_TRUE(sw->value());
    // Switched on, the dot's leading constant is width + 2 − height = 60 + 2 − 32 = 30; switched
    // off it is 2.
    EXPECT_DOUBLE_EQ(*sw->leadingConstant(), 60 + 2 - 32);
    EXPECT_DOUBLE_EQ(sw->dot()->x(), 30);
    EXPECT_DOUBLE_EQ(sw->gradient()->opacity(), 1);
    // On: the gradient shows left of the dot.
    EXPECT_TRUE(uitest::near(stage.pixel({40 + 12, 40 + 16}), QColor("#ff0000"), 10));
    EXPECT_TRUE(uitest::near(stage.pixel({40 + 30 + 14, 40 + 16}), QColor("#00ff00"), 10));

    // A tap anywhere on the switch toggles it, and the delegate hears exactly one change.
    stage.click({40 + 10, 40 + 16});
    stage.settle();
    EXPECT_FALSE(sw->value());
    EXPECT_EQ(spy.changes, 1);
    EXPECT_DOUBLE_EQ(*sw->leadingConstant(), 2);
    EXPECT_DOUBLE_EQ(sw->dot()->x(), 2);
    EXPECT_DOUBLE_EQ(sw->gradient()->opacity(), 0);
    // Off: the dot at the left end, no gradient: the window's white shows through at the right end.
    EXPECT_TRUE(uitest::near(stage.pixel({40 + 16, 40 + 16}), QColor("#00ff00"), 10));
    EXPECT_TRUE(uitest::near(stage.pixel({40 + 45, 40 + 16}), Qt::white, 10));
}
