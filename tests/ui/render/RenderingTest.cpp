// What the views look like with the hardware renderer (the app's): rounded clips cut children with smooth
// corners and show what lies behind, borders lie above children, pictures take their corners, the switch's
// dot shadow stays inside the capsule, and a visual-effect view blurs what lies behind it, live.
#include "platform/ui/Rendering.h"
#include "UiStage.h"
#include "platform/ui/Widgets.h"
#include "ui/GradientControls.h"

#include <QPainter>
#include <QPainterPath>
#include <QSGImageNode>
#include <QSGSimpleRectNode>
#include <QSignalSpy>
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

namespace {

// The background a plain view used to paint into its texture: the rounded path filled antialiased.
QImage paintedBackground(const QSize& size, qreal radius, const QColor& colour, const QColor& behind) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(behind);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const qreal r = std::min(radius, std::min(size.width(), size.height()) / 2.0);
    path.addRoundedRect(QRectF(QPointF(), QSizeF(size)), r, r);
    painter.fillPath(path, colour);
    return image;
}

// The largest difference on any channel between a part of a shot and a picture of the same size.
int largestDifference(const QImage& shot, const QPoint& at, const QImage& expected) {
    int largest = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QColor a = shot.pixelColor(at + QPoint(x, y));
            const QColor b = expected.pixelColor(x, y);
            largest = std::max({largest, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                std::abs(a.blue() - b.blue())});
        }
    return largest;
}

} // namespace

// A plain view draws its background with colour nodes instead of a painted texture; it must look as the
// painted one did: rounded corners antialiased alike, small pills, translucent colours over what lies behind,
// and after its colour, radius or size change (also while a rounded clip draws it through a layer).
TEST(PlainView, ItsBackgroundLooksAsThePaintedOneDid) {
    uitest::Stage stage(400, 300);
    QQuickItem* root = stage.load(R"(
View {
    width: 400; height: 300
    backgroundColor: "#00a000"
    View { objectName: "card"; x: 10; y: 10; width: 150; height: 90; cornerRadius: 16; backgroundColor: "#3050e0" }
    View { objectName: "pill"; x: 180; y: 10; width: 40; height: 5; cornerRadius: 2.5; backgroundColor: "#ffffff" }
    View { objectName: "square"; x: 240; y: 10; width: 60; height: 60; backgroundColor: "#e03050" }
    View { objectName: "dim"; x: 310; y: 10; width: 80; height: 80; cornerRadius: 12; backgroundColor: "#80000000" }
    Flickable {
        x: 10; y: 120; width: 380; height: 170
        contentWidth: 600
        clip: true
        View {
            objectName: "clipping"
            x: 20; y: 10; width: 120; height: 150
            cornerRadius: 16
            clipsToBounds: true
            backgroundColor: "#d0a030"
            View { x: 10; y: 10; width: 40; height: 40; backgroundColor: "#ffffff" }
        }
        View {
            objectName: "clipping2"
            x: 160; y: 10; width: 120; height: 150
            cornerRadius: 16
            clipsToBounds: true
            backgroundColor: "#d0a030"
            Label { x: 10; y: 100; width: 100; height: 30; text: "Neon" }
        }
    }
})");
    ASSERT_NE(root, nullptr);
    const QColor green(0, 160, 0);
    struct Case {
        const char* name;
        QPoint at;
        QSize size;
        qreal radius;
        QColor colour;
        QRect child = {}; // a white subview over the background
    };
    auto check = [&](const QImage& shot, const Case& c) {
        SCOPED_TRACE(c.name);
        QImage expected = paintedBackground(c.size, c.radius, c.colour, green);
        if (!c.child.isNull())
            QPainter(&expected).fillRect(c.child, Qt::white);
        // A rounded clip's layer cuts its own antialiased edge, slightly unlike the painter's.
        EXPECT_LE(largestDifference(shot, c.at, expected), c.child.isNull() ? 40 : 64);
        // Away from the corners the colour is exact; at a corner's tip what lies behind shows.
        const QPoint middle = c.at + QPoint(c.size.width() / 2, c.size.height() / 2);
        EXPECT_TRUE(uitest::near(shot.pixelColor(middle),
                                 expected.pixelColor(c.size.width() / 2, c.size.height() / 2), 3));
        if (c.radius >= 4) {
            EXPECT_TRUE(uitest::near(shot.pixelColor(c.at), green, 3))
                << shot.pixelColor(c.at).name().toStdString();
        }
    };
    QImage shot = stage.grab();
    const Case first[] = {
        {"card", {10, 10}, {150, 90}, 16, QColor(0x30, 0x50, 0xe0)},
        {"pill", {180, 10}, {40, 5}, 2.5, Qt::white},
        {"square", {240, 10}, {60, 60}, 0, QColor(0xe0, 0x30, 0x50)},
        {"translucent", {310, 10}, {80, 80}, 12, QColor(0, 0, 0, 0x80)},
        {"clipping through a layer", {30, 130}, {120, 150}, 16, QColor(0xd0, 0xa0, 0x30), {10, 10, 40, 40}},
    };
    for (const Case& c : first)
        check(shot, c);
    // The rounded clip's child lies over the background.
    EXPECT_TRUE(uitest::near(shot.pixelColor(60, 160), Qt::white, 3));

    // New colours, radius and size: the nodes follow, at the same place.
    auto* card = stage.find<platform::View>(QStringLiteral("card"));
    auto* clipping = stage.find<platform::View>(QStringLiteral("clipping"));
    card->setBackgroundColor(QColor(0x20, 0x20, 0x24));
    card->setCornerRadius(30);
    card->setSize({120, 80});
    clipping->setBackgroundColor(QColor(0x40, 0x40, 0x48));
    shot = stage.grab();
    check(shot, {"card changed", {10, 10}, {120, 80}, 30, QColor(0x20, 0x20, 0x24)});
    check(shot, {"clipping changed", {30, 130}, {120, 150}, 16, QColor(0x40, 0x40, 0x48), {10, 10, 40, 40}});

    // Changed between frames the window draws on its own, as an appearance change does: the same colour
    // everywhere (nodes that could share a batch), the rounded clip drawn through its layer.
    QSignalSpy swapped(stage.window.get(), &QQuickWindow::frameSwapped);
    for (int i = 0; i < 3; ++i) {
        stage.window->update();
        ASSERT_TRUE(swapped.wait(5000));
    }
    const QColor chip(0x2c, 0x2c, 0x30);
    for (const char* name : {"card", "square", "dim", "clipping", "clipping2"})
        stage.find<platform::View>(QString::fromLatin1(name))->setBackgroundColor(chip);
    for (int i = 0; i < 3; ++i) {
        stage.window->update();
        ASSERT_TRUE(swapped.wait(5000));
    }
    shot = stage.grab();
    check(shot, {"card after frames", {10, 10}, {120, 80}, 30, chip});
    check(shot, {"square after frames", {240, 10}, {60, 60}, 0, chip});
    check(shot, {"clipping after frames", {30, 130}, {120, 150}, 16, chip, {10, 10, 40, 40}});
    // Nothing of them strays to the window's corner.
    EXPECT_TRUE(uitest::near(shot.pixelColor(2, 2), green, 3)) << shot.pixelColor(2, 2).name().toStdString();
    EXPECT_TRUE(uitest::near(shot.pixelColor(5, 200), green, 3))
        << shot.pixelColor(5, 200).name().toStdString();
}

namespace {

// A view that draws only its background and notes the nodes it hands the renderer (during the sync, while
// the main thread waits).
class BackgroundProbe : public platform::View {
public:
    using View::View;
    bool drawsContent() const override { return false; }
    struct Seen {
        bool node = false;
        int rectangles = 0;
        int pictures = 0;
        double rectangleArea = 0;
    };
    Seen seen;

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override {
        QSGNode* node = View::updatePaintNode(old, data);
        seen = {};
        seen.node = node != nullptr;
        for (QSGNode* child = node ? node->firstChild() : nullptr; child; child = child->nextSibling()) {
            if (auto* rect = dynamic_cast<QSGSimpleRectNode*>(child)) {
                ++seen.rectangles;
                seen.rectangleArea += rect->rect().width() * rect->rect().height();
            } else if (dynamic_cast<QSGImageNode*>(child)) {
                ++seen.pictures;
            }
        }
        return node;
    }
};

} // namespace

// A view that draws only its background hands the renderer rectangles of its colour (no texture over its
// whole area), the corners as pieces of one small picture, and without a background no node at all. Plain
// views from C++ and from layouts draw only their background; a label does not.
TEST(PlainView, ABackgroundIsColourNodesAndNoBackgroundIsNoNode) {
    uitest::Stage stage(300, 300);
    QQuickItem* root = stage.load(R"(
View {
    width: 300; height: 300
    property int extra: 1 // a layout's own property makes it a type of its own
    View { objectName: "inLayout"; width: 10; height: 10 }
    Label { objectName: "label"; text: "A" }
})");
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(qobject_cast<platform::View*>(root)->drawsContent());
    EXPECT_FALSE(stage.find<platform::View>(QStringLiteral("inLayout"))->drawsContent());
    EXPECT_TRUE(stage.find<platform::View>(QStringLiteral("label"))->drawsContent());
    platform::View fromCode;
    EXPECT_FALSE(fromCode.drawsContent());

    auto* probe = new BackgroundProbe(root);
    probe->setPosition({20, 20});
    probe->setSize({200, 100});
    struct Case {
        const char* name;
        QColor colour;
        qreal radius;
        bool node;
        int rectangles;
        int pictures;
        double area;
    };
    const Case cases[] = {
        {"square", QColor(10, 20, 30), 0, true, 1, 0, 200 * 100},
        {"rounded", QColor(10, 20, 30), 12, true, 3, 4, 200 * 100 - 4 * 12 * 12},
        {"translucent", QColor(10, 20, 30, 128), 0, true, 1, 0, 200 * 100},
        {"transparent", Qt::transparent, 0, false, 0, 0, 0},
        {"again", QColor(200, 20, 30), 0, true, 1, 0, 200 * 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe->setBackgroundColor(c.colour);
        probe->setCornerRadius(c.radius);
        stage.grab();
        EXPECT_EQ(probe->seen.node, c.node);
        EXPECT_EQ(probe->seen.rectangles, c.rectangles);
        EXPECT_EQ(probe->seen.pictures, c.pictures);
        EXPECT_NEAR(probe->seen.rectangleArea, c.area, 1);
    }
}
