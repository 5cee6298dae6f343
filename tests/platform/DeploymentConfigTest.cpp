/*
 * Writes deployment settings as JSON into a temporary directory and checks what
 * DeploymentConfig::load returns: a config on success, otherwise no config and an error string.
 * The cases cover defaults for the transfer time-outs and overall deadlines, and values given in
 * seconds that come back in milliseconds. They also cover environment values that win over the
 * file, and numbers that are refused. Malformed files must give an error that names the bad key
 * but never echoes the secret.
 */
#include "platform/DeploymentConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::DeploymentConfig;

namespace {
// Truncates before writing, so repeated calls within one test replace deployment.json rather than
// append to it. The returned path is handed straight to load.
QString write(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath("deployment.json");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return path;
}
// A valid file with both directory URLs, a 64-character hex secret, a token id and the support and
// store fields. Tests build bad variants from it by replacing one substring, usually by inserting
// keys just before the tokenID key so the JSON stays well formed.
const QByteArray kGood = R"({"animeDirectoryURL":"http://127.0.0.1:8080/endpoint/anime/",
 "enhanceDirectoryURL":"http://127.0.0.1:8080/endpoint/enhance/",
 "secret":")" + QByteArray(64, 'a') +
                         R"(", "tokenID":"velumo-01",
 "supportMailAddress":"help@example.org","storePageURL":"https://example.org/velumo"})";
} // namespace

TEST(DeploymentConfig, ReadsAGoodFile) {
    QTemporaryDir dir;
    const auto r = DeploymentConfig::load(write(dir, kGood));
    ASSERT_TRUE(r.config) << r.error.toStdString();
    EXPECT_EQ(r.config->tokenID, "velumo-01");
    EXPECT_EQ(r.config->animeDirectoryURL.path(), "/endpoint/anime/");
    // Time-outs not given keep their defaults.
    EXPECT_EQ(r.config->uploadTimeoutMs, 120000);
    EXPECT_EQ(r.config->directoryTimeoutMs, 15000);
    EXPECT_EQ(r.config->uploadDeadlineMs, 300000);
    EXPECT_EQ(r.config->directoryDeadlineMs, 30000);
}

// Overall deadlines of the client's exchanges: settings like the time-outs, checked the same way.
TEST(DeploymentConfig, DeadlinesAreSettings) {
    QTemporaryDir dir;
    // Seconds become milliseconds: 600 s gives 600000 ms and 5 s gives 5000 ms.
    const QByteArray withDeadlines = QByteArray(kGood).replace(
        "\"tokenID\"", "\"uploadDeadlineSeconds\": 600, \"directoryDeadlineSeconds\": 5, \"tokenID\"");
    const auto r = DeploymentConfig::load(write(dir, withDeadlines));
    ASSERT_TRUE(r.config) << r.error.toStdString();
    EXPECT_EQ(r.config->uploadDeadlineMs, 600000);
    EXPECT_EQ(r.config->directoryDeadlineMs, 5000);
    // The environment value of 45 seconds beats the file's 600 and gives 45000 ms. It is unset
    // right after the load so the next loads read the file's values again.
    qputenv("VELUMO_UPLOAD_DEADLINE", "45");
    const auto overridden = DeploymentConfig::load(write(dir, withDeadlines));
    qunsetenv("VELUMO_UPLOAD_DEADLINE");
    ASSERT_TRUE(overridden.config) << overridden.error.toStdString();
    EXPECT_EQ(overridden.config->uploadDeadlineMs, 45000);
    // A zero deadline is refused like a zero time-out, and the error names the key.
    const auto bad = DeploymentConfig::load(
        write(dir, QByteArray(kGood).replace("\"tokenID\"", "\"directoryDeadlineSeconds\": 0, \"tokenID\"")));
    EXPECT_FALSE(bad.config);
    EXPECT_TRUE(bad.error.contains("directoryDeadlineSeconds")) << bad.error.toStdString();
}

TEST(DeploymentConfig, TransferTimeOutsAreSettings) {
    QTemporaryDir dir;
    const QByteArray withTimeouts = QByteArray(kGood).replace(
        "\"tokenID\"", "\"uploadTimeoutSeconds\": 90, \"directoryTimeoutSeconds\": 2.5, \"tokenID\"");
    const auto r = DeploymentConfig::load(write(dir, withTimeouts));
    ASSERT_TRUE(r.config) << r.error.toStdString();
    EXPECT_EQ(r.config->uploadTimeoutMs, 90000);
    // Fractional seconds are kept: 2.5 s gives 2500 ms.
    EXPECT_EQ(r.config->directoryTimeoutMs, 2500);

    qputenv("VELUMO_UPLOAD_TIMEOUT", "30");
    const auto overridden = DeploymentConfig::load(write(dir, withTimeouts));
    qunsetenv("VELUMO_UPLOAD_TIMEOUT");
    ASSERT_TRUE(overridden.config) << overridden.error.toStdString();
    EXPECT_EQ(overridden.config->uploadTimeoutMs, 30000);

    // Zero, a negative number, a string and a very large value are all refused, each with an error
    // that names uploadTimeoutSeconds.
    for (const QByteArray& bad :
         {QByteArray("0"), QByteArray("-5"), QByteArray("\"soon\""), QByteArray("1e9")}) {
        SCOPED_TRACE(bad.constData());
        const auto r2 = DeploymentConfig::load(
            write(dir, QByteArray(kGood).replace("\"tokenID\"",
                                                 "\"uploadTimeoutSeconds\": " + bad + ", \"tokenID\"")));
        EXPECT_FALSE(r2.config);
        EXPECT_TRUE(r2.error.contains("uploadTimeoutSeconds")) << r2.error.toStdString();
    }
}

TEST(DeploymentConfig, BadFilesGiveAClearErrorWithoutTheSecret) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray text;
        const char* mentions;
    } cases[] = {
        {"not json", "{nope", "not a JSON object"},
        {"array", "[]", "not a JSON object"},
        {"short secret", QByteArray(kGood).replace(QByteArray(64, 'a'), "abc123"), "\"secret\""},
        {"non-hex secret", QByteArray(kGood).replace(QByteArray(64, 'a'), QByteArray(64, 'g')), "\"secret\""},
        {"bad directory", QByteArray(kGood).replace("http://127.0.0.1:8080/endpoint/anime/", "ftp://x"),
         "animeDirectoryURL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = DeploymentConfig::load(write(dir, c.text));
        EXPECT_FALSE(r.config);
        EXPECT_TRUE(r.error.contains(QLatin1String(c.mentions))) << r.error.toStdString();
        // Only the non-hex secret case contains 64 'g' characters, so this checks that a refused
        // secret is never copied into the message.
        EXPECT_FALSE(r.error.contains(QLatin1String(QByteArray(64, 'g'))));
    }
    // A path that does not exist fails with a read error rather than a parse error.
    const auto missing = DeploymentConfig::load(dir.filePath("absent.json"));
    EXPECT_FALSE(missing.config);
    EXPECT_TRUE(missing.error.contains("cannot read"));
}
