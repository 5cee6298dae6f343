// The app's window as a user meets it: every screen registered, home at the root of the navigation stack
// every pushed screen joins, the desktop's shortcuts and drops, the keyboard's focus chain, the window's
// icon. The app's main and the end-to-end tests build it the same way.
#pragma once

class QQmlEngine;
class QQuickWindow;

namespace platform {
class KeyboardNavigator;
class NavigationController;
class ViewController;
class WindowHost;
} // namespace platform

namespace app {

class DesktopActions;

struct AppWindow {
    platform::WindowHost* host = nullptr; // a child of the window
    platform::ViewController* home = nullptr;
    DesktopActions* desktop = nullptr;
    platform::KeyboardNavigator* keyboard = nullptr; // Tab, activation, Esc on overlays

    // Registers the screens (layouts made by `engine`) and puts home into `window`; home is null when its
    // layout could not be loaded.
    static AppWindow open(QQmlEngine& engine, QQuickWindow& window);
};

} // namespace app
