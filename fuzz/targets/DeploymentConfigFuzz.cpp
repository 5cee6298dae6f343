// The deployment settings file as the app and the service read it: platform::DeploymentConfig::load, then
// the service's own keys and flags through service::loadServiceConfig. The second part of the input, when
// there is one, is the service's --listen flag.
//
// What must hold: a file is either a configuration that validates or a clear error, never both or neither;
// the app and the service agree on it; a configuration's numbers are inside the ranges the service
// promises, and its time-outs are positive.
#include "FuzzSupport.h"

#include "platform/DeploymentConfig.h"
#include "server/ServiceConfig.h"

#include <QDir>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start();
    // Only the file speaks: the environment's overrides would hide what it says.
    for (const char* name :
         {"VELUMO_CONFIG", "VELUMO_ANIME_DIRECTORY_URL", "VELUMO_ENHANCE_DIRECTORY_URL", "VELUMO_SECRET",
          "VELUMO_TOKEN_ID", "VELUMO_SUPPORT_MAIL", "VELUMO_STORE_PAGE_URL", "VELUMO_ATTESTATION_KEY",
          "VELUMO_UPLOAD_TIMEOUT", "VELUMO_DIRECTORY_TIMEOUT"}) {
        unsetenv(name);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArray> parts = fuzz::parts(data, size, 2);
    const QString path = QDir(fuzz::freshFolder(QStringLiteral("config"))).filePath(QStringLiteral("d.json"));
    FUZZ_CHECK(fuzz::writeFile(path, parts[0]));

    const platform::DeploymentConfigResult app = platform::DeploymentConfig::load(path);
    FUZZ_CHECK(app.config.has_value() != !app.error.isEmpty(), app.error);
    if (app.config) {
        FUZZ_CHECK(app.config->validate().isEmpty());
        FUZZ_CHECK(app.config->uploadTimeoutMs > 0 && app.config->directoryTimeoutMs > 0);
        FUZZ_CHECK(app.config->sourcePath == path);
    }

    service::CommandLine line;
    line.configPath = path.toStdString();
    if (parts.size() > 1) {
        line.listen = parts[1].toStdString();
    }
    const service::ServiceConfigResult result = service::loadServiceConfig(line);
    FUZZ_CHECK(result.config.has_value() != !result.error.empty(), QString::fromStdString(result.error));
    // The service reads the app's file first: what the app refuses, the service refuses too.
    FUZZ_CHECK(app.config || !result.config);
    if (const auto& c = result.config) {
        FUZZ_CHECK(c->port >= 0 && c->port <= 65535);
        FUZZ_CHECK(c->maxBodyBytes >= 1024 && c->maxBufferedBodyBytes >= c->maxBodyBytes);
        FUZZ_CHECK(c->limits.maxPicturePixels >= 64 && c->limits.maxDataBytes >= 256);
        FUZZ_CHECK(c->maxRequestsInFlight >= 1 && c->maxConnections >= 1 && c->maxConnectionsPerAddress >= 1);
        FUZZ_CHECK(c->retryAfterSeconds >= 1 && c->upstream.timeoutSeconds >= 1 &&
                   c->idleTimeoutSeconds >= 1);
        FUZZ_CHECK(c->headerTimeoutSeconds >= 1 && c->bodyTimeoutSeconds >= 1);
        FUZZ_CHECK(c->attestationWindowSeconds >= 1 && c->clockLeewaySeconds >= 0);
        FUZZ_CHECK(!c->requireAttestation || !c->deployment.attestationKey.isEmpty());
        FUZZ_CHECK(c->deployment.secret == app.config->secret &&
                   c->deployment.tokenID == app.config->tokenID);
    }

    // The listen address alone, as the flag or the file's "listen" key gives it.
    std::string host = "127.0.0.1";
    int port = 8787;
    if (parts.size() > 1 && service::parseListen(parts[1].toStdString(), host, port)) {
        FUZZ_CHECK(port >= 0 && port <= 65535);
    }
    return 0;
}
