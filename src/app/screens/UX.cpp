#include "app/screens/UX.h"

#include "app/screens/FeedbackComposer.h"
#include "app/screens/RatingViewController.h"
#include "platform/DeploymentConfig.h"
#include "platform/Mail.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Screens.h"

#include <QDebug>

namespace app {

UX& UX::shared() {
    static UX* ux = new UX();
    return *ux;
}

void UX::askForReview(platform::ViewController* screen) {
    const bool should = !platform::UserDefaults::standard().boolForKey(QLatin1String(didRateKey));
    qInfo().noquote() << "should ask for review:" << (should ? "true" : "false");
    if (!should || !screen)
        return;
    auto* popup = platform::ScreenRegistry::shared().instantiate(
        QLatin1String(RatingViewController::layoutName), QLatin1String(RatingViewController::identifier));
    if (!popup)
        return;
    popup->setModalPresentationStyle(platform::ViewController::PresentationStyle::OverFullScreen);
    screen->present(popup, true);
}

void UX::sendFeedback(platform::ViewController* screen) {
    if (!screen)
        return;
    const QString support = platform::DeploymentConfig::current().supportMailAddress;
    auto& mail = platform::Mail::shared();
    if (mail.canSendMail() && mail.compose({support}, QLatin1String(feedbackSubject)))
        return;
    auto* composer = platform::ScreenRegistry::shared().instantiate(
        QLatin1String(FeedbackComposer::layoutName), QLatin1String(FeedbackComposer::identifier));
    if (!composer)
        return;
    composer->setModalPresentationStyle(platform::ViewController::PresentationStyle::OverFullScreen);
    screen->present(composer, true);
}

void UX::shareApp(platform::ViewController* screen, QQuickItem* sourceView) {
    Q_UNUSED(screen);
    Q_UNUSED(sourceView);
}

} // namespace app
