/*
 * Stores the attestation key from the deployment config and builds tokens from it; the configured
 * flag only records that configureServices ran. token makes a fresh token from the current time on
 * each call and answers through the main queue, with no value when no key is set.
 */
#include "platform/Services.h"

#include "platform/DeploymentConfig.h"
#include "platform/Foundation.h"
#include "platform/Queues.h"

#include <QDateTime>

namespace platform {

namespace {
bool configured = false;
} // namespace

void configureServices(const DeploymentConfig& config) {
    AppAttestProvider::shared().configure(config.attestationKey);
    configured = true; // analytics: configured, and deliberately silent
}

bool servicesConfigured() {
    return configured;
}

AppAttestProvider& AppAttestProvider::shared() {
    static AppAttestProvider provider;
    return provider;
}

void AppAttestProvider::configure(const QString& key) {
    m_key = key.toUtf8();
}

QByteArray AppAttestProvider::makeToken(const QByteArray& key, qint64 unixSeconds) {
    // For time 1000 the token is v1.1000. followed by base64url of the HMAC over
    // velumo-attest.1000.
    const QByteArray stamp = QByteArray::number(unixSeconds);
    return QByteArrayLiteral("v1.") + stamp + '.' +
           base64Url(hmacSha256(key, QByteArrayLiteral("velumo-attest.") + stamp));
}

void AppAttestProvider::token(bool /*forceRefresh*/,
                              std::function<void(std::optional<QByteArray>)> completion) const {
    std::optional<QByteArray> answer;
    if (!m_key.isEmpty()) {
        answer = makeToken(m_key, QDateTime::currentSecsSinceEpoch());
    }
    mainQueue().async([completion = std::move(completion), answer] {
        if (completion) {
            completion(answer);
        }
    });
}

} // namespace platform
