#include "screens/home/HomeScreens.h"

#include "platform/ui/Screens.h"
#include "screens/home/Home.h"

#include <QUrl>

namespace screens {

void registerHomeScreens() {
    auto& registry = platform::ScreenRegistry::shared();
    registry.registerScreen(QString::fromLatin1(Home::layoutName), QString::fromLatin1(Home::identifier),
                            QUrl(QStringLiteral("qrc:/Velumo/Screens/Home/Home.qml")),
                            [] { return new Home(); });
}

} // namespace screens
