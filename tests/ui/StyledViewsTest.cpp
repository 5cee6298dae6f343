/*
 * Tests for the styled views load QML into an offscreen uitest::Stage, find items by objectName,
 * then check properties and the grabbed pixels. For the panel and the buttons, the colour comes
 * from a separate layer or shown colour while the item's own backgroundColor stays transparent.
 * The gradient outline, placeholder label, blur and a re-enabled Button are checked the same way.
 * Pixel colours go through uitest::near, which is given a wider third argument at corners and
 * borders, where edges are antialiased.
 */
#include "ui/StyledViews.h"
#include "UiStage.h"
#include "platform/ui/Widgets.h"

#include <QTest>
#include <gtest/gtest.h>

using ui::BoxGradient;
using ui::CustomButton;
using ui::CustomView;

// The panel covers x 20..120 and y 20..80, so (70,50) is its centre and must be red, (21,21) falls
// in the cut-off of the 12-point corner, and row 20 is its top edge, where the border lies.
TEST(CustomView, RoundedBorderedPanelDrawsItsColourUnderTheCorners) {
    uitest::Stage stage;
    stage.load(R"(
Item {
    width: 390; height: 300
    CustomView { objectName: "panel"; x: 20; y: 20; width: 100; height: 60
                 cornerRadius: 12; borderWidth: 1; borderColor: "#000000"; backgroundColor: "#ff0000" }
    CustomView { objectName: "none"; x: 140; y: 20; width: 100; height: 60 }
    CustomView { objectName: "towardsBlue"; x: 260; y: 20; width: 100; height: 60; gradientEnd: "#0000ff" }
})");
    auto* panel = stage.find<CustomView>(QStringLiteral("panel"));
    // The red lives in bglayerColor rather than backgroundColor, so it is drawn by a layer beneath
    // the rounded, bordered shape.
    EXPECT_EQ(panel->backgroundColor(), QColor(Qt::transparent)); // its own background is clear
    EXPECT_EQ(panel->bglayerColor(), QColor("#ff0000"));
    const QImage shot = stage.grab();
    EXPECT_TRUE(uitest::near(shot.pixelColor(70, 50), QColor("#ff0000")));
    EXPECT_TRUE(uitest::near(shot.pixelColor(21, 21), Qt::white, 20)); // outside the rounded corner
    EXPECT_TRUE(uitest::near(shot.pixelColor(70, 20), Qt::black, 60)); // the border on the top edge
    EXPECT_FALSE(stage.find<CustomView>(QStringLiteral("none"))->drawsGradient());
    // The plain view spans x 140..240, so (190,50) is its centre; with no colour and no gradient
    // end set, the white behind it shows through.
    EXPECT_TRUE(uitest::near(shot.pixelColor(190, 50), Qt::white));
    // From clear at the top to blue at the bottom.
    EXPECT_TRUE(stage.find<CustomView>(QStringLiteral("towardsBlue"))->drawsGradient());
    // The gradient view spans y 20..80: near its top row it is still almost clear, and near its
    // bottom row blue exceeds red by more than 200.
    EXPECT_TRUE(uitest::near(shot.pixelColor(310, 21), Qt::white, 12));
    EXPECT_GT(shot.pixelColor(310, 78).blue() - shot.pixelColor(310, 78).red(), 200);
}

TEST(CustomButton, PressingWithoutHighlightColourChangesNothingAndWithOneShowsIt) {
    uitest::Stage stage;
    stage.load(R"(
Item {
    width: 390; height: 300
    CustomButton { objectName: "plain"; x: 20; y: 20; width: 120; height: 44; backgroundColor: "#00ff00"; title: "Plain" }
    CustomButton { objectName: "lit"; x: 200; y: 20; width: 120; height: 44; backgroundColor: "#00ff00"
                   highLightColor: "#ff0000"; title: "Lit" }
})");
    auto* plain = stage.find<CustomButton>(QStringLiteral("plain"));
    auto* lit = stage.find<CustomButton>(QStringLiteral("lit"));
    // Both presses are held with no release between them, so the next check accepts either button
    // being the highlighted one.
    QTest::mousePress(stage.window.get(), Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mousePress(stage.window.get(), Qt::LeftButton, {}, QPoint(210, 30));
    EXPECT_TRUE(plain->isHighlighted() || lit->isHighlighted());
    // Without a highlight colour, the shown colour stays green whatever the pressed state is.
    EXPECT_EQ(plain->shownColor(), QColor("#00ff00"));
    EXPECT_EQ(plain->backgroundColor(), QColor(Qt::transparent));
    EXPECT_EQ(lit->shownColor(), lit->isHighlighted() ? QColor("#ff0000") : QColor("#00ff00"));
    const QImage pressed = stage.window->grabWindow();
    EXPECT_TRUE(uitest::near(pressed.pixelColor(25, 60), QColor("#00ff00")));
    EXPECT_TRUE(uitest::near(pressed.pixelColor(205, 60), QColor("#ff0000")));
    QTest::mouseRelease(stage.window.get(), Qt::LeftButton, {}, QPoint(210, 30));
    // Releasing returns the lit button to its background colour.
    EXPECT_EQ(lit->shownColor(), QColor("#00ff00"));
}

TEST(BoxGradient, StrokeShowsOnlyAGradientOutlineRunningLeftToRight) {
    uitest::Stage stage;
    stage.load(R"(
Item {
    width: 390; height: 300
    BoxGradient { objectName: "box"; x: 20; y: 20; width: 200; height: 100; isStroke: true
                  firstColor: "#ff0000"; secondColor: "#0000ff"; startPoint: Qt.point(0, 50); endPoint: Qt.point(100, 50) }
})");
    auto* box = stage.find<BoxGradient>(QStringLiteral("box"));
    EXPECT_EQ(box->gradientColors(), (QList<QColor>{QColor("#ff0000"), QColor("#0000ff")}));
    const QImage shot = stage.grab();
    // The box spans x 20..220, so x 21 and x 218 sit on the left and right outline, which must
    // read near red and near blue.
    const QColor left = shot.pixelColor(21, 70);   // on the 2-point outline, left end
    const QColor right = shot.pixelColor(218, 70); // right end
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);
    // x 24 is already past the 2-point outline, and x 120 is the middle, so both must be unfilled.
    EXPECT_TRUE(uitest::near(shot.pixelColor(24, 70), Qt::white)); // inside the outline: nothing
    EXPECT_TRUE(uitest::near(shot.pixelColor(120, 70), Qt::white));
    EXPECT_TRUE(uitest::near(shot.pixelColor(20, 20), Qt::white, 20)); // the 12-point corner is cut
}

TEST(StyledViews, OpacityPlaceholderAndBlurredPicture) {
    uitest::Stage stage;
    stage.load(R"(
Item {
    width: 390; height: 300
    UIVisualOpacity { objectName: "opacity"; width: 50; height: 50; opac: 40 }
    UITextViewPlaceholder { objectName: "text"; y: 60; width: 300; height: 40; placeHolder: "Say something" }
    BlurEffectView { objectName: "blur"; y: 120; width: 100; height: 40; intensity: 0.3 }
    UIImageViewBlur { objectName: "picture"; y: 170; width: 100; height: 100; blur: 6 }
})");
    // An opac of 40 becomes an opacity of 0.4.
    EXPECT_DOUBLE_EQ(stage.find<ui::UIVisualOpacity>(QStringLiteral("opacity"))->opacity(), 0.4);

    auto* text = stage.find<ui::UITextViewPlaceholder>(QStringLiteral("text"));
    EXPECT_EQ(text->label()->text(), QStringLiteral("Say something"));
    // The label shows the placeholder only while the text is empty: setting text clears it, and
    // clearing the text brings it back.
    text->setText(QStringLiteral("Hello"));
    EXPECT_EQ(text->label()->text(), QString());
    text->setText(QString());
    EXPECT_EQ(text->label()->text(), QStringLiteral("Say something"));
    // Typed text counts as set text.
    stage.click({150, 80});
    QTest::keyClick(stage.window.get(), 'h');
    QTest::keyClick(stage.window.get(), 'i');
    EXPECT_EQ(text->text(), QStringLiteral("hi"));
    EXPECT_EQ(text->label()->text(), QString());

    auto* blur = stage.find<ui::BlurEffectView>(QStringLiteral("blur"));
    EXPECT_DOUBLE_EQ(blur->visualEffectView()->opacity(), 0.3);
    // The blur view takes no input.
    EXPECT_FALSE(blur->userInteractionEnabled());

    // A hard black/white edge comes back blurred and 10 points smaller on every side.
    QImage edge(100, 60, QImage::Format_ARGB32_Premultiplied);
    edge.fill(Qt::white);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 50; ++x)
            edge.setPixelColor(x, y, Qt::black);
    auto* picture = stage.find<ui::UIImageViewBlur>(QStringLiteral("picture"));
    picture->setImage(edge);
    const QImage shown = picture->image();
    EXPECT_EQ(shown.size(), QSize(80, 40));
    const int atEdge = shown.pixelColor(40, 20).red(); // x = 50 in the picture
    EXPECT_GT(atEdge, 40);
    EXPECT_LT(atEdge, 215);
    EXPECT_LT(shown.pixelColor(5, 20).red(), 20);
    EXPECT_GT(shown.pixelColor(75, 20).red(), 235);
}

// A layout that turns a button off while something runs must get a working button back afterwards.
TEST(StyledViews, ButtonTurnedOffAndOnAgainTakesTaps) {
    uitest::Stage stage;
    stage.load(R"(
Item {
    width: 200; height: 100
    Button { objectName: "button"; width: 120; height: 44; title: "Go" }
})");
    auto* button = stage.find<platform::Button>(QStringLiteral("button"));
    int taps = 0;
    QObject::connect(button, &platform::Button::touchUpInside, [&taps] { ++taps; });
    stage.click({60, 22});
    ASSERT_EQ(taps, 1);
    // While interaction is off the click is ignored and taps stays 1; turning it back on must
    // deliver the next tap.
    button->setUserInteractionEnabled(false);
    stage.click({60, 22});
    EXPECT_EQ(taps, 1);
    button->setUserInteractionEnabled(true);
    stage.click({60, 22});
    EXPECT_EQ(taps, 2);
}
