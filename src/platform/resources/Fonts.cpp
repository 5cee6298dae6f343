#include "platform/resources/Fonts.h"

#include "platform/resources/Resources.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QtDebug>

namespace platform::fonts {

namespace {

const QString kPrefix = QStringLiteral("Outfit-");

struct Style {
    // Kept per style because each weight may declare a different family name, so the family alone
    // cannot select the weight.
    QString family; // as the font file declares it (the web subsets name each weight its own family)
    QFont::Weight weight;
};

// Style names after "Outfit-" in lower case (the layouts spell both "SemiBold" and "Semibold") → the loaded
// font. Written once by loadApplicationFonts, read on the main thread.
QHash<QString, Style>& loadedStyles() {
    static QHash<QString, Style> styles;
    return styles;
}

// The styles the layouts may ask for; a font file whose base name is not one of these is loaded
// but never returned by font().
const QHash<QString, QFont::Weight>& knownWeights() {
    static const QHash<QString, QFont::Weight> weights = {
        {QStringLiteral("semibold"), QFont::DemiBold},
        {QStringLiteral("medium"), QFont::Medium},
        {QStringLiteral("regular"), QFont::Normal},
        {QStringLiteral("bold"), QFont::Bold},
    };
    return weights;
}

} // namespace

int loadApplicationFonts(const Resources& resources) {
    // Guards a second call so it loads nothing and returns 0; the style table is never cleared, so
    // loading twice would only duplicate work.
    static bool loaded = false;
    if (loaded) {
        return 0;
    }
    loaded = true;
    int count = 0;
    const QStringList files = resources.fontFiles();
    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(file);
        // A negative id means Qt rejected the file; a file accepted with no families counts as
        // failed too.
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qWarning("fonts: cannot load %s", qPrintable(file));
            continue;
        }
        ++count;
        // completeBaseName drops only the last suffix: "…-SemiBold.ttf" gives "…-SemiBold", and
        // after the prefix and lower-casing, "semibold", which maps to DemiBold.
        const QString base = QFileInfo(file).completeBaseName();
        if (base.startsWith(kPrefix)) {
            const QString style = base.mid(kPrefix.size()).toLower();
            const auto weight = knownWeights().constFind(style);
            if (weight != knownWeights().constEnd()) {
                // insert replaces an earlier file with the same style, so a later file name in the
                // sorted list wins.
                loadedStyles().insert(style, Style{families.first(), *weight});
            }
        }
    }
    if (!outfitAvailable()) {
        qWarning("fonts: the \"Outfit\" family is incomplete in %s/fonts; texts use the bold system font",
                 qPrintable(resources.root()));
    }
    return count;
}

bool outfitAvailable() {
    // Keys are only ever taken from knownWeights, so equal counts mean every one of the four
    // styles is present.
    return loadedStyles().size() == knownWeights().size();
}

QFont boldSystemFont(qreal pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Bold);
    return font;
}

QFont font(const QString& name, qreal pointSize) {
    if (!name.startsWith(kPrefix)) {
        return boldSystemFont(pointSize);
    }
    // Lower-cased the same way as the keys, so "…-SemiBold" and "…-Semibold" find the same entry.
    const auto style = loadedStyles().constFind(name.mid(kPrefix.size()).toLower());
    if (style == loadedStyles().constEnd()) {
        return boldSystemFont(pointSize);
    }
    QFont font(style->family);
    font.setPointSizeF(pointSize);
    font.setWeight(style->weight);
    return font;
}

} // namespace platform::fonts
