/*
 * Checks the fixed tables of result options: eight aspect ratios in picker order, each with its
 * stored raw string and example aspect size, and the two preview modes. Only exact raw strings
 * turn back into values.
 */
#include "imaging/ResultValues.h"

#include <gtest/gtest.h>

using Ratio = STVResultValues::Ratio;
using Preview = STVResultValues::Preview;

// Each row is checked in both directions, ratio to raw string and raw string back to the same
// ratio, so renaming one side alone fails here. Original is the one ratio with no aspect size.
TEST(ResultValues, RatiosInPickerOrderWithRawValuesAndAspectSizes) {
    struct Row {
        Ratio ratio;
        const char* raw;
        std::optional<QSizeF> size;
    };
    const Row rows[] = {
        {Ratio::original, "Original", std::nullopt}, {Ratio::square, "Square", QSizeF(10, 10)},
        {Ratio::m2_3, "2:3", QSizeF(20, 30)},        {Ratio::m3_2, "3:2", QSizeF(30, 20)},
        {Ratio::m4_5, "4:5", QSizeF(40, 50)},        {Ratio::m5_4, "5:4", QSizeF(50, 40)},
        {Ratio::m16_9, "16:9", QSizeF(160, 90)},     {Ratio::m9_16, "9:16", QSizeF(90, 160)},
    };
    ASSERT_EQ(STVResultValues::allRatios().size(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(STVResultValues::allRatios().at(i), rows[i].ratio);
        EXPECT_EQ(STVResultValues::rawValue(rows[i].ratio), QLatin1String(rows[i].raw));
        EXPECT_EQ(STVResultValues::ratioFromRawValue(QLatin1String(rows[i].raw)), rows[i].ratio);
        EXPECT_EQ(aspectSize(rows[i].ratio), rows[i].size);
    }
}

TEST(ResultValues, OnlyExactRawValuesCreateValues) {
    // Near misses must yield neither a ratio nor a preview: an underscore instead of the colon, a
    // lower-case name, a leading or trailing space, or the empty string.
    for (const char* raw : {"16_9", "square", "", "original", " 16:9", "Result "}) {
        SCOPED_TRACE(raw);
        EXPECT_FALSE(STVResultValues::ratioFromRawValue(QLatin1String(raw)));
        EXPECT_FALSE(STVResultValues::previewFromRawValue(QLatin1String(raw)));
    }
    EXPECT_EQ(STVResultValues::previewFromRawValue(QStringLiteral("Result")), Preview::single);
    EXPECT_EQ(STVResultValues::previewFromRawValue(QStringLiteral("Before/After")), Preview::twin);
    EXPECT_EQ(STVResultValues::allPreviews(), (QList<Preview>{Preview::single, Preview::twin}));
}
