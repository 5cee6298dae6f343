// The two choices an art keeps about how it is framed: one of eight frame ratios, and whether the result is
// shown alone or beside its source photo. Plain values, usable from any thread.
//
// The result screen's shared state (STVResult) derives from STVResultValues, so the nested types read as
// STVResult::Ratio and STVResult::Preview wherever that state is known; the art record, which must not
// depend on screen state, names them through this base.
#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

class STVResultValues {
public:
    // Declaration order is the order of enumeration and of the pickers.
    enum class Ratio { original, square, m2_3, m3_2, m4_5, m5_4, m16_9, m9_16 };
    enum class Preview { single, twin };

    static const QList<Ratio>& allRatios();
    static const QList<Preview>& allPreviews();

    static QString rawValue(Ratio ratio);
    static QString rawValue(Preview preview);

    // Exactly the raw values are accepted; anything else gives none.
    static std::optional<Ratio> ratioFromRawValue(const QString& raw);
    static std::optional<Preview> previewFromRawValue(const QString& raw);
};

// Width × height whose proportion is the ratio's; none for `original` (the picture's own size applies).
std::optional<QSizeF> aspectSize(STVResultValues::Ratio ratio);
