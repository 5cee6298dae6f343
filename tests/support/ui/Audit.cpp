/*
 * Walks the visible item tree under a root and reports faults as readable lines for two audits.
 * unnamedControls first maps every object reachable through the accessibility tree from the
 * window. It then visits each item, requiring each actionable, shown, in-window one to have been
 * reached with a real role and a non-empty name. clippedLabels measures each shown label's
 * displayed lines, its full text and its ink rectangle in the label's font. It checks them against
 * the label's size and against clipping ancestors up to the nearest scrolling viewport. describe
 * gives the item reference used in every fault line.
 */
#include "Audit.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Widgets.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <limits>

namespace uitest {

namespace {

bool shown(const QQuickItem* item) {
    // An item counts as shown only when it is visible, has positive width and height, and neither
    // it nor any ancestor has opacity of 0.01 or less; a faded-out parent hides an item whose
    // isVisible stays true.
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    for (const QQuickItem* up = item; up; up = up->parentItem())
        if (up->opacity() <= 0.01)
            return false;
    return true;
}

QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// True when any part of the item's scene rectangle overlaps the window; an item with no window
// counts as outside.
bool inWindow(const QQuickItem* item) {
    const QQuickWindow* window = item->window();
    return window && sceneRect(item).intersects(QRectF(0, 0, window->width(), window->height()));
}

// Any item that has both a cursorPosition and a selectedText property is treated as a text editor.
bool isTextEditor(const QQuickItem* item) {
    return item->metaObject()->indexOfProperty("cursorPosition") >= 0 &&
           item->metaObject()->indexOfProperty("selectedText") >= 0;
}

// A View with user interaction disabled is ruled out before anything else. Otherwise a Button, an
// enabled tap recogniser or an enabled child TapHandler makes it actionable. Any item still counts
// when the accessibility layer calls it a control or it edits text.
bool isActionable(const QQuickItem* item) {
    if (const auto* view = qobject_cast<const platform::View*>(item)) {
        if (!view->userInteractionEnabled())
            return false;
        if (qobject_cast<const platform::Button*>(view))
            return true;
        for (platform::GestureRecognizer* r : view->gestureRecognizers())
            if (qobject_cast<platform::TapGestureRecognizer*>(r) && r->isEnabled())
                return true;
        for (const QObject* child : view->children())
            if (child->inherits("QQuickTapHandler") && child->property("enabled").toBool())
                return true;
    }
    return platform::accessibility::isControl(item) || isTextEditor(item);
}

// Maps each object in the accessibility subtree to its interface; the depth cap of 200 bounds the
// recursion.
void walkAccessible(QAccessibleInterface* iface, QHash<QObject*, QAccessibleInterface*>& reached, int depth) {
    if (!iface || depth > 200)
        return;
    if (QObject* object = iface->object())
        reached.insert(object, iface);
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i)
        walkAccessible(iface->child(i), reached, depth + 1);
}

// Visits descendants depth first in child order, skipping an invisible item together with its
// whole subtree; the root itself is not visited.
void forEachItem(QQuickItem* root, const std::function<void(QQuickItem*)>& visit) {
    for (QQuickItem* child : root->childItems()) {
        if (!child->isVisible())
            continue;
        visit(child);
        forEachItem(child, visit);
    }
}

// A scrolling viewport: what it cuts off is scrolled away, not clipped.
bool isViewport(const QQuickItem* item) {
    return qobject_cast<const platform::ScrollView*>(item) || item->inherits("QQuickFlickable");
}

// Either Qt's own clip flag or a View's clipsToBounds makes an item cut its children.
bool clips(const QQuickItem* item) {
    const auto* view = qobject_cast<const platform::View*>(item);
    return item->clip() || (view && view->clipsToBounds());
}

} // namespace

// The search for a named ancestor stops at the first one found, or once the name reaches 60
// characters. For example, an unnamed item inside "cell0" at scene position (20, 140), sized 170
// by 170, reads as its class name followed by " in cell0 at (20, 140) 170×170".
QString describe(const QQuickItem* item) {
    if (!item)
        return QStringLiteral("(none)");
    QString name = item->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(item->metaObject()->className());
    for (const QQuickItem* up = item->parentItem(); up && name.size() < 60; up = up->parentItem())
        if (!up->objectName().isEmpty()) {
            name += QStringLiteral(" in ") + up->objectName();
            break;
        }
    const QRectF r = sceneRect(item);
    return QStringLiteral("%1 at (%2, %3) %4×%5")
        .arg(name)
        .arg(r.x(), 0, 'f', 0)
        .arg(r.y(), 0, 'f', 0)
        .arg(r.width(), 0, 'f', 0)
        .arg(r.height(), 0, 'f', 0);
}

QStringList unnamedControls(QQuickWindow* window, QQuickItem* root) {
    QStringList faults;
    if (!window || !root)
        return {QStringLiteral("no window or no screen to walk")};
    QHash<QObject*, QAccessibleInterface*> reached;
    // Collecting every reachable interface first lets each item be checked with one hash lookup,
    // instead of a tree search per item.
    walkAccessible(QAccessible::queryAccessibleInterface(window), reached, 0);
    forEachItem(root, [&](QQuickItem* item) {
        if (!isActionable(item) || !shown(item) || !inWindow(item))
            return;
        QAccessibleInterface* iface = reached.value(item);
        // An item missing from the map cannot be found by walking the accessibility tree from the
        // window.
        if (!iface) {
            faults << QStringLiteral("%1: not reached from the window").arg(describe(item));
            return;
        }
        const QAccessible::Role role = iface->role();
        const QString name = iface->text(QAccessible::Name).trimmed();
        // These generic roles say nothing about what the control does, so they count as having no
        // role.
        if (role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Pane)
            faults << QStringLiteral("%1: no role").arg(describe(item));
        if (name.isEmpty())
            faults << QStringLiteral("%1: no name").arg(describe(item));
    });
    return faults;
}

QStringList clippedLabels(QQuickItem* root) {
    QStringList faults;
    if (!root)
        return faults;
    // U+2026, the single-character ellipsis that an elided line ends with.
    const QString ellipsis(QChar(0x2026));
    forEachItem(root, [&](QQuickItem* item) {
        auto* label = qobject_cast<platform::Label*>(item);
        if (!label || label->text().trimmed().isEmpty() || !shown(label) || !inWindow(label))
            return;
        const QFontMetricsF metrics(label->displayedFont());
        const qreal w = label->width();
        const qreal h = label->height();
        const QStringList lines = label->displayedLines();
        const QString quoted = QStringLiteral("\"%1\" (%2)").arg(label->text(), describe(label));
        for (const QString& line : lines) {
            const qreal lineWidth = metrics.horizontalAdvance(line);
            // Each displayed line is measured in the label's displayed font; one pixel of slack
            // absorbs rounding.
            if (lineWidth > w + 1)
                faults << QStringLiteral("%1: the line \"%2\" is %3 wide in a box %4 wide")
                              .arg(quoted, line)
                              .arg(lineWidth, 0, 'f', 1)
                              .arg(w, 0, 'f', 1);
        }
        const bool elided = !lines.isEmpty() && lines.last().endsWith(ellipsis);
        // The room the whole text asks for, laid out as the label's lines are.
        bool needsMore = false;
        // A one-line label needs its whole text on one line. Otherwise the text is wrapped at the
        // label's width in a tall box, and more room is needed when it comes out wider, taller
        // than the box plus 2, or longer than numberOfLines allows (0 sets no limit). For example,
        // a wrapped height of 3.1 line spacings rounds to 3 lines, which exceeds a limit of 2.
        if (label->numberOfLines() == 1) {
            needsMore = metrics.horizontalAdvance(label->text()) > w + 0.5;
        } else {
            const QRectF full = metrics.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, label->text());
            const int fullLines = std::max(1, int(std::lround(full.height() / metrics.lineSpacing())));
            needsMore = full.width() > w + 0.5 || full.height() > h + 2 ||
                        (label->numberOfLines() > 0 && fullLines > label->numberOfLines());
        }
        // Needing more room is a fault only when the last shown line does not end in the ellipsis.
        if (needsMore && !elided)
            faults << QStringLiteral("%1: needs more room than its box and shows no \"…\"").arg(quoted);
        // Where the label draws its glyphs (its vertical placement and any smaller font are its own).
        const QRectF ink = label->inkRect();
        const qreal inkTop = ink.top();
        const qreal inkBottom = ink.bottom();
        // Half a pixel of slack vertically, one pixel horizontally below.
        if (inkTop < -0.5 || inkBottom > h + 0.5)
            faults << QStringLiteral("%1: the glyphs reach from %2 to %3 in a box %4 high")
                          .arg(quoted)
                          .arg(inkTop, 0, 'f', 1)
                          .arg(inkBottom, 0, 'f', 1)
                          .arg(h, 0, 'f', 1);
        if (ink.left() < -1 || ink.right() > w + 1)
            faults << QStringLiteral("%1: the glyphs reach from x %2 to %3 in a box %4 wide")
                          .arg(quoted)
                          .arg(ink.left(), 0, 'f', 1)
                          .arg(ink.right(), 0, 'f', 1)
                          .arg(w, 0, 'f', 1);
        // Cut by no clipping ancestor below the nearest scrolling viewport.
        const QRectF glyphs = label->mapRectToScene(ink);
        // The walk starts at the parent and ends at the first scroll view or Flickable, since
        // whatever a viewport cuts off has only been scrolled away. Only clipping ancestors below
        // it are tested, and the first one that cuts ends the walk.
        for (const QQuickItem* up = label->parentItem(); up && !isViewport(up); up = up->parentItem()) {
            if (!clips(up))
                continue;
            const QRectF box = sceneRect(up);
            // No overlap at all means the label is hidden whole, which is not reported.
            if (!box.intersects(glyphs))
                break; // cut away whole: hidden on purpose (a folded row, a sheet below the edge)
            // Partial overlap, allowing one pixel on each side, is reported as a cut.
            if (!box.adjusted(-1, -1, 1, 1).contains(glyphs)) {
                faults << QStringLiteral("%1: cut by %2").arg(quoted, describe(up));
                break;
            }
        }
    });
    return faults;
}

} // namespace uitest
