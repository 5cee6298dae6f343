#include "platform/Picture.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// A deployment file for a service on `port`; the key is made fresh unless given.
QString writeConfig(const QString& path, int port, const QString& secret) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QJsonDocument(QJsonObject{{"animeDirectoryURL",
                                       QStringLiteral("http://127.0.0.1:%1/endpoint/anime/").arg(port)},
                                      {"enhanceDirectoryURL",
                                       QStringLiteral("http://127.0.0.1:%1/endpoint/enhance/").arg(port)},
                                      {"secret", secret},
                                      {"tokenID", "clitest01"},
                                      {"supportMailAddress", "help@example.org"},
                                      {"storePageURL", "https://example.org/velumo"}})
                .toJson());
    return path;
}

QString randomSecret() {
    QByteArray bytes(32, Qt::Uninitialized);
    for (char& b : bytes) {
        b = static_cast<char>(QRandomGenerator::global()->bounded(256));
    }
    return QString::fromLatin1(bytes.toHex());
}

class CliTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString secret = randomSecret();
    int port = testsupport::closedPort();
    QProcess service;

    void SetUp() override {
        writeConfig(dir.filePath("service.json"), port, secret);
        service.setProcessChannelMode(QProcess::MergedChannels);
        service.start(VELUMO_SERVICE, {"--config", dir.filePath("service.json"), "--listen",
                                       QStringLiteral("127.0.0.1:%1").arg(port)});
        ASSERT_TRUE(service.waitForStarted());
        ASSERT_TRUE(testsupport::waitUntil([&] {
                        service.waitForReadyRead(50);
                        return service.readAll().contains("listening") ||
                               service.state() != QProcess::Running;
                    }) &&
                    service.state() == QProcess::Running);
    }
    void TearDown() override {
        service.terminate();
        service.waitForFinished(5000);
    }

    CliRun cli(const QStringList& arguments, const QString& config = {}) {
        QProcess p;
        QStringList args{"--library", dir.filePath("documents"), "--config",
                         config.isEmpty() ? dir.filePath("service.json") : config};
        args += arguments;
        p.start(VELUMO_CLI, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QString photo() const { return testsupport::sourcePath("resources/samples/portrait.jpeg"); }
    QString index() const { return dir.filePath("documents/Velumo/data.json"); }
    QStringList artFiles() const {
        return QDir(dir.filePath("documents/Velumo/ArtImages")).entryList(QDir::Files);
    }
};

} // namespace

TEST_F(CliTest, CreateKeepsTheArtAndWritesTheFramedPicture) {
    const QString out = dir.filePath("framed.jpeg");
    const CliRun r = cli({"create", photo(), "--theme", "2077", "--ratio", "Square", "--out", out, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(result["displayName"].toString(), "Cyberpunk");
    EXPECT_TRUE(result["genderDetected"].toBool());
    const QImage framed = platform::pictureFromFile(out);
    ASSERT_FALSE(framed.isNull());
    EXPECT_EQ(framed.width(), framed.height()) << "a square frame";
    EXPECT_EQ(result["out"]["width"].toInt(), framed.width());

    // One art in the index with its three files.
    QFile f(index());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(artFiles().size(), 3) << artFiles().join(", ").toStdString();
    const QString id = result["art"]["id"].toString();
    EXPECT_TRUE(f.readAll().contains(id.toUtf8()));

    // A second creation keeps both, newest first.
    const CliRun again = cli({"create", photo(), "--theme", "Medieval", "--gender", "male", "--out", out});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains("gender: male (given)"));
    const CliRun listing = cli({"library", "--json"});
    const QJsonArray arts =
        QJsonDocument::fromJson(listing.out.toUtf8()).object()["albums"][0]["arts"].toArray();
    ASSERT_EQ(arts.size(), 2);
    EXPECT_EQ(arts[0]["theme"].toString(), "Medieval");
    EXPECT_EQ(arts[1]["id"].toString(), id);
    EXPECT_EQ(artFiles().size(), 6);
}

TEST_F(CliTest, FailuresGiveTheirExitCodesAndLoseNothing) {
    const CliRun unknown = cli({"create", photo(), "--theme", "No Such Theme"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("Medieval")) << "lists the known themes";

    const CliRun wrongKey = cli({"create", photo(), "--theme", "Default"},
                                writeConfig(dir.filePath("other.json"), port, randomSecret()));
    EXPECT_EQ(wrongKey.exitCode, 5);
    EXPECT_TRUE(wrongKey.err.contains("401")) << wrongKey.err.toStdString();

    const CliRun stopped = cli({"create", photo(), "--theme", "Default"},
                               writeConfig(dir.filePath("stopped.json"), testsupport::closedPort(), secret));
    EXPECT_EQ(stopped.exitCode, 4);
    EXPECT_TRUE(stopped.err.contains("Unknown Error") || stopped.err.contains("No internet connection."));

    QFile notAPicture(dir.filePath("notes.jpeg"));
    notAPicture.open(QIODevice::WriteOnly);
    notAPicture.write("hello");
    notAPicture.close();
    const CliRun garbage = cli({"create", notAPicture.fileName(), "--theme", "Default"});
    EXPECT_EQ(garbage.exitCode, 2);
    EXPECT_TRUE(garbage.err.contains("not a picture"));

    const CliRun badConfig = cli({"create", photo(), "--theme", "Default"}, dir.filePath("missing.json"));
    EXPECT_EQ(badConfig.exitCode, 2);

    // Nothing of the failed creations stayed in the library.
    EXPECT_TRUE(artFiles().isEmpty()) << artFiles().join(", ").toStdString();
}

TEST_F(CliTest, ThemesAndDetect) {
    const CliRun themes = cli({"themes", "--json"});
    ASSERT_EQ(themes.exitCode, 0);
    const QJsonObject sections = QJsonDocument::fromJson(themes.out.toUtf8()).object();
    EXPECT_GE(sections["allFilters"].toArray().size(), 16);

    const CliRun detect = cli({"detect", photo(), "--json"});
    ASSERT_EQ(detect.exitCode, 0) << detect.err.toStdString();
    const QJsonObject faces = QJsonDocument::fromJson(detect.out.toUtf8()).object();
    EXPECT_EQ(faces["faces"].toArray().size(), 1);
    EXPECT_EQ(faces["gender"].toString(), "female");

    const CliRun help = cli({"create", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("--theme"));
}
