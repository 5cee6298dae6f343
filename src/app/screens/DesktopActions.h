// What the desktop adds around the phone-shaped screens: keyboard shortcuts for the main actions and photo
// files dropped onto the window (or named on the command line) starting a creation.
//
//   Ctrl+N          a new creation (home)
//   Ctrl+S          save (the result screen: the save sheet, then the save itself; the onboarding's save)
//   Ctrl+Shift+S    share (the result screen)
//   Esc, Alt+Left   back (closes the sheet or screen on top; never the home screen or the onboarding's start)
//
// A dropped photo goes to the photo screen on top as if picked there; from the home screen (a new art for
// "Default") or the onboarding's first screen the photo screen opens first and takes it. Elsewhere a drop is
// refused, so the pointer shows that nothing would happen.
//
// Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <optional>

class QKeyEvent;

namespace platform {
class ViewController;
class WindowHost;
} // namespace platform

namespace app {

class DesktopActions : public QObject {
    Q_OBJECT
public:
    enum class Action { newCreation, save, share, back };
    static constexpr const char* dropThemeName = "Default";

    explicit DesktopActions(platform::WindowHost* host, QObject* parent = nullptr);

    static std::optional<Action> actionFor(const QKeyEvent& event);
    // Answers whether the screen on top did something with it.
    bool perform(Action action);

    // The local picture files among `urls` (by name; the photo screen reads and checks them).
    static QList<QUrl> photoFiles(const QList<QUrl>& urls);
    // Whether a drop of these would start or continue a creation now.
    bool acceptsPhotos(const QList<QUrl>& urls) const;
    bool openPhotos(const QList<QUrl>& urls);

    // The screen the user sees on top: the last presented one, inside its navigation stack.
    platform::ViewController* topScreen() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::WindowHost* m_host;
};

} // namespace app
