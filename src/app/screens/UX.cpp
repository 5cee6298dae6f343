/*
 * A process-wide helper that decides whether to show the rating popup, routes feedback to a mail
 * handler or the in-app composer, and shares the store page link. Each entry point returns early
 * without a screen to present from. Popups come from the screen registry and are presented over
 * full screen; a null from the registry does nothing.
 */
#include "app/screens/UX.h"

#include "app/screens/FeedbackComposer.h"
#include "app/screens/RatingViewController.h"
#include "platform/DeploymentConfig.h"
#include "platform/Mail.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Screens.h"
#include "platform/ui/Widgets.h"
#include "ui/AlertView.h"

#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>

namespace app {

UX& UX::shared() {
    // Created on first use and never deleted, so the returned reference stays valid until the
    // process ends.
    static UX* ux = new UX();
    return *ux;
}

void UX::askForReview(platform::ViewController* screen) {
    // didRate is stored by each closing answer of the popup; once it is true the popup is not
    // presented again. The decision is logged before the screen is checked.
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
    // compose is tried only when a handler exists. If it fails, the in-app composer opens; it
    // tries the handler again with the typed text and otherwise copies that text.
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
    // An empty address means the deployment configured no store page.
    const QUrl store = platform::DeploymentConfig::current().storePageURL;
    if (!screen)
        return;
    if (store.isEmpty()) {
        // A tap that does nothing reads as a broken button: say why there is no link.
        qInfo().noquote() << "share: no store page address is configured; there is nothing to share";
        ui::showAlert(screen, QString::fromLatin1(noStorePageTitle),
                      platform::namedColor(QStringLiteral("Adaptive_Black")),
                      QString::fromLatin1(noStorePageMessage), platform::namedColor(QStringLiteral("Gray_50")),
                      {ui::StringStyle{QStringLiteral("OK"), platform::namedColor(QStringLiteral("Purple"))}},
                      {});
        return;
    }
    // A link's share sheet on the desktop: copy it, or open it; anchored to the view that asked.
    ui::showMenu(screen, {QStringLiteral("Copy Link"), QStringLiteral("Open in Browser")}, {}, 200,
                 std::nullopt, std::nullopt, sourceView ? sourceView : screen->view(), true,
                 platform::Button::AlignLeft, [store](int item) {
                     if (item == 0)
                         QGuiApplication::clipboard()->setText(store.toString());
                     else if (item == 1)
                         QDesktopServices::openUrl(store);
                 });
}

} // namespace app
