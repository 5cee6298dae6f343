// The onboarding's first screen ("OnBoarding"/"onb" is the navigation stack it roots): a looping video and
// the way to a first photo. It makes the art under work for the "Default" theme, and restarts the video
// whenever the app becomes active again.
#pragma once

#include "platform/media/LoopingVideo.h"
#include "platform/ui/Screens.h"

#include <QtQml/qqmlregistration.h>

namespace app {

class OnBoarding : public platform::ViewController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen registry")

public:
    static constexpr const char* layoutName = "OnBoarding";
    static constexpr const char* identifier = "onb";
    // The first screen inside the stack, registered under its own identifier.
    static constexpr const char* firstIdentifier = "start";
    static constexpr const char* videoResource = "Onb.mp4";
    static constexpr const char* themeName = "Default";

    explicit OnBoarding(QObject* parent = nullptr);

    // Presents the photo screen, full screen and animated.
    Q_INVOKABLE void tryPhotos();
    // The app became active: a new player from the same video, from its start.
    void back();

    const platform::LoopingVideo& video() const { return m_video; }

protected:
    void viewDidLoad() override;

private:
    void playVideo();
    platform::LoopingVideo m_video;
};

} // namespace app
