/*
 * Registers the app's own screens, each with a layout under the app's QML resource folder and a
 * factory. The onboarding's entry has no layout of its own: its factory wraps the onboarding's
 * first screen in a navigation stack of its own.
 */
#include "app/screens/AppScreens.h"

#include "app/screens/FeedbackComposer.h"
#include "app/screens/OnBoarding.h"
#include "app/screens/OnBoardingLoad.h"
#include "app/screens/RatingViewController.h"
#include "platform/ui/Screens.h"

#include <QUrl>

namespace app {

void registerAppScreens() {
    auto& registry = platform::ScreenRegistry::shared();
    const auto add = [&registry](const char* layout, const char* identifier, const char* file,
                                 platform::ScreenRegistry::Factory factory) {
        // A layout and identifier pair that is already registered is left as it is, so calling
        // this again changes nothing. An empty file name gives an empty URL, which means no
        // layout.
        if (!registry.contains(QLatin1String(layout), QLatin1String(identifier)))
            registry.registerScreen(
                QLatin1String(layout), QLatin1String(identifier),
                *file ? QUrl(QLatin1String("qrc:/Velumo/App/Screens/") + QLatin1String(file)) : QUrl(),
                std::move(factory));
    };
    add(RatingViewController::layoutName, RatingViewController::identifier, "UX.qml",
        [] { return new RatingViewController(); });
    add(FeedbackComposer::layoutName, FeedbackComposer::identifier, "FeedbackComposer.qml",
        [] { return new FeedbackComposer(); });
    add(OnBoarding::layoutName, OnBoarding::firstIdentifier, "OnBoarding.qml",
        [] { return new OnBoarding(); });
    add(OnBoardingLoad::layoutName, OnBoardingLoad::identifier, "OnBoardingLoad.qml",
        [] { return new OnBoardingLoad(); });
    // The onboarding is a navigation stack of its own, so the creation screens it leads through push onto it.
    add(OnBoarding::layoutName, OnBoarding::identifier, "", [] {
        // The first screen is made through the registry by its own identifier, registered above,
        // so it gets its layout like any other screen. The stack around it needs none, hence the
        // empty file name.
        auto* first = platform::ScreenRegistry::shared().instantiate(
            QLatin1String(OnBoarding::layoutName), QLatin1String(OnBoarding::firstIdentifier));
        return new platform::NavigationController(first);
    });
}

} // namespace app
