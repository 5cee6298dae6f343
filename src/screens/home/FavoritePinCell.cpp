/*
 * Shows one favourite as a coloured card holding its picture above its name. configure takes the
 * theme and fills the picture and the label from the theme's first sample set. applyColors colours
 * the card from the named colour "<theme name>_" for the current light or dark style, and runs
 * again whenever the interface style changes. layoutSubviews places the picture and the label
 * inside the card.
 */
#include "screens/home/FavoritePinCell.h"

#include "catalogue/Constants.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Appearance.h"
#include "screens/home/HomeThemePageWipe.h"

namespace screens {

FavoritePinCell::FavoritePinCell(QQuickItem* parent)
    : View(parent)
    , m_back(new platform::View(this))
    , m_image(new ThemeWipe(m_back))
    , m_label(new platform::Label(m_back)) {
    // The picture and the label are children of m_back, so its clipping and corner radius of 16
    // round the whole card.
    m_back->setCornerRadius(16);
    m_back->setClipsToBounds(true);
    m_image->setCornerRadius(12);
    m_label->setAlignment(int(Qt::AlignHCenter | Qt::AlignVCenter));
    m_label->setFont(platform::appFont(QStringLiteral("Outfit-SemiBold"), 13));
    // The card's colour follows light and dark mode changes without a reload.
    connect(&platform::InterfaceStyle::shared(), &platform::InterfaceStyle::changed, this,
            &FavoritePinCell::applyColors);
}

std::optional<QColor> FavoritePinCell::themeColor(const QString& themeName, bool dark) {
    const std::optional<platform::NamedColor> named =
        platform::Resources::shared().color(themeName + QLatin1Char('_'));
    if (!named)
        return std::nullopt;
    // The palette entry holds both appearances; the current one is chosen here.
    return named->resolved(dark ? platform::Appearance::Dark : platform::Appearance::Light);
}

void FavoritePinCell::configure(const CSImageFilterCollectionPtr& theme, QQuickItem* col) {
    m_theme = theme;
    m_col = col;
    const CSImageFilterPtr first =
        theme && !theme->imageFilters.isEmpty() ? theme->imageFilters.first() : nullptr;
    // A theme with no sample set gets an empty picture and empty text.
    m_image->setStill(first ? first->pure : platform::AssetPicture());
    m_label->setText(first ? Constants::displayName(first->name) : QString());
    applyColors();
    setNeedsLayout();
}

void FavoritePinCell::applyColors() {
    const bool dark = platform::InterfaceStyle::shared().isDark();
    const std::optional<QColor> color = m_theme ? themeColor(m_theme->name, dark) : std::nullopt;
    // With no colour named for the theme, the card is left transparent.
    m_back->setBackgroundColor(color.value_or(Qt::transparent));
    m_label->setTextColor(platform::namedColor(QStringLiteral("White")));
}

void FavoritePinCell::layoutSubviews() {
    m_back->setPosition({0, 0});
    m_back->setSize(size());
    const qreal inset = 6;
    const qreal labelHeight = 26;
    m_image->setPosition({inset, inset});
    // A 6-point inset all round and a 26-point label strip at the bottom. A 65 × 80 cell gets a 53
    // × 42 picture at (6, 6) and the label at y = 48; the picture's height never goes below zero.
    m_image->setSize({width() - 2 * inset, std::max<qreal>(0, height() - 2 * inset - labelHeight)});
    m_label->setPosition({inset, height() - inset - labelHeight});
    m_label->setSize({width() - 2 * inset, labelHeight});
}

} // namespace screens
