// The theme page, story viewer and preview on the real layouts: an offscreen window whose navigation stack
// holds a screen showing the theme page (as home shows it), the real screen registry, and stand-ins for the
// photo and strength screens of the creation room (not linked into this binary).
#pragma once

#include "UiStage.h"
#include "platform/ui/Screens.h"

#include <QPointer>

#include <memory>

namespace showcasetest {

// A screen whose view is the theme page layout.
class ThemePageScreen : public platform::ViewController {
    Q_OBJECT
public:
    using platform::ViewController::ViewController;

protected:
    QQuickItem* loadView() override;
};

// The creation room's screens, by their registry names, with nothing in them.
class StandInScreen : public platform::ViewController {
    Q_OBJECT
public:
    using platform::ViewController::ViewController;
};

class Stage {
public:
    Stage();
    ~Stage();

    uitest::Stage ui;
    std::unique_ptr<platform::WindowHost> host;
    QPointer<ThemePageScreen> page;
    QPointer<platform::NavigationController> navigation;

    template <typename T> T* find(const QString& objectName) const { return ui.find<T>(objectName); }
    // The centre of an item in scene coordinates.
    static QPointF centreOf(const QQuickItem* item);
    void click(const QQuickItem* item) { ui.click(centreOf(item)); }
    // Scrolls the theme page so that `item` starts 100 points below the page's top.
    void showOnPage(const QQuickItem* item);
    // The screen on top of the window, after everything has settled.
    platform::ViewController* top();
    // Waits until every theme picture asked for has arrived.
    void waitForPictures();
};

// Empties the favourites (the settings store of the test process) without announcing it.
void clearFavorites();

} // namespace showcasetest
