// Checks a window as a user who cannot see it, and one who reads it, would: every control reached through
// Qt's accessibility tree with a role and a name, and every label's text inside its box. Each answers one
// readable line per fault (empty: none), naming the item by its object name or class and its place.
#pragma once

#include <QStringList>

class QQuickItem;
class QQuickWindow;

namespace uitest {

// The controls under `root` a person can act on now — the keyboard's controls, every `platform::Button`,
// every view with a tap recogniser or a layout's TapHandler, every text editor — shown and at least partly inside the window, that
// a walk of QAccessible::queryAccessibleInterface from the window does not reach with a role (other than
// none, client or pane) and a non-empty name.
QStringList unnamedControls(QQuickWindow* window, QQuickItem* root);

// The shown labels under `root` whose text does not fit their box: a drawn line wider than the label, a
// text that needs more room than the box has without ending in "…", the glyphs of a line reaching beyond the
// label's top or bottom, or a drawn line cut by a clipping ancestor that is no scrolling viewport.
QStringList clippedLabels(QQuickItem* root);

// How an item is called in those lines: its object name, else its class, with its rectangle in the scene.
QString describe(const QQuickItem* item);

} // namespace uitest
