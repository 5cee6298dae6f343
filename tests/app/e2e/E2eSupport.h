// What the end-to-end suites share: where their screenshots go and finding views placed by code.
#pragma once

#include <QQuickItem>
#include <QString>

namespace e2e {

// VELUMO_E2E_SHOTS, or the build's shots folder.
inline QString shotsFolder() {
    const QString set = qEnvironmentVariable("VELUMO_E2E_SHOTS");
    return set.isEmpty() ? QStringLiteral(VELUMO_E2E_SHOTS) : set;
}

// The last item of that type in the item tree under `root` (views placed by code belong to the item tree
// rather than to the object tree of the screen).
template <typename T> T* lastItemOf(QQuickItem* root) {
    T* found = qobject_cast<T*>(root);
    for (QQuickItem* child : root->childItems())
        if (T* deeper = lastItemOf<T>(child))
            found = deeper;
    return found;
}

} // namespace e2e
