/*
 * Holds the feedback text typed into the composer and, on send, hands it to the platform mail
 * composer addressed to the deployment's support address, or copies it to the clipboard when
 * composing fails. A thank-you alert then says where the text went, and its button closes the
 * screen. setText drives both the text and canSend properties, and send records its outcome so
 * that it acts only once.
 */
#include "app/screens/FeedbackComposer.h"

#include "app/screens/UX.h"
#include "platform/DeploymentConfig.h"
#include "platform/Mail.h"
#include "platform/ui/Appearance.h"
#include "ui/AlertView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace app {

FeedbackComposer::FeedbackComposer(QObject* parent)
    : platform::ViewController(parent) {}

void FeedbackComposer::setText(const QString& text) {
    // Equal text returns early, so textChanged (which also refreshes canSend) fires only on a real
    // change.
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

// Being static, it needs no instance; Outcome::None yields an empty string.
QString FeedbackComposer::thanksMessage(Outcome outcome, const QString& supportAddress) {
    switch (outcome) {
    case Outcome::Mailed:
        return QStringLiteral("Your message is ready to send in your mail app.");
    case Outcome::Copied:
        return QStringLiteral("Your message was copied. Paste it into a mail to %1.").arg(supportAddress);
    case Outcome::None:
        break;
    }
    return {};
}

void FeedbackComposer::send() {
    // Blank or whitespace-only text is refused, and once m_outcome is Mailed or Copied a repeated
    // send returns without composing again or stacking a second alert.
    if (!canSend() || m_outcome != Outcome::None)
        return;
    const QString support = platform::DeploymentConfig::current().supportMailAddress;
    if (platform::Mail::shared().compose({support}, QLatin1String(UX::feedbackSubject), m_text)) {
        m_outcome = Outcome::Mailed;
    } else {
        // When compose answers false the text still survives on the clipboard, and the alert names
        // the address to paste it into.
        QGuiApplication::clipboard()->setText(m_text);
        m_outcome = Outcome::Copied;
    }
    // The alert's callback may run after this composer is gone; the QPointer is null then, so
    // dismiss is called only on a living object.
    QPointer<FeedbackComposer> self(this);
    ui::showAlert(this, QStringLiteral("Thank you!"), platform::namedColor(QStringLiteral("Adaptive_Black")),
                  thanksMessage(m_outcome, support), platform::namedColor(QStringLiteral("Gray_50")),
                  {ui::StringStyle{QStringLiteral("Done"), platform::namedColor(QStringLiteral("Purple"))}},
                  [self](std::optional<int>) {
                      if (self)
                          self->dismiss(true);
                  });
}

void FeedbackComposer::cancel() {
    dismiss(true);
}

} // namespace app
