/*
 * Depth-first search of an item tree for the first item with a given object name, checking each
 * item before its children.
 */
#include "platform/ui/ItemTree.h"

#include <QQuickItem>

namespace platform {

QQuickItem* findNamedItem(QQuickItem* root, const QString& name) {
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = findNamedItem(child, name))
            return found;
    return nullptr;
}

} // namespace platform
