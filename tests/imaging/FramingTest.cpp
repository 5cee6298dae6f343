/*
 * Checks the framing geometry against fixed numbers. frameAspect and fitSize choose a frame's size
 * inside a 300 × 400 gallery, isColumn decides whether the two halves sit side by side or one
 * above the other, and paneFit and visibleRect place the content inside a pane under zoom and
 * scroll. composeFrame draws the photo and the adjusted picture into an exported frame, and the
 * test reads single pixels to see which picture landed where.
 */
#include "imaging/Framing.h"

#include <gtest/gtest.h>

using imaging::fitSize;
using imaging::frameAspect;
using Ratio = STVResultValues::Ratio;
using Preview = STVResultValues::Preview;

namespace {
// Compares both sides within 1e-9, since the sizes come from divisions such as 800 / 3.
void expectSize(const std::optional<QSizeF>& actual, const QSizeF& expected) {
    ASSERT_TRUE(actual.has_value());
    EXPECT_NEAR(actual->width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual->height(), expected.height(), 1e-9);
}
} // namespace

// Worked cases: 16:9 at width 300 gives height 300 × 9 / 16 = 168.75. 9:16 is held by the height
// of 400, giving width 400 × 9 / 16 = 225. An original 512 × 768 twin has the aspect of two such
// pictures side by side, 1024:768, so 300 × 225. Alone it is 2:3, so 800 / 3 × 400.
TEST(Framing, FrameSizesInA300By400Gallery) {
    struct Case {
        const char* name;
        Ratio ratio;
        Preview preview;
        std::optional<QSizeF> picture;
        QSizeF frame;
        bool column;
    } cases[] = {
        {"16:9", Ratio::m16_9, Preview::single, std::nullopt, QSizeF(300, 168.75), false},
        {"9:16", Ratio::m9_16, Preview::twin, std::nullopt, QSizeF(225, 400), true},
        {"Square", Ratio::square, Preview::single, std::nullopt, QSizeF(300, 300), false},
        {"original twin", Ratio::original, Preview::twin, QSizeF(512, 768), QSizeF(300, 225), false},
        {"original single", Ratio::original, Preview::single, QSizeF(512, 768), QSizeF(800.0 / 3, 400), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = fitSize(true, 300, 400, frameAspect(c.ratio, c.preview, c.picture));
        expectSize(frame, c.frame);
        EXPECT_EQ(imaging::isColumn(*frame), c.column);
    }
    // With false as the first argument, the square comes out 400 × 400, larger than the 300 width
    // the same call fits within when the argument is true.
    expectSize(fitSize(false, 300, 400, frameAspect(Ratio::square, Preview::single, std::nullopt)),
               QSizeF(400, 400));
    // An original ratio without a picture size gives fitSize nothing to work with, and the result
    // is empty.
    EXPECT_FALSE(fitSize(true, 300, 400, frameAspect(Ratio::original, Preview::single, std::nullopt)));
}

// A frame counts as a column only when its height exceeds its width by more than 10: 210 against
// 200 is still a row, 210.1 is a column.
TEST(Framing, RowOrColumnAtTheTenPointThreshold) {
    EXPECT_FALSE(imaging::isColumn(QSizeF(200, 209.9)));
    EXPECT_FALSE(imaging::isColumn(QSizeF(200, 210)));
    EXPECT_TRUE(imaging::isColumn(QSizeF(200, 210.1)));
}

TEST(Framing, PaneFitCoversAndCentresAndTheVisibleRectFollowsZoomAndScroll) {
    // A 1000 × 500 picture covering a 150 × 300 pane is scaled by max(150 / 1000, 300 / 500) = 0.6
    // to 600 × 300, and is centred by (600 − 150) / 2 = 225.
    const auto fit = imaging::paneFit(QSizeF(1000, 500), QSizeF(150, 300));
    EXPECT_EQ(fit.contentSize, QSizeF(600, 300));
    EXPECT_EQ(fit.contentOffset, QPointF(225, 0));
    // The visible rectangle is the offset negated at the content size times the zoom: zoom 2
    // doubles 600 × 300 to 1200 × 600.
    EXPECT_EQ(imaging::visibleRect(fit.contentSize, 1, fit.contentOffset), QRectF(-225, 0, 600, 300));
    EXPECT_EQ(imaging::visibleRect(fit.contentSize, 2, QPointF(10, 20)), QRectF(-10, -20, 1200, 600));
}

TEST(Framing, TwinExportPlacesEachHalfAtThePaneBorder) {
    QImage photo(100, 100, QImage::Format_RGB32);
    photo.fill(Qt::red);
    QImage adjusted(100, 100, QImage::Format_RGB32);
    adjusted.fill(Qt::blue);
    // Each pane is 150 × 300 points; each picture covers its pane.
    const QRectF paneRect(-75, 0, 300, 300);
    const QImage out =
        imaging::composeFrame(photo, adjusted, paneRect, paneRect, QSizeF(300, 300), Preview::twin);
    // Without the last argument this 300 × 300 frame exports at four times its size, so the border
    // between the halves lies at x = 600.
    ASSERT_EQ(out.size(), QSize(1200, 1200));
    EXPECT_EQ(QColor(out.pixel(10, 600)), QColor(Qt::red));
    EXPECT_EQ(QColor(out.pixel(590, 600)), QColor(Qt::red));
    EXPECT_EQ(QColor(out.pixel(610, 600)), QColor(Qt::blue));
    EXPECT_EQ(QColor(out.pixel(1190, 10)), QColor(Qt::blue));

    // A column frame puts the second half below.
    const QImage column = imaging::composeFrame(photo, adjusted, QRectF(0, 0, 200, 200),
                                                QRectF(0, 0, 200, 200), QSizeF(200, 400), Preview::twin, 1);
    // Here the scale is 1 and the frame is a column, so red fills the top 200 rows and blue the
    // bottom 200.
    ASSERT_EQ(column.size(), QSize(200, 400));
    EXPECT_EQ(QColor(column.pixel(100, 100)), QColor(Qt::red));
    EXPECT_EQ(QColor(column.pixel(100, 300)), QColor(Qt::blue));

    // Single: only the adjusted picture, in its rectangle; none draws nothing.
    const QImage single = imaging::composeFrame(photo, adjusted, std::nullopt, QRectF(0, 0, 50, 50),
                                                QSizeF(100, 100), Preview::single, 1);
    // Only the adjusted picture is drawn in single mode, filling its 50 × 50 rectangle; the rest
    // of the frame stays transparent.
    EXPECT_EQ(QColor(single.pixel(25, 25)), QColor(Qt::blue));
    EXPECT_EQ(qAlpha(single.pixel(75, 75)), 0);
    const QImage empty = imaging::composeFrame(photo, adjusted, std::nullopt, std::nullopt, QSizeF(100, 100),
                                               Preview::twin, 1);
    EXPECT_EQ(qAlpha(empty.pixel(50, 50)), 0);
    // A zero frame size yields a null image.
    EXPECT_TRUE(
        imaging::composeFrame(photo, adjusted, paneRect, paneRect, QSizeF(0, 0), Preview::twin).isNull());
}
