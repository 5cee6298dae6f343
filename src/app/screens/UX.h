// Rating and feedback: asking a satisfied user for a store rating once, composing feedback, sharing the app's
// store page. One shared instance. Main thread only.
#pragma once

#include <QObject>
#include <QString>

class QQuickItem;

namespace platform {
class ViewController;
}

namespace app {

class UX : public QObject {
    Q_OBJECT

public:
    static constexpr const char* didRateKey = "didRate";
    static constexpr const char* feedbackSubject = "Velumo Feedback";
    // Shown by "Share this app" when the deployment names no store page.
    static constexpr const char* noStorePageTitle = "Nothing to share yet";
    static constexpr const char* noStorePageMessage = "This copy of Velumo has no store page to share a link to.";

    static UX& shared();

    // Presents the rating popup from `screen` unless the user has answered it before ("didRate").
    void askForReview(platform::ViewController* screen);
    // Opens the desktop's mail composer to the support address; without a mail handler, an in-app composer
    // whose text is kept (handed to the mail handler, else copied to the clipboard) rather than discarded.
    void sendFeedback(platform::ViewController* screen);
    // Shares the store page address: a menu anchored to `sourceView` that copies or opens the link.
    void shareApp(platform::ViewController* screen, QQuickItem* sourceView);

private:
    using QObject::QObject;
};

} // namespace app
