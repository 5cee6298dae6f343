/*
 * Maps the eight frame ratios and the two preview modes to their stored names, and ratios to
 * proportion sizes. Ratio data comes from kRatios, whose row order is also the enumeration order;
 * every lookup scans linearly.
 */
#include "imaging/ResultValues.h"

#include <array>

namespace {

struct RatioRow {
    STVResultValues::Ratio ratio;
    const char* raw;
    double width; // 0: no aspect size
    double height;
};

// Sizes are ten times the ratio's terms; only their proportion is used. For example, m2_3 gives 20
// × 30.
constexpr std::array<RatioRow, 8> kRatios{{
    {STVResultValues::Ratio::original, "Original", 0, 0},
    {STVResultValues::Ratio::square, "Square", 10, 10},
    {STVResultValues::Ratio::m2_3, "2:3", 20, 30},
    {STVResultValues::Ratio::m3_2, "3:2", 30, 20},
    {STVResultValues::Ratio::m4_5, "4:5", 40, 50},
    {STVResultValues::Ratio::m5_4, "5:4", 50, 40},
    {STVResultValues::Ratio::m16_9, "16:9", 160, 90},
    {STVResultValues::Ratio::m9_16, "9:16", 90, 160},
}};

const RatioRow& row(STVResultValues::Ratio ratio) {
    for (const RatioRow& r : kRatios) {
        if (r.ratio == ratio) {
            return r;
        }
    }
    // A Ratio value with no row falls back to the first row, original.
    return kRatios.front();
}

} // namespace

const QList<STVResultValues::Ratio>& STVResultValues::allRatios() {
    // Built once, in table order.
    static const QList<Ratio> all = [] {
        QList<Ratio> list;
        for (const RatioRow& r : kRatios) {
            list.append(r.ratio);
        }
        return list;
    }();
    return all;
}

const QList<STVResultValues::Preview>& STVResultValues::allPreviews() {
    static const QList<Preview> all{Preview::single, Preview::twin};
    return all;
}

QString STVResultValues::rawValue(Ratio ratio) {
    return QString::fromLatin1(row(ratio).raw);
}

QString STVResultValues::rawValue(Preview preview) {
    // Every value other than single gets twin's name.
    return preview == Preview::single ? QStringLiteral("Result") : QStringLiteral("Before/After");
}

std::optional<STVResultValues::Ratio> STVResultValues::ratioFromRawValue(const QString& raw) {
    for (const RatioRow& r : kRatios) {
        if (raw == QLatin1String(r.raw)) {
            return r.ratio;
        }
    }
    return std::nullopt;
}

std::optional<STVResultValues::Preview> STVResultValues::previewFromRawValue(const QString& raw) {
    for (Preview p : allPreviews()) {
        // Compares against rawValue, so the names are spelt in one place only.
        if (raw == rawValue(p)) {
            return p;
        }
    }
    return std::nullopt;
}

std::optional<QSizeF> aspectSize(STVResultValues::Ratio ratio) {
    const RatioRow& r = row(ratio);
    // Only original has width 0, so it alone answers none.
    if (r.width <= 0) {
        return std::nullopt;
    }
    return QSizeF(r.width, r.height);
}
