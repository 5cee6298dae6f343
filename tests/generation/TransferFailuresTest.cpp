// Answers that break off, peers that stall, and cancels at every stage: each generation still ends in
// exactly one completion, later on the main queue, and a failure is never a picture.
#include "GenerationFixture.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

TEST_F(GenerationCancel, ACancelBeforeTheUploadExistsEndsTheGeneration) {
    Outcome o;
    handle.process(testsupport::gradientPicture(64, 64), kParameters, recordInto(o));
    ASSERT_EQ(handle.req(), nullptr); // still waiting for the attestation token
    handle.cancel();
    EXPECT_EQ(o.calls, 0); // answered later, not inside cancel
    settle(o);
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.status, 200);
    EXPECT_TRUE(o.picture.isNull());
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(server.count("/img2img"), 0); // nothing was uploaded after the cancel
    handle.cancel();                        // nothing in progress: nothing happens
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(o.calls, 1);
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
