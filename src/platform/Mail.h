// Mail and the store's review prompt, as the desktop offers them: a mail is a `mailto:` address handed to the
// desktop's mail handler (or to a handler the process installed with QDesktopServices::setUrlHandler); the
// review prompt opens the deployment's store page. Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

class Mail {
public:
    static Mail& shared();

    // True when a mail can be composed: the process has a "mailto" handler of its own, or the desktop names
    // a default handler for mailto: addresses (asked with `probeProgram`, "xdg-mime" by default).
    bool canSendMail() const;
    // Hands the mail to the handler; false when nobody took it.
    bool compose(const QStringList& recipients, const QString& subject, const QString& body = {}) const;
    // The mailto: address of a mail (recipients, subject and body percent-encoded, so no part of the text can
    // add a header or a recipient).
    static QUrl mailtoUrl(const QStringList& recipients, const QString& subject, const QString& body);

    // Installs (or, with null receiver, removes) a handler of the process for mailto: addresses; the
    // receiver's `method` gets the address as a QUrl. Lets an embedding program keep mail in-house.
    void setHandler(QObject* receiver, const char* method);

    QString probeProgram = QStringLiteral("xdg-mime");

private:
    bool m_ownHandler = false;
};

// Asks for a store review: opens the deployment's store page address when one is configured; with none (or
// no window to show it for), nothing is requested. Answers whether a request went out.
bool requestStoreReview(bool hasWindow);

} // namespace platform
