/*
 * Handles taps and highlighting for the choice row, and the pointInside rules of the touch-area
 * views. On first draw, firstDraw gives each arranged view a single tap recogniser that calls
 * switchTypeWithG, then fires it for the first item so that item starts chosen. switchTypeWithG
 * posts the item's index and the item under the configured notification name, then runs
 * applyHighlight inside a spring animation. applyHighlight recolours and scales every item,
 * records the chosen position in m_index, and lays the row out. The anonymous-namespace helpers
 * map a point into each child's coordinates before testing it, so the touch-area views share one
 * containment rule.
 */
#include "ui/UIStackViewHighlight.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Gestures.h"

namespace ui {

using platform::Animator;
using platform::View;

namespace {

// Maps the point from the parent's coordinates into the child's, then asks
// platform::subviewContains whether the child holds it there.
bool insideSubview(const QQuickItem* parent, const QQuickItem* child, const QPointF& point) {
    return platform::subviewContains(child, parent->mapToItem(child, point));
}

bool biggerPointInside(const QQuickItem* self, const QPointF& inset, const QPointF& point) {
    // adjusted moves each edge inward by the inset, so a negative inset grows the area. With the
    // default (-10, -10), a 100 × 40 view accepts the rect from (-10, -10) to (110, 50), so a
    // point at (105, 20) counts as inside.
    const QRectF area =
        QRectF(0, 0, self->width(), self->height()).adjusted(inset.x(), inset.y(), -inset.x(), -inset.y());
    if (area.contains(point))
        return true;
    // Children are checked even outside the area, so a subview that overflows the bounds stays
    // tappable.
    for (const QQuickItem* child : self->childItems())
        if (insideSubview(self, child, point))
            return true;
    return false;
}

// Views answer with their userInteractionEnabled flag; plain items answer with QQuickItem's
// enabled state.
bool takesTouches(const QQuickItem* item) {
    if (auto view = qobject_cast<const View*>(item))
        return view->userInteractionEnabled();
    return item->isEnabled();
}

} // namespace

// ---- UIStackViewHighlight

UIStackViewHighlight::UIStackViewHighlight(QQuickItem* parent)
    : platform::StackView(parent) {
    // Named colours follow the appearance: a layout that rebinds the colours gets them applied to the row as
    // it stands (no tap, no notification).
    connect(this, &UIStackViewHighlight::settingsChanged, this, [this] {
        // Before load nothing is applied. value() returns null when m_index is past the end, as in
        // an empty row, and then the colours are not reapplied.
        if (didLoad())
            if (QQuickItem* chosen = arrangedSubviews().value(m_index))
                applyHighlight(chosen);
    });
}

void UIStackViewHighlight::firstDraw() {
    const auto items = arrangedSubviews();
    for (QQuickItem* item : items) {
        auto* view = qobject_cast<View*>(item);
        if (!view)
            continue;
        // Removing the old recognisers first leaves the new tap as each view's only one. The
        // first-item step below relies on this when it takes gestureRecognizers().first().
        const auto old = view->gestureRecognizers();
        for (auto* g : old)
            view->removeGestureRecognizer(g);
        view->addGestureRecognizer(new platform::TapGestureRecognizer(
            [this](platform::GestureRecognizer* g) { switchTypeWithG(g); }));
    }
    // The first item starts chosen, as if it had been tapped.
    if (items.isEmpty())
        return;
    // Calls the tap action directly instead of waiting for a touch. A first item that is not a
    // View, or that has no recogniser, starts with nothing chosen.
    if (auto first = qobject_cast<View*>(items.first()); first && !first->gestureRecognizers().isEmpty())
        if (auto tap = qobject_cast<platform::TapGestureRecognizer*>(first->gestureRecognizers().first()))
            switchTypeWithG(tap);
}

void UIStackViewHighlight::switchTypeWithG(platform::GestureRecognizer* g) {
    if (!g || !g->view())
        return;
    View* item = g->view();
    // indexOf gives -1 for a view that is not an arranged item. In that case nothing is posted,
    // but the highlight still runs, finds no match, and gives every item the unchosen look.
    const int i = int(arrangedSubviews().indexOf(item));
    // An empty notification name means nothing is posted.
    if (i >= 0 && !m_notification.isEmpty())
        platform::NotificationCenter::defaultCenter().post(
            m_notification, QVariantList{i, QVariant::fromValue<QObject*>(item)});
    // The colour and scale changes run inside a 0.5 spring animation.
    Animator::spring(0.5, [this, item] { applyHighlight(item); });
}

void UIStackViewHighlight::applyHighlight(QQuickItem* chosenItem) {
    const auto items = arrangedSubviews();
    for (int p = 0; p < items.size(); ++p) {
        QQuickItem* item = items[p];
        const bool chosen = item == chosenItem;
        // indexChanged fires only when the chosen position differs from the stored one. Reapplying
        // the same item, as settingsChanged does, stays silent.
        if (chosen && m_index != p) {
            m_index = p;
            Q_EMIT indexChanged();
        }
        auto* view = qobject_cast<View*>(item);
        if (view)
            view->setBackgroundColor(chosen ? m_buttonClickColor : m_buttonUnClickColor);
        const QColor c = chosen ? m_iconClickColor : m_iconUnClickColor;
        const auto children = item->childItems();
        if (!children.isEmpty()) {
            auto tint = [&c](QQuickItem* sub) {
                if (auto v = qobject_cast<View*>(sub))
                    v->setTintColor(c);
                if (auto label = qobject_cast<platform::Label*>(sub))
                    Animator::transitionCrossDissolve(label, 0.25, [label, c] { label->setTextColor(c); });
            };
            // Only the first child is tinted. If it is a stack view, its arranged items are tinted
            // instead. Labels cross-fade to the new text colour over 0.25.
            if (auto stack = qobject_cast<platform::StackView*>(children.first())) {
                for (QQuickItem* sub : stack->arrangedSubviews())
                    tint(sub);
            } else {
                tint(children.first());
            }
        }
        if (view) {
            // scaleX100 is a percentage: 110 scales the chosen view to 1.1, and every other view
            // returns to scale 1.
            const qreal s = chosen ? m_scaleX100 / 100 : 1;
            view->setViewTransform(platform::ViewTransform::scale(s));
        }
    }
    // Lays out at once. When called from switchTypeWithG, this happens inside the spring
    // animation.
    layoutIfNeeded();
}

// ---- touch areas

bool UIViewBiggerPoint::pointInside(const QPointF& point) const {
    return biggerPointInside(this, m_inset, point);
}
bool UIStackViewBiggerPoint::pointInside(const QPointF& point) const {
    return biggerPointInside(this, m_inset, point);
}
bool UIVisualBiggerPoint::pointInside(const QPointF& point) const {
    return biggerPointInside(this, m_inset, point);
}

bool UIViewPointSubview::pointInside(const QPointF& point) const {
    // Skips children at opacity 0.01 or below and children that refuse touches. The view's own
    // empty area never matches.
    for (const QQuickItem* child : childItems())
        if (child->opacity() > 0.01 && takesTouches(child) && insideSubview(this, child, point))
            return true;
    return false;
}

// Unlike UIViewPointSubview, only arranged items count, and their touch settings are not checked.
bool UIStackViewForwardPointSubview::pointInside(const QPointF& point) const {
    for (const QQuickItem* child : arrangedSubviews())
        if (child->opacity() > 0.01 && insideSubview(this, child, point))
            return true;
    return false;
}

bool UIVisualPointSubview::pointInside(const QPointF& point) const {
    // Tests the content view's children, with the point mapped from this view's coordinates.
    for (const QQuickItem* child : contentView()->childItems())
        if (child->opacity() > 0.01 && insideSubview(this, child, point))
            return true;
    return false;
}

bool UIScrollViewForward::pointInside(const QPointF& point) const {
    // With a pass view, only the pass view's containment decides, whatever the scroll view's own
    // bounds. If the QPointer has been cleared, the normal scroll-view test applies.
    if (m_passView)
        return platform::subviewContains(m_passView, mapToItem(m_passView, point));
    return platform::ScrollView::pointInside(point);
}

void UIScrollViewForward::mousePressEvent(QMouseEvent* event) {
    // With a pass view the scroll view is never the one that takes the touch.
    if (m_passView) {
        // Ignoring the press lets it go on to other items, so the scroll view never starts
        // tracking while a pass view is set.
        event->ignore();
        return;
    }
    platform::ScrollView::mousePressEvent(event);
}

void UIScrollViewForward::touchEvent(QTouchEvent* event) {
    if (m_passView) {
        event->ignore();
        return;
    }
    platform::ScrollView::touchEvent(event);
}

bool UIScrollViewMultitouch::passes(const QList<QPointF>& scenePoints) const {
    // Looks only at the first point, and only at its local y. A point strictly below the pass
    // view's top edge (y > 0) passes, whatever its x or how far down it lies.
    return m_passView && !scenePoints.isEmpty() && m_passView->mapFromScene(scenePoints.first()).y() > 0;
}

bool UIScrollViewMultitouch::gestureRecognizerShouldBegin(Gesture gesture,
                                                          const QList<QPointF>& scenePoints) {
    // A one-finger gesture that passes is refused. Before refusing, the offset and zoom are frozen
    // at their current values and didEndZooming is told with null and 0. Multi-finger gestures go
    // to the scroll view.
    if (m_passView && scenePoints.size() == 1 && passes(scenePoints)) {
        // Stop any scrolling or zooming where it is.
        setContentOffset(contentOffset());
        setZoomScale(zoomScale());
        if (didEndZooming)
            didEndZooming(this, nullptr, 0);
        return false;
    }
    return platform::ScrollView::gestureRecognizerShouldBegin(gesture, scenePoints);
}

void UIScrollViewMultitouch::touchesBegan(const QList<QPointF>& scenePoints) {
    // Each touch phase is forwarded only while passes holds for its points, so a touch that moves
    // above the top edge stops being forwarded midway.
    if (passes(scenePoints))
        m_passView->touchesBegan(scenePoints);
}
void UIScrollViewMultitouch::touchesMoved(const QList<QPointF>& scenePoints) {
    if (passes(scenePoints))
        m_passView->touchesMoved(scenePoints);
}
void UIScrollViewMultitouch::touchesEnded(const QList<QPointF>& scenePoints) {
    if (passes(scenePoints))
        m_passView->touchesEnded(scenePoints);
}
void UIScrollViewMultitouch::touchesCancelled(const QList<QPointF>& scenePoints) {
    if (passes(scenePoints))
        m_passView->touchesCancelled(scenePoints);
}

} // namespace ui
