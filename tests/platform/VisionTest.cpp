#include "platform/Vision.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(Vision, NoBitmapMeansTheRequestCannotRun) {
    EXPECT_FALSE(platform::detectFaceRectangles(QImage()).has_value());
    EXPECT_FALSE(platform::detectHumanRectangles(QImage()).has_value());
}

TEST(Vision, APlainGradientHasNoFaces) {
    const auto faces = platform::detectFaceRectangles(testsupport::gradientPicture(640, 480));
    ASSERT_TRUE(faces.has_value());
    EXPECT_TRUE(faces->isEmpty());
}

TEST(Vision, NormalisedBoxesHaveTheirOriginAtTheBottomLeft) {
    // A box in the top-left quarter of a 200 × 100 picture, normalised with a bottom-left origin.
    const QRectF n(0.0, 0.5, 0.5, 0.5);
    EXPECT_EQ(platform::denormalizedRect(n, QSizeF(200, 100)), QRectF(0, 0, 100, 50));
}
