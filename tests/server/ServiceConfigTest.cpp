// Configuration from the deployment file and the flags, and the picture header reader.
#include "server/ServiceConfig.h"
#include "server/GenerationRequest.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A fresh signing key for each file: no key, not even a dummy one, is written into the sources.
QByteArray freshKey() {
    // Fills 32 bytes as eight 32-bit words from the system generator; in hex they become 64
    // characters.
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), 8);
    return key.toHex();
}

// Writes the minimal deployment object. extra is spliced in before the closing brace, so it must
// begin with a comma or be empty. Each call reuses the same path in dir.
QString writeConfig(const QTemporaryDir& dir, const QByteArray& extra) {
    const QString path = dir.filePath(QStringLiteral("deployment.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("{\"animeDirectoryURL\": \"http://127.0.0.1:9/endpoint/anime/\",\n"
            " \"enhanceDirectoryURL\": \"http://127.0.0.1:9/endpoint/enhance/\",\n"
            " \"secret\": \"" +
            freshKey() +
            "\",\n"
            " \"tokenID\": \"abcdefghi\"" +
            extra + "}");
    return path;
}

// Builds argv the way main receives it: program name, --config and the path, then the flags. p
// must outlive the call, because argv holds its c_str.
service::ServiceConfigResult load(const QString& path, std::vector<const char*> flags = {}) {
    std::vector<const char*> argv{"velumo-service", "--config"};
    const std::string p = path.toStdString();
    argv.push_back(p.c_str());
    argv.insert(argv.end(), flags.begin(), flags.end());
    return service::loadServiceConfig(service::parseCommandLine(static_cast<int>(argv.size()), argv.data()));
}

} // namespace

// The plain file yields defaults: loopback host, port 8787, no attestation, the Stylize backend
// and a 25 s grace period. The full file sets every limit, and the flags then replace the listen
// address and the backend.
TEST(ServiceConfig, ReadsTheDeploymentFileItsOwnKeysAndFlags) {
    QTemporaryDir dir;
    const auto plain = load(writeConfig(dir, ""));
    ASSERT_TRUE(plain.config) << plain.error;
    EXPECT_EQ(plain.config->host, "127.0.0.1");
    EXPECT_EQ(plain.config->port, 8787);
    EXPECT_FALSE(plain.config->requireAttestation);
    EXPECT_EQ(plain.config->backend, service::BackendKind::Stylize);

    const auto full =
        load(writeConfig(
                 dir, ",\"attestationKey\": \"k\", \"refusedWords\": [\"gore\"],"
                      "\"maxRequestsInFlight\": 3, \"listen\": \"0.0.0.0:9000\","
                      "\"maxConnections\": 500, \"maxConnectionsPerAddress\": 20,"
                      "\"headerTimeoutSeconds\": 12, \"bodyTimeoutSeconds\": 90, \"idleTimeoutSeconds\": 15,"
                      "\"maxBufferedBodyBytes\": 33554432, \"stopGraceSeconds\": 7.5"),
             {"--listen", "[::1]:0", "--backend", "sdwebui", "--upstream", "http://127.0.0.1:7860"});
    ASSERT_TRUE(full.config) << full.error;
    EXPECT_TRUE(full.config->requireAttestation); // on by default once there is a key to check with
    EXPECT_EQ(full.config->refusedWords, std::vector<std::string>{"gore"});
    EXPECT_EQ(full.config->maxRequestsInFlight, 3);
    EXPECT_EQ(full.config->maxConnections, 500);
    EXPECT_EQ(full.config->maxConnectionsPerAddress, 20);
    EXPECT_EQ(full.config->headerTimeoutSeconds, 12);
    EXPECT_EQ(full.config->bodyTimeoutSeconds, 90);
    EXPECT_EQ(full.config->idleTimeoutSeconds, 15);
    EXPECT_EQ(full.config->maxBufferedBodyBytes, 33554432u);
    EXPECT_EQ(full.config->stopGraceSeconds, 7.5);
    EXPECT_EQ(plain.config->stopGraceSeconds, 25);
    EXPECT_EQ(full.config->host, "::1");
    EXPECT_EQ(full.config->port, 0);
    EXPECT_EQ(full.config->backend, service::BackendKind::SdWebUi);
    EXPECT_EQ(full.config->upstream.url, "http://127.0.0.1:7860");

    // The file names the backend and its upstream; a flag still wins over the file.
    const auto comfy =
        load(writeConfig(dir, ",\"backend\": \"comfyui\", \"upstreamURL\": \"http://127.0.0.1:8188\""));
    ASSERT_TRUE(comfy.config) << comfy.error;
    EXPECT_EQ(comfy.config->backend, service::BackendKind::ComfyUi);
    EXPECT_STREQ(service::backendName(comfy.config->backend), "comfyui");
    // Uses the same file as comfy, so the only difference is the --backend flag, which must take
    // precedence.
    const auto overridden =
        load(writeConfig(dir, ",\"backend\": \"comfyui\", \"upstreamURL\": \"http://127.0.0.1:8188\""),
             {"--backend", "stylize"});
    ASSERT_TRUE(overridden.config) << overridden.error;
    EXPECT_EQ(overridden.config->backend, service::BackendKind::Stylize);
}

// Each case breaks exactly one key or flag, and the error text must name it so the operator knows
// what to change. The cases include a wrong type, a value out of range, a missing upstream and an
// unparsable listen address.
TEST(ServiceConfig, ExplainsWhatIsWrong) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray extra;
        std::vector<const char*> flags;
        const char* mentions;
    } cases[] = {
        {"attestation without key", ",\"requireAttestation\": true", {}, "attestationKey"},
        {"limit of the wrong type", ",\"maxBodyBytes\": \"big\"", {}, "maxBodyBytes"},
        {"limit out of range", ",\"maxRequestsInFlight\": 0", {}, "maxRequestsInFlight"},
        {"words not a list", ",\"refusedWords\": \"gore\"", {}, "refusedWords"},
        {"no connections allowed", ",\"maxConnectionsPerAddress\": 0", {}, "maxConnectionsPerAddress"},
        {"time-out of the wrong type", ",\"headerTimeoutSeconds\": \"soon\"", {}, "headerTimeoutSeconds"},
        {"budget below the body limit", ",\"maxBufferedBodyBytes\": 1048576", {}, "maxBufferedBodyBytes"},
        {"negative grace period", ",\"stopGraceSeconds\": -1", {}, "stopGraceSeconds"},
        {"bad listen", "", {"--listen", "localhost"}, "listen"},
        {"port too large", "", {"--listen", "127.0.0.1:70000"}, "listen"},
        {"unknown backend", "", {"--backend", "magic"}, "backend"},
        {"sdwebui without upstream", "", {"--backend", "sdwebui"}, "--upstream"},
        {"comfyui without upstream", "", {"--backend", "comfyui"}, "--upstream"},
        {"comfyui with a non-http upstream",
         "",
         {"--backend", "comfyui", "--upstream", "ftp://h/"},
         "--upstream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // writeConfig rewrites the same file on each pass, so no case sees keys left over from
        // another case.
        const auto r = load(writeConfig(dir, c.extra), c.flags);
        EXPECT_FALSE(r.config);
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    }
    // A missing file is an error that names the file.
    const auto missing = load(dir.filePath(QStringLiteral("none.json")));
    EXPECT_FALSE(missing.config);
    EXPECT_NE(missing.error.find("none.json"), std::string::npos);

    // --port is not a known flag. --config without a value is also rejected, and --help sets help
    // instead of causing an error.
    const char* unknown[] = {"velumo-service", "--port", "1"};
    EXPECT_FALSE(service::parseCommandLine(3, unknown).error.empty());
    const char* dangling[] = {"velumo-service", "--config"};
    EXPECT_FALSE(service::parseCommandLine(2, dangling).error.empty());
    const char* help[] = {"velumo-service", "--help"};
    EXPECT_TRUE(service::parseCommandLine(2, help).help);
    // The usage text must mention every flag that parseCommandLine accepts.
    for (const char* flag : {"--config", "--listen", "--backend", "--upstream", "--help"}) {
        EXPECT_NE(service::usageText().find(flag), std::string::npos) << flag;
    }
}

TEST(PictureHeader, ReadsSizesAndRejectsWhatIsNotAPicture) {
    // JPEG: SOI, an APP0 segment, then SOF0 with height 0x0300 and width 0x0400.
    const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x0B\x08\x03\x00\x04\x00\x03", 18);
    const std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x02\x00\x00\x00\x01\x80", 24);
    const struct {
        const char* name;
        std::string bytes;
        service::PictureFormat format;
        int width, height;
    } cases[] = {
        {"jpeg", jpeg, service::PictureFormat::Jpeg, 1024, 768},
        {"png", png, service::PictureFormat::Png, 512, 384},
        {"empty", "", service::PictureFormat::Unknown, 0, 0},
        {"jpeg cut inside the frame header", jpeg.substr(0, 14), service::PictureFormat::Unknown, 0, 0},
        {"jpeg with a zero segment length", std::string("\xFF\xD8\xFF\xE0\x00\x00", 6),
         service::PictureFormat::Unknown, 0, 0},
        {"jpeg segment running past the end", std::string("\xFF\xD8\xFF\xE0\xFF\xF0", 6),
         service::PictureFormat::Unknown, 0, 0},
        {"scan before any frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), service::PictureFormat::Unknown,
         0, 0},
        {"png cut short", png.substr(0, 20), service::PictureFormat::Unknown, 0, 0},
        {"png with zero width",
         std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x00\x00\x00\x01\x80", 24),
         service::PictureFormat::Unknown, 0, 0},
        {"text", "GIF89a and more text", service::PictureFormat::Unknown, 0, 0},
    };
    // Every rejected input must give Unknown with width and height of 0, never a partly read size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const service::PictureHeader h = service::readPictureHeader(c.bytes);
        EXPECT_EQ(h.format, c.format);
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
    }
}

// The script gets a file in a subdirectory that does not exist yet and port 18787, and its output
// is then read back through the normal loader.
TEST(ServiceConfig, ReadsTheFileThatTheRunScriptWrites) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("state/deployment.json"));
    QProcess script;
    script.start(QStringLiteral(VELUMO_SOURCE_DIR "/scripts/make-deployment-config"),
                 {file, QStringLiteral("18787")});
    ASSERT_TRUE(script.waitForFinished(20000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    // The file holds the signing secret, so neither group nor others may read or write it.
    EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    const auto r = load(file, {"--listen", "127.0.0.1:18787"});
    ASSERT_TRUE(r.config) << r.error;
    // 64 characters is the length of a 32-byte key written in hex.
    EXPECT_EQ(r.config->deployment.secret.size(), 64);
    EXPECT_FALSE(r.config->deployment.tokenID.isEmpty());
    // The file carries an attestation key, so the service checks the header the app sends with it.
    EXPECT_TRUE(r.config->requireAttestation);
    // The directory URLs the script writes carry the port it was given.
    EXPECT_EQ(r.config->deployment.animeDirectoryURL.port(), 18787);
}
