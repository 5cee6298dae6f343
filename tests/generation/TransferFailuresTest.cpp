// Answers that break off, peers that stall, and cancels at every stage: each generation still ends in
// exactly one completion, later on the main queue, and a failure is never a picture.
#include "GenerationFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

using generation::AnimeProcessHandle;
using testsupport::Answer;
using testsupport::LoopbackServer;
using testsupport::ReceivedRequest;

namespace {

const QVariantMap kParameters{{"prompt", "anime portrait"}, {"strength", 0.8}, {"seed", 1234}};

// A peer on 127.0.0.1 that speaks just enough HTTP to misbehave: it reads each request whole, then sends
// `answer` (possibly nothing) and either closes the connection or leaves it open and silent.
class MisbehavingPeer {
public:
    MisbehavingPeer(QByteArray answer, bool closeAfter)
        : m_answer(std::move(answer))
        , m_close(closeAfter) {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    if (!requestComplete(*buffer)) {
                        return;
                    }
                    buffer->clear();
                    ++requests;
                    socket->write(m_answer);
                    socket->flush();
                    if (m_close) {
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int requests = 0;

private:
    static bool requestComplete(const QByteArray& bytes) {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0) {
            return false;
        }
        qsizetype length = 0;
        for (const QByteArray& line : bytes.left(end).split('\n')) {
            if (line.trimmed().toLower().startsWith("content-length:")) {
                length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
        return bytes.size() >= end + 4 + length;
    }

    QTcpServer m_server;
    QByteArray m_answer;
    bool m_close;
};

platform::DeploymentConfig quickConfig(const QString& base) {
    platform::DeploymentConfig config = testConfig(base);
    config.uploadTimeoutMs = 300;
    config.directoryTimeoutMs = 300;
    return config;
}

// Waits for the first completion, then a little longer so a second one would show.
void settle(const Outcome& o) {
    ASSERT_TRUE(testsupport::waitUntil([&] { return o.calls > 0; }, std::chrono::seconds(20)));
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(50));
}

} // namespace

TEST(GenerationTransfers, AnAnswerCutOffOrStalledIsAFailureNeverAPicture) {
    const QByteArray picture = testsupport::jpegBytes(testsupport::gradientPicture(512, 512), 95);
    const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                              QByteArray::number(picture.size()) + "\r\n\r\n";
    const struct {
        const char* name;
        QByteArray answer;
        bool close;
    } cases[] = {
        {"200 and half a picture, then closed", header + picture.left(picture.size() / 2), true},
        {"200 and half a picture, then silence", header + picture.left(picture.size() / 2), false},
        {"200 header, then silence", header, false},
        {"no answer at all", QByteArray(), false},
        {"closed without an answer", QByteArray(), true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        MisbehavingPeer peer(tc.answer, tc.close);
        AnimeProcessHandle handle(quickConfig(peer.url()));
        handle.setHostURL(peer.url());
        Outcome o;
        handle.process(testsupport::gradientPicture(64, 64), kParameters, recordInto(o));
        settle(o);
        EXPECT_GE(peer.requests, 1); // a connection closed before any answer is retried once by the client
        EXPECT_EQ(o.calls, 1);
        EXPECT_EQ(o.status, 200);
        EXPECT_TRUE(o.picture.isNull());
    }
}

TEST(GenerationTransfers, AStalledDirectoryAnswersLikeAFailedOne) {
    MisbehavingPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\nhttp://half", false);
    AnimeProcessHandle handle(quickConfig(peer.url()));
    int calls = 0;
    QString host;
    handle.fetchHostURL([&](const QString& answer) {
        ++calls;
        host = answer;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls > 0; }));
    EXPECT_EQ(host, QStringLiteral("https://"));
    handle.setHostURL(QStringLiteral("http://unchanged"));
    handle.loadHostURL();
    ASSERT_TRUE(testsupport::waitUntil([&] { return handle.hostURL() == QLatin1String("https://"); }));
}

// A peer that answers 200 with a long body and then sends one byte of it every `every` milliseconds: never
// silent long enough for a transfer time-out.
class TricklingPeer {
public:
    explicit TricklingPeer(int every) {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this, every] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto started = std::make_shared<bool>(false);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, started, every] {
                    socket->readAll();
                    if (std::exchange(*started, true)) {
                        return;
                    }
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100000\r\n\r\n");
                    auto* drip = new QTimer(socket);
                    QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write("h"); });
                    drip->start(every);
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

TEST(GenerationTransfers, APeerTricklingBytesIsCutOffAtTheDeadline) {
    // A byte every 250 ms keeps a 1 s transfer time-out from ever tripping; only the deadline ends it.
    TricklingPeer peer(250);
    platform::DeploymentConfig config = testConfig(peer.url());
    config.uploadTimeoutMs = 1000;
    config.directoryTimeoutMs = 1000;
    config.uploadDeadlineMs = 1500;
    config.directoryDeadlineMs = 1500;
    const struct {
        const char* name;
        bool upload;
    } cases[] = {{"generation upload", true}, {"directory look-up", false}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        AnimeProcessHandle handle(config);
        handle.setHostURL(peer.url());
        QElapsedTimer took;
        took.start();
        Outcome o;
        QString host;
        if (tc.upload) {
            handle.process(testsupport::gradientPicture(64, 64), kParameters, recordInto(o));
        } else {
            handle.fetchHostURL([&](const QString& answer) {
                ++o.calls;
                host = answer;
            });
        }
        // The peer never finishes: only the deadline can end this. (Not a timing bound: a loaded machine
        // may take seconds more; an exchange without a deadline would still be waiting at the limit.)
        ASSERT_TRUE(testsupport::waitUntil([&] { return o.calls > 0; }, std::chrono::seconds(30)))
            << "still waiting after 30 s for a peer that never finishes";
        EXPECT_GE(took.elapsed(), 1400) << "ended before its deadline";
        EXPECT_EQ(o.calls, 1);
        if (tc.upload) {
            EXPECT_EQ(o.status, 200);
            EXPECT_TRUE(o.picture.isNull());
        } else {
            EXPECT_EQ(host, QStringLiteral("https://")) << "a look-up cut off names no host";
        }
    }
    // A setting of the caller's own (velumo-cli --timeout) replaces the deployment's deadline.
    platform::DeploymentConfig patient = config;
    patient.uploadDeadlineMs = 600'000;
    AnimeProcessHandle handle(patient);
    handle.setHostURL(peer.url());
    handle.setDeadlineMs(1000);
    Outcome o;
    handle.process(testsupport::gradientPicture(64, 64), kParameters, recordInto(o));
    ASSERT_TRUE(testsupport::waitUntil([&] { return o.calls > 0; }, std::chrono::seconds(30)));
    EXPECT_TRUE(o.picture.isNull());
}

class GenerationCancel : public ::testing::Test {
protected:
    void SetUp() override {
        server.onPost("/img2img", [this](const ReceivedRequest&) {
            while (!release.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return Answer{200, testsupport::jpegBytes(testsupport::gradientPicture(64, 64)), "image/jpeg"};
        });
        handle.setHostURL(server.url());
    }
    void TearDown() override { release = true; }

    std::atomic<bool> release{false};
    LoopbackServer server;
    AnimeProcessHandle handle{testConfig(server.url())};
};

// Where a generation stands when it is ended.
enum class Stage { Preparing, WaitingForToken, Uploading };

const char* stageName(Stage stage) {
    switch (stage) {
    case Stage::Preparing:
        return "while the photo is prepared";
    case Stage::WaitingForToken:
        return "while the attestation token is fetched";
    case Stage::Uploading:
        return "while uploading";
    }
    return "";
}

// Starts a generation of a photo that takes a while to prepare and brings it to `stage`.
void startAndReach(AnimeProcessHandle& handle, const LoopbackServer& server, Stage stage, Outcome& o) {
    handle.process(testsupport::gradientPicture(2000, 1500), kParameters, recordInto(o));
    if (stage == Stage::Preparing) {
        // Nothing of the preparation can have come back: that needs a turn of the main queue.
        ASSERT_TRUE(handle.lastSentParameters().isEmpty());
        return;
    }
    platform::utilityQueue().waitForDone();
    QCoreApplication::sendPostedEvents(); // one pass: the prepared request is signed, the token asked for
    ASSERT_FALSE(handle.lastSentParameters().isEmpty());
    ASSERT_EQ(handle.req(), nullptr);
    if (stage == Stage::WaitingForToken) {
        return;
    }
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return server.count("/img2img") == 1 && handle.req() != nullptr; }));
}

TEST_F(GenerationCancel, ACancelBeforeTheUploadExistsEndsTheGenerationAndNothingGoesOut) {
    for (const Stage stage : {Stage::Preparing, Stage::WaitingForToken}) {
        SCOPED_TRACE(stageName(stage));
        AnimeProcessHandle handle(testConfig(server.url()));
        handle.setHostURL(server.url());
        Outcome o;
        startAndReach(handle, server, stage, o);
        handle.cancel();
        EXPECT_EQ(o.calls, 0); // answered later, not inside cancel
        settle(o);
        ASSERT_TRUE(settlePreparations());
        EXPECT_EQ(o.calls, 1);
        EXPECT_EQ(o.status, 200);
        EXPECT_TRUE(o.picture.isNull());
        EXPECT_EQ(handle.req(), nullptr); // nothing was uploaded after the cancel
        EXPECT_EQ(server.count("/img2img"), 0);
        handle.cancel(); // nothing in progress: nothing happens
        ASSERT_TRUE(settlePreparations());
        EXPECT_EQ(o.calls, 1);
    }
}

TEST_F(GenerationCancel, DestroyingTheHandleAnswersOnceWhereverTheGenerationStands) {
    for (const Stage stage : {Stage::Preparing, Stage::WaitingForToken, Stage::Uploading}) {
        SCOPED_TRACE(stageName(stage));
        const int uploads = server.count("/img2img");
        auto handle = std::make_unique<AnimeProcessHandle>(testConfig(server.url()));
        handle->setHostURL(server.url());
        Outcome o;
        startAndReach(*handle, server, stage, o);
        const int reached = server.count("/img2img") - uploads;
        handle.reset();
        EXPECT_EQ(o.calls, 0); // answered later, not inside the destructor
        settle(o);
        ASSERT_TRUE(settlePreparations()); // a preparation ending after the handle touches nothing of it
        EXPECT_EQ(o.calls, 1);
        EXPECT_EQ(o.status, 200);
        EXPECT_TRUE(o.picture.isNull());
        EXPECT_EQ(server.count("/img2img") - uploads, reached);
    }
}

TEST_F(GenerationCancel, AnEndedUploadIsAnsweredLaterOnTheMainQueue) {
    // Ended by a cancel, and by a new generation: the old completion never runs inside the caller's call.
    for (const bool byNewGeneration : {false, true}) {
        SCOPED_TRACE(byNewGeneration ? "a new generation" : "cancel");
        release = false;
        const int uploads = server.count("/img2img");
        Outcome first;
        handle.process(testsupport::gradientPicture(64, 64), kParameters, recordInto(first));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return server.count("/img2img") == uploads + 1 && handle.req() != nullptr; }));
        Outcome second;
        if (byNewGeneration) {
            handle.process(testsupport::gradientPicture(64, 64), kParameters, recordInto(second));
        } else {
            handle.cancel();
        }
        EXPECT_EQ(first.calls, 0);
        settle(first);
        EXPECT_EQ(first.calls, 1);
        EXPECT_EQ(first.status, 200);
        EXPECT_TRUE(first.picture.isNull());
        release = true;
        if (byNewGeneration) {
            settle(second);
            EXPECT_EQ(second.calls, 1);
            EXPECT_FALSE(second.picture.isNull());
        }
    }
}
