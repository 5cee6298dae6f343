// What the views look like with the hardware renderer (the app's): rounded clips cut children with smooth
// corners and show what lies behind, borders lie above children, pictures take their corners, the switch's
// dot shadow stays inside the capsule, and a visual-effect view blurs what lies behind it, live.
#include "platform/ui/Rendering.h"
#include "UiStage.h"
#include "platform/ui/Widgets.h"
#include "ui/GradientControls.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 160, 0);
const QColor kWhite(255, 255, 255);

// The grey levels of a row of pixels: their spread (standard deviation) and mean.
struct Spread {
    double mean = 0;
    double deviation = 0;
};
Spread spreadOf(const QImage& image, int y, int x0, int x1) {
    std::vector<double> v;
    for (int x = x0; x < x1; ++x)
        v.push_back(qGray(image.pixel(x, y)));
    Spread s;
    for (double g : v)
        s.mean += g;
    s.mean /= double(v.size());
    for (double g : v)
        s.deviation += (g - s.mean) * (g - s.mean);
    s.deviation = std::sqrt(s.deviation / double(v.size()));
    return s;
}

} // namespace

TEST(HardwareRendering, TheWindowRendersWithAHardwareApi) {
    uitest::Stage stage(200, 200);
    EXPECT_TRUE(platform::drawsWithHardware(stage.window.get()))
        << "the render tests must run with OpenGL (xvfb-run starts an X server with Mesa)";
}

TEST(RoundedClip, CutsChildrenWithSmoothCornersAndShowsWhatLiesBehind) {
    uitest::Stage stage(320, 240);
    // A green sibling lies behind the frame: a clip that only paints corner masks would show white there.
    stage.load(R"(
Item {
    width: 320; height: 240
    View { x: 40; y: 40; width: 240; height: 160; backgroundColor: "#00a000" }
    View {
        objectName: "frame"
        x: 60; y: 60; width: 200; height: 120
        cornerRadius: 30
        clipsToBounds: true
        backgroundColor: "#0000ff"
        View { x: -20; y: -20; width: 240; height: 160; backgroundColor: "#ff0000" }
    }
})");
    auto* frame = stage.find<platform::View>(QStringLiteral("frame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->clipMode(), platform::View::ClipMode::RoundedLayer);
    const QImage shot = stage.grab();
    struct Case {
        const char* where;
        QPoint at;
        QColor expected;
    };
    const Case cases[] = {
        {"top-left corner", {61, 61}, kGreen},        {"top-right corner", {258, 61}, kGreen},
        {"bottom-left corner", {61, 178}, kGreen},    {"bottom-right corner", {258, 178}, kGreen},
        {"past the frame", {55, 100}, kGreen},        {"middle of the top edge", {160, 61}, kRed},
        {"middle of the left edge", {61, 120}, kRed}, {"centre", {160, 120}, kRed},
        {"inside the corner arc", {72, 72}, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_TRUE(uitest::near(shot.pixelColor(c.at), c.expected, 12))
            << shot.pixelColor(c.at).name().toStdString();
    }
    // Along the corner's diagonal the edge is antialiased: some pixel is a blend of red and green.
    bool blended = false;
    for (int d = 0; d < 20 && !blended; ++d) {
        const QColor p = shot.pixelColor(60 + d, 60 + d);
        blended = !uitest::near(p, kRed, 8) && !uitest::near(p, kGreen, 8);
    }
    EXPECT_TRUE(blended) << "the rounded corner has hard (stencil-like) edges";
}

TEST(RoundedClip, FollowsTheRadiusAndStopsWhenClippingIsTurnedOff) {
    uitest::Stage stage(200, 200);
    stage.load(R"(
View {
    objectName: "frame"
    x: 20; y: 20; width: 160; height: 160
    cornerRadius: 10
    clipsToBounds: true
    View { x: -10; y: -10; width: 180; height: 180; backgroundColor: "#ff0000" }
})");
    auto* frame = stage.find<platform::View>(QStringLiteral("frame"));
    ASSERT_NE(frame, nullptr);
    // At radius 10 the point 8 px in along the diagonal is inside; at radius 60 it is cut.
    EXPECT_TRUE(uitest::near(stage.grab().pixelColor(28, 28), kRed, 12));
    frame->setCornerRadius(60);
    EXPECT_TRUE(uitest::near(stage.grab().pixelColor(28, 28), kWhite, 12));
    frame->setClipsToBounds(false);
    const QImage unclipped = stage.grab();
    EXPECT_EQ(frame->clipMode(), platform::View::ClipMode::None);
    EXPECT_TRUE(uitest::near(unclipped.pixelColor(28, 28), kRed, 12));
    EXPECT_TRUE(uitest::near(unclipped.pixelColor(15, 15), kRed, 12)) << "the child reaches past the frame";
}

TEST(Border, LiesAboveTheChildrenThatCrossIt) {
    uitest::Stage stage(240, 200);
    stage.load(R"(
View {
    x: 20; y: 20; width: 200; height: 120
    cornerRadius: 20
    clipsToBounds: true
    borderWidth: 6
    borderColor: "#00a000"
    backgroundColor: "white"
    View { y: 50; width: 200; height: 20; backgroundColor: "#ff0000" }
})");
    const QImage shot = stage.grab();
    EXPECT_TRUE(uitest::near(shot.pixelColor(22, 80), kGreen, 12)) << "left border over the band";
    EXPECT_TRUE(uitest::near(shot.pixelColor(217, 80), kGreen, 12)) << "right border over the band";
    EXPECT_TRUE(uitest::near(shot.pixelColor(120, 80), kRed, 12)) << "the band inside";
}

TEST(ImageView, APictureTakesItsCornersWithoutClipping) {
    uitest::Stage stage(200, 200);
    auto* view = qobject_cast<platform::ImageView*>(stage.load(R"(
ImageView { x: 20; y: 20; width: 160; height: 120; cornerRadius: 24; contentMode: ImageView.ScaleToFill })"));
    ASSERT_NE(view, nullptr);
    QImage red(40, 30, QImage::Format_ARGB32_Premultiplied);
    red.fill(kRed);
    view->setImage(red);
    const QImage shot = stage.grab();
    EXPECT_TRUE(uitest::near(shot.pixelColor(21, 21), kWhite, 12));
    EXPECT_TRUE(uitest::near(shot.pixelColor(178, 138), kWhite, 12));
    EXPECT_TRUE(uitest::near(shot.pixelColor(100, 21), kRed, 12));
    EXPECT_TRUE(uitest::near(shot.pixelColor(100, 80), kRed, 12));
}

TEST(SwitchGradient, TheDotShadowStaysInsideTheRoundCapsule) {
    uitest::Stage stage(200, 120);
    auto* control = qobject_cast<ui::SwitchGradient*>(stage.load(R"(
SwitchGradient { x: 50; y: 40; width: 60; height: 32; value: false; backgroundColor: "#e0e0e0" })"));
    ASSERT_NE(control, nullptr);
    const QImage shot = stage.grab();
    // The capsule's ends are round (the clip is rounded, not a square the shadow fills) ...
    for (const QPoint p : {QPoint(50, 40), QPoint(51, 70), QPoint(108, 41), QPoint(108, 70)}) {
        SCOPED_TRACE(p.x() * 1000 + p.y());
        EXPECT_TRUE(uitest::near(shot.pixelColor(p), kWhite, 10)) << shot.pixelColor(p).name().toStdString();
    }
    // ... nothing of the shadow falls outside it ...
    EXPECT_TRUE(uitest::near(shot.pixelColor(66, 74), kWhite, 4));
    // ... and inside, just below the dot, the shadow darkens the track.
    EXPECT_LT(shot.pixelColor(66, 71).lightness(), QColor(0xe0, 0xe0, 0xe0).lightness() - 8);
}

TEST(VisualEffectView, BlursWhatLiesBehindItAndFollowsItLive) {
    uitest::Stage stage(300, 220);
    stage.load(R"(
Item {
    width: 300; height: 220
    View {
        objectName: "stripes"
        width: 300; height: 220
        backgroundColor: "white"
        Repeater {
            model: 38
            View { x: index * 8; width: 4; height: 220; backgroundColor: "black" }
        }
    }
    VisualEffectView {
        objectName: "pane"
        x: 50; y: 60; width: 200; height: 100
        cornerRadius: 16
        effectStyle: VisualEffectView.Light
    }
})");
    auto* pane = stage.find<platform::VisualEffectView>(QStringLiteral("pane"));
    auto* stripes = stage.find<platform::View>(QStringLiteral("stripes"));
    ASSERT_TRUE(pane && stripes);
    EXPECT_TRUE(pane->blursBackdrop());
    EXPECT_EQ(pane->effectiveBackdrop(), stripes);
    QImage shot = stage.grab();
    const Spread outside = spreadOf(shot, 30, 50, 250);
    const Spread inside = spreadOf(shot, 110, 70, 230);
    EXPECT_GT(outside.deviation, 100);
    EXPECT_LT(inside.deviation, 12) << "the stripes still show through the pane";
    EXPECT_GT(inside.mean, 120) << "half black, half white, under a light tint";
    EXPECT_LT(inside.mean, 235);
    // The pane's corners are cut: the stripes show there unblurred.
    EXPECT_TRUE(shot.pixelColor(50, 60) == QColor(Qt::black) || shot.pixelColor(50, 60) == QColor(Qt::white));

    // Live: what lies behind changes, the blur follows.
    stripes->setBackgroundColor(QColor(255, 0, 0));
    for (QQuickItem* child : stripes->childItems())
        child->setVisible(false);
    shot = stage.grab();
    const QColor now = shot.pixelColor(150, 110);
    EXPECT_GT(now.red(), 200);
    EXPECT_LT(now.green(), 180);
    EXPECT_GT(now.red() - now.green(), 60) << now.name().toStdString();
}
