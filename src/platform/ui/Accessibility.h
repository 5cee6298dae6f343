// What a screen reader (and the keyboard) knows of the views. Labels and buttons are painted into textures,
// so Qt Quick sees no text in them; each control says what it is here instead, through Qt Quick's own
// `Accessible` attached object (the same one a layout writes as `Accessible.name: "Close"`), which Qt's
// accessibility bridge (AT-SPI on Linux) reads.
//
// A control is an item a person can act on: it has a role, a name (its visible text or a description of its
// icon), its state (checked, selected, value) and an activation, run by the screen reader's "press" and by
// Space/Return when it has the keyboard focus (Keyboard.h). Controls take the focus with Tab.
//
// Views made tappable by a tap recogniser and `platform::Button`s are controls by themselves (role Button),
// named from the labels inside them until a name is set; labels are static text named by their text.
// Main thread only.
#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

class QQuickItem;

namespace platform::accessibility {

// Qt Quick's `Accessible` attached object of `item`, made when missing and `create` is set; null when the
// item has none (or Qt Quick's type is not registered yet: no QML engine has imported QtQuick).
QObject* attachedObject(QQuickItem* item, bool create = true);

// Makes `item` a control: role, name and what activating it does. An empty name keeps the one made from the
// labels inside it.
void setControl(QQuickItem* item, QAccessible::Role role, const QString& name,
                std::function<void()> activate);
// A value control (a slider): `step` runs with +1 or −1 (the screen reader's increase/decrease, the arrow
// keys); the item's `value`, `minimumValue`, `maximumValue` and `stepSize` properties give its value.
void setAdjustable(QQuickItem* item, std::function<void(int)> step);
bool isControl(const QQuickItem* item);
// Makes `item` no control again (its last tap recogniser went).
void clearControl(QQuickItem* item);
// Runs the control's activation; false when `item` is no control (or has no activation).
bool activate(QQuickItem* item);
// Runs a value control's step; false when it has none.
bool step(QQuickItem* item, int direction);

void setRole(QQuickItem* item, QAccessible::Role role);
QAccessible::Role role(QQuickItem* item);
// An explicit name (an icon's description): it replaces the one made from the labels.
void setName(QQuickItem* item, const QString& name);
QString name(QQuickItem* item);
void setDescription(QQuickItem* item, const QString& description);
void setChecked(QQuickItem* item, bool checked);
void setSelected(QQuickItem* item, bool selected);
// Hides a purely decorative item (and what it holds) from screen readers.
void setIgnored(QQuickItem* item, bool ignored);

// Writes the item's description again when Qt Quick's attached object was dropped or not yet made (an item
// made by a layout: the engine's bookkeeping replaces what its constructor made). Views call it as they
// complete and as they enter a window.
void refresh(QQuickItem* item);

// A label's text changed: the control around it renames itself when its name comes from its labels.
void contentTextChanged(QQuickItem* label);
// The name made from the texts of the visible labels inside `item`, in reading order, joined by ", ".
QString nameFromLabels(QQuickItem* item);

} // namespace platform::accessibility
