// The in-app feedback composer ("UX"/"feedback"), used when the desktop has no mail handler: a text field
// and "Send". What the user typed is never discarded: it goes to a mail handler when one takes it, else to
// the clipboard, and the closing alert says where it went and which address to write to.
#pragma once

#include "platform/ui/Screens.h"

#include <QtQml/qqmlregistration.h>

namespace app {

class FeedbackComposer : public platform::ViewController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen registry")
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
    Q_PROPERTY(bool canSend READ canSend NOTIFY textChanged FINAL)

public:
    static constexpr const char* layoutName = "UX";
    static constexpr const char* identifier = "feedback";

    enum class Outcome { None, Mailed, Copied };

    explicit FeedbackComposer(QObject* parent = nullptr);

    QString title() const { return QStringLiteral("Write a Feedback"); }
    QString text() const { return m_text; }
    void setText(const QString& text);
    bool canSend() const { return !m_text.trimmed().isEmpty(); }
    Outcome outcome() const { return m_outcome; }
    // The closing alert's message for an outcome.
    static QString thanksMessage(Outcome outcome, const QString& supportAddress);

    Q_INVOKABLE void send();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    Outcome m_outcome = Outcome::None;
};

} // namespace app
