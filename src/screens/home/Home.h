// The window's first screen: the theme showcase page and the user's library page side by side, the two-tab
// control that slides between them, the edit toolbar and the settings menu. On its first appearance it
// starts loading the library in the background and presents the onboarding until the user has finished it.
//
// Main thread only. The layout (Home.qml) names the row of pages "stackTab".
#pragma once

#include "platform/ui/Screens.h"

#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

namespace platform {
class View;
}

namespace screens {

class Home : public platform::ViewController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen registry")
    // The theme showcase page's layout when it is part of the build, else empty (the layout shows a plain
    // page with the section's title instead).
    Q_PROPERTY(QUrl themePageSource READ themePageSource CONSTANT FINAL)

public:
    static constexpr const char* layoutName = "Main";
    static constexpr const char* identifier = "home";
    static constexpr const char* themePageLayout = "qrc:/Velumo/Screens/Home/HomeThemePage.qml";

    explicit Home(QObject* parent = nullptr);

    QUrl themePageSource() const;

    // Slides the row of pages so that page `tab` (0: themes, 1: library) fills the screen.
    void movePages(int tab, bool animated);
    int shownPage() const { return m_page; }

    // The settings menu, anchored at `source`.
    Q_INVOKABLE void settings(QQuickItem* source);
    // What the menu's items do (0: share the app, 1: feedback mail, 2: photo access settings).
    void settingsChosen(int item, QQuickItem* source);
    // A new creation from the library page (photo picking for the art under work).
    Q_INVOKABLE void newCreation(QQuickItem* source);
    // The gallery's select mode ends, its selection with it: a creation started while arts were selected
    // (Ctrl+N, a dropped photo) must not file that selection into an album at its end.
    void leaveSelection();
    Q_INVOKABLE void openKitGallery();

    bool didLoadOnce() const { return m_didLoad; }

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    platform::View* stackTab() const;
    bool m_didLoad = false;
    int m_page = 0;
};

} // namespace screens
