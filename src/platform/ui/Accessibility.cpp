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
#include <optional>

namespace platform::accessibility {

namespace {

// What an item says of itself, kept as a child object of the item and written into Qt Quick's attached
// object whenever that is (re)made: an item made by a layout gets the engine's own bookkeeping after its
// constructor ran, which drops an attached object made inside the constructor. Qt Quick's attached object
// announces the screen reader's actions as signals (pressAction, increaseAction…); they land here.
class Described : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    // The name comes from the labels inside (no explicit name was given).
    bool namedFromLabels = true;
    QString description;
    std::optional<bool> checked;
    std::optional<bool> selected;
    bool ignored = false;
    bool control = false;
    std::function<void()> activate;
    std::function<void(int)> step;
    QPointer<QObject> appliedTo;
    QString written; // the name last written into the attached object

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

Described* describedOf(const QQuickItem* item, bool create) {
    if (!item)
        return nullptr;
    auto* described = item->findChild<Described*>(QString(), Qt::FindDirectChildrenOnly);
    if (!described && create)
        described = new Described(const_cast<QQuickItem*>(item));
    return described;
}

void connectAction(QObject* attached, const char* signal, Described* described, const char* slot) {
    const QMetaObject* from = attached->metaObject();
    const int signalIndex = from->indexOfSignal(signal);
    const int slotIndex = described->metaObject()->indexOfSlot(slot);
    if (signalIndex < 0 || slotIndex < 0)
        return;
    QObject::connect(attached, from->method(signalIndex), described,
                     described->metaObject()->method(slotIndex), Qt::UniqueConnection);
}

// The texts a control is named from: its labels' texts and its pictures' descriptions (role Graphic).
void collectTexts(QQuickItem* item, QList<QPair<QQuickItem*, QString>>& texts) {
    for (QQuickItem* child : item->childItems()) {
        if (!child->isVisible() || qFuzzyIsNull(child->opacity()))
            continue;
        // Symbols drawn as text ("+", "×", "•••") are pictures to a listener: they name nothing.
        auto spoken = [](const QString& text) {
            return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
        };
        if (auto* label = qobject_cast<Label*>(child); label && spoken(label->text()))
            texts.append({label, label->text().simplified()});
        else if (const Described* d = describedOf(child, false);
                 d && d->role == QAccessible::Graphic && !d->name.isEmpty())
            texts.append({child, d->name});
        collectTexts(child, texts);
    }
}

// Writes what the item says of itself into Qt Quick's attached object.
void apply(QQuickItem* item, Described* d) {
    QObject* attached = attachedObject(item);
    if (!attached)
        return;
    d->appliedTo = attached;
    attached->setProperty("role", int(d->role));
    // A name from the labels never replaces one a layout wrote (`Accessible.name: "Settings"`) with nothing.
    const QString name = d->namedFromLabels && d->control ? nameFromLabels(item) : d->name;
    const QString current = attached->property("name").toString();
    const bool layoutNamed = !current.isEmpty() && current != d->written;
    if (!(name.isEmpty() && layoutNamed && d->namedFromLabels)) {
        attached->setProperty("name", name);
        d->written = name;
    }
    if (!d->description.isEmpty())
        attached->setProperty("description", d->description);
    if (d->checked) {
        attached->setProperty("checkable", true);
        attached->setProperty("checked", *d->checked);
    }
    if (d->selected) {
        attached->setProperty("selectable", true);
        attached->setProperty("selected", *d->selected);
    }
    if (d->ignored)
        attached->setProperty("ignored", true);
    if (d->activate) {
        connectAction(attached, "pressAction()", d, "press()");
        connectAction(attached, "toggleAction()", d, "press()");
    }
    if (d->step) {
        connectAction(attached, "increaseAction()", d, "increase()");
        connectAction(attached, "decreaseAction()", d, "decrease()");
    }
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
    Described* d = describedOf(item, true);
    if (!d)
        return;
    d->control = true;
    d->role = role;
    d->activate = std::move(activate);
    if (!name.isEmpty()) {
        d->name = name;
        d->namedFromLabels = false;
    }
    item->setActiveFocusOnTab(true);
    apply(item, d);
}

void setAdjustable(QQuickItem* item, std::function<void(int)> step) {
    Described* d = describedOf(item, true);
    if (!d)
        return;
    d->control = true;
    d->step = std::move(step);
    item->setActiveFocusOnTab(true);
    apply(item, d);
}

bool isControl(const QQuickItem* item) {
    const Described* d = describedOf(item, false);
    return d && d->control;
}

void clearControl(QQuickItem* item) {
    Described* d = describedOf(item, false);
    if (!d || !d->control)
        return;
    d->control = false;
    d->activate = {};
    d->step = {};
    d->role = QAccessible::NoRole;
    d->name.clear();
    d->namedFromLabels = true;
    item->setActiveFocusOnTab(false);
    apply(item, d);
}

bool activate(QQuickItem* item) {
    Described* d = describedOf(item, false);
    if (!d || !d->control || !d->activate)
        return false;
    d->activate();
    return true;
}

bool step(QQuickItem* item, int direction) {
    Described* d = describedOf(item, false);
    if (!d || !d->control || !d->step || direction == 0)
        return false;
    d->step(direction > 0 ? +1 : -1);
    return true;
}

void setRole(QQuickItem* item, QAccessible::Role role) {
    if (Described* d = describedOf(item, true)) {
        d->role = role;
        apply(item, d);
    }
}

QAccessible::Role role(QQuickItem* item) {
    const Described* d = describedOf(item, false);
    return d ? d->role : QAccessible::NoRole;
}

void setName(QQuickItem* item, const QString& name) {
    if (Described* d = describedOf(item, true)) {
        d->name = name;
        d->namedFromLabels = name.isEmpty();
        apply(item, d);
        if (!d->control)
            contentTextChanged(item); // a picture's description names the control around it
    }
}

QString name(QQuickItem* item) {
    QObject* attached = attachedObject(item, false);
    return attached ? attached->property("name").toString() : QString();
}

void setDescription(QQuickItem* item, const QString& description) {
    if (Described* d = describedOf(item, true)) {
        d->description = description;
        apply(item, d);
    }
}

void setChecked(QQuickItem* item, bool checked) {
    if (Described* d = describedOf(item, true)) {
        d->checked = checked;
        apply(item, d);
    }
}

void setSelected(QQuickItem* item, bool selected) {
    if (Described* d = describedOf(item, true)) {
        d->selected = selected;
        apply(item, d);
    }
}

void setIgnored(QQuickItem* item, bool ignored) {
    if (Described* d = describedOf(item, true)) {
        d->ignored = ignored;
        apply(item, d);
    }
}

void refresh(QQuickItem* item) {
    Described* d = describedOf(item, false);
    if (d && (!d->appliedTo || d->appliedTo != attachedObject(item, false)))
        apply(item, d);
}

void contentTextChanged(QQuickItem* label) {
    for (QQuickItem* up = label ? label->parentItem() : nullptr; up; up = up->parentItem()) {
        Described* d = describedOf(up, false);
        if (!d || !d->control)
            continue;
        if (d->namedFromLabels)
            apply(up, d);
        return;
    }
}

QString nameFromLabels(QQuickItem* item) {
    QList<QPair<QQuickItem*, QString>> texts;
    if (item)
        collectTexts(item, texts);
    // Reading order: rows from the top, left to right within a row.
    std::stable_sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
        const QPointF pa = a.first->mapToScene(QPointF(0, a.first->height() / 2));
        const QPointF pb = b.first->mapToScene(QPointF(0, b.first->height() / 2));
        if (std::abs(pa.y() - pb.y()) > 4)
            return pa.y() < pb.y();
        return pa.x() < pb.x();
    });
    QStringList names;
    for (const auto& [where, text] : texts)
        names.append(text);
    return names.join(QStringLiteral(", "));
}

} // namespace platform::accessibility

#include "Accessibility.moc"
