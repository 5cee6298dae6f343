/*
 * Checks the ten image adjustments and the manager that owns them. It covers the per-type table of
 * raw names, ranges, neutral and default values, and the mapping from a position in −1…1 to a
 * value. It also checks a new manager's starting positions, how adjustments that share one filter
 * write their own keys, committing and reverting, and decoding and encoding a JSON record.
 * Rendering is checked both directly and through the asynchronous, throttled display path. Each
 * test builds its own manager, and display renders deliver through a callback, so those tests poll
 * with waitUntil.
 */
#include "imaging/ModelAdjustManager.h"
#include "platform/filters/Filter.h"
#include "platform/filters/FilterContext.h"

#include "support/TestSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace imaging;

namespace {

// The lookup is dereferenced without a check, so callers must pass an exact raw name from the
// table; the lookup is case-sensitive, as "exposure" shows below.
ModelAdjustType T(const char* raw) {
    return *adjustTypeFromRawValue(QLatin1String(raw));
}

// Reads the two-component vector that warmth and tint jointly set on the temperature-and-tint
// filter; the tests call it only after filteredImage, so the value read is the one that render
// left.
platform::FilterValue targetNeutral(const ModelAdjustManager& m) {
    return m.filters()
        .at(QStringLiteral("CITemperatureAndTint"))
        ->value(QStringLiteral("inputTargetNeutral"));
}

} // namespace

// Rows must sit at the same index as their types in allAdjustTypes, because the loop pairs them by
// position; each type's parameter key must also be an input of the filter it names.
TEST(ModelAdjustType, TableRoundTripsRawValuesAndRanges) {
    struct Row {
        const char* raw;
        double lower, upper, neutral, deflt;
        bool oneSided;
    };
    const Row rows[] = {
        {"Exposure", -3, 3, 0, 0, false},
        {"Contrast", 0, 2, 1, 1, false},
        {"Saturation", -2, 2, 1, 1, false},
        {"Vibrance", -2, 2, 0, 0, false},
        {"Shadow", -1, 1, 0, 0, false},
        {"Highlight", 0, 1, 0, 1, true},
        {"Brightness", -1, 1, 0, 0, false},
        {"Sharpen", -2, 2, 0, 0.4, false},
        {"Warmth", 2500, 10500, 6500, 6500, false},
        {"Tint", -160, 160, 0, 0, false},
    };
    ASSERT_EQ(allAdjustTypes().size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(rows[i].raw);
        const ModelAdjustType type = allAdjustTypes()[i];
        EXPECT_EQ(rawValue(type), QLatin1String(rows[i].raw));
        EXPECT_EQ(adjustTypeFromRawValue(rawValue(type)), type);
        EXPECT_DOUBLE_EQ(valueRange(type).lower, rows[i].lower);
        EXPECT_DOUBLE_EQ(valueRange(type).upper, rows[i].upper);
        EXPECT_DOUBLE_EQ(neutralValue(type), rows[i].neutral);
        EXPECT_DOUBLE_EQ(defaultValue(type), rows[i].deflt);
        EXPECT_EQ(isOneSided(type), rows[i].oneSided);
        EXPECT_TRUE(platform::Filter::named(filterName(type))->inputKeys().contains(parameterKey(type)));
    }
    // Raw names match case-sensitively, and an empty string names no type.
    EXPECT_FALSE(adjustTypeFromRawValue(QStringLiteral("exposure")).has_value());
    EXPECT_FALSE(adjustTypeFromRawValue(QString()).has_value());
}

// The value at −1 is neutral minus (upper minus neutral): Saturation, range −2 to 2 with neutral
// 1, gives 1 − 1 = 0 rather than −2, and Warmth gives 6500 − 4000 = 2500; for each listed type,
// position 1 gives the upper bound.
TEST(ModelAdjustType, PositionMinusOneIsMirroredAboutBaseNotTheLowerBound) {
    struct Case {
        const char* raw;
        double atMinusOne;
    };
    for (const Case& c : {Case{"Exposure", -3}, Case{"Contrast", 0}, Case{"Saturation", 0},
                          Case{"Vibrance", -2}, Case{"Shadow", -1}, Case{"Brightness", -1},
                          Case{"Sharpen", -2}, Case{"Warmth", 2500}, Case{"Tint", -160}}) {
        SCOPED_TRACE(c.raw);
        EXPECT_DOUBLE_EQ(valueForPosition(T(c.raw), -1), c.atMinusOne);
        EXPECT_DOUBLE_EQ(valueForPosition(T(c.raw), 1), valueRange(T(c.raw)).upper);
    }
    // Highlight is one-sided and left out of the loop; its positions 0 and 1 give its bounds 0 and
    // 1.
    EXPECT_DOUBLE_EQ(valueForPosition(T("Highlight"), 0), 0);
    EXPECT_DOUBLE_EQ(valueForPosition(T("Highlight"), 1), 1);
}

TEST(ModelAdjustManager, NewArtStartsAtItsStartingPositions) {
    ModelAdjustManager manager;
    ASSERT_EQ(manager.adjusts().size(), 10u);
    // Positions map linearly from the neutral value: Exposure 0.1 × 3 = 0.3, Saturation 1 + 0.08 ×
    // 1 = 1.08, Sharpen 0.05 × 2 = 0.1, Warmth 6500 − 0.1 × 4000 = 6100.
    const double positions[] = {0.1, 0, 0.08, 0.15, 0.1, 1.0, 0, 0.05, -0.1, 0};
    const double values[] = {0.3, 1.0, 1.08, 0.3, 0.1, 1.0, 0.0, 0.1, 6100, 0};
    for (size_t i = 0; i < 10; ++i) {
        const ModelAdjust& adjust = manager.adjust(allAdjustTypes()[i]);
        SCOPED_TRACE(rawValue(adjust.type()).toStdString());
        EXPECT_NEAR(adjust.normalizedValue(), positions[i], 1e-12);
        EXPECT_NEAR(adjust.current(), values[i], 1e-9);
        // A fresh adjustment's committed history equals its live value, and its weak filter
        // pointer resolves to the manager's filter of the same name.
        EXPECT_DOUBLE_EQ(adjust.history(), adjust.current());
        EXPECT_EQ(adjust.filter().lock(), manager.filters().at(filterName(adjust.type())));
    }
    // Ten adjustments share six filters; for example, saturation, contrast and brightness all
    // write CIColorControls.
    EXPECT_EQ(manager.filters().size(), 6u);
}

TEST(ModelAdjustManager, WarmthAndTintShareTheTargetNeutral) {
    ModelAdjustManager manager;
    const QImage picture = testsupport::gradientPicture(8, 8);
    struct Case {
        double warmth, tint, x, y;
    };
    // The expected vector mirrors the values: x is 13000 minus the warmth value, so position 1
    // (10500) gives 2500 and −1 (2500) gives 10500, while y is the negated tint, so 0.5 → 80 →
    // −80. The cases run on one manager, so each sets both adjustments again.
    for (const Case& c : {Case{1, 0, 2500, 0}, Case{-1, 0, 10500, 0}, Case{0, 0, 6500, 0},
                          Case{0, 0.5, 6500, -80}, Case{1, 0.5, 2500, -80}}) {
        manager.adjust(ModelAdjustType::warmth).setNormalized(c.warmth);
        manager.adjust(ModelAdjustType::tint).setNormalized(c.tint);
        ASSERT_FALSE(manager.filteredImage(picture).isNull());
        const auto v = targetNeutral(manager);
        EXPECT_NEAR(v.component(0), c.x, 1e-9) << c.warmth << " " << c.tint;
        EXPECT_NEAR(v.component(1), c.y, 1e-9) << c.warmth << " " << c.tint;
    }
}

TEST(ModelAdjustManager, SaturationAndContrastAtMinusOneAreZero) {
    ModelAdjustManager manager;
    // Position −1 mirrors about neutral 1 in a range whose upper bound is 2, so both land exactly
    // on 0.
    manager.adjust(ModelAdjustType::saturation).setNormalized(-1);
    manager.adjust(ModelAdjustType::contrast).setNormalized(-1);
    EXPECT_DOUBLE_EQ(manager.adjust(ModelAdjustType::saturation).current(), 0.0);
    EXPECT_DOUBLE_EQ(manager.adjust(ModelAdjustType::contrast).current(), 0.0);
    ASSERT_FALSE(manager.filteredImage(testsupport::gradientPicture(4, 4)).isNull());
    const auto& controls = manager.filters().at(QStringLiteral("CIColorControls"));
    EXPECT_EQ(controls->value(QStringLiteral("inputSaturation")).toNumber(-1), 0.0);
    EXPECT_EQ(controls->value(QStringLiteral("inputContrast")).toNumber(-1), 0.0);
    // Setting one key of the shared filter leaves the third adjustment's own value in place.
    EXPECT_EQ(controls->value(QStringLiteral("inputBrightness")).toNumber(-1), 0.0);
}

TEST(ModelAdjustManager, RevertRestoresCommittedValuesAndCommitKeepsLiveOnes) {
    ModelAdjustManager manager;
    std::map<ModelAdjustType, double> committed;
    for (const auto& [type, adjust] : manager.adjusts()) {
        committed[type] = adjust->current();
    }
    // Three live edits on different types, none of them committed.
    manager.adjust(ModelAdjustType::exposure).setNormalized(0.7);
    manager.adjust(ModelAdjustType::tint).setNormalized(-0.3);
    manager.adjust(ModelAdjustType::highlight).setNormalized(0.2);
    manager.revertValues();
    for (const auto& [type, adjust] : manager.adjusts()) {
        EXPECT_DOUBLE_EQ(adjust->current(), committed[type]);
    }
    manager.adjust(ModelAdjustType::exposure).setNormalized(0.7);
    manager.commitValues();
    manager.revertValues();
    // 0.7 × 3 = 2.1: after a commit, revert restores the committed value, not the starting 0.3.
    EXPECT_DOUBLE_EQ(manager.adjust(ModelAdjustType::exposure).current(), 2.1);
}

TEST(ModelAdjustManager, StoredRecordWithOnlyExposureReadsFilterDefaultsForTheRest) {
    ModelAdjustManager manager;
    QJsonObject record{{QStringLiteral("Exposure"), 1.5},
                       {QStringLiteral("Contrast"), QStringLiteral("high")}};
    // Contrast holds a string, so it is read as absent; absent keys take defaultValue, not the
    // starting position, which is why sharpen reads 0.4 (position 0.2) instead of the starting
    // 0.1.
    manager.decodeFrom(record);
    EXPECT_DOUBLE_EQ(manager.adjust(ModelAdjustType::exposure).current(), 1.5);
    EXPECT_DOUBLE_EQ(manager.adjust(ModelAdjustType::exposure).normalizedValue(), 0.5);
    EXPECT_DOUBLE_EQ(manager.adjust(ModelAdjustType::contrast).current(), 1.0); // not a number: the default
    EXPECT_DOUBLE_EQ(manager.adjust(ModelAdjustType::sharpen).current(), 0.4);
    EXPECT_DOUBLE_EQ(manager.adjust(ModelAdjustType::sharpen).normalizedValue(), 0.2);
    EXPECT_DOUBLE_EQ(manager.adjust(ModelAdjustType::warmth).current(), 6500);
    // Decoding sets the committed history as well, here to highlight's default of 1.
    EXPECT_DOUBLE_EQ(manager.adjust(ModelAdjustType::highlight).history(), 1.0);

    QJsonObject written;
    manager.encodeInto(written);
    // Encoding writes a key for each of the ten types, including those the record lacked.
    EXPECT_EQ(written.size(), 10);
    EXPECT_DOUBLE_EQ(written.value(QStringLiteral("Exposure")).toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(written.value(QStringLiteral("Warmth")).toDouble(), 6500);
}

TEST(ModelAdjustManager, RenderImageKeepsSizeAndAppliesTheValues) {
    ModelAdjustManager manager;
    const QImage picture = testsupport::gradientPicture(64, 48);
    const QImage rendered = manager.renderImage(picture);
    ASSERT_FALSE(rendered.isNull());
    EXPECT_EQ(rendered.size(), picture.size());

    // All ten at neutral: the picture comes back as it went in.
    for (ModelAdjustType type : allAdjustTypes()) {
        // Sharpen gets its neutral 0 instead of its default 0.4; the others take their default,
        // which equals their neutral except for Highlight, whose default 1 is its upper bound.
        manager.adjust(type).setCurrent(type == ModelAdjustType::sharpen ? 0.0 : defaultValue(type));
    }
    const QImage neutral = manager.renderImage(picture);
    int worst = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb a = picture.pixel(x, y), b = neutral.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    }
    EXPECT_LE(worst, 1);
    // Exposure up brightens.
    manager.adjust(ModelAdjustType::exposure).setNormalized(0.5);
    // Position 0.5 sets exposure to 1.5; the green value at one pixel must rise by more than 20.
    EXPECT_GT(qGreen(manager.renderImage(picture).pixel(10, 10)), qGreen(picture.pixel(10, 10)) + 20);
}

TEST(ModelAdjustManager, UnusablePictureGivesNothingFromEveryRender) {
    ModelAdjustManager manager;
    bool called = false;
    // A null image and a zero-width image are both unusable.
    for (const QImage& bad : {QImage(), QImage(0, 5, QImage::Format_RGB32)}) {
        EXPECT_TRUE(manager.filteredImage(bad).isNull());
        EXPECT_TRUE(manager.renderImage(bad).isNull());
        // The display path returns nothing, so the only check is that a bad picture never reaches
        // the callback.
        manager.renderForDisplay(false, bad, [&](QImage) { called = true; });
    }
    // A good picture after them is delivered, and the bad ones before it never were.
    bool delivered = false;
    manager.renderForDisplay(false, testsupport::gradientPicture(4, 4), [&](QImage) { delivered = true; });
    // Delivery is asynchronous, so the test waits on the flag and checks called only after a later
    // request has been delivered.
    ASSERT_TRUE(testsupport::waitUntil([&] { return delivered; }));
    EXPECT_FALSE(called);
}

TEST(ModelAdjustManager, ThrottleDropsRequestsWithin30Milliseconds) {
    ModelAdjustManager manager;
    double now = 1000.0;
    // The injected clock counts in seconds, so 0.010 is 10 ms; it makes the throttle timing
    // deterministic.
    manager.setClock([&] { return now; });
    const QImage picture = testsupport::gradientPicture(16, 16);
    std::vector<int> delivered;
    manager.renderForDisplay(true, picture, [&](QImage p) {
        EXPECT_EQ(p.size(), picture.size());
        delivered.push_back(1);
    });
    now += 0.010;
    // 10 ms after the first accepted request: dropped, so its callback never runs.
    manager.renderForDisplay(true, picture, [&](QImage) { delivered.push_back(2); });
    now += 0.030; // 40 ms after the first
    manager.renderForDisplay(true, picture, [&](QImage) { delivered.push_back(3); });
    // time() reports the injected clock.
    EXPECT_DOUBLE_EQ(manager.time(), now);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delivered.size() >= 2; }));
    // Renders may finish in either order, so the ids are sorted before comparing.
    std::sort(delivered.begin(), delivered.end());
    EXPECT_EQ(delivered, (std::vector<int>{1, 3}));
}

TEST(ModelAdjustManager, DisplayRenderUsesTheValuesOfItsAcceptance) {
    ModelAdjustManager manager;
    const QImage picture = testsupport::gradientPicture(32, 32);
    manager.adjust(ModelAdjustType::saturation).setNormalized(-1); // grey
    QImage shown;
    manager.renderForDisplay(false, picture, [&](QImage p) { shown = p; });
    // The render must use the values from when renderForDisplay accepted the request, saturation 0
    // (grey), not the 0.5 set afterwards; a grey pixel has nearly equal red and blue.
    manager.adjust(ModelAdjustType::saturation).setNormalized(0.5); // changed before the render ran
    ASSERT_TRUE(testsupport::waitUntil([&] { return !shown.isNull(); }));
    const QRgb px = shown.pixel(25, 5);
    EXPECT_LE(std::abs(qRed(px) - qBlue(px)), 2);
}
