#include "platform/ui/Accessibility.h"

#include "platform/ui/Widgets.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaType>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqml.h>

#include <algorithm>

namespace platform::accessibility {

namespace {

// What a control does when activated or stepped, kept as a child object of its item. Qt Quick's attached
// object announces the screen reader's actions as signals (pressAction, increaseAction…); they land here.
class ControlActions : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::function<void()> activate;
    std::function<void(int)> step;
    // The name comes from the labels inside (no explicit name was given).
    bool namedFromLabels = true;

public Q_SLOTS:
    void press() {
        if (activate)
            activate();
    }
    void increase() {
        if (step)
            step(+1);
    }
    void decrease() {
        if (step)
            step(-1);
    }
};

// Qt Quick's `Accessible` type (QQuickAccessibleAttached), found by its registered pointer type: its header
// is private, its meta-object public. Known once QtQuick's QML types are registered.
const QMetaObject* attachedType() {
    static const QMetaObject* type = nullptr;
    static bool imported = false;
    auto find = [] {
        const QMetaType pointer = QMetaType::fromName("QQuickAccessibleAttached*");
        if (pointer.isValid())
            type = pointer.metaObject();
    };
    if (!type)
        find();
    if (!type && !imported && QCoreApplication::instance()) {
        // Views made in C++ before any layout imported QtQuick: one import registers its types.
        imported = true;
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nQtObject {}", QUrl());
        delete component.create();
        find();
    }
    return type;
}

ControlActions* actionsOf(const QQuickItem* item, bool create) {
    if (!item)
        return nullptr;
    auto* actions = item->findChild<ControlActions*>(QString(), Qt::FindDirectChildrenOnly);
    if (!actions && create)
        actions = new ControlActions(const_cast<QQuickItem*>(item));
    return actions;
}

void connectAction(QObject* attached, const char* signal, ControlActions* actions, const char* slot) {
    const QMetaObject* from = attached->metaObject();
    const int signalIndex = from->indexOfSignal(signal);
    const int slotIndex = actions->metaObject()->indexOfSlot(slot);
    if (signalIndex < 0 || slotIndex < 0)
        return;
    QObject::connect(attached, from->method(signalIndex), actions, actions->metaObject()->method(slotIndex),
                     Qt::UniqueConnection);
}

void collectLabels(QQuickItem* item, QList<Label*>& labels) {
    for (QQuickItem* child : item->childItems()) {
        if (!child->isVisible() || qFuzzyIsNull(child->opacity()))
            continue;
        if (auto* label = qobject_cast<Label*>(child); label && !label->text().isEmpty())
            labels.append(label);
        collectLabels(child, labels);
    }
}

void renameFromLabels(QQuickItem* item) {
    if (QObject* attached = attachedObject(item))
        attached->setProperty("name", nameFromLabels(item));
}

} // namespace

QObject* attachedObject(QQuickItem* item, bool create) {
    const QMetaObject* type = attachedType();
    if (!item || !type)
        return nullptr;
    static const QQmlAttachedPropertiesFunc make = qmlAttachedPropertiesFunction(nullptr, type);
    return make ? qmlAttachedPropertiesObject(item, make, create) : nullptr;
}

void setControl(QQuickItem* item, QAccessible::Role role, const QString& name,
                std::function<void()> activate) {
    QObject* attached = attachedObject(item);
    ControlActions* actions = actionsOf(item, true);
    if (!actions)
        return;
    actions->activate = std::move(activate);
    item->setActiveFocusOnTab(true);
    if (!attached)
        return;
    attached->setProperty("role", int(role));
    connectAction(attached, "pressAction()", actions, "press()");
    connectAction(attached, "toggleAction()", actions, "press()");
    if (!name.isEmpty())
        setName(item, name);
    else if (actions->namedFromLabels)
        renameFromLabels(item);
}

void setAdjustable(QQuickItem* item, std::function<void(int)> step) {
    ControlActions* actions = actionsOf(item, true);
    if (!actions)
        return;
    actions->step = std::move(step);
    item->setActiveFocusOnTab(true);
    if (QObject* attached = attachedObject(item)) {
        connectAction(attached, "increaseAction()", actions, "increase()");
        connectAction(attached, "decreaseAction()", actions, "decrease()");
    }
}

bool isControl(const QQuickItem* item) {
    return actionsOf(item, false) != nullptr;
}

void clearControl(QQuickItem* item) {
    delete actionsOf(item, false);
    if (!item)
        return;
    item->setActiveFocusOnTab(false);
    if (QObject* attached = attachedObject(item, false)) {
        attached->setProperty("role", int(QAccessible::NoRole));
        attached->setProperty("name", QString());
    }
}

bool activate(QQuickItem* item) {
    ControlActions* actions = actionsOf(item, false);
    if (!actions || !actions->activate)
        return false;
    actions->activate();
    return true;
}

bool step(QQuickItem* item, int direction) {
    ControlActions* actions = actionsOf(item, false);
    if (!actions || !actions->step || direction == 0)
        return false;
    actions->step(direction > 0 ? +1 : -1);
    return true;
}

void setRole(QQuickItem* item, QAccessible::Role role) {
    if (QObject* attached = attachedObject(item))
        attached->setProperty("role", int(role));
}

QAccessible::Role role(QQuickItem* item) {
    QObject* attached = attachedObject(item, false);
    return attached ? QAccessible::Role(attached->property("role").toInt()) : QAccessible::NoRole;
}

void setName(QQuickItem* item, const QString& name) {
    if (ControlActions* actions = actionsOf(item, false))
        actions->namedFromLabels = name.isEmpty();
    if (QObject* attached = attachedObject(item))
        attached->setProperty("name", name.isEmpty() ? nameFromLabels(item) : name);
}

QString name(QQuickItem* item) {
    QObject* attached = attachedObject(item, false);
    return attached ? attached->property("name").toString() : QString();
}

void setDescription(QQuickItem* item, const QString& description) {
    if (QObject* attached = attachedObject(item))
        attached->setProperty("description", description);
}

void setChecked(QQuickItem* item, bool checked) {
    if (QObject* attached = attachedObject(item)) {
        attached->setProperty("checkable", true);
        attached->setProperty("checked", checked);
    }
}

void setSelected(QQuickItem* item, bool selected) {
    if (QObject* attached = attachedObject(item)) {
        attached->setProperty("selectable", true);
        attached->setProperty("selected", selected);
    }
}

void setIgnored(QQuickItem* item, bool ignored) {
    if (QObject* attached = attachedObject(item))
        attached->setProperty("ignored", ignored);
}

void contentTextChanged(QQuickItem* label) {
    for (QQuickItem* up = label ? label->parentItem() : nullptr; up; up = up->parentItem()) {
        ControlActions* actions = actionsOf(up, false);
        if (!actions)
            continue;
        if (actions->namedFromLabels)
            renameFromLabels(up);
        return;
    }
}

QString nameFromLabels(QQuickItem* item) {
    QList<Label*> labels;
    if (item)
        collectLabels(item, labels);
    // Reading order: rows from the top, left to right within a row.
    std::stable_sort(labels.begin(), labels.end(), [](Label* a, Label* b) {
        const QPointF pa = a->mapToScene(QPointF(0, a->height() / 2));
        const QPointF pb = b->mapToScene(QPointF(0, b->height() / 2));
        if (std::abs(pa.y() - pb.y()) > 4)
            return pa.y() < pb.y();
        return pa.x() < pb.x();
    });
    QStringList texts;
    for (Label* label : labels)
        texts.append(label->text().simplified());
    return texts.join(QStringLiteral(", "));
}

} // namespace platform::accessibility

#include "Accessibility.moc"
