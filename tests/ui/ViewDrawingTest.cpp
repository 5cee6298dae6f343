// How views draw with the software renderer (the offscreen suite's, and the fallback on machines without
// OpenGL), which the hardware renderer's tests (render/) do not see: rounded clips fall back to corner masks
// in the colour behind, borders lie above children, pictures take their corners; the visual-effect view's
// choice of what lies behind; the blurred picture's Gaussian; the text views on Qt's own editors.
#include "UiStage.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/TextViews.h"
#include "platform/ui/Widgets.h"
#include "ui/StyledViews.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 160, 0);

// Types each character as a key click (QTest::keyClicks takes widgets only).
void type(QWindow* window, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The sRGB value (0 … 255) of a linear-light level.
double srgb(double linear) {
    return 255 * (linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055);
}

} // namespace

TEST(SoftwareRendering, TheOffscreenSuiteRendersInSoftware) {
    uitest::Stage stage(100, 100);
    EXPECT_FALSE(platform::drawsWithHardware(stage.window.get()));
}

TEST(RoundedClip, WithoutLayersMasksTheCornersInTheColourBehind) {
    uitest::Stage stage(300, 220);
    stage.load(R"(
View {
    width: 300; height: 220
    backgroundColor: "#00a000"
    View {
        objectName: "frame"
        x: 50; y: 50; width: 200; height: 120
        cornerRadius: 30
        clipsToBounds: true
        View { x: -20; y: -20; width: 240; height: 160; backgroundColor: "#ff0000" }
    }
})");
    auto* frame = stage.find<platform::View>(QStringLiteral("frame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->clipMode(), platform::View::ClipMode::RoundedMasks);
    EXPECT_EQ(frame->colorBehind(), kGreen);
    QImage shot = stage.grab();
    for (const QPoint p :
         {QPoint(51, 51), QPoint(248, 51), QPoint(51, 168), QPoint(248, 168), QPoint(45, 100)}) {
        SCOPED_TRACE(p.x() * 1000 + p.y());
        EXPECT_TRUE(uitest::near(shot.pixelColor(p), kGreen, 12)) << shot.pixelColor(p).name().toStdString();
    }
    for (const QPoint p : {QPoint(150, 51), QPoint(51, 110), QPoint(62, 62), QPoint(150, 110)}) {
        SCOPED_TRACE(p.x() * 1000 + p.y());
        EXPECT_TRUE(uitest::near(shot.pixelColor(p), kRed, 12)) << shot.pixelColor(p).name().toStdString();
    }
    // A view without subviews needs no clip work; without clipping the child shows whole again.
    frame->setClipsToBounds(false);
    shot = stage.grab();
    EXPECT_EQ(frame->clipMode(), platform::View::ClipMode::None);
    EXPECT_TRUE(uitest::near(shot.pixelColor(51, 51), kRed, 12));
    EXPECT_TRUE(uitest::near(shot.pixelColor(45, 45), kRed, 12));
}

TEST(RoundedClip, ModeFollowsRadiusAndChildren) {
    uitest::Stage stage(200, 200);
    auto* view = qobject_cast<platform::View*>(stage.load("View { width: 100; height: 100 }"));
    ASSERT_NE(view, nullptr);
    using Mode = platform::View::ClipMode;
    EXPECT_EQ(view->clipMode(), Mode::None);
    view->setClipsToBounds(true);
    EXPECT_EQ(view->clipMode(), Mode::Rectangle);
    view->setCornerRadius(12);
    EXPECT_EQ(view->clipMode(), Mode::Rectangle) << "nothing to cut: the view draws itself rounded";
    auto* child = new platform::View(view);
    EXPECT_EQ(view->clipMode(), Mode::RoundedMasks);
    // Helpers (the border overlay) are not subviews.
    view->setBorderWidth(2);
    view->setBorderColor(Qt::black);
    EXPECT_EQ(platform::subviews(view), QList<QQuickItem*>{child});
    delete child;
    EXPECT_EQ(view->clipMode(), Mode::Rectangle);
    view->setCornerRadius(0);
    EXPECT_EQ(view->clipMode(), Mode::Rectangle);
}

TEST(Border, LiesAboveTheChildrenThatCrossIt) {
    uitest::Stage stage(240, 200);
    stage.load(R"(
View {
    x: 20; y: 20; width: 200; height: 120
    cornerRadius: 20
    borderWidth: 6
    borderColor: "#00a000"
    backgroundColor: "white"
    View { y: 50; width: 200; height: 20; backgroundColor: "#ff0000" }
})");
    const QImage shot = stage.grab();
    EXPECT_TRUE(uitest::near(shot.pixelColor(22, 80), kGreen, 12))
        << shot.pixelColor(22, 80).name().toStdString();
    EXPECT_TRUE(uitest::near(shot.pixelColor(217, 80), kGreen, 12));
    EXPECT_TRUE(uitest::near(shot.pixelColor(120, 80), kRed, 12));
}

// A plain view without a background draws nothing of its own (and takes no paint node), so one that gets a
// background later, in QML or in C++, must start drawing it; and one that loses it must stop.
TEST(View, ABackgroundSetLaterIsDrawnAndOneTakenAwayIsNot) {
    uitest::Stage stage(200, 120);
    QQuickItem* root = stage.load(R"(
View {
    width: 200; height: 120
    backgroundColor: "#00a000"
    View { objectName: "fromQml"; width: 100; height: 120 }
})");
    auto* fromQml = qobject_cast<platform::View*>(uitest::Stage::findItem(root, QStringLiteral("fromQml")));
    ASSERT_NE(fromQml, nullptr);
    auto* fromCode = new platform::View(root);
    fromCode->setPosition({100, 0});
    fromCode->setSize({100, 120});
    QImage shot = stage.grab();
    EXPECT_TRUE(uitest::near(shot.pixelColor(50, 60), kGreen, 12));
    EXPECT_TRUE(uitest::near(shot.pixelColor(150, 60), kGreen, 12));

    fromQml->setBackgroundColor(kRed);
    fromCode->setBackgroundColor(kRed);
    shot = stage.grab();
    EXPECT_TRUE(uitest::near(shot.pixelColor(50, 60), kRed, 12))
        << shot.pixelColor(50, 60).name().toStdString();
    EXPECT_TRUE(uitest::near(shot.pixelColor(150, 60), kRed, 12));

    fromCode->setBackgroundColor(Qt::transparent);
    shot = stage.grab();
    EXPECT_TRUE(uitest::near(shot.pixelColor(150, 60), kGreen, 12));
}

TEST(ImageView, APictureTakesItsCornersInSoftwareToo) {
    uitest::Stage stage(200, 200);
    auto* view = qobject_cast<platform::ImageView*>(stage.load(R"(
ImageView { x: 20; y: 20; width: 160; height: 120; cornerRadius: 24; contentMode: ImageView.ScaleToFill })"));
    ASSERT_NE(view, nullptr);
    QImage red(40, 30, QImage::Format_ARGB32_Premultiplied);
    red.fill(kRed);
    view->setImage(red);
    const QImage shot = stage.grab();
    EXPECT_TRUE(uitest::near(shot.pixelColor(21, 21), Qt::white, 12));
    EXPECT_TRUE(uitest::near(shot.pixelColor(178, 138), Qt::white, 12));
    EXPECT_TRUE(uitest::near(shot.pixelColor(100, 21), kRed, 12));
}

TEST(VisualEffectView, WithoutHardwareShowsItsStyleTint) {
    uitest::Stage stage(200, 200);
    auto* pane = qobject_cast<platform::VisualEffectView*>(stage.load(R"(
VisualEffectView { width: 200; height: 200; effectStyle: VisualEffectView.Dark })"));
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->blursBackdrop());
    EXPECT_LT(stage.grab().pixelColor(100, 100).lightness(), 80);
}

TEST(VisualEffectView, ChoosesWhatLiesBehind) {
    uitest::Stage stage(300, 300);
    stage.load(R"(
Item {
    objectName: "root"
    width: 300; height: 300
    View { id: grid; objectName: "grid"; width: 300; height: 300; backgroundColor: "#336699" }
    View { objectName: "elsewhere"; x: 0; y: 250; width: 40; height: 40; backgroundColor: "black" }
    Item {
        objectName: "sheet"
        y: 100; width: 300; height: 200
        VisualEffectView { objectName: "auto"; width: 300; height: 100 }
        VisualEffectView { objectName: "ancestor"; y: 100; width: 300; height: 100; backdrop: parent }
    }
    View { objectName: "other"; x: 200; width: 100; height: 80; backgroundColor: "yellow" }
    VisualEffectView { objectName: "overOther"; x: 200; width: 100; height: 80 }
    VisualEffectView { objectName: "explicit"; x: 200; width: 100; height: 80; backdrop: grid }
})");
    auto find = [&](const char* name) {
        return uitest::Stage::findItem(stage.window->contentItem(), QString::fromLatin1(name));
    };
    struct Case {
        const char* pane;
        const char* expected;
    };
    // A pane alone in its container looks one level up and takes the item drawn below under its centre
    // (the grid, not the small view that only touches it); an ancestor is never a backdrop (it would capture
    // the pane itself); an explicit backdrop wins over the nearest item below; without one the nearest wins.
    for (const Case& c : {Case{"auto", "grid"}, Case{"ancestor", "grid"}, Case{"explicit", "grid"},
                          Case{"overOther", "other"}}) {
        SCOPED_TRACE(c.pane);
        auto* pane = qobject_cast<platform::VisualEffectView*>(find(c.pane));
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->effectiveBackdrop(), find(c.expected));
    }
}

TEST(UIImageViewBlur, BlursWithTheFilterEnginesGaussianOfTheNamedRadius) {
    // A hard edge from black to white at x = 100. The Gaussian of standard deviation 8 (the radius), in
    // linear light, leaves Φ(d / 8) of white at distance d from the edge.
    QImage edge(200, 60, QImage::Format_ARGB32_Premultiplied);
    edge.fill(Qt::white);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            edge.setPixelColor(x, y, Qt::black);
    const QImage shown = ui::UIImageViewBlur::blurredPicture(edge, 8);
    ASSERT_EQ(shown.size(), QSize(180, 40)) << "cropped to the picture inset by 10";
    auto phi = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
    for (int x : {84, 92, 96, 100, 104, 108, 116}) {
        SCOPED_TRACE(x);
        const double expected = srgb(phi((x + 0.5 - 100) / 8));
        EXPECT_NEAR(shown.pixelColor(x - 10, 20).red(), expected, 8);
    }
    // Radius 0 leaves the picture sharp (only cropped).
    const QImage sharp = ui::UIImageViewBlur::blurredPicture(edge, 0);
    EXPECT_EQ(sharp.pixelColor(89, 20).red(), 0);
    EXPECT_EQ(sharp.pixelColor(90, 20).red(), 255);
}

TEST(TextView, EditsWithQtsEditorCaretSelectionClipboardAndUndo) {
    uitest::Stage stage(320, 200);
    auto* view = qobject_cast<platform::TextView*>(stage.load(R"(
TextView { x: 10; y: 10; width: 300; height: 100; backgroundColor: "#eeeeee"
           insetTop: 12; insetLeft: 16; insetBottom: 12; insetRight: 16 })"));
    ASSERT_NE(view, nullptr);
    QQuickItem* editor = view->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->inherits("QQuickTextEdit"));
    // The insets place the editor; the app's font is the default.
    EXPECT_EQ(editor->position(), QPointF(16, 12));
    EXPECT_EQ(editor->size(), QSizeF(268, 76));
    EXPECT_TRUE(view->font().family().startsWith(QStringLiteral("Outfit")))
        << view->font().family().toStdString();

    // A tap in the insets starts editing too.
    stage.click({14, 14});
    EXPECT_TRUE(editor->hasActiveFocus());
    type(stage.window.get(), QStringLiteral("hello world"));
    EXPECT_EQ(view->text(), QStringLiteral("hello world"));
    // Selection and typing over it, the clipboard, undo.
    QTest::keyClick(stage.window.get(), Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keyClick(stage.window.get(), Qt::Key_C, Qt::ControlModifier);
    type(stage.window.get(), QStringLiteral("there"));
    EXPECT_EQ(view->text(), QStringLiteral("hello there"));
    QTest::keyClick(stage.window.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(view->text(), QStringLiteral("hello thereworld"));
    QTest::keyClick(stage.window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view->text(), QStringLiteral("hello there"));
    // Text set from code reaches the editor; a read-only view takes no typing.
    view->setText(QStringLiteral("from code"));
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("from code"));
    view->setEditable(false);
    type(stage.window.get(), QStringLiteral("x"));
    EXPECT_EQ(view->text(), QStringLiteral("from code"));
}

TEST(UITextViewPlaceholder, ShowsThePlaceholderInItsFontWhileTheTextIsEmpty) {
    uitest::Stage stage(320, 200);
    auto* view = qobject_cast<ui::UITextViewPlaceholder*>(stage.load(R"(
UITextViewPlaceholder { width: 300; height: 44; placeHolder: "Say something"; insetLeft: 14
                        font: Appearance.font("Outfit-Medium", 17) })"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->label()->text(), QStringLiteral("Say something"));
    EXPECT_EQ(view->label()->font(), view->font());
    EXPECT_EQ(view->label()->x(), 14) << "the placeholder starts where the text does";
    struct Step {
        const char* name;
        QString text;
        QString shown;
    };
    for (const Step& s : {Step{"set", QStringLiteral("Hello"), QString()},
                          Step{"emptied", QString(), QStringLiteral("Say something")},
                          Step{"spaces only", QStringLiteral("  "), QString()}}) {
        SCOPED_TRACE(s.name);
        view->setText(s.text);
        EXPECT_EQ(view->label()->text(), s.shown);
    }
}

TEST(TextField, OneLineWithAPlaceholderOnQtsTextInput) {
    uitest::Stage stage(320, 120);
    auto* field = qobject_cast<platform::TextField*>(stage.load(R"(
TextField { x: 10; y: 10; width: 300; height: 44; placeholder: "Album name"; placeholderColor: "#404040"
            insetLeft: 12; insetRight: 12 })"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->editor(), nullptr);
    EXPECT_TRUE(field->editor()->inherits("QQuickTextInput"));
    EXPECT_TRUE(field->showsPlaceholder());
    const QImage empty = stage.grab();
    stage.click({160, 32});
    type(stage.window.get(), QStringLiteral("Trips"));
    QTest::keyClick(stage.window.get(), Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("Trips")) << "one line: Return adds nothing";
    EXPECT_FALSE(field->showsPlaceholder());
    // The editor is centred vertically in the field.
    EXPECT_NEAR(field->editor()->y() + field->editor()->height() / 2, 22, 1);
    // The placeholder was drawn (dark pixels where its glyphs are) and is gone with text.
    auto darkPixels = [](const QImage& image) {
        int n = 0;
        for (int x = 22; x < 120; ++x)
            for (int y = 20; y < 44; ++y)
                n += image.pixelColor(x, y).lightness() < 200;
        return n;
    };
    EXPECT_GT(darkPixels(empty), 20);
    field->setText(QString());
    EXPECT_TRUE(field->showsPlaceholder());
}
