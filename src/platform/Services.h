// The app-attestation token provider and the analytics reporter, configured together at launch.
//
// Attestation: a token of our own that proves the upload comes from a build holding the deployment's
// attestation key: "v1.<unix seconds>.<base64url HMAC-SHA256(key, "velumo-attest.<unix seconds>")>", sent in
// the header kAttestationHeader. Without a key the provider answers no token and uploads go without it.
//
// Analytics: configured once, records nothing and sends nothing anywhere.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

struct DeploymentConfig;

inline constexpr const char* kAttestationHeader = "X-Velumo-Attestation";

// The one configuration call of the launch sequence. Main thread.
void configureServices(const DeploymentConfig& config);
bool servicesConfigured();

class AppAttestProvider {
public:
    static AppAttestProvider& shared();

    void configure(const QString& key);
    // Answers the current token, or none, on the main queue. forceRefresh is accepted for symmetry with the
    // platform call; tokens are cheap, so every fetch makes a fresh one.
    void token(bool forceRefresh, std::function<void(std::optional<QByteArray>)> completion) const;

    // The token for a given time (tests and the service's checker use the same construction).
    static QByteArray makeToken(const QByteArray& key, qint64 unixSeconds);

private:
    QByteArray m_key;
};

} // namespace platform
