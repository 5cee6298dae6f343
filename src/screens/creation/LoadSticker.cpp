/*
 * Stacks two animation views, light and dark, each filling this view, and lets the shared
 * interface style decide which one is opaque, once at construction and again on every change.
 * Until the first draw the two views are only QObject children, not items.
 */
#include "screens/creation/LoadSticker.h"

#include "platform/ui/Appearance.h"

namespace screens {

LoadSticker::LoadSticker(QQuickItem* parent)
    : View(parent)
    , m_animV(new platform::LottieView())
    , m_animV2(new platform::LottieView()) {
    m_animV->setParent(this);
    m_animV2->setParent(this);
    m_animV->setAnimation(QString::fromLatin1(LIGHT_ANIMATION));
    m_animV2->setAnimation(QString::fromLatin1(DARK_ANIMATION));
    applyAppearance();
    connect(&platform::InterfaceStyle::shared(), &platform::InterfaceStyle::changed, this,
            &LoadSticker::applyAppearance);
}

void LoadSticker::firstDraw() {
    // Only once they are made child items here are they drawn, laid out by layoutSubviews to this
    // view's size.
    m_animV->setParentItem(this);
    m_animV2->setParentItem(this);
    layoutSubviews();
}

void LoadSticker::layoutSubviews() {
    for (platform::LottieView* v : {m_animV, m_animV2}) {
        v->setPosition({0, 0});
        v->setSize(size());
    }
}

void LoadSticker::applyAppearance() {
    const bool dark = platform::InterfaceStyle::shared().isDark();
    m_animV->setOpacity(dark ? 0 : 1);
    m_animV2->setOpacity(dark ? 1 : 0);
}

} // namespace screens
