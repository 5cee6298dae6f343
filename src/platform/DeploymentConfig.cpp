/*
 * Builds the process's deployment settings from one JSON file plus per-key environment overrides,
 * and keeps a copy in a process-wide slot. load picks the file, reads the text keys and the four
 * time limits, then runs validate. The first problem found ends the load with an empty config and
 * a message that names the file and the key, never the value. setCurrent copies a config into the
 * slot that current returns.
 */
#include "platform/DeploymentConfig.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace platform {

namespace {

// A function-local static made on first use, so current() before any setCurrent() returns a
// default-built config with empty addresses and the default time limits.
DeploymentConfig& currentStorage() {
    static DeploymentConfig config;
    return config;
}

// Accepts only a valid URL with a non-empty host and an http or https scheme, so a bare path or a
// mailto: address fails.
bool isHttpUrl(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

} // namespace

QString DeploymentConfig::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Velumo/deployment.json");
}

DeploymentConfigResult DeploymentConfig::load(const QString& path) {
    QString file = path;
    // The file is chosen in this order: the argument, then VELUMO_CONFIG, then defaultPath(). An
    // empty environment value counts as unset.
    if (file.isEmpty()) {
        file = qEnvironmentVariable("VELUMO_CONFIG");
    }
    if (file.isEmpty()) {
        file = defaultPath();
    }
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        return {std::nullopt,
                QStringLiteral("cannot read the deployment settings file %1 (%2); write one with "
                               "the keys animeDirectoryURL, enhanceDirectoryURL, secret, tokenID, "
                               "supportMailAddress, storePageURL, or name another with --config "
                               "or VELUMO_CONFIG")
                    .arg(file, input.errorString())};
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(input.readAll(), &parseError);
    // Valid JSON that is not an object, an array say, leaves parseError at NoError, hence the
    // "wrong type" text.
    if (!doc.isObject()) {
        return {std::nullopt,
                QStringLiteral("the deployment settings file %1 is not a JSON object (%2)")
                    .arg(file, parseError.error == QJsonParseError::NoError ? QStringLiteral("wrong type")
                                                                            : parseError.errorString())};
    }
    const QJsonObject o = doc.object();
    // For each key a non-empty environment value wins over the file; a missing or non-string file
    // value gives empty text.
    const auto text = [&](const char* key, const char* env) {
        const QString fromEnv = qEnvironmentVariable(env);
        return fromEnv.isEmpty() ? o.value(QLatin1String(key)).toString() : fromEnv;
    };
    DeploymentConfig c;
    c.animeDirectoryURL = QUrl(text("animeDirectoryURL", "VELUMO_ANIME_DIRECTORY_URL"));
    c.enhanceDirectoryURL = QUrl(text("enhanceDirectoryURL", "VELUMO_ENHANCE_DIRECTORY_URL"));
    c.secret = text("secret", "VELUMO_SECRET");
    c.tokenID = text("tokenID", "VELUMO_TOKEN_ID");
    c.supportMailAddress = text("supportMailAddress", "VELUMO_SUPPORT_MAIL");
    c.storePageURL = QUrl(text("storePageURL", "VELUMO_STORE_PAGE_URL"));
    c.attestationKey = text("attestationKey", "VELUMO_ATTESTATION_KEY");
    c.sourcePath = file;
    // A time-out in seconds: absent keeps the default; anything but a positive number up to a day is an
    // error.
    const auto seconds = [&](const char* key, const char* env, int& field) -> QString {
        const QString fromEnv = qEnvironmentVariable(env);
        const QJsonValue value = fromEnv.isEmpty() ? o.value(QLatin1String(key)) : QJsonValue(fromEnv);
        // Only an absent key keeps the default. An explicit null is neither a number nor a string,
        // so ok stays false and the key is reported.
        if (value.isUndefined()) {
            return {};
        }
        bool ok = value.isDouble();
        double s = value.toDouble();
        if (value.isString()) {
            s = value.toString().toDouble(&ok);
        }
        // The negated test also rejects NaN, which compares false with everything.
        if (!ok || !(s > 0) || s > 86400) {
            return QStringLiteral("\"%1\" must be a number of seconds above 0 and at most 86400")
                .arg(QLatin1String(key));
        }
        // Seconds become milliseconds truncated toward zero: 1.5 gives 1500, and 0.0004 gives 0,
        // which std::max raises to 1 so a limit never becomes zero.
        field = std::max(1, static_cast<int>(s * 1000));
        return {};
    };
    // The four limits are checked in turn and only the first bad one is reported; the load fails,
    // so the later ones do not matter.
    QString problem = seconds("uploadTimeoutSeconds", "VELUMO_UPLOAD_TIMEOUT", c.uploadTimeoutMs);
    if (problem.isEmpty()) {
        problem = seconds("directoryTimeoutSeconds", "VELUMO_DIRECTORY_TIMEOUT", c.directoryTimeoutMs);
    }
    if (problem.isEmpty()) {
        problem = seconds("uploadDeadlineSeconds", "VELUMO_UPLOAD_DEADLINE", c.uploadDeadlineMs);
    }
    if (problem.isEmpty()) {
        problem = seconds("directoryDeadlineSeconds", "VELUMO_DIRECTORY_DEADLINE", c.directoryDeadlineMs);
    }
    if (!problem.isEmpty()) {
        return {std::nullopt, QStringLiteral("the deployment settings file %1: %2").arg(file, problem)};
    }
    problem = c.validate();
    if (!problem.isEmpty()) {
        return {std::nullopt, QStringLiteral("the deployment settings file %1: %2").arg(file, problem)};
    }
    return {c, {}};
}

QString DeploymentConfig::validate() const {
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-fA-F]{64}$"));
    if (!isHttpUrl(animeDirectoryURL)) {
        return QStringLiteral("\"animeDirectoryURL\" must be an http or https address");
    }
    if (!isHttpUrl(enhanceDirectoryURL)) {
        return QStringLiteral("\"enhanceDirectoryURL\" must be an http or https address");
    }
    // Exactly 64 hexadecimal digits of either case, with nothing before or after.
    if (!hex64.match(secret).hasMatch()) {
        return QStringLiteral("\"secret\" must be 64 hexadecimal characters");
    }
    if (tokenID.isEmpty()) {
        return QStringLiteral("\"tokenID\" must not be empty");
    }
    // The store page is optional: empty passes, and anything else must be an http or https
    // address. supportMailAddress and attestationKey are not checked.
    if (!storePageURL.isEmpty() && !isHttpUrl(storePageURL)) {
        return QStringLiteral("\"storePageURL\" must be an http or https address");
    }
    return {};
}

const DeploymentConfig& DeploymentConfig::current() {
    return currentStorage();
}

// Copies the whole config into the stored slot, so references taken earlier from current() now see
// the new values.
void DeploymentConfig::setCurrent(const DeploymentConfig& config) {
    currentStorage() = config;
}

} // namespace platform
