// The two small views other screens place: the before/after wipe and the rotated mask, on real pixels.
#include "screens/creation/BeforeAfterPreview.h"
#include "UiStage.h"
#include "platform/ui/Animator.h"

#include <gtest/gtest.h>

using screens::BeforeAfterPreview;
using screens::RotateCropper;

namespace {

QImage solid(QColor c) {
    QImage i(64, 64, QImage::Format_RGB32);
    i.fill(c);
    return i;
}

} // namespace

TEST(BeforeAfterPreview, TheBarDividesBeforeFromAfter) {
    uitest::Stage stage(300, 400);
    auto* preview = new BeforeAfterPreview(stage.window->contentItem());
    preview->setPosition({50, 50});
    preview->setSize({200, 300});
    preview->setImageBefore(solid(Qt::red));
    preview->setImageAfter(solid(Qt::blue));
    stage.settle();
    EXPECT_TRUE(preview->isWiping());
    EXPECT_EQ(preview->image(0)->image().pixelColor(0, 0), QColor(Qt::red));
    // Mid-wipe: the bar at 120 points from the left edge.
    for (qreal at : {120.0, 30.0}) {
        SCOPED_TRACE(at);
        preview->slider()->setX(at - 1.5);
        stage.settle();
        EXPECT_NEAR(preview->sliderLeading(), at, 1e-9);
        const QImage shot = stage.grab();
        EXPECT_TRUE(uitest::near(shot.pixelColor(50 + int(at) - 10, 200), Qt::red, 20));
        EXPECT_TRUE(uitest::near(shot.pixelColor(50 + int(at) + 10, 200), Qt::blue, 20));
        EXPECT_TRUE(uitest::near(shot.pixelColor(50 + int(at), 200), Qt::white, 40)) << "the bar";
    }
    delete preview;
}

TEST(BeforeAfterPreview, TheWipeRunsOutAndBackWithThePicturesZooming) {
    uitest::Stage stage(300, 400);
    platform::Animator::setTimeScale(0);
    auto* preview = new BeforeAfterPreview(stage.window->contentItem());
    preview->setSize({200, 300});
    stage.settle();
    // One whole round at time scale 0: back at the start, pictures at 1.2 again.
    EXPECT_NEAR(preview->sliderLeading(), -10, 1e-9);
    EXPECT_NEAR(preview->image(0)->viewTransform().sx, BeforeAfterPreview::ZOOM, 1e-9);
    EXPECT_NEAR(preview->image(1)->viewTransform().sx, BeforeAfterPreview::ZOOM, 1e-9);
    delete preview;
}

TEST(RotateCropper, ShowsItselfOnlyInsideTheRotatedInsetBounds) {
    uitest::Stage stage(300, 300);
    auto* cropper = new RotateCropper(stage.window->contentItem());
    cropper->setPosition({50, 50});
    cropper->setSize({200, 200});
    cropper->setInsetsLT({20, 60});
    cropper->setInsetsRB({20, 60});
    stage.settle();
    // Unrotated: a band 160 wide, 80 high.
    EXPECT_TRUE(cropper->pointInside({100, 100}));
    EXPECT_FALSE(cropper->pointInside({100, 30}));
    cropper->setAngle(90);
    stage.settle();
    // A quarter turn about the centre: now 80 wide, 160 high.
    EXPECT_TRUE(cropper->pointInside({100, 30}));
    EXPECT_FALSE(cropper->pointInside({30, 100}));
    const QImage shot = stage.grab();
    EXPECT_TRUE(uitest::near(shot.pixelColor(150, 90), Qt::red, 10));
    EXPECT_TRUE(uitest::near(shot.pixelColor(90, 150), Qt::white, 10)) << "masked away";
    delete cropper;
}
