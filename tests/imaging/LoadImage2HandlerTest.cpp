/*
 * Checks the loading effect built from a photo. LoadImage2Handler::prepare makes a working
 * picture, imageEffect, and a 190-bin histogram of its grey levels scaled to add up to 255. On
 * each tick, LoadEffectSweep advances its intensity and picks contour levels t1 and t2 from that
 * histogram. lineImages draws glowing contour lines at two levels, frames renders them in the
 * background and answers on the main thread while refusing overlapping requests, and revealFrame
 * blends the photo into the result. Further tests cover an unusable second photo and how far the
 * half-resolution glow strays from the exact one.
 */
#include "imaging/LoadImage2Handler.h"
#include "platform/filters/FilterContext.h"
#include "support/TestSupport.h"

#include <QColor>
#include <gtest/gtest.h>

#include <numeric>
#include <set>

using imaging::LoadEffectSweep;
using imaging::LoadImage2Handler;

namespace {

// 300 × 400 grey picture whose top 200 rows are at top and bottom 200 rows at bottom, so each
// level covers exactly half the pixels.
QImage twoLevels(int top, int bottom) {
    QImage p(300, 400, QImage::Format_RGB32);
    for (int y = 0; y < 400; ++y) {
        const int v = y < 200 ? top : bottom;
        for (int x = 0; x < 300; ++x) {
            p.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return p;
}

// Indices of the histogram bins holding any pixels, in ascending order.
std::vector<int> nonEmptyBins(const std::vector<float>& h) {
    std::vector<int> out;
    for (size_t i = 0; i < h.size(); ++i) {
        if (h[i] > 0) {
            out.push_back(int(i));
        }
    }
    return out;
}

} // namespace

TEST(LoadingEffect, HistogramOfTwoKnownLevels) {
    LoadImage2Handler handler;
    handler.prepare(twoLevels(220, 60));
    ASSERT_FALSE(handler.imageEffect().isNull());
    // A 300 × 400 photo keeps its size in the working picture.
    EXPECT_EQ(handler.imageEffect().extent(), QRect(0, 0, 300, 400)); // the shorter side is 300
    ASSERT_EQ(handler.histogram().size(), 190u);
    const auto bins = nonEmptyBins(handler.histogram());
    ASSERT_EQ(bins.size(), 2u);
    // Each level holds exactly half the pixels, so the two non-empty bins must be equal.
    EXPECT_FLOAT_EQ(handler.histogram()[bins[0]], handler.histogram()[bins[1]]);
    // Every pixel lies in a kept bin: the fractions times the scale of 255 add up to 255.
    EXPECT_NEAR(handler.totalHistogram(), 255.0, 1e-3);
    EXPECT_NEAR(std::accumulate(handler.histogram().begin(), handler.histogram().end(), 0.0), 255.0, 1e-3);
}

// With a single grey level, every level the sweep picks, t1 and any shown t2 alike, must be that
// same level.
TEST(LoadingEffect, UniformGreyKeepsBothLinesOnOneLevel) {
    LoadImage2Handler handler;
    handler.prepare(twoLevels(128, 128));
    ASSERT_EQ(nonEmptyBins(handler.histogram()).size(), 1u);
    LoadEffectSweep sweep;
    std::set<double> levels;
    for (int i = 0; i < 150; ++i) {
        const auto step = sweep.tick(handler.histogram(), handler.totalHistogram());
        levels.insert(step.t1);
        // t2 counts only on ticks where the second line is shown.
        if (step.showLine2) {
            levels.insert(step.t2);
        }
    }
    EXPECT_EQ(levels.size(), 1u);
}

// Top half at 230, bottom half at 100. Tick k leaves the intensity at k / 60, as the clock test
// below shows, so levels[28] belongs to intensity 29 / 60 and levels[30] to 31 / 60. t1 stays on
// the bright bin while the intensity is below one half, and moves to the dark bin past it.
TEST(LoadingEffect, HalfBrightHalfDarkJumpsHalfwayThroughTheSweep) {
    LoadImage2Handler handler;
    handler.prepare(twoLevels(230, 100));
    LoadEffectSweep sweep;
    std::vector<double> levels;
    for (int i = 0; i < 58; ++i) {
        levels.push_back(sweep.tick(handler.histogram(), handler.totalHistogram()).t1);
    }
    const double bright = levels.front();
    const double dark = levels.back();
    // The two levels must be more than 0.3 apart, so the jump cannot be mistaken for drift within
    // a single bin.
    EXPECT_GT(bright, dark + 0.3);
    // Bright for the first half of the sweep (intensity below 0.5), dark after.
    EXPECT_EQ(levels[28], bright); // intensity 29/60
    EXPECT_EQ(levels[30], dark);   // intensity 31/60
}

// Sweep timing on a flat histogram: 59 ticks bring the intensity to 59 / 60, and the 60th wraps it
// to 0.01 rather than to 0.
TEST(LoadingEffect, SweepClock) {
    const std::vector<float> histogram(190, 1.0f);
    LoadEffectSweep sweep;
    for (int i = 0; i < 59; ++i) {
        sweep.tick(histogram, 190);
    }
    EXPECT_NEAR(sweep.intensity, 59.0 / 60.0, 1e-12);
    sweep.tick(histogram, 190);
    EXPECT_DOUBLE_EQ(sweep.intensity, 0.01);
    EXPECT_DOUBLE_EQ(LoadEffectSweep::INTERVAL, 0.02);

    LoadEffectSweep second;
    int firstShown = 0;
    // The second line first appears on tick 31, and from then on its intensity trails the first by
    // 30 / 60.
    for (int i = 1; i <= 40 && firstShown == 0; ++i) {
        if (second.tick(histogram, 190).showLine2) {
            firstShown = i;
        }
    }
    EXPECT_EQ(firstShown, 31);
    EXPECT_NEAR(second.intensity - second.intensity2, 30.0 / 60.0, 1e-9);

    struct Case {
        double position;
        double alpha;
    } alphas[] = {{0.05, 0.5}, {0.5, -1}, {0.9, 0.5}, {0.1, -1}, {0.8, -1}};
    for (const auto& c : alphas) {
        SCOPED_TRACE(c.position);
        EXPECT_NEAR(LoadEffectSweep::alphaFor(c.position), c.alpha, 1e-12);
    }
    // An empty histogram with a zero total yields zero bins, not an error.
    EXPECT_EQ(LoadEffectSweep::binsFromTop({}, 0, 0.5), 0);
}

// By these numbers the band is the level ± 0.013, clamped to [0, 1]. For example, 0.005 − 0.013 is
// clamped up to 0, and 0.995 + 0.013 is clamped down to 1.
TEST(LoadingEffect, BandThresholdsAreClamped) {
    EXPECT_EQ(LoadImage2Handler::bandThresholds(0.005), std::make_pair(0.0, 0.018));
    const auto high = LoadImage2Handler::bandThresholds(0.995);
    EXPECT_NEAR(high.first, 0.982, 1e-12);
    EXPECT_EQ(high.second, 1.0);
}

TEST(LoadingEffect, ContourLineSitsWhereTheLevelIsCrossedInTheHueOfTheLevel) {
    // A horizontal ramp: the grey level rises from left to right, so a level is crossed on one column.
    QImage ramp(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            // Grey runs from 0 at x = 0 to 255 at x = 399, so each level is crossed in a single
            // column of every row.
            const int v = 255 * x / 399;
            ramp.setPixel(x, y, qRgb(v, v, v));
        }
    }
    LoadImage2Handler handler;
    handler.prepare(ramp);
    const double level = 0.3;
    const auto [line1, line2] = handler.lineImages(level, level);
    const platform::FilterContext context;
    const QImage picture = context.render(line1);
    ASSERT_EQ(picture.size(), QSize(400, 300));
    // The brightest column of the middle row is the line.
    const int y = 150;
    int lineX = 0;
    int best = -1;
    // The line's column in the middle row is taken as the one with the highest alpha; ties keep
    // the leftmost.
    for (int x = 0; x < picture.width(); ++x) {
        const int a = qAlpha(picture.pixel(x, y));
        if (a > best) {
            best = a;
            lineX = x;
        }
    }
    ASSERT_GT(best, 128);
    // The working picture is read at that one pixel in float; its channel 1 must sit within 0.03
    // of the level.
    const std::vector<float> grey = context.renderFloat(handler.imageEffect(), QRect(lineX, y, 1, 1));
    EXPECT_NEAR(grey[1], level, 0.03) << "the line is where the (linear) grey level is " << level;
    // Far from the line there is nothing.
    EXPECT_EQ(qAlpha(picture.pixel(lineX > 200 ? 10 : 390, y)), 0);
    // The glow's white core sits over a halo in the level's hue: the most coloured pixel near the line
    // carries that hue.
    QColor mostColoured;
    // Looks 30 columns either side of the line, clamped to the picture, and skips nearly
    // transparent pixels.
    for (int dx = -30; dx <= 30; ++dx) {
        const QColor c = QColor::fromRgba(picture.pixel(std::clamp(lineX + dx, 0, 399), y));
        if (c.alpha() > 20 && c.hsvSaturationF() > mostColoured.hsvSaturationF()) {
            mostColoured = c;
        }
    }
    EXPECT_GT(mostColoured.hsvSaturationF(), 0.05);
    // The hue fraction of the halo is expected to match the level itself: level 0.3 gives hue 0.3
    // ± 0.06.
    EXPECT_NEAR(mostColoured.hsvHueF(), level, 0.06);
}

TEST(LoadingEffect, FramesAnswerOnTheMainThreadAndDropRequestsWhileBusy) {
    LoadImage2Handler empty;
    // An unprepared handler refuses frames and never calls the completion.
    EXPECT_FALSE(empty.frames(0.5, 0.5, [](const QImage&, const QImage&) { FAIL(); }));

    LoadImage2Handler handler;
    handler.prepare(testsupport::gradientPicture(300, 400));
    int answers = 0;
    QSize size;
    const auto completion = [&](const QImage& a, const QImage& b) {
        ++answers;
        size = a.size();
        EXPECT_EQ(b.size(), a.size());
    };
    EXPECT_TRUE(handler.frames(0.6, 0.4, completion));
    // A second request made while the first is still rendering may be refused, so the count
    // expected depends on what it returned.
    const bool second = handler.frames(0.6, 0.4, completion); // usually still busy
    ASSERT_TRUE(testsupport::waitUntil([&] { return answers >= 1 + (second ? 1 : 0); }));
    // The extra 50 ms wait lets a stray second answer show before the count is checked.
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(answers, 1 + (second ? 1 : 0));
    EXPECT_EQ(size, QSize(300, 400));
}

TEST(LoadingEffect, RevealGoesFromThePhotoToTheResult) {
    QImage photo(300, 300, QImage::Format_RGB32);
    photo.fill(qRgb(200, 30, 30));
    QImage result(300, 300, QImage::Format_RGB32);
    result.fill(qRgb(30, 30, 200));
    LoadImage2Handler handler;
    QImage frame;
    // Arguments of 0 and 0 give the photo's red of 200, and 0 and 1 give the result's blue of 200,
    // each within 2.
    handler.revealFrame(photo, result, 0, 0, [&](const QImage& f) { frame = f; });
    ASSERT_EQ(frame.size(), QSize(300, 300));
    EXPECT_NEAR(qRed(frame.pixel(150, 150)), 200, 2);
    handler.revealFrame(photo, result, 0, 1, [&](const QImage& f) { frame = f; });
    EXPECT_NEAR(qBlue(frame.pixel(150, 150)), 200, 2);
    // A flash: positive exposure brightens the mix.
    handler.revealFrame(photo, result, 0.86, 0.5, [&](const QImage& f) { frame = f; });
    // Halfway through with a third argument of 0.86, red and blue together must exceed 230, more
    // than the 200 + 30 of a plain half mix.
    EXPECT_GT(qRed(frame.pixel(150, 150)) + qBlue(frame.pixel(150, 150)), 230);
    // A null photo yields a null frame.
    handler.revealFrame(QImage(), result, 0, 1, [&](const QImage& f) { frame = f; });
    EXPECT_TRUE(frame.isNull());
}

// A second photo that cannot be used must not leave the first photo's working copy and histogram behind
// with the new photo: the processor is unprepared, draws nothing, and a good photo later prepares it again.
TEST(LoadingEffect, AnUnusableSecondPhotoLeavesTheProcessorUnprepared) {
    // A null image, a 0 × 0 image and a 40 × 0 image; each is given after a good photo has been
    // prepared.
    const QImage unusable[] = {QImage(), QImage(QSize(0, 0), QImage::Format_RGB32),
                               QImage(QSize(40, 0), QImage::Format_ARGB32)};
    for (const QImage& second : unusable) {
        SCOPED_TRACE(testing::Message() << second.width() << "x" << second.height());
        LoadImage2Handler handler;
        handler.prepare(twoLevels(220, 60));
        ASSERT_FALSE(handler.imageEffect().isNull());

        // Preparing an unusable photo must clear the picture, the working picture, the histogram
        // and the total together, so that frames and lineImages have nothing to draw from.
        handler.prepare(second);
        EXPECT_TRUE(handler.image().isNull());
        EXPECT_TRUE(handler.imageEffect().isNull());
        EXPECT_TRUE(handler.histogram().empty());
        EXPECT_EQ(handler.totalHistogram(), 0.0f);
        EXPECT_FALSE(handler.frames(0.5, 0.5, [](const QImage&, const QImage&) { FAIL(); }));
        const auto [line1, line2] = handler.lineImages(0.5, 0.5);
        EXPECT_TRUE(line1.isNull());
        EXPECT_TRUE(line2.isNull());

        // A usable photo afterwards prepares the handler again from scratch: a uniform grey fills
        // one bin.
        handler.prepare(twoLevels(128, 128));
        EXPECT_EQ(handler.image().size(), QSize(300, 400));
        EXPECT_EQ(nonEmptyBins(handler.histogram()).size(), 1u);
    }
}

// The half-resolution glow against the exact one, on photo-like pictures and levels across the sweep: no
// 8-bit channel of a line picture is off by more than the stated tolerance, and on average far less.
TEST(LoadingEffect, TheHalfResolutionGlowStaysWithinItsToleranceOfTheExactGlow) {
    // Every rendering in this test goes through this one context.
    const platform::FilterContext context(platform::FilterContext::Options{1, false});
    // Three photos of different shapes and content, one mirrored, so the comparison is not tied to
    // a single layout.
    const QImage photos[] = {testsupport::gradientPicture(300, 400), twoLevels(220, 60),
                             testsupport::gradientPicture(400, 300).mirrored(true, false)};
    for (const QImage& photo : photos) {
        LoadImage2Handler exact;
        exact.setGlowAtHalfResolution(false);
        exact.prepare(photo);
        LoadImage2Handler fast;
        // The half-resolution glow is on by default; only the exact handler turns it off.
        ASSERT_TRUE(fast.glowAtHalfResolution());
        fast.prepare(photo);
        for (const double level : {0.2, 0.45, 0.62, 0.85}) {
            SCOPED_TRACE(testing::Message()
                         << photo.size().width() << "x" << photo.size().height() << " at " << level);
            // Each level is paired with its mirror, 1 − level, so both line pictures are checked
            // at two different levels.
            const auto [e1, e2] = exact.lineImages(level, 1 - level);
            const auto [f1, f2] = fast.lineImages(level, 1 - level);
            for (const auto& [a, b] : {std::pair{e1, f1}, std::pair{e2, f2}}) {
                const QImage x = context.render(a);
                const QImage y = context.render(b);
                ASSERT_EQ(x.size(), y.size());
                int worst = 0;
                double sum = 0;
                QPoint where;
                for (int row = 0; row < x.height(); ++row) {
                    for (int col = 0; col < x.width(); ++col) {
                        const QRgb p = x.pixel(col, row);
                        const QRgb q = y.pixel(col, row);
                        // The comparison covers every 8-bit channel, alpha included; where keeps
                        // the first pixel that reached the worst value.
                        for (const int d : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                            std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))}) {
                            sum += d;
                            if (d > worst) {
                                worst = d;
                                where = QPoint(col, row);
                            }
                        }
                    }
                }
                const double mean = sum / (4.0 * x.width() * x.height());
                // The worst single channel is held to GLOW_TOLERANCE_MAX, and the mean over all
                // channels to the tighter GLOW_TOLERANCE_MEAN.
                EXPECT_LE(worst, LoadImage2Handler::GLOW_TOLERANCE_MAX)
                    << "first worst pixel at " << where.x() << "," << where.y();
                EXPECT_LE(mean, LoadImage2Handler::GLOW_TOLERANCE_MEAN);
            }
        }
    }
}
