// The display render of what a pane shows: the part of the art at the pane's pixel size, against the full
// render scaled the same way; and the trailing render that shows the last value after the throttle.
#include "imaging/ModelAdjustManager.h"
#include "platform/Queues.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace imaging;

namespace {

// Per-channel absolute differences between two pictures: mean is the average over every channel of
// every pixel, worst the largest single one.
struct Difference {
    double mean = 0;
    int worst = 0;
};

Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    // A size mismatch reports 256, one more than any channel difference can be, so a later
    // EXPECT_LE on worst fails.
    if (a.size() != b.size()) {
        d.worst = 256;
        return d;
    }
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // All four channels, alpha included, count equally; a pixel drawn where the other is
            // transparent shows up through alpha.
            for (int c : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))}) {
                sum += c;
                d.worst = std::max(d.worst, c);
            }
        }
    }
    // The divisor counts channels, not pixels: a 200 × 300 pane gives 4 × 60000 = 240000 samples.
    d.mean = sum / (4.0 * a.width() * a.height());
    return d;
}

// Moves five adjustments away from neutral so the render clearly differs from the plain picture;
// the sharpen step is what makes local edge differences possible.
void moveSome(ModelAdjustManager& m) {
    m.adjust(ModelAdjustType::exposure).setNormalized(0.3);
    m.adjust(ModelAdjustType::saturation).setNormalized(-0.4);
    m.adjust(ModelAdjustType::warmth).setNormalized(0.5);
    m.adjust(ModelAdjustType::sharpen).setNormalized(0.6);
    m.adjust(ModelAdjustType::highlight).setNormalized(0.5);
}

} // namespace

TEST(DisplayRender, APaneRegionLooksLikeTheFullRenderAtThatSize) {
    const QImage picture = testsupport::gradientPicture(800, 1200);
    ModelAdjustManager manager;
    moveSome(manager);
    // The reference path renders the whole picture once at full size and then scales a region of
    // it, while renderDisplayRegion below adjusts only the region at the pane's size; the test
    // expects both to agree closely.
    const DisplaySource full(manager.renderImage(picture)); // what the export draws from
    const DisplaySource source(picture);
    struct Case {
        const char* name;
        QRectF rect;
        QSize target;
    };
    // The rectangles are in art pixels and the targets in pane pixels: 160 × 240 shown at 200 ×
    // 300 is a 1.25× magnification, 50 × 75 at 200 × 300 is 4×.
    const Case cases[] = {
        {"whole art in a small pane", QRectF(0, 0, 800, 1200), QSize(200, 300)},
        {"zoomed five times", QRectF(300, 500, 160, 240), QSize(200, 300)},
        {"magnified beyond its pixels", QRectF(10, 10, 50, 75), QSize(200, 300)},
        {"aspect-fill crop of a wide pane", QRectF(0, 400, 800, 400), QSize(366, 183)},
        {"reaching past the top-left", QRectF(-100, -150, 400, 600), QSize(200, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage shown = manager.renderDisplayRegion(source, c.rect, c.target);
        ASSERT_EQ(shown.size(), c.target);
        // The rendered region is converted to ARGB32 premultiplied before its pixels are compared
        // with the reference region.
        const Difference d = compare(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                     full.region(c.rect, c.target));
        EXPECT_LT(d.mean, 2.0);
        EXPECT_LE(d.worst, 40); // a sharpened edge may differ locally; the picture as a whole may not
    }
    // Past the picture's edge nothing is drawn.
    const QImage edge = manager.renderDisplayRegion(source, QRectF(-100, -150, 400, 600), QSize(200, 300));
    // The rectangle starts at (-100, -150) and 400 art pixels span 200 pane pixels, a scale of
    // 0.5: pane pixel (10, 10) falls on art (-80, -130), outside the picture, while (150, 250)
    // falls on (200, 350), inside it.
    EXPECT_EQ(qAlpha(edge.pixel(10, 10)), 0);
    EXPECT_EQ(qAlpha(edge.pixel(150, 250)), 255);
}

TEST(DisplayRender, ARegionStartsFromTheSmallestLevelThatIsLargeEnough) {
    const DisplaySource source(testsupport::gradientPicture(2048, 3072));
    // levelCount stays zero until a region is first asked for.
    EXPECT_EQ(source.levelCount(), 0) << "levels are made on first use";
    const QImage small = source.region(QRectF(0, 0, 2048, 3072), QSize(256, 384));
    EXPECT_EQ(small.size(), QSize(256, 384));
    // A target eight times smaller than the 2048 × 3072 source is expected to leave at least four
    // levels built.
    EXPECT_GE(source.levelCount(), 4);
    // A default-constructed source and an empty target size both yield a null image rather than a
    // render.
    EXPECT_TRUE(DisplaySource().region(QRectF(0, 0, 10, 10), QSize(5, 5)).isNull());
    EXPECT_TRUE(source.region(QRectF(0, 0, 10, 10), QSize()).isNull());
}

TEST(DisplayRender, ADroppedRequestIsRenderedWhenTheWindowPassesWithTheLastValue) {
    ModelAdjustManager manager;
    double now = 5000.0;
    // The manager reads time only through this clock, so the throttle window is driven entirely by
    // the test's now.
    manager.setClock([&] { return now; });
    const DisplaySource source(testsupport::gradientPicture(120, 90));
    const QRectF all(0, 0, 120, 90);
    std::vector<std::pair<int, QImage>> delivered;
    manager.renderForDisplay(true, source, all, QSize(60, 45),
                             [&](QImage p) { delivered.emplace_back(1, p); });
    // Requests 2 and 3 come 0.005 apart after the first, inside the throttle window, so both are
    // expected to be dropped.
    now += 0.005;
    manager.adjust(ModelAdjustType::saturation).setNormalized(0.5);
    manager.renderForDisplay(true, source, all, QSize(60, 45),
                             [&](QImage p) { delivered.emplace_back(2, p); });
    now += 0.005;
    // The ruler stops here: this request is dropped too, and it is the one that must be shown.
    manager.adjust(ModelAdjustType::saturation).setNormalized(-1);
    manager.renderForDisplay(true, source, all, QSize(60, 45),
                             [&](QImage p) { delivered.emplace_back(3, p); });
    // Moving past the window lets the trailing render run, and it must use the value set at
    // request 3.
    now += 0.050;
    ASSERT_TRUE(testsupport::waitUntil([&] { return delivered.size() >= 2; }));
    // Deliveries may arrive in any order, so they are sorted by their tag before the tags are
    // checked.
    std::sort(delivered.begin(), delivered.end(), [](auto& a, auto& b) { return a.first < b.first; });
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].first, 1);
    EXPECT_EQ(delivered[1].first, 3);
    // Saturation at -1 leaves no colour, so red and blue of a pixel may differ by at most 2.
    const QRgb grey = delivered[1].second.pixel(50, 5);
    EXPECT_LE(std::abs(qRed(grey) - qBlue(grey)), 2) << "the last value (no colour) is on screen";
    EXPECT_DOUBLE_EQ(manager.time(), now) << "the trailing render counts as the accepted one";
}

// Only the first request is delivered directly; the second is dropped and would be the trailing
// one, and it would add 100.
TEST(DisplayRender, NoTrailingRenderAfterTheManagerIsGone) {
    auto manager = std::make_unique<ModelAdjustManager>();
    double now = 100.0;
    manager->setClock([&] { return now; });
    const QImage picture = testsupport::gradientPicture(16, 16);
    int delivered = 0;
    manager->renderForDisplay(true, picture, [&](QImage) { ++delivered; });
    manager->renderForDisplay(true, picture, [&](QImage) { delivered += 100; }); // dropped, trailing
    // The manager is destroyed before the window passes, so its pending trailing render must not
    // run.
    manager.reset();
    bool later = false;
    // The marker on the main queue gives a trailing render time to appear; delivered must still be
    // exactly 1 afterwards.
    platform::mainQueue().asyncAfter(80, [&] { later = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return later && delivered >= 1; }));
    EXPECT_EQ(delivered, 1);
}
