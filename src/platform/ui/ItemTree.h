// Looking items up by object name in the item tree. Views placed by code belong to the item tree, not to the
// object tree of the screen that made them, so QObject::findChild does not find them.
#pragma once

class QQuickItem;
class QString;

namespace platform {

// The first item named `name` at or under `root`, depth first in child order; none for a null root.
QQuickItem* findNamedItem(QQuickItem* root, const QString& name);

} // namespace platform
