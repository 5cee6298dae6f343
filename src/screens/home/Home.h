// The window's first screen, the root of its navigation stack.
#pragma once

#include "platform/ui/Screens.h"

#include <QtQml/qqmlregistration.h>

namespace screens {

class Home : public platform::ViewController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen registry")

public:
    static constexpr const char* layoutName = "Main";
    static constexpr const char* identifier = "home";

    explicit Home(QObject* parent = nullptr);

    Q_INVOKABLE void openKitGallery();
};

} // namespace screens
