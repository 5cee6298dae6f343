/*
 * Builds the shared fixture for the home-screen tests. The constructor registers the home screens
 * and two empty screens named Photo and StrengthAdjust, then hosts a navigation controller rooted
 * on a ThemePageScreen and settles the window. The helpers work on that stack: showOnPage scrolls
 * the page, top settles before reading the top controller, and waitForPictures polls the item tree
 * until no wipe is still waiting for a picture it was given.
 */
#include "ShowcaseStage.h"

#include "catalogue/Favorites.h"
#include "platform/UserDefaults.h"
#include "screens/home/HomeScreens.h"
#include "screens/home/HomeThemePageWipe.h"
#include "support/TestSupport.h"

#include <QQmlComponent>
#include <gtest/gtest.h>

namespace showcasetest {

QQuickItem* ThemePageScreen::loadView() {
    QQmlComponent component(platform::ScreenRegistry::shared().engine(),
                            QUrl(QStringLiteral("qrc:/Velumo/Screens/Home/HomeThemePage.qml")));
    auto* item = qobject_cast<QQuickItem*>(component.create());
    // A QML load failure reports the component's error in the test output, and a bare View is
    // returned so the controller still gets a view.
    EXPECT_NE(item, nullptr) << component.errorString().toStdString();
    return item ? item : new platform::View();
}

void clearFavorites() {
    platform::UserDefaults::standard().removeValue(QString::fromLatin1(catalogue::FAVORITES_KEY));
}

Stage::Stage() {
    screens::registerHomeScreens();
    auto& registry = platform::ScreenRegistry::shared();
    // Registering these two names lets the page present Photo and StrengthAdjust by name in this
    // binary.
    registry.registerScreen(QStringLiteral("Photo"), QStringLiteral("photo"), {},
                            [] { return new StandInScreen(); });
    registry.registerScreen(QStringLiteral("StrengthAdjust"), QStringLiteral("strength"), {},
                            [] { return new StandInScreen(); });
    host = std::make_unique<platform::WindowHost>(ui.window.get());
    page = new ThemePageScreen();
    navigation = new platform::NavigationController(page, host.get());
    host->setRootViewController(navigation);
    ui.settle();
}

Stage::~Stage() {
    // The root is cleared and the window settled while the host still exists, so the stack is torn
    // down before the host and window members are destroyed.
    host->setRootViewController(nullptr);
    ui.settle();
}

QPointF Stage::centreOf(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

void Stage::showOnPage(const QQuickItem* item) {
    auto* scroll = ui.find<QQuickItem>(QStringLiteral("themePageScroll"));
    ASSERT_NE(scroll, nullptr);
    auto* content = scroll->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    // Clamped at 0 so that an item less than 100 points below the content's top does not ask for a
    // negative offset: an item at y 60 gives 0, one at y 400 gives 300.
    scroll->setProperty("contentY", std::max<qreal>(0, item->mapToItem(content, QPointF(0, 0)).y() - 100));
    ui.settle();
}

platform::ViewController* Stage::top() {
    ui.settle();
    return host->topViewController();
}

namespace {
bool picturesPending(QQuickItem* item) {
    // A wipe is pending when a picture was set on either side but the image for that side has not
    // arrived yet.
    if (auto* w = qobject_cast<screens::ThemeWipe*>(item))
        if ((!w->afterPicture().isNull() && w->imageAfter().isNull()) ||
            (!w->beforePicture().isNull() && w->imageBefore().isNull()))
            return true;
    for (QQuickItem* child : item->childItems())
        if (picturesPending(child))
            return true;
    return false;
}
} // namespace

void Stage::waitForPictures() {
    EXPECT_TRUE(testsupport::waitUntil([this] {
        ui.settle();
        return !picturesPending(ui.window->contentItem());
    }));
}

} // namespace showcasetest
