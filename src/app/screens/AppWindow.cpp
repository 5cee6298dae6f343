#include "app/screens/AppWindow.h"

#include "app/screens/AppScreens.h"
#include "app/screens/DesktopActions.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screens.h"
#include "screens/creation/CreationScreens.h"
#include "screens/home/Home.h"
#include "screens/home/HomeScreens.h"

#include <QIcon>
#include <QQuickWindow>

namespace app {

AppWindow AppWindow::open(QQmlEngine& engine, QQuickWindow& window) {
    AppWindow opened;
    auto& registry = platform::ScreenRegistry::shared();
    registry.setEngine(&engine);
    screens::registerCreationScreens();
    screens::registerHomeScreens();
    registerAppScreens();

    opened.host = new platform::WindowHost(&window, &window);
    opened.home = registry.instantiate(QString::fromLatin1(screens::Home::layoutName),
                                       QString::fromLatin1(screens::Home::identifier));
    if (!opened.home || !opened.home->view()) {
        delete opened.home;
        opened.home = nullptr;
        return opened;
    }
    opened.host->setRootViewController(new platform::NavigationController(opened.home, opened.host));
    const QString icon = platform::Resources::shared().pathForResource(QStringLiteral("velumo-icon.png"));
    if (!icon.isEmpty())
        window.setIcon(QIcon(icon));
    // Shortcuts and dropped photos reach the screens through the window, before its items see them.
    opened.desktop = new DesktopActions(opened.host, opened.host);
    window.installEventFilter(opened.desktop);
    // Installed last, so it sees keys first: Tab, activation and Esc on an overlay come before the window's
    // shortcuts.
    QPointer<DesktopActions> desktop(opened.desktop);
    opened.keyboard = new platform::KeyboardNavigator(
        &window,
        [desktop]() -> QQuickItem* {
            platform::ViewController* top = desktop ? desktop->topScreen() : nullptr;
            return top ? top->view() : nullptr;
        },
        opened.host);
    return opened;
}

} // namespace app
