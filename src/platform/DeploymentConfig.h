// Deployment values: the two directory addresses of the generation service, the token signing key and
// identifier, the support mail address and the store page address, and the optional attestation key.
// They come from a deployment settings file (a JSON object) plus environment overrides, never from code.
// Secrets are never logged: nothing here prints them, and error messages name keys, not values.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace platform {

struct DeploymentConfig {
    QUrl animeDirectoryURL;
    QUrl enhanceDirectoryURL;
    QString secret;  // 64 hexadecimal characters; signs bearer tokens with its UTF-8 bytes
    QString tokenID; // the "jti" claim agreed with the service
    QString supportMailAddress;
    QUrl storePageURL;
    QString attestationKey; // optional; without it the attestation provider answers no token
    // Transfer time-outs of the generation client, in milliseconds: a request that moves no byte for this
    // long fails. Optional keys "uploadTimeoutSeconds" / "directoryTimeoutSeconds" (VELUMO_UPLOAD_TIMEOUT,
    // VELUMO_DIRECTORY_TIMEOUT), positive numbers of seconds.
    int uploadTimeoutMs = 120'000;
    int directoryTimeoutMs = 15'000;
    // Overall deadlines of the same exchanges, in milliseconds: a peer that keeps sending a byte now and
    // then never trips the time-outs above, so each exchange also ends this long after it started. Optional
    // keys "uploadDeadlineSeconds" / "directoryDeadlineSeconds" (VELUMO_UPLOAD_DEADLINE,
    // VELUMO_DIRECTORY_DEADLINE).
    int uploadDeadlineMs = 300'000;
    int directoryDeadlineMs = 30'000;
    QString sourcePath; // the file it was read from (empty when built in code, e.g. tests)

    // Reads `path` (when empty: VELUMO_CONFIG, else defaultPath()), applies the environment overrides
    // VELUMO_ANIME_DIRECTORY_URL, VELUMO_ENHANCE_DIRECTORY_URL, VELUMO_SECRET, VELUMO_TOKEN_ID,
    // VELUMO_SUPPORT_MAIL, VELUMO_STORE_PAGE_URL, VELUMO_ATTESTATION_KEY, VELUMO_UPLOAD_TIMEOUT,
    // VELUMO_DIRECTORY_TIMEOUT, VELUMO_UPLOAD_DEADLINE, VELUMO_DIRECTORY_DEADLINE, and validates.
    static struct DeploymentConfigResult load(const QString& path = {});
    // Validates values already in memory; empty text when valid.
    QString validate() const;
    static QString defaultPath();

    // The configuration of this process. Set once at start (main thread); read anywhere after that.
    static const DeploymentConfig& current();
    static void setCurrent(const DeploymentConfig& config);
};

struct DeploymentConfigResult {
    std::optional<DeploymentConfig> config;
    QString error; // what is wrong and how to fix it, when config is empty
};

} // namespace platform
