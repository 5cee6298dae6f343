#include "screens/home/Home.h"
#include "UiStage.h"
#include "platform/ui/Screens.h"
#include "screens/home/HomeScreens.h"
#include "ui/KitGallery.h"

#include <QtQml/QQmlExtensionPlugin>
#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Velumo_Screens_HomePlugin)

using platform::NavigationController;
using platform::ScreenRegistry;
using platform::WindowHost;

// The app's start: home from the registry at the root of a navigation stack, its layout loaded, and the
// kit gallery reachable from it through the window's own presentation.
TEST(Home, IsTheRootOfTheWindowsNavigationAndReachesTheKit) {
    uitest::Stage stage;
    screens::registerHomeScreens();
    // As in the app: the host is the window's child, so screens presented from views find it.
    auto& host = *new WindowHost(stage.window.get(), stage.window.get());
    auto* home = ScreenRegistry::shared().instantiate(QString::fromLatin1(screens::Home::layoutName),
                                                      QString::fromLatin1(screens::Home::identifier));
    ASSERT_NE(home, nullptr);
    ASSERT_NE(home->view(), nullptr) << "Home.qml did not load";
    auto* navigation = new NavigationController(home, &host);
    host.setRootViewController(navigation);
    stage.settle();
    EXPECT_EQ(host.topViewController(), navigation);

    auto* link = uitest::Stage::findItem(home->view(), QStringLiteral("kitGalleryLink"));
    ASSERT_NE(link, nullptr);
    stage.click(link->mapToScene(QPointF(link->width() / 2, link->height() / 2)));
    stage.settle();
    EXPECT_NE(qobject_cast<ui::KitGallery*>(host.topViewController()), nullptr);
    host.setRootViewController(nullptr);
}
