/*
 * Drives the home screen's tab bar. partsOf walks a tab's item tree to find its icons, animations
 * and label, and switchTo recolours every tab, plays or sets each icon and animation, records the
 * chosen index and asks the owning Home to slide its pages. Observers registered in firstDraw
 * route notifications to switchTo and to settingAppear, which fades and disables the bar while the
 * gallery has a selection in edit mode. HomeTabIcon draws one of two vector glyphs in its tint
 * colour and swells with its progress.
 */
#include "screens/home/HomeTabSegment.h"

#include "app/state/NotificationNames.h"
#include "app/state/STVHome.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/LottieView.h"
#include "platform/ui/Screens.h"
#include "screens/home/Home.h"
#include "screens/home/HomeContext.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace screens {

using platform::Animator;

// ---- HomeTabIcon

void HomeTabIcon::setProgress(qreal p) {
    // Skipping an unchanged value avoids a repaint and a change signal for a repeated set.
    if (qFuzzyCompare(p, m_progress))
        return;
    m_progress = p;
    update();
    Q_EMIT appearanceChanged();
}

void HomeTabIcon::play(qreal from, qreal to) {
    setProgress(from);
    // The jump to `from` happens at once, and only the move to `to` runs inside the 0.5 s eased
    // block. For example, play(0.5, 1.0) restarts a settled icon at 0.5 and carries it to 1.
    Animator::animate(0.5, Animator::Curve::EaseInOut, [this, to] { setProgress(to); });
}

QStringList HomeTabIcon::animatableProperties() const {
    // progress is listed with the base's animatable names, since it is the property that play's
    // animation block sets.
    QStringList names = View::animatableProperties();
    names << QStringLiteral("progress");
    return names;
}

void HomeTabIcon::paint(QPainter* painter) {
    paintBackground(painter);
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor ink = tintColor().isValid() ? tintColor() : QColor(Qt::black);
    // The glyph is sized by the shorter side and centred, so a non-square item still draws it
    // square.
    const qreal s = std::min(width(), height());
    const QPointF c(width() / 2, height() / 2);
    // Choosing swells the icon a little and settles it (0 → 0.5); leaving does the same more softly.
    const qreal bump = std::sin(m_progress * 2 * M_PI);
    // bump is zero at progress 0, 0.5 and 1, and its magnitude peaks at 0.25 and 0.75. For
    // example, 0.25 gives sin(π/2) = 1, so the scale is 1.12, while an icon settled at 0.5 or 1
    // draws at scale 1.
    const qreal scale = 1 + 0.12 * std::abs(bump);
    // Translating to the centre, scaling, then translating back makes the swell grow about the
    // icon's centre rather than its top-left corner.
    painter->translate(c);
    painter->scale(scale, scale);
    painter->translate(-c);
    // Any kind other than 0 draws the gallery tiles.
    if (m_kind == 0) {
        // A four-pointed sparkle with a small one beside it: the styles.
        auto star = [](QPointF o, qreal r) {
            QPainterPath p;
            p.moveTo(o.x(), o.y() - r);
            // Each side is a quadratic curve whose control point sits 0.18 r from the centre,
            // pulling the side inward between the four tips at distance r.
            p.quadTo(o.x() + r * 0.18, o.y() - r * 0.18, o.x() + r, o.y());
            p.quadTo(o.x() + r * 0.18, o.y() + r * 0.18, o.x(), o.y() + r);
            p.quadTo(o.x() - r * 0.18, o.y() + r * 0.18, o.x() - r, o.y());
            p.quadTo(o.x() - r * 0.18, o.y() - r * 0.18, o.x(), o.y() - r);
            return p;
        };
        // The big sparkle has radius 0.36 s and is nudged down-left; the small one has radius 0.14
        // s and sits up-right. For example, s = 50 gives radii 18 and 7.
        painter->fillPath(star(c + QPointF(-s * 0.06, s * 0.06), s * 0.36), ink);
        painter->fillPath(star(c + QPointF(s * 0.3, -s * 0.28), s * 0.14), ink);
    } else {
        // Two columns of rounded tiles of different heights: the gallery.
        const qreal g = s * 0.08;
        // The two columns share 0.8 s with gap g. For example, with s = 50: g = 4 and w = 18, so
        // the columns start at x0 and x0 + 22 and end 40 points (0.8 s) later.
        const qreal w = (s * 0.8 - g) / 2;
        const qreal x0 = c.x() - s * 0.4;
        const qreal y0 = c.y() - s * 0.4;
        const qreal r = s * 0.08;
        QPainterPath p;
        p.addRoundedRect(QRectF(x0, y0, w, s * 0.46), r, r);
        // Each column's second tile takes what remains of 0.8 s after the first tile and the gap,
        // so both columns end at the same bottom edge.
        p.addRoundedRect(QRectF(x0, y0 + s * 0.46 + g, w, s * 0.8 - s * 0.46 - g), r, r);
        p.addRoundedRect(QRectF(x0 + w + g, y0, w, s * 0.3), r, r);
        p.addRoundedRect(QRectF(x0 + w + g, y0 + s * 0.3 + g, w, s * 0.8 - s * 0.3 - g), r, r);
        painter->fillPath(p, ink);
    }
}

// ---- HomeTabSegment

namespace {

// Holds one tab's drawable pieces; any of them may be missing when the tree has a different shape.
struct TabParts {
    QList<HomeTabIcon*> icons;
    QList<platform::LottieView*> animations; // the light and the dark one
    platform::Label* label = nullptr;
};

// Returns what it finds, and an empty result when the tab has no children, its first child is not
// a StackView, or the stack has nothing arranged.
TabParts partsOf(QQuickItem* tab) {
    TabParts parts;
    const auto children = tab->childItems();
    if (children.isEmpty())
        return parts;
    auto* stack = qobject_cast<platform::StackView*>(children.first());
    if (!stack)
        return parts;
    const auto arranged = stack->arrangedSubviews();
    if (arranged.isEmpty())
        return parts;
    QQuickItem* place = arranged.first();
    // The place may itself be the icon, or a container whose children are icons and animations.
    if (auto* icon = qobject_cast<HomeTabIcon*>(place))
        parts.icons << icon;
    for (QQuickItem* child : place->childItems()) {
        if (auto* icon = qobject_cast<HomeTabIcon*>(child))
            parts.icons << icon;
        else if (auto* animation = qobject_cast<platform::LottieView*>(child))
            parts.animations << animation;
    }
    // The label is the last arranged item. With a single arranged item this casts the icon place,
    // which yields null unless that item is a Label.
    parts.label = qobject_cast<platform::Label*>(arranged.last());
    return parts;
}

} // namespace

HomeTabSegment::HomeTabSegment(QQuickItem* parent)
    : ui::UIStackViewHighlight(parent) {}

void HomeTabSegment::firstDraw() {
    // The base installs a tap on every tab and performs the switch to the first one.
    ui::UIStackViewHighlight::firstDraw();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Selection changes and mode changes both re-evaluate visibility. The homeModeChange that
    // switchTo posts itself also lands here.
    center.addObserver(this, notification::homeImageSelect, [this](const auto&) { settingAppear(); });
    center.addObserver(this, notification::homeModeChange, [this](const auto&) { settingAppear(); });
    center.addObserver(this, notification::homeTabYourArts, [this](const auto&) { toYourArts(); });
    center.addObserver(this, notification::homeTabFilters, [this](const auto&) { toFilters(); });
}

void HomeTabSegment::switchTypeWithG(platform::GestureRecognizer* g) {
    if (!g || !g->view())
        return;
    // The tab is the index of the tapped view among the arranged tabs; indexOf gives -1 for any
    // other view.
    const int t = int(arrangedSubviews().indexOf(g->view()));
    if (t < 0)
        return; // not one of the tabs
    switchTo(t);
}

void HomeTabSegment::switchTo(int t) {
    const auto tabs = arrangedSubviews();
    // Out-of-range indices are ignored, including the -1 that toYourArts passes when there are no
    // tabs.
    if (t < 0 || t >= tabs.size())
        return;
    // m_i starts at 1, so choosing tab 1 before any other switch skips all recolouring and leaves
    // m_switched false.
    if (t != m_i) {
        for (int p = 0; p < tabs.size(); ++p) {
            const TabParts parts = partsOf(tabs[p]);
            const QColor c = p == t ? iconClickColor() : iconUnClickColor();
            // The first switch sets the starting look; later ones fade.
            if (parts.label && m_switched)
                Animator::transitionCrossDissolve(parts.label, 0.25,
                                                  [label = parts.label, c] { label->setTextColor(c); });
            else if (parts.label)
                parts.label->setTextColor(c);
            for (HomeTabIcon* icon : parts.icons) {
                if (m_switched)
                    Animator::transitionCrossDissolve(icon, 0.25, [icon, c] { icon->setTintColor(c); });
                else
                    icon->setTintColor(c);
                // On the first switch, icons jump to their resting progress (0.5 if chosen, 1.0 if
                // not). Afterwards the chosen icon plays 0 → 0.5 and every other icon plays 0.5 →
                // 1, even one that was not chosen before.
                if (!m_switched)
                    icon->setProgress(p == t ? 0.5 : 1.0);
                else if (p == t)
                    icon->play(0, 0.5);
                else
                    icon->play(0.5, 1.0);
            }
            // The animations run grey → purple over their first half and back over the second: the
            // chosen tab plays the first half, the one left the second; the first switch only shows the
            // ends. Both appearances' animations move, so a change of appearance finds the right frame.
            for (platform::LottieView* animation : parts.animations) {
                if (!m_switched)
                    animation->setProgress(p == t ? 0.5 : 1.0);
                else if (p == t)
                    animation->play(0, 0.5);
                else
                    animation->play(0.5, 1.0);
            }
        }
        // m_switched is set only after the loop, so every tab in the first switch takes the
        // immediate branch.
        m_i = t;
        m_switched = true;
        Q_EMIT tabChanged();
    }
    // Pages move even when t is already chosen, so a repeated tap still realigns them.
    movePages(true);
    // Choosing tab 0 forces view mode and broadcasts it. The broadcast reaches, among others, this
    // segment's settingAppear through the observer added in firstDraw.
    if (t == 0) {
        HomeContext::current().home->mode = STVHome::Mode::view;
        platform::NotificationCenter::defaultCenter().post(notification::homeModeChange);
    }
}

void HomeTabSegment::toYourArts() {
    // Targets the last arranged tab; with none, -1 is passed and switchTo ignores it.
    switchTo(int(arrangedSubviews().size()) - 1);
}

void HomeTabSegment::toFilters() {
    switchTo(0);
}

void HomeTabSegment::settingAppear() {
    const STVHome& home = *HomeContext::current().home;
    const STVHomeDelegate* gallery = home.selectedDelegate();
    // No selected delegate and no selection list both count as nothing selected.
    const std::optional<QList<int>> rows = gallery ? gallery->indexPathsForSelectedItems() : std::nullopt;
    // The bar hides only when items are selected and home is in edit mode. For example, a
    // selection in view mode keeps it at opacity 1.
    const bool toolbarShown = rows && !rows->isEmpty() && home.mode == STVHome::Mode::edit;
    const qreal alpha = toolbarShown ? 0 : 1;
    // Disabling alongside the fade keeps the hidden bar from taking taps.
    setEnabled(!toolbarShown);
    Animator::spring(0.25, [this, alpha] { setOpacity(alpha); });
}

void HomeTabSegment::layoutSubviews() {
    ui::UIStackViewHighlight::layoutSubviews();
    // Pages are not moved before didLoad. After it, each layout pass repositions them without
    // animation so they follow size changes.
    if (didLoad())
        movePages(false);
}

void HomeTabSegment::movePages(bool animated) {
    // Pages move only when a Home owns this view; under any other screen the call does nothing.
    if (auto* home = qobject_cast<Home*>(platform::owningViewController(this)))
        home->movePages(m_i, animated);
}

} // namespace screens
