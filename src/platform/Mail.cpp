/*
 * Mail composition and the store review request. Mail is a process-wide singleton: compose builds
 * a fully percent-encoded mailto: URL and hands it to QDesktopServices. canSendMail is true when
 * setHandler has installed an in-process handler, or otherwise when an external query names a
 * default mailto handler.
 */
#include "platform/Mail.h"

#include "platform/DeploymentConfig.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrlQuery>

namespace platform {

Mail& Mail::shared() {
    static Mail mail;
    return mail;
}

// An installed handler short-circuits the probe; otherwise the probe runs under a 2-second limit
// and is killed on timeout.
bool Mail::canSendMail() const {
    if (m_ownHandler)
        return true;
    // Fixed arguments, no shell: nothing of the user's text reaches the command line.
    QProcess probe;
    probe.start(probeProgram, {QStringLiteral("query"), QStringLiteral("default"),
                               QStringLiteral("x-scheme-handler/mailto")});
    if (!probe.waitForFinished(2000)) {
        probe.kill();
        probe.waitForFinished(500);
        return false;
    }
    // This is true only for a normal exit with code 0 that printed a non-empty handler name.
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0 &&
           !probe.readAllStandardOutput().trimmed().isEmpty();
}

QUrl Mail::mailtoUrl(const QStringList& recipients, const QString& subject, const QString& body) {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // Several recipients share the path, separated by commas.
    url.setPath(recipients.join(QLatin1Char(',')));
    QUrlQuery query;
    // Fully encoded values: '&', '=', '?' and line breaks of the text stay text.
    auto encoded = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    if (!subject.isEmpty())
        query.addQueryItem(QStringLiteral("subject"), encoded(subject));
    if (!body.isEmpty())
        query.addQueryItem(QStringLiteral("body"), encoded(body));
    if (!query.isEmpty())
        url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

bool Mail::compose(const QStringList& recipients, const QString& subject, const QString& body) const {
    if (recipients.isEmpty())
        return false;
    return QDesktopServices::openUrl(mailtoUrl(recipients, subject, body));
}

// m_ownHandler lets canSendMail skip the external probe while a handler is installed.
void Mail::setHandler(QObject* receiver, const char* method) {
    if (receiver) {
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), receiver, method);
        m_ownHandler = true;
    } else {
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        m_ownHandler = false;
    }
}

bool requestStoreReview(bool hasWindow) {
    const QUrl store = DeploymentConfig::current().storePageURL;
    // Both a window and a valid, non-empty store address are needed before anything is opened.
    if (!hasWindow || !store.isValid() || store.isEmpty())
        return false;
    return QDesktopServices::openUrl(store);
}

} // namespace platform
