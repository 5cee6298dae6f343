/*
 * Registers the home screens with the shared screen registry. Each entry has its class's layout
 * name and identifier, a QML layout URL, and a factory that makes a new controller each time the
 * screen is created.
 */
#include "screens/home/HomeScreens.h"

#include "platform/ui/Screens.h"
#include "screens/home/Home.h"
#include "screens/home/HomeAlbumAddScreen.h"
#include "screens/home/HomePreview.h"
#include "screens/home/HomeStory.h"

#include <QUrl>

namespace screens {

void registerHomeScreens() {
    auto& registry = platform::ScreenRegistry::shared();
    // The layout name and identifier come from each class's Latin-1 constants, and the factory
    // runs once per created screen.
    registry.registerScreen(QString::fromLatin1(Home::layoutName), QString::fromLatin1(Home::identifier),
                            QUrl(QStringLiteral("qrc:/Velumo/Screens/Home/Home.qml")),
                            [] { return new Home(); });
    registry.registerScreen(
        QString::fromLatin1(HomeStory::layoutName), QString::fromLatin1(HomeStory::identifier),
        QUrl(QStringLiteral("qrc:/Velumo/Screens/Home/HomeStory.qml")), [] { return new HomeStory(); });
    registry.registerScreen(
        QString::fromLatin1(HomePreview::layoutName), QString::fromLatin1(HomePreview::identifier),
        QUrl(QStringLiteral("qrc:/Velumo/Screens/Home/HomePreview.qml")), [] { return new HomePreview(); });
    // The add-to-album sheet for the art under work, as the result screen presents it.
    registry.registerScreen(QString::fromLatin1(HomeAlbumAddScreen::layoutName),
                            QString::fromLatin1(HomeAlbumAddScreen::identifier), QUrl(),
                            [] { return new HomeAlbumAddScreen(); });
}

} // namespace screens
