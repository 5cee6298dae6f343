/*
 * Keyboard navigation for one window: Tab and Shift-Tab cycle through the controls of the current
 * scope in reading order, arrows either step a control's value or jump to the nearest control in
 * that direction, Space and Return activate, and Escape dismisses the topmost overlay. Overlays
 * are kept in a process-wide stack. The newest visible one in the window confines navigation and
 * supplies its dismiss and confirm actions. KeyboardNavigator sees the window's events through an
 * event filter and collects candidates with focusableControls. It scrolls the chosen control into
 * view, gives it active focus and draws a purple ring around it that follows it each frame. A
 * mouse press or touch hides the ring until the keyboard next moves the focus.
 */
#include "platform/ui/Keyboard.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/View.h"
#include "platform/ui/Widgets.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

// One registered overlay. The guarded pointer becomes null when the item is destroyed, which is
// how stale entries are recognised and pruned.
struct Overlay {
    QPointer<QQuickItem> item;
    std::function<void()> dismiss;
    std::function<void()> confirm;
};

// All marked overlays across every window, oldest first.
QList<Overlay>& overlays() {
    static QList<Overlay> list;
    return list;
}

// Prunes destroyed entries, then scans from the newest for one in this window that is visible, so
// a hidden overlay lets an older one act. A null window matches none.
const Overlay* topEntry(const QQuickWindow* window) {
    QList<Overlay>& list = overlays();
    list.removeIf([](const Overlay& o) { return o.item.isNull(); });
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if (it->item->window() == window && window && it->item->isVisible())
            return &*it;
    return nullptr;
}

// Shown on screen: visible, not fully transparent anywhere up the tree, enabled.
bool shown(const QQuickItem* item) {
    // Zero-sized items count as hidden, as does an opacity of 0.01 or less on the item or any
    // ancestor.
    if (!item->isVisible() || !item->isEnabled() || item->width() <= 0 || item->height() <= 0)
        return false;
    for (const QQuickItem* up = item; up; up = up->parentItem())
        if (up->opacity() <= 0.01)
            return false;
    return true;
}

QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// A scrolling viewport: what it holds beyond its edges comes in by scrolling.
bool isViewport(const QQuickItem* item) {
    return qobject_cast<const ScrollView*>(item) || item->inherits("QQuickFlickable");
}

bool clips(const QQuickItem* item) {
    // Clipping counts whether it is set on the item itself or, for a View, through clipsToBounds.
    const auto* view = qobject_cast<const View*>(item);
    return item->clip() || (view && view->clipsToBounds());
}

// Whether the keyboard can reach the item: at least half of it left visible by its clipping ancestors and
// the window, or inside a scrolling viewport that is itself reachable (focusing it scrolls it in).
bool reachable(const QQuickItem* item) {
    // Example: a 100×40 control whose clipping parent leaves 100×15 of it keeps 1500 of 4000
    // square points, under half, so it is skipped. The first viewport up the chain ends the walk,
    // and clipping above it is judged for the viewport instead.
    QRectF rect = sceneRect(item);
    const qreal area = rect.width() * rect.height();
    for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (isViewport(up))
            return !rect.isEmpty() && reachable(up);
        if (clips(up))
            rect &= sceneRect(up);
    }
    if (const QQuickWindow* window = item->window())
        rect &= QRectF(0, 0, window->width(), window->height());
    return !rect.isEmpty() && rect.width() * rect.height() >= 0.5 * area;
}

// Scrolls each viewport around the item, innermost first, just far enough to show it whole.
void scrollIntoView(QQuickItem* item) {
    // Space left between the item and the viewport edge it is scrolled to.
    constexpr qreal margin = 8;
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (!isViewport(up))
            continue;
        // Recomputed for each viewport, so outer ones see where inner scrolling left the item.
        const QRectF r = up->mapRectFromItem(item, QRectF(0, 0, item->width(), item->height()));
        // Per axis: an item larger than the viewport, or starting before it, is aligned to its
        // start edge plus the margin. One running past the far edge is brought in by the overhang
        // plus the margin. Example: viewport height 300, item spanning 280 to 320 gives 320 − 300
        // + 8 = 28; one starting at −30 gives −38.
        auto delta = [margin](qreal low, qreal high, qreal size) -> qreal {
            if (high - low > size || low < 0)
                return low - margin;
            if (high > size)
                return high - size + margin;
            return 0;
        };
        const qreal dx = delta(r.left(), r.right(), up->width());
        const qreal dy = delta(r.top(), r.bottom(), up->height());
        if (dx == 0 && dy == 0)
            continue;
        // Offsets are clamped to 0 … content − viewport, with content measured at the current
        // zoom. The max with 0 keeps the range valid when the content is smaller than the
        // viewport.
        if (auto* scroll = qobject_cast<ScrollView*>(up)) {
            const QSizeF content = scroll->contentSize() * scroll->zoomScale();
            const QPointF offset = scroll->contentOffset() + QPointF(dx, dy);
            scroll->setContentOffset(
                {std::clamp(offset.x(), 0.0, std::max(0.0, content.width() - scroll->width())),
                 std::clamp(offset.y(), 0.0, std::max(0.0, content.height() - scroll->height()))});
        } else {
            // Other viewports are Flickables, driven through their content properties with the
            // same clamp.
            const qreal maxX = up->property("contentWidth").toReal() - up->width();
            const qreal maxY = up->property("contentHeight").toReal() - up->height();
            const qreal x = std::clamp(up->property("contentX").toReal() + dx, 0.0, std::max(0.0, maxX));
            const qreal y = std::clamp(up->property("contentY").toReal() + dy, 0.0, std::max(0.0, maxY));
            up->setProperty("contentX", x);
            up->setProperty("contentY", y);
        }
    }
}

void collect(QQuickItem* item, QList<QQuickItem*>& found) {
    // Invisible subtrees are skipped whole. A control's children are still searched, so nested
    // controls are found too.
    for (QQuickItem* child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (accessibility::isControl(child) && shown(child) && reachable(child))
            found.append(child);
        collect(child, found);
    }
}

QPointF centreOf(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// Recognised by having both properties rather than by type. While such an item has focus, arrows,
// Space and Return are left to it.
bool isTextEditor(const QQuickItem* item) {
    return item && item->metaObject()->indexOfProperty("cursorPosition") >= 0 &&
           item->metaObject()->indexOfProperty("selectedText") >= 0;
}

} // namespace

// Marking again moves the overlay to the top of the stack instead of adding a duplicate. A null
// overlay is ignored.
void markOverlay(QQuickItem* overlay, std::function<void()> dismiss, std::function<void()> confirm) {
    if (!overlay)
        return;
    unmarkOverlay(overlay);
    overlays().append({overlay, std::move(dismiss), std::move(confirm)});
}

void unmarkOverlay(QQuickItem* overlay) {
    overlays().removeIf([overlay](const Overlay& o) { return o.item.isNull() || o.item == overlay; });
}

QQuickItem* topOverlay(const QQuickWindow* window) {
    const Overlay* top = topEntry(window);
    return top ? top->item.data() : nullptr;
}

// Returns true whenever an overlay is on top, even one without a dismiss action, so Escape is
// consumed.
bool dismissTopOverlay(const QQuickWindow* window) {
    const Overlay* top = topEntry(window);
    if (!top)
        return false;
    // The dismissal may unmark (and so move) the entry: run a copy.
    const std::function<void()> dismiss = top->dismiss;
    if (dismiss)
        dismiss();
    return true;
}

// Nothing is collected when the root itself is hidden.
QList<QQuickItem*> focusableControls(QQuickItem* root) {
    QList<QQuickItem*> found;
    if (!root || !root->isVisible())
        return found;
    collect(root, found);
    // Reading order: rows from the top (a control starting below the current row's middle opens a new
    // row), left to right within a row.
    std::stable_sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
    });
    QList<QQuickItem*> ordered;
    QList<QQuickItem*> row;
    qreal rowMiddle = -std::numeric_limits<qreal>::infinity();
    auto flush = [&] {
        std::stable_sort(row.begin(), row.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene(QPointF(0, 0)).x() < b->mapToScene(QPointF(0, 0)).x();
        });
        ordered.append(row);
        row.clear();
    };
    // Example: A at top 0 with height 40 opens a row with middle 20. B at top 10 joins it. C at
    // top 25 is at or below 20 and starts a new row. The row middle stays that of the row's first
    // control.
    for (QQuickItem* item : std::as_const(found)) {
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (!row.isEmpty() && r.top() >= rowMiddle)
            flush();
        if (row.isEmpty())
            rowMiddle = r.center().y();
        row.append(item);
    }
    // Flushes the last row; with no controls it appends nothing.
    flush();
    return ordered;
}

KeyboardNavigator::KeyboardNavigator(QQuickWindow* window, std::function<QQuickItem*()> screenView,
                                     QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_screenView(std::move(screenView)) {
    // The ring is a View in the window's content item. Its large z draws it above everything, and
    // it ignores input so presses reach the controls beneath it.
    m_ring = new View(window->contentItem());
    m_ring->setObjectName(QStringLiteral("focusRing"));
    m_ring->setZ(1e7);
    m_ring->setVisible(false);
    m_ring->setUserInteractionEnabled(false);
    m_ring->setBorderWidth(2.5);
    m_ring->setBorderColor(namedColor(QStringLiteral("Purple")));
    // Re-applies the border colour whenever the interface style changes.
    connect(&InterfaceStyle::shared(), &InterfaceStyle::changed, m_ring,
            [ring = m_ring] { ring->setBorderColor(namedColor(QStringLiteral("Purple"))); });
    // The ring follows its control while it moves (scrolling, animations).
    connect(window, &QQuickWindow::afterAnimating, this, &KeyboardNavigator::placeRing);
    connect(window, &QQuickWindow::activeFocusItemChanged, this, &KeyboardNavigator::placeRing);
    // Installed on the window itself, so keys and presses are seen before the focused item gets
    // them.
    window->installEventFilter(this);
}

KeyboardNavigator::~KeyboardNavigator() {
    if (m_window)
        m_window->removeEventFilter(this);
}

// An overlay on top confines navigation to itself. Otherwise the scope is the screen view supplied
// at construction, or none.
QQuickItem* KeyboardNavigator::scope() const {
    if (QQuickItem* overlay = topOverlay(m_window))
        return overlay;
    return m_screenView ? m_screenView() : nullptr;
}

// The nearest control at or above the active focus item decides. It counts only if it lies inside
// the scope, and no control further up is tried.
QQuickItem* KeyboardNavigator::focusedControl() const {
    QQuickItem* root = scope();
    for (QQuickItem* item = m_window->activeFocusItem(); item; item = item->parentItem()) {
        if (!accessibility::isControl(item))
            continue;
        for (QQuickItem* up = item; up; up = up->parentItem())
            if (up == root)
                return item;
        return nullptr;
    }
    return nullptr;
}

void KeyboardNavigator::focus(QQuickItem* control) {
    if (!control)
        return;
    // The target is recorded so placeRing knows what to outline. The item is scrolled into place
    // before it takes focus, and the ring is placed at once rather than at the next frame.
    m_ringTarget = control;
    scrollIntoView(control);
    control->forceActiveFocus(Qt::TabFocusReason);
    placeRing();
}

bool KeyboardNavigator::moveFocus(bool forward) {
    const QList<QQuickItem*> chain = focusChain();
    if (chain.isEmpty())
        return false;
    // With no focused control in the chain, forward starts at the first and backward at the last.
    // Otherwise the index wraps: with four controls, backward from 0 gives (0 − 1 + 4) % 4 = 3.
    const qsizetype at = chain.indexOf(focusedControl());
    qsizetype next;
    if (at < 0)
        next = forward ? 0 : chain.size() - 1;
    else
        next = (at + (forward ? 1 : -1) + chain.size()) % chain.size();
    focus(chain.at(next));
    return true;
}

// Picks the candidate whose centre lies ahead of the focused control's centre with the lowest
// score. Returns false with nothing focused, no candidate, or a key that is not an arrow.
bool KeyboardNavigator::moveFocusToward(int arrowKey) {
    QQuickItem* from = focusedControl();
    if (!from)
        return false;
    const QPointF origin = centreOf(from);
    QQuickItem* best = nullptr;
    qreal bestScore = std::numeric_limits<qreal>::max();
    for (QQuickItem* candidate : focusChain()) {
        if (candidate == from)
            continue;
        const QPointF d = centreOf(candidate) - origin;
        qreal along = 0;
        qreal across = 0;
        switch (arrowKey) {
        case Qt::Key_Left:
            along = -d.x(), across = d.y();
            break;
        case Qt::Key_Right:
            along = d.x(), across = d.y();
            break;
        case Qt::Key_Up:
            along = -d.y(), across = d.x();
            break;
        case Qt::Key_Down:
            along = d.y(), across = d.x();
            break;
        default:
            return false;
        }
        // Within 45° of the arrow: from a grid's first column, Left has nowhere to go rather than up a row.
        if (along < 1 || std::abs(across) > along)
            continue;
        // Straight ahead first: a step aside costs more than a step along.
        const qreal score = along + 2 * std::abs(across);
        // Example for Right: a control 100 ahead and 20 below scores 100 + 40 = 140. One 60 ahead
        // and 50 below scores 160, so the first wins. On a tie the earlier candidate stays.
        if (score < bestScore) {
            bestScore = score;
            best = candidate;
        }
    }
    if (!best)
        return false;
    focus(best);
    return true;
}

// Runs after every animation frame and on each focus change. The ring shows only while its target
// keeps active focus in this window and is shown; otherwise it hides.
void KeyboardNavigator::placeRing() {
    QQuickItem* target = m_ringTarget;
    const bool show = target && target->hasActiveFocus() && target->window() == m_window && shown(target);
    if (!show) {
        if (m_ring->isVisible())
            m_ring->setVisible(false);
        return;
    }
    constexpr qreal gap = 3;
    const QRectF r = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()))
                         .adjusted(-gap, -gap, gap, gap);
    const auto* view = qobject_cast<const View*>(target);
    // The control's own corner radius, or 6 without one, grown by the gap so the ring hugs the
    // control.
    const qreal radius = (view && view->cornerRadius() > 0 ? view->cornerRadius() : 6) + gap;
    // Each property is set only when it differs, so a frame where nothing moved writes nothing.
    if (m_ring->position() != r.topLeft())
        m_ring->setPosition(r.topLeft());
    if (m_ring->size() != r.size())
        m_ring->setSize(r.size());
    if (m_ring->cornerRadius() != radius)
        m_ring->setCornerRadius(radius);
    m_ring->setVisible(true);
}

bool KeyboardNavigator::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    // The press is passed on; only the ring is affected.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) {
        // A pointer takes over: the ring goes until the keyboard moves the focus again.
        m_ringTarget = nullptr;
        placeRing();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Only these four modifiers count, so keypad and other flags do not block the keys below.
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier);
    QQuickItem* focused = focusedControl();
    const bool editing = isTextEditor(m_window->activeFocusItem());
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab with Shift and Backtab both go backward. With nothing to focus, the key is left
        // unhandled.
        if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        return moveFocus(key->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
    case Qt::Key_Escape:
        // Consumed only when there is an overlay to dismiss.
        return mods == Qt::NoModifier && dismissTopOverlay(m_window);
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (editing || mods != Qt::NoModifier)
            return false;
        // With a control focused, the key is consumed even when it is an auto-repeat that does not
        // activate again.
        if (focused) {
            if (!key->isAutoRepeat())
                accessibility::activate(focused);
            return true;
        }
        // With nothing focused, Return or Enter confirms the top overlay by running a copy of its
        // action, as dismissal does. Space never confirms.
        if (key->key() != Qt::Key_Space) {
            const Overlay* top = topEntry(m_window);
            if (top && top->confirm) {
                const std::function<void()> confirm = top->confirm;
                confirm();
                return true;
            }
        }
        return false;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (editing || mods != Qt::NoModifier || !focused)
            return false;
        // A control that can step takes the arrow first: Right and Up add one, Left and Down
        // subtract one. Otherwise the focus moves spatially, and the key is consumed even when
        // there is nowhere to go.
        if (accessibility::step(focused, key->key() == Qt::Key_Right || key->key() == Qt::Key_Up ? +1 : -1))
            return true;
        moveFocusToward(key->key());
        return true;
    default:
        return false;
    }
}

} // namespace platform
