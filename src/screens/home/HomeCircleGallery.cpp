/*
 * Each tile shows the first sample set's pure picture inside a purple ring, with the theme's
 * display name in a purple capsule overlapping the ring's bottom. Tiles are rebuilt on firstDraw
 * from Defaults::aiVelumo() and laid out left to right from x 6. Each tile's objectName holds the
 * theme name its tap passes to popup. popup records that name on STVPopup and opens photo picking
 * from the tile's presentation context.
 */
#include "screens/home/HomeCircleGallery.h"

#include "app/state/STVState.h"
#include "catalogue/Constants.h"
#include "catalogue/Defaults.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Screens.h"
#include "platform/ui/Widgets.h"
#include "screens/home/HomeThemePage.h"
#include "screens/home/HomeThemePageWipe.h"

namespace screens {

namespace {

// One tile: the round picture with its purple ring, the purple capsule with the name under it.
class CircleTile : public platform::View {
public:
    CircleTile(const CSImageFilterCollection& theme, QQuickItem* parent)
        : View(parent)
        , m_image(new ThemeWipe(this))
        , m_capsule(new platform::View(this))
        , m_label(new platform::Label(m_capsule)) {
        // A theme with no sample sets gets an empty still picture.
        const CSImageFilterPtr first = theme.imageFilters.isEmpty() ? nullptr : theme.imageFilters.first();
        m_image->setStill(first ? first->pure : platform::AssetPicture());
        m_image->setBorderWidth(5);
        m_label->setText(Constants::displayName(theme.name));
        m_label->setFont(platform::appFont(QStringLiteral("Outfit-SemiBold"), 12));
        m_label->setAlignment(int(Qt::AlignCenter));
        m_capsule->setCornerRadius(11);
        // Colours are applied now and again on every interface style change, so the ring, capsule
        // and text follow the appearance.
        applyColors();
        QObject::connect(&platform::InterfaceStyle::shared(), &platform::InterfaceStyle::changed, this,
                         [this] { applyColors(); });
    }

protected:
    void layoutSubviews() override {
        const qreal side = width();
        m_image->setPosition({0, 0});
        m_image->setSize({side, side});
        // A corner radius of half the side turns the square picture into a circle.
        m_image->setCornerRadius(side / 2);
        const QSizeF text = m_label->sizeThatFits();
        // The capsule is the text width plus 16, but never wider than side + 12: at side 84 it is
        // at most 96, leaving the label at most 80.
        const qreal capsuleW = std::min(side + 12, text.width() + 16);
        const qreal capsuleH = text.height() + 12;
        // The capsule overlaps the ring's bottom by 12 points.
        m_capsule->setPosition({(side - capsuleW) / 2, side - 12});
        m_capsule->setSize({capsuleW, capsuleH});
        m_label->setPosition({8, 6});
        m_label->setSize({capsuleW - 16, capsuleH - 12});
    }

private:
    void applyColors() {
        const QColor purple = platform::namedColor(QStringLiteral("Purple"));
        m_image->setBorderColor(purple);
        m_capsule->setBackgroundColor(purple);
        m_label->setTextColor(platform::namedColor(QStringLiteral("White")));
    }
    ThemeWipe* m_image;
    platform::View* m_capsule;
    platform::Label* m_label;
};

} // namespace

HomeCircleGallery::HomeCircleGallery(QQuickItem* parent)
    : View(parent) {
    // m_tiles is still empty here, so this only sets implicitWidth from the aiVelumo count.
    layoutSubviews();
}

QString HomeCircleGallery::tileThemeName(const CSImageFilterCollection& theme) {
    const QString setName = theme.imageFilters.isEmpty() ? QString() : theme.imageFilters.first()->name;
    // The first set's name is used only when it is non-empty and the catalogue finds a theme with
    // that name.
    if (!setName.isEmpty() && catalogue::Catalogue::shared().themeNamed(setName))
        return setName;
    return theme.name;
}

void HomeCircleGallery::firstDraw() {
    // Old tiles are deleted first, so a repeated firstDraw does not stack duplicate tiles.
    for (platform::View* tile : std::as_const(m_tiles))
        delete tile;
    m_tiles.clear();
    for (const CSImageFilterCollectionPtr& theme : Defaults::aiVelumo()) {
        auto* tile = new CircleTile(*theme, this);
        tile->setObjectName(tileThemeName(*theme));
        tile->addGestureRecognizer(
            new platform::TapGestureRecognizer([this](platform::GestureRecognizer* g) { popup(g->view()); }));
        m_tiles.append(tile);
    }
    layoutSubviews();
}

void HomeCircleGallery::layoutSubviews() {
    qreal x = 6;
    for (platform::View* tile : std::as_const(m_tiles)) {
        tile->setPosition({x, 0});
        tile->setSize({m_tileWidth, m_tileWidth});
        x += m_tileWidth + m_spacing;
    }
    const qsizetype n = Defaults::aiVelumo().size();
    // Six points of margin on each side: for n 5, width 84 and spacing 14 this gives 12 + 490 − 14
    // = 488, with the last tile ending at 482. Zero themes give width 0.
    setImplicitWidth(n == 0 ? 0 : 12 + qreal(n) * (m_tileWidth + m_spacing) - m_spacing);
}

void HomeCircleGallery::popup(const QQuickItem* tile) {
    platform::ViewController* presenter = showcase::presentationContext(tile);
    // Nothing happens without a presenter, without a tile, or for a tile with no name.
    if (!presenter || !tile || tile->objectName().isEmpty())
        return;
    const QString name = tile->objectName();
    STVPopup::shared().modelName = name;
    showcase::presentPhotoPicking(presenter, name);
}

} // namespace screens
