/*
 * Each card is a ThemeWipe filling the card with rounded corners, with a heart button in its
 * top-right corner. configure stores the theme as a weak reference, names the card after it and
 * sets the heart from the favourites list. like toggles the theme in that list, redraws the heart
 * and bounces the button. favoritePictureName reads the heart's on flag, so it reports what the
 * last showFavorite call set.
 */
#include "screens/home/HomeCarouselCell.h"

#include "app/state/NotificationNames.h"
#include "catalogue/Favorites.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "screens/home/HomeThemePageWipe.h"

#include <QPainter>
#include <QPainterPath>

namespace screens {

namespace {

// The favourite button: a heart on a round translucent disc, filled when on.
class FavoriteButton : public platform::View {
public:
    using View::View;
    // The state the heart paints; only showFavorite sets it, followed by update(), so changing it
    // alone does not repaint.
    bool on = false;
    void paint(QPainter* p) override {
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF r = boundingRect();
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0, 0, 0, 90));
        // The disc is inset 4 points on each side: at buttonSide 44 it is 36 across.
        p->drawEllipse(r.adjusted(4, 4, -4, -4));
        // Heart size s is 0.42 of the width (44 × 0.42 = 18.48); the centre is lowered by 0.06 ×
        // s, about 1.1 points.
        const qreal s = r.width() * 0.42;
        const QPointF c = r.center() + QPointF(0, s * 0.06);
        QPainterPath heart;
        // Two mirrored cubics run from the bottom tip (c.y + 0.45 s) up to the notch at c.y − 0.35
        // s and back down.
        heart.moveTo(c.x(), c.y() + s * 0.45);
        heart.cubicTo(c.x() - s * 0.95, c.y() - s * 0.10, c.x() - s * 0.45, c.y() - s * 0.85, c.x(),
                      c.y() - s * 0.35);
        heart.cubicTo(c.x() + s * 0.45, c.y() - s * 0.85, c.x() + s * 0.95, c.y() - s * 0.10, c.x(),
                      c.y() + s * 0.45);
        const QColor pink = platform::namedColor(QStringLiteral("Pink"));
        // On: filled pink with no outline, since the pen is still NoPen. Off: a 2-point white
        // outline with no fill.
        if (on) {
            p->setBrush(pink);
            p->drawPath(heart);
        } else {
            p->setBrush(Qt::NoBrush);
            p->setPen(QPen(Qt::white, 2));
            p->drawPath(heart);
        }
    }
};

} // namespace

HomeCarouselCell::HomeCarouselCell(QQuickItem* parent)
    : View(parent)
    , m_imageV(new ThemeWipe(this))
    , m_favB(new FavoriteButton(this)) {
    m_imageV->setCornerRadius(cardRadius);
    m_imageV->setContentMode(2);
    m_favB->setObjectName(QStringLiteral("favB"));
    m_favB->addGestureRecognizer(
        new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) { like(); }));
}

void HomeCarouselCell::configure(const STVPreview::CollectionPtr& theme, const platform::AssetPicture& before,
                                 const platform::AssetPicture& after) {
    // A weak reference, so the card does not keep its theme alive; once the theme is gone,
    // filter() is null and showFavorite and like treat the card as having no theme.
    m_filter = theme;
    setObjectName(theme ? theme->name : QString());
    m_imageV->setPictures(before, after);
    showFavorite();
    setNeedsLayout();
}

QString HomeCarouselCell::favoritePictureName() const {
    return static_cast<FavoriteButton*>(m_favB)->on ? QStringLiteral("FavoritesOn")
                                                    : QStringLiteral("FavoritesOff");
}

void HomeCarouselCell::showFavorite() {
    // Favourites are matched by value (*f == *theme), not by pointer, and null entries are
    // skipped.
    const STVPreview::CollectionPtr theme = filter();
    bool on = false;
    if (theme)
        for (const CSImageFilterCollectionPtr& f : favoriteThemes())
            if (f && *f == *theme)
                on = true;
    static_cast<FavoriteButton*>(m_favB)->on = on;
    m_favB->update();
}

void HomeCarouselCell::like() {
    const STVPreview::CollectionPtr theme = filter();
    if (!theme)
        return;
    // If the theme is a favourite, every equal entry is dropped, the rest are saved and
    // favoritesNumberChange is posted; otherwise the theme is added.
    const CSImageFilterCollectionList favorites = favoriteThemes();
    bool isFavorite = false;
    CSImageFilterCollectionList kept;
    for (const CSImageFilterCollectionPtr& f : favorites) {
        if (f && *f == *theme)
            isFavorite = true;
        else
            kept.append(f);
    }
    if (isFavorite) {
        saveFavoriteThemes(kept);
        platform::NotificationCenter::defaultCenter().post(notification::favoritesNumberChange);
    } else {
        addFavoriteTheme(theme);
    }
    showFavorite();
    // The keyframe blocks run later; the guard makes them do nothing if the button is destroyed
    // before then.
    QPointer<platform::View> button(m_favB);
    // Two keyframes, each half of the 0.25 run: scale up to 1.3, then back to identity.
    platform::Animator::keyframes(0.25,
                                  {{0, 0.5,
                                    [button] {
                                        if (button)
                                            button->setViewTransform(platform::ViewTransform::scale(1.3));
                                    }},
                                   {0.5, 0.5, [button] {
                                        if (button)
                                            button->setViewTransform(platform::ViewTransform::identity());
                                    }}});
}

void HomeCarouselCell::layoutSubviews() {
    m_imageV->setPosition({0, 0});
    m_imageV->setSize(size());
    // The button sits 8 points in from the top and right edges: on a 300-wide card it is at x 248.
    m_favB->setPosition({width() - buttonSide - 8, 8});
    m_favB->setSize({buttonSide, buttonSide});
}

} // namespace screens
