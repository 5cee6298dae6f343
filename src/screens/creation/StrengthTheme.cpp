/*
 * Builds the theme picker's row and handles its taps. firstDraw makes one tile per theme of the
 * "aiVelumo" section, and each tile stores the name it stands for under kRestorationIdentifier. A
 * tap goes through popupWithG, which reads that name back from the tapped view, into pickTheme,
 * which replaces the art under work and posts notifications. Tile pictures are rounded on the
 * global queue and set back on the main queue. StrengthThemePopup watches its window's presses and
 * touches so that one outside the open picker closes it.
 */
#include "screens/creation/StrengthTheme.h"

#include "app/state/ArtHelpers.h"
#include "app/state/NotificationNames.h"
#include "app/state/STVState.h"
#include "catalogue/Constants.h"
#include "catalogue/Defaults.h"
#include "library/ModelManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Picture.h"
#include "platform/Queues.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>
#include <QTouchEvent>

namespace screens {

namespace {

// Property name holding a tile's name: tile() and popupWithG both find the tile's theme through
// it.
const char* const kRestorationIdentifier = "restorationIdentifier";

// A tile: the round picture, and the name in a capsule over its lower edge.
platform::View* makeTile(const CSImageFilterCollectionPtr& theme, StrengthTheme* row) {
    // The first sample set gives both the tile's identifier and its picture; with none, the
    // theme's own name stands in and no picture is loaded.
    const CSImageFilterPtr first = theme->imageFilters.isEmpty() ? nullptr : theme->imageFilters.first();
    const double side = StrengthTheme::TILE_WIDTH;
    auto* tile = new platform::View(row);
    tile->setImplicitWidth(side);
    // Twelve points below the picture leave room for the capsule, which hangs over its lower edge.
    tile->setImplicitHeight(side + 12);
    tile->setProperty(kRestorationIdentifier, first ? first->name : theme->name);
    tile->setObjectName(QStringLiteral("themeTile_") + (first ? first->name : theme->name));

    // Round, with its purple ring: drawn into the picture, so it is round on every renderer.
    auto* picture = new platform::ImageView(tile);
    picture->setContentMode(platform::ImageView::ScaleAspectFit);
    picture->setSize(QSizeF(side, side));
    picture->setUserInteractionEnabled(false);

    auto* capsule = new platform::View(tile);
    capsule->setBackgroundColor(platform::namedColor(QStringLiteral("Purple")));
    capsule->setCornerRadius(11);
    capsule->setClipsToBounds(true);
    capsule->setUserInteractionEnabled(false);
    auto* label = new platform::Label(capsule);
    label->setFont(platform::appFont(QStringLiteral("Outfit-SemiBold"), 12));
    label->setTextColor(platform::namedColor(QStringLiteral("White")));
    label->setText(Constants::displayName(theme->name));
    label->setAlignment(int(Qt::AlignCenter));
    const QSizeF text = label->sizeThatFits();
    // The capsule is the text plus 8 points of padding on each side and 6 above and below, but
    // never wider than a tile plus one gap. For example, text 50×16 gives 66×28, placed at x = (76
    // − 66) / 2 = 5, y = 88 − 28 = 60.
    const QSizeF box(std::min(side + StrengthTheme::TILE_SPACING, text.width() + 16), text.height() + 12);
    capsule->setSize(box);
    capsule->setPosition({(side - box.width()) / 2, side + 12 - box.height()});
    label->setPosition({8, 6});
    label->setSize(QSizeF(box.width() - 16, box.height() - 12));

    tile->addGestureRecognizer(
        new platform::TapGestureRecognizer([row](platform::GestureRecognizer* g) { row->popupWithG(g); }));

    if (first && first->pure) {
        QPointer<platform::ImageView> target(picture);
        const platform::AssetPicture pure = first->pure;
        const QColor ring = platform::namedColor(QStringLiteral("Purple"));
        // The picture is rounded at 256 pixels, so a ring 5 points wide on a 76-point tile needs 5
        // / 76 × 256 ≈ 16.8 pixels.
        const double ringWidth = 5.0 / side * 256;
        // The decoding and rounding run off the main thread; QPointer lets the result be dropped
        // if the tile was destroyed before it finished.
        platform::globalQueue().async([target, pure, ring, ringWidth] {
            const QImage shown = StrengthTheme::roundPicture(
                platform::scaledPicture(pure.image(), QSizeF(512, 512), false), 256, ringWidth, ring);
            platform::mainQueue().async([target, shown] {
                if (target)
                    target->setImage(shown);
            });
        });
    }
    return tile;
}

} // namespace

QImage StrengthTheme::roundPicture(const QImage& picture, int side, double ringWidth, const QColor& ring) {
    QImage round(side, side, QImage::Format_ARGB32_Premultiplied);
    round.fill(Qt::transparent);
    // A picture that failed to load still yields a transparent square of the asked size.
    if (picture.isNull())
        return round;
    QPainter p(&round);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    p.setClipPath(circle);
    // Aspect fill into the square.
    const QSizeF size = picture.size().scaled(QSizeF(side, side).toSize(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF((side - size.width()) / 2, (side - size.height()) / 2, size.width(), size.height()),
                picture);
    p.setClipping(false);
    if (ringWidth > 0) {
        p.setPen(QPen(ring, ringWidth));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so the ellipse is inset by half the ring width to keep
        // the whole stroke inside the square.
        p.drawEllipse(QRectF(ringWidth / 2, ringWidth / 2, side - ringWidth, side - ringWidth));
    }
    return round;
}

StrengthTheme::StrengthTheme(QQuickItem* parent)
    : platform::StackView(parent) {
    setAxis(Horizontal);
    setSpacing(TILE_SPACING);
}

void StrengthTheme::firstDraw() {
    // Old tiles are taken out of the scene at once and deleted later, so a redraw never shows two
    // sets.
    for (QQuickItem* item : arrangedSubviews()) {
        item->setParentItem(nullptr);
        item->deleteLater();
    }
    const auto& themes = Defaults::aiVelumo();
    for (const auto& theme : themes)
        if (theme)
            makeTile(theme, this);
    const qsizetype n = themes.size();
    // n tiles and n − 1 gaps; three themes give 3 × 76 + 2 × 14 = 256 points.
    setImplicitWidth(n > 0 ? n * TILE_WIDTH + (n - 1) * TILE_SPACING : 0);
    setImplicitHeight(TILE_WIDTH + 12);
    setNeedsLayout();
}

platform::View* StrengthTheme::tile(const QString& name) const {
    for (QQuickItem* item : arrangedSubviews())
        if (item->property(kRestorationIdentifier).toString() == name)
            return qobject_cast<platform::View*>(item);
    return nullptr;
}

void StrengthTheme::popupWithG(platform::GestureRecognizer* g) {
    if (!g || !g->view())
        return;
    // The tile's stored name, not its position, picks the theme.
    pickTheme(g->view()->property(kRestorationIdentifier).toString());
}

void StrengthTheme::pickTheme(const QString& name) {
    ModelManager& manager = ModelManager::shared();
    // Gender, photo and strength are read from the previous art before newArt replaces
    // manager.model.
    const ModelPtr previous = manager.model;
    std::optional<Model::Gender> gender;
    if (previous)
        gender = previous->gender;
    const QImage photo = previous && previous->_imageInput ? previous->_imageInput->inputPicture() : QImage();
    const double strength = previous && previous->_imageInput ? previous->_imageInput->strength : 0.5;

    STVPopup::shared().modelName = name;
    manager.newArt(name);
    // The photo is stored again only when newArt actually produced a different art.
    if (manager.model != previous)
        storeInputPicture(photo);
    auto& center = platform::NotificationCenter::defaultCenter();
    if (const ModelPtr art = manager.model) {
        // Without a previous art the default gender is used; the gender change is posted in either
        // branch so the slider re-reads the art.
        art->setGender(gender.value_or(Model::Gender::_default));
        center.post(notification::strengthGenderChange);
        if (art->_imageInput)
            art->_imageInput->strength =
                STVStrength::MIN_SLIDER + (strength - STVStrength::MIN_SLIDER) /
                                              (STVStrength::MAX_SLIDER - STVStrength::MIN_SLIDER) *
                                              (STVStrength::MAX_SLIDER - STVStrength::MIN_SLIDER);
    } else {
        center.post(notification::strengthGenderChange);
    }
    // Posted last, after the new art is set up, so observers closing the picker see the final
    // state.
    center.post(notification::strengthAdjustThemeSelected);
}

void StrengthThemePopup::itemChange(ItemChange change, const ItemChangeData& value) {
    platform::View::itemChange(change, value);
    // The filter is installed on whatever window the popup enters.
    if (change == ItemSceneChange && value.window)
        value.window->installEventFilter(this);
}

bool StrengthThemePopup::eventFilter(QObject*, QEvent* event) {
    QPointF scenePoint;
    if (event->type() == QEvent::MouseButtonPress)
        scenePoint = static_cast<QMouseEvent*>(event)->scenePosition();
    else if (event->type() == QEvent::TouchBegin && !static_cast<QTouchEvent*>(event)->points().isEmpty())
        scenePoint = static_cast<QTouchEvent*>(event)->points().first().scenePosition();
    else
        return false;
    // Only an open picker closes; a closed one is out of the way already.
    if (isVisible() && opacity() > 0.01 && !pointInside(mapFromScene(scenePoint)))
        platform::NotificationCenter::defaultCenter().post(notification::strengthAdjustThemeSelected);
    // Always false, so the press still reaches the item under it.
    return false;
}

} // namespace screens
