#include "screens/creation/CreationScreens.h"

#include "platform/ui/Screens.h"
#include "screens/creation/Camera.h"
#include "screens/creation/Load.h"
#include "screens/creation/LoadingViewController.h"
#include "screens/creation/Photo.h"
#include "screens/creation/Result.h"
#include "screens/creation/StrengthAdjust.h"

#include <QUrl>

namespace screens {

void registerCreationScreens() {
    // Each screen of the flow adds its line here: layout name, identifier, layout file, factory.
    Result::registerScreens();
    auto& registry = platform::ScreenRegistry::shared();
    const auto creation = [](const char* file) {
        return QUrl(QStringLiteral("qrc:/Velumo/Screens/Creation/") + QString::fromLatin1(file));
    };
    registry.registerScreen(QString::fromLatin1(StrengthAdjust::layoutName),
                            QString::fromLatin1(StrengthAdjust::identifier), creation("StrengthAdjust.qml"),
                            [] { return new StrengthAdjust(); });
    registry.registerScreen(QString::fromLatin1(StrengthAdjust::layoutName),
                            QString::fromLatin1(StrengthAdjust::restrengthIdentifier),
                            creation("StrengthAdjust.qml"), [] { return new StrengthAdjust(); });
    registry.registerScreen(QString::fromLatin1(Load::layoutName), QString::fromLatin1(Load::identifier),
                            creation("Load.qml"), [] { return new Load(); });
    // The camera makes its own layout; screens of other rooms (the theme preview) open it by these names and
    // take its picture from the screen's outcome.
    registry.registerScreen(QString::fromLatin1(Camera::layoutName), QString::fromLatin1(Camera::identifier),
                            QUrl(), [] { return new Camera(); });
    registry.registerScreen(QString::fromLatin1(LoadingViewController::layoutName),
                            QString::fromLatin1(LoadingViewController::identifier),
                            creation("LoadingViewController.qml"),
                            [] { return new LoadingViewController(); });
    const QString photoLayout = QString::fromLatin1(Photo::layoutName);
    registry.registerScreen(photoLayout, QString::fromLatin1(Photo::rootIdentifier),
                            QUrl(QStringLiteral("qrc:/Velumo/Screens/Creation/Photo.qml")),
                            [] { return new Photo(); });
    // "photo" is the picking screen in its own navigation stack, so that a pick can push the strength
    // screen.
    registry.registerScreen(photoLayout, QString::fromLatin1(Photo::identifier), {}, [photoLayout] {
        platform::ViewController* photo = platform::ScreenRegistry::shared().instantiate(
            photoLayout, QString::fromLatin1(Photo::rootIdentifier));
        return new platform::NavigationController(photo);
    });
}

} // namespace screens
