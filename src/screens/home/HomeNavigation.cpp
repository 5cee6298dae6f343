/*
 * Builds screens by their registry names and shows them from the screen that owns a given item.
 * instantiateRegistered tries each (layout, identifier) pair in order and builds the first one the
 * registry contains. The present and open helpers return false without showing anything when the
 * item has no owning screen or no pair is registered.
 */
#include "screens/home/HomeNavigation.h"

#include "platform/ui/Screens.h"

#include <QDebug>
#include <QList>
#include <QPair>

namespace screens {

platform::ViewController* instantiateRegistered(const QList<QPair<QString, QString>>& names,
                                                const char* what) {
    auto& registry = platform::ScreenRegistry::shared();
    // The first registered pair wins, so the order of the list sets the preference.
    for (const auto& [layout, identifier] : names)
        if (registry.contains(layout, identifier))
            return registry.instantiate(layout, identifier);
    qInfo().noquote() << "home:" << what << "is not part of this build yet; nothing opened";
    return nullptr;
}

bool presentRegistered(QQuickItem* from, const QString& layout, const QString& identifier, const char* what) {
    platform::ViewController* owner = platform::owningViewController(from);
    if (!owner)
        return false;
    // The owner is checked before instantiating, so no screen is built that could not be shown.
    platform::ViewController* screen = instantiateRegistered({{layout, identifier}}, what);
    if (!screen)
        return false;
    owner->present(screen, true);
    return true;
}

bool openResultScreen(QQuickItem* from) {
    platform::ViewController* owner = platform::owningViewController(from);
    if (!owner)
        return false;
    platform::ViewController* screen =
        instantiateRegistered({{QStringLiteral("Result"), QStringLiteral("result")},
                               {QStringLiteral("Result"), QStringLiteral("resultNavi")}},
                              "the result screen");
    if (!screen)
        return false;
    if (platform::NavigationController* navigation = owner->navigationController())
        navigation->pushViewController(screen, true);
    else
        owner->present(screen, true);
    return true;
}

bool openPhotoScreen(QQuickItem* from) {
    return presentRegistered(from, QStringLiteral("Photo"), QStringLiteral("photo"), "the photo screen");
}

} // namespace screens
