#include "platform/Picture.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// A deployment file for a service on `port`; the key is made fresh unless given. The service refuses prompts
// with "samurai" (the Samurai theme), so that one theme of a sheet fails.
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
                                      {"refusedWords", QJsonArray{"samurai"}},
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

TEST_F(CliTest, SheetDrawsEveryThemeAndMarksTheFailedOne) {
    const QString out = dir.filePath("sheet.png");
    const CliRun r = cli({"sheet", photo(), "--themes", "Default,Samurai,Ink_Wash", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Progress per theme, in order; the refused one says why.
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 5) << r.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith("[1/3] Default: done")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("[2/3] Samurai: failed, refused content (403)"))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("[3/3] Ink_Wash: done")) << lines[3].toStdString();
    EXPECT_TRUE(r.out.contains("2 of 3 themes"));

    // Four cells in a row: the photo, then the themes; the failed cell is crossed out in red, the others
    // hold their pictures (the ink wash grey, the default in colour).
    const QImage sheet(out);
    ASSERT_FALSE(sheet.isNull());
    const int cellWidth = 256, gap = 12, top = 56, boxHeight = 320;
    EXPECT_EQ(sheet.width(), gap + 4 * (cellWidth + gap));
    const auto cell = [&](int i) {
        return sheet.copy(gap + i * (cellWidth + gap), top, cellWidth, boxHeight);
    };
    const auto count = [](const QImage& picture, const std::function<bool(QColor)>& test) {
        int n = 0;
        for (int y = 0; y < picture.height(); y += 2) {
            for (int x = 0; x < picture.width(); x += 2) {
                n += test(picture.pixelColor(x, y));
            }
        }
        return n;
    };
    const auto red = [](QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; };
    const auto colourful = [](QColor c) { return c.hsvSaturation() > 90 && c.value() > 60; };
    // The red frame shows along the top of the failed cell, where the others show the empty box.
    const auto topStrip = [&](int i) { return cell(i).copy(0, 0, cellWidth, 8); };
    EXPECT_GT(count(topStrip(2), red), 200) << "the refused theme is crossed out";
    EXPECT_GT(count(cell(2).copy(108, 140, 40, 40), red), 20) << "the cross";
    EXPECT_EQ(count(topStrip(1), red), 0);
    EXPECT_EQ(count(topStrip(3), red), 0);
    EXPECT_GT(count(cell(1), colourful), 2000) << "the default theme's picture";
    EXPECT_LT(count(cell(3), colourful), 200) << "the ink wash is monochrome (its seal aside)";
    EXPECT_TRUE(artFiles().isEmpty()) << "a sheet keeps nothing in the library";

    // Nothing to draw with: every theme fails, the sheet still shows which, and the exit code says so.
    const CliRun stopped = cli({"sheet", photo(), "--themes", "Default", "--out", out},
                               writeConfig(dir.filePath("stopped.json"), testsupport::closedPort(), secret));
    EXPECT_EQ(stopped.exitCode, 4);
    EXPECT_TRUE(stopped.out.contains("[1/1] Default: failed")) << stopped.out.toStdString();
    EXPECT_FALSE(QImage(out).isNull());

    // Usage errors name the problem.
    const struct {
        QStringList args;
        const char* mentions;
    } wrong[] = {
        {{"sheet", photo()}, "--out"},
        {{"sheet", photo(), "--out", dir.filePath("sheet.gif")}, ".png"},
        {{"sheet", photo(), "--themes", "Default,Nope", "--out", out}, "Medieval"},
        {{"sheet", photo(), "--strength", "2", "--out", out}, "--strength"},
    };
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.args.join(' ').toStdString());
        const CliRun run = cli(w.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(w.mentions)) << run.err.toStdString();
    }
}
