#include "screens/creation/CreationScreens.h"

#include "platform/ui/Screens.h"
#include "screens/creation/Result.h"
#include "screens/creation/Load.h"
#include "screens/creation/LoadingViewController.h"
#include "screens/creation/StrengthAdjust.h"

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
    registry.registerScreen(QString::fromLatin1(LoadingViewController::layoutName),
                            QString::fromLatin1(LoadingViewController::identifier),
                            creation("LoadingViewController.qml"),
                            [] { return new LoadingViewController(); });
}

} // namespace screens
