/*
 * Runs the velumo-cli binary as a child process and checks its exit codes, its stdout and stderr
 * text, the library index data.json and the ArtImages folder it leaves behind. CliTest starts a
 * real velumo-service per test, after writing the shared deployment file it reads at launch.
 * CliLoopback answers from a testsupport::LoopbackServer whose upload handler can act on the
 * running client's pid. TricklingService is a raw TCP server on its own thread that drips its
 * answer. Each cli() call points --library and --config into the test's temporary folder and
 * blocks until the child ends, so every check reads a finished run.
 */
#include "platform/Picture.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <sys/resource.h>

namespace {

// One finished velumo-cli run: its exit code and both output streams decoded as UTF-8.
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
    // Both directory URLs point at the same port, so the anime and enhance lookups reach one
    // service. The secret must match between client and service; a config written with another key
    // is what gives the 401 in the failure test.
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
    // Returning the path lets a call be passed straight in as the config argument of cli().
    return path;
}

// 32 random bytes hex-encoded to 64 characters, so each fixture and each deliberately wrong config
// carries a different key.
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
    // The service is started on this port in SetUp; the wrong-key case reuses it so that only the
    // key differs.
    int port = testsupport::closedPort();
    QProcess service;

    // The config must exist before the service starts, since it is named on the service's command
    // line. Merged channels let "listening" be found whichever stream carries it. The wait ends on
    // that word or on the process exiting, and the state check afterwards turns an early exit into
    // a failure instead of a hang.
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
    // terminate() sends SIGTERM; the wait is bounded at 5 s so a stuck service cannot stall the
    // run.
    void TearDown() override {
        service.terminate();
        service.waitForFinished(5000);
    }

    // An empty config means the fixture's service.json. EXPECT rather than ASSERT is used here
    // because gtest's ASSERT macros only compile in functions returning void. The wait allows 120
    // s per run.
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
    // QDir::entryList on a folder that does not exist returns an empty list, so "no art kept" and
    // "nothing created yet" look the same.
    QStringList artFiles() const {
        return QDir(dir.filePath("documents/Velumo/ArtImages")).entryList(QDir::Files);
    }
};

} // namespace

TEST_F(CliTest, CreateKeepsTheArtAndWritesTheFramedPicture) {
    const QString out = dir.filePath("framed.jpeg");
    // The theme is given as "2077" and reported back as "Cyberpunk", so --theme takes a name that
    // is not the display name.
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
    // Three files per art: the input, the output and its preview, the same three names the index
    // records.
    EXPECT_EQ(artFiles().size(), 3) << artFiles().join(", ").toStdString();
    const QString id = result["art"]["id"].toString();
    EXPECT_TRUE(f.readAll().contains(id.toUtf8()));

    // A second creation keeps both, newest first.
    const CliRun again = cli({"create", photo(), "--theme", "Medieval", "--gender", "male", "--out", out});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    // With --gender given, the text output marks the gender as given rather than detected.
    EXPECT_TRUE(again.out.contains("gender: male (given)"));
    const CliRun listing = cli({"library", "--json"});
    // `library --json` reports albums[0].arts, while the raw index read elsewhere is an array of
    // albums holding "models".
    const QJsonArray arts =
        QJsonDocument::fromJson(listing.out.toUtf8()).object()["albums"][0]["arts"].toArray();
    ASSERT_EQ(arts.size(), 2);
    EXPECT_EQ(arts[0]["theme"].toString(), "Medieval");
    EXPECT_EQ(arts[1]["id"].toString(), id);
    EXPECT_EQ(artFiles().size(), 6);
}

// Two creations 0.2 s apart on a library holding one art, again and again: both arts are kept each time,
// with every picture the index names.
TEST_F(CliTest, TwoCreationsAtOnceKeepBothArts) {
    // Seeds the library with one art so each round starts from a non-empty index.
    ASSERT_EQ(
        cli({"create", photo(), "--theme", "Default", "--gender", "female", "--out", dir.filePath("o.jpeg")})
            .exitCode,
        0);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QProcess a, b;
        const auto start = [&](QProcess& p, const char* out) {
            p.start(VELUMO_CLI, {"--library", dir.filePath("documents"), "--config",
                                 dir.filePath("service.json"), "create", photo(), "--theme", "Default",
                                 "--gender", "female", "--out", dir.filePath(out)});
            ASSERT_TRUE(p.waitForStarted());
        };
        start(a, "a.jpeg");
        // The 200 ms stagger starts b while a is still working, so both runs update the same
        // index.
        QThread::msleep(200);
        start(b, "b.jpeg");
        ASSERT_TRUE(a.waitForFinished(120000) && b.waitForFinished(120000));
        EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
        EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
        QFile f(index());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonArray albums = QJsonDocument::fromJson(f.readAll()).array();
        ASSERT_FALSE(albums.isEmpty());
        const QJsonArray arts = albums.last()["models"].toArray();
        // Each round adds two arts to the seed: 3 after round 1, 5 after round 2, 7 after round 3.
        EXPECT_EQ(arts.size(), 1 + 2 * round);
        for (const QJsonValue& art : arts) {
            // Every file name the index gives for each art must exist in ArtImages.
            for (const char* key : {"inputName", "outputName", "outputPreview"}) {
                EXPECT_TRUE(artFiles().contains(art[QLatin1String(key)].toString())) << key;
            }
        }
    }
}

// Unknown theme, bad picture and unreadable config give 2, a rejected key gives 5, an unreachable
// service gives 4, and afterwards the library holds no files.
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
    // At least 16 entries in the allFilters section of the themes listing.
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
    // The service's refusedWords holds "samurai", so the middle theme is refused with 403 while
    // the other two succeed.
    const CliRun r = cli({"sheet", photo(), "--themes", "Default,Samurai,Ink_Wash", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Progress per theme, in order; the refused one says why.
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 5) << r.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith("[1/3] Default: done")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("[2/3] Samurai: failed, refused content (403)"))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("[3/3] Ink Wash: done")) << lines[3].toStdString();
    EXPECT_TRUE(r.out.contains("2 of 3 themes"));

    // Four cells in a row: the photo, then the themes; the failed cell is crossed out in red, the others
    // hold their pictures (the ink wash grey, the default in colour).
    const QImage sheet(out);
    ASSERT_FALSE(sheet.isNull());
    const int cellWidth = 256, gap = 12, top = 56, boxHeight = 320;
    // 12 + 4 × (256 + 12) = 1084 pixels wide: the photo cell plus three theme cells, each followed
    // by a gap.
    EXPECT_EQ(sheet.width(), gap + 4 * (cellWidth + gap));
    const auto cell = [&](int i) {
        // Cell i begins at x = 12 + i × 268, so cell 2 (Samurai) starts at 548, and every cell
        // spans y 56 to 376.
        return sheet.copy(gap + i * (cellWidth + gap), top, cellWidth, boxHeight);
    };
    // Samples every second pixel in both directions: a 256 × 8 strip gives 128 × 4 = 512 samples,
    // and a whole cell 128 × 160 = 20480.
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
    // Saturation and value are on Qt's 0–255 scale, so grey and dark pixels never count as
    // colourful.
    const auto colourful = [](QColor c) { return c.hsvSaturation() > 90 && c.value() > 60; };
    // The red frame shows along the top of the failed cell, where the others show the empty box.
    const auto topStrip = [&](int i) { return cell(i).copy(0, 0, cellWidth, 8); };
    // More than 200 of the strip's 512 samples must be red.
    EXPECT_GT(count(topStrip(2), red), 200) << "the refused theme is crossed out";
    // The 40 × 40 square at (108, 140) is centred on (128, 160), the middle of the 256 × 320 cell,
    // where the cross lines meet; it holds 400 samples.
    EXPECT_GT(count(cell(2).copy(108, 140, 40, 40), red), 20) << "the cross";
    EXPECT_EQ(count(topStrip(1), red), 0);
    EXPECT_EQ(count(topStrip(3), red), 0);
    // 2000 of a cell's 20480 samples is about 10 % colourful pixels.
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

namespace {

// velumo-cli against a loopback server of the test's own: the directory names the server, and each
// generation answers a picture after running `onUpload` (on the server's thread) with the pid of the
// velumo-cli that sent it.
class CliLoopback : public ::testing::Test {
protected:
    QTemporaryDir dir;
    testsupport::LoopbackServer server;
    // Atomic because cli() stores the pid on the test's thread while the upload handler reads it
    // on the server's thread.
    std::atomic<qint64> childPid{0};
    std::function<void(qint64 pid)> onUpload;

    void SetUp() override {
        // The directory answer names this same server, so the client sends its generation back
        // here.
        server.onGet("/endpoint/anime/", [this](const testsupport::ReceivedRequest&) {
            return testsupport::Answer{200, server.url().toUtf8(), "text/plain"};
        });
        // Every upload is answered with a 256 × 320 gradient JPEG, whatever was sent.
        server.onPost("/img2img", [this](const testsupport::ReceivedRequest&) {
            if (onUpload) {
                onUpload(childPid.load());
            }
            return testsupport::Answer{200, testsupport::jpegBytes(testsupport::gradientPicture(256, 320)),
                                       "image/jpeg"};
        });
        // Written after the handlers are registered; the handlers never look at the request, so
        // any key serves.
        writeConfig(dir.filePath("service.json"), server.port(), randomSecret());
    }

    CliRun cli(const QStringList& arguments) {
        QProcess p;
        p.start(VELUMO_CLI, QStringList{"--library", dir.filePath("documents"), "--config",
                                        dir.filePath("service.json")} +
                                arguments);
        EXPECT_TRUE(p.waitForStarted());
        // The pid is stored after the start and before the wait, so onUpload acts on this run's
        // process.
        childPid = p.processId();
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QString photo() const { return testsupport::sourcePath("resources/samples/portrait.jpeg"); }
    QString index() const { return dir.filePath("documents/Velumo/data.json"); }
    QByteArray indexBytes() const {
        QFile f(index());
        // An empty array when there is no index yet, so before-and-after comparisons also work on
        // a fresh library.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList artFiles() const {
        return QDir(dir.filePath("documents/Velumo/ArtImages")).entryList(QDir::Files);
    }
};

} // namespace

// What can be known before the photo goes out is checked before it goes out: nothing reaches the service.
TEST_F(CliLoopback, InputsAreCheckedBeforeAnythingIsSent) {
    QFile whole(photo());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(dir.filePath("cut.jpeg"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() * 3 / 5)); // an interrupted copy: would become 40 % grey
    cut.close();
    // An empty file named afile, so "afile/out.jpeg" has a file where a folder must be.
    QFile blocker(dir.filePath("afile"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const struct {
        QStringList args;
        const char* mentions;
    } cases[] = {
        {{"create", photo(), "--theme", "Default", "--strength", "nan"}, "--strength"},
        {{"create", photo(), "--theme", "Default", "--strength", "inf"}, "--strength"},
        {{"sheet", photo(), "--themes", "Default", "--strength", "nan", "--out", dir.filePath("s.png")},
         "--strength"},
        {{"create", cut.fileName(), "--theme", "Default"}, "cut short"},
        {{"create", photo(), "--theme", "Default", "--out", dir.filePath("no/such/folder/out.jpeg")},
         "does not exist"},
        {{"create", photo(), "--theme", "Default", "--out", dir.filePath("afile/out.jpeg")},
         "does not exist"},
        {{"create", photo(), "--theme", "Default", "--out", dir.path()}, "is a folder"},
        {{"sheet", photo(), "--themes", "Default", "--out", dir.filePath("no/such/sheet.png")},
         "does not exist"},
        {{"create", photo(), "--theme", "Default", "--timeout", "0"}, "--timeout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.mentions)) << r.err.toStdString();
    }
    // None of the rejected runs may have reached the upload.
    EXPECT_EQ(server.count("/img2img"), 0) << "a generation was spent on a creation that could not be kept";
    EXPECT_TRUE(artFiles().isEmpty()) << artFiles().join(", ").toStdString();
}

// A photo of 48 megapixels is reduced on decoding, as the app does, not refused as "not a picture".
TEST_F(CliLoopback, AHugePhotoIsDecodedReduced) {
    // 8000 × 6000 is 48 million pixels.
    QImage huge(8000, 6000, QImage::Format_RGB888);
    huge.fill(QColor(180, 120, 90));
    ASSERT_TRUE(huge.save(dir.filePath("huge.jpeg"), "JPEG", 70));
    // Frees the test's own copy before the client decodes the file.
    huge = QImage();
    const CliRun r = cli({"create", dir.filePath("huge.jpeg"), "--theme", "Default", "--gender", "female",
                          "--out", dir.filePath("out.jpeg")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(server.count("/img2img"), 1);
    EXPECT_EQ(artFiles().size(), 3);
}

// The generated picture cannot be written (the disk fills up while the service works): the creation
// fails, and the library is as it was.
TEST_F(CliLoopback, AnOutputThatCannotBeWrittenFailsAndLeavesTheLibraryAsItWas) {
    const CliRun first = cli(
        {"create", photo(), "--theme", "Default", "--gender", "female", "--out", dir.filePath("first.jpeg")});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const QByteArray before = indexBytes();
    const QStringList filesBefore = artFiles();
    ASSERT_EQ(filesBefore.size(), 3);

    // From the upload on, no file of velumo-cli may grow past 1 KB: as good as a full disk.
    onUpload = [](qint64 pid) {
        rlimit limit{1024, RLIM_INFINITY};
        ASSERT_EQ(::prlimit(pid_t(pid), RLIMIT_FSIZE, &limit, nullptr), 0);
    };
    const CliRun full = cli({"create", photo(), "--theme", "Default", "--gender", "female", "--out",
                             dir.filePath("second.jpeg")});
    EXPECT_EQ(full.exitCode, 1) << full.err.toStdString();
    EXPECT_TRUE(full.err.contains("could not be written")) << full.err.toStdString();
    // The index must be byte-for-byte what it was and the same three art files must remain.
    EXPECT_EQ(indexBytes(), before);
    EXPECT_EQ(artFiles(), filesBefore);
    EXPECT_FALSE(QFile::exists(dir.filePath("second.jpeg")));
}

namespace {

// Answers the directory at once, then each generation with 200 and a long body sent one byte a second.
class TricklingService : public QThread {
public:
    // quit() ends the exec() loop in run(), and wait() joins the thread before its members go
    // away.
    ~TricklingService() override {
        quit();
        wait();
    }
    // Written on the service thread in run(); the test reads it only after ready.acquire(), which
    // orders the two.
    int port = 0;

protected:
    void run() override {
        QTcpServer server;
        // No port is given, so the system picks a free loopback port.
        server.listen(QHostAddress::LocalHost);
        port = server.serverPort();
        ready.release();
        QObject::connect(&server, &QTcpServer::newConnection, [&server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // One buffer per connection keeps a partial request across readyRead calls.
                auto seen = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, seen, &server] {
                    *seen += socket->readAll();
                    // Until the blank line ending the headers has arrived, nothing is answered.
                    const qsizetype end = seen->indexOf("\r\n\r\n");
                    if (end < 0) {
                        return;
                    }
                    qsizetype length = 0;
                    // The header name is matched case-insensitively; without Content-Length the
                    // body length stays 0, as for the GET.
                    for (const QByteArray& line : seen->left(end).split('\n')) {
                        if (line.trimmed().toLower().startsWith("content-length:")) {
                            length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
                        }
                    }
                    // Example: headers ending at offset 200 with a Content-Length of 5000 need 200
                    // + 4 + 5000 = 5204 bytes before an answer.
                    if (seen->size() < end + 4 + length) {
                        return; // the rest of the upload is still coming
                    }
                    const bool get = seen->startsWith("GET");
                    seen->clear();
                    if (get) {
                        // The body is exactly the URL and its length, so the directory answer
                        // completes at once.
                        const QByteArray host = "http://127.0.0.1:" + QByteArray::number(server.serverPort());
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                      QByteArray::number(host.size()) + "\r\n\r\n" + host);
                        return;
                    }
                    // Promises 100000 bytes yet sends one a second, so the body would take about
                    // 28 hours and the connection never goes silent.
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 100000\r\n\r\n");
                    // Parented to the socket so the timer goes away with the connection.
                    auto* drip = new QTimer(socket);
                    QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
                    drip->start(1000);
                });
            }
        });
        exec();
    }

public:
    QSemaphore ready;
};

} // namespace

// A service that trickles its answer a byte a second never trips a time-out of silence; --timeout ends it.
TEST(CliDeadline, ATricklingServiceIsGivenUpOnAfterTimeout) {
    TricklingService service;
    service.start();
    // Blocks until run() has a listening port to hand out.
    service.ready.acquire();
    QTemporaryDir dir;
    writeConfig(dir.filePath("service.json"), service.port, randomSecret());
    QProcess p;
    QElapsedTimer took;
    took.start();
    p.start(VELUMO_CLI, {"--library", dir.filePath("documents"), "--config", dir.filePath("service.json"),
                         "create", testsupport::sourcePath("resources/samples/portrait.jpeg"), "--theme",
                         "Default", "--gender", "female", "--timeout", "3", "--out", dir.filePath("o.jpeg")});
    ASSERT_TRUE(p.waitForStarted());
    // Bounded at 20 s; a run still going is killed so it does not outlive the test.
    const bool ended = p.waitForFinished(20000);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    ASSERT_TRUE(ended) << "still waiting after 20 s";
    // With --timeout 3, the run must end well before 15 s, with exit 4, a message naming --timeout
    // and no art kept.
    EXPECT_LT(took.elapsed(), 15000);
    EXPECT_EQ(p.exitCode(), 4);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains("--timeout")) << err.toStdString();
    EXPECT_TRUE(QDir(dir.filePath("documents/Velumo/ArtImages")).entryList(QDir::Files).isEmpty());
}
