// The real executable: SIGTERM while generations run on keep-alive connections ends it cleanly (status 0,
// the generations under way answered, requests behind them answered 503 or their connection closed after a
// "Connection: close"), and a descriptor limit below "maxConnections" refuses new clients instead of
// leaving them waiting.
#include "RawClient.h"
#include "ServiceHarness.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <regex>
#include <vector>

#include <sys/resource.h>

using namespace servertest;

namespace {

QString writeDeployment(const QTemporaryDir& dir, const QJsonObject& extra) {
    QJsonObject o{{"animeDirectoryURL", "http://127.0.0.1:1/endpoint/anime/"},
                  {"enhanceDirectoryURL", "http://127.0.0.1:1/endpoint/enhance/"},
                  {"secret", kSecret},
                  {"tokenID", kTokenID},
                  {"supportMailAddress", "help@example.org"},
                  {"storePageURL", "https://example.org/velumo"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        o.insert(it.key(), it.value());
    }
    const QString path = dir.filePath(QStringLiteral("deployment.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QJsonDocument(o).toJson());
    return path;
}

// velumo-service on a free loopback port, optionally under a descriptor limit of its own.
class ServiceProcess {
public:
    explicit ServiceProcess(const QJsonObject& extra, std::optional<rlimit> files = std::nullopt) {
        const QString config = writeDeployment(m_dir, extra);
        if (files) {
            const rlimit limit = *files;
            m_process.setChildProcessModifier([limit] { ::setrlimit(RLIMIT_NOFILE, &limit); });
        }
        m_process.start(VELUMO_SERVICE, {"--config", config, "--listen", "127.0.0.1:0"});
        std::string out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end &&
               m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(200);
            out += m_process.readAllStandardOutput().toStdString();
        }
        std::smatch m;
        if (std::regex_search(out, m, std::regex("listening on http://127\\.0\\.0\\.1:([0-9]+)"))) {
            m_port = std::stoi(m[1]);
        }
    }
    ~ServiceProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    int port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    void signal(int number) { ::kill(static_cast<pid_t>(m_process.processId()), number); }
    // Waits for the end; the exit status, -1 for a crash (an abort, say) or no end within `seconds`.
    int finish(double seconds) {
        if (!m_process.waitForFinished(static_cast<int>(seconds * 1000))) {
            return -1;
        }
        m_err += m_process.readAllStandardError().toStdString();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    const std::string& errors() {
        m_err += m_process.readAllStandardError().toStdString();
        return m_err;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = -1;
    std::string m_err;
};

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

} // namespace

TEST(ServiceProcess, SigtermDuringPipelinedGenerationsEndsCleanlyWithEveryAnswerWhole) {
    // Uploads of a few sizes: how many reads a request behind a generation takes decides when, during the
    // drain, it is complete.
    const cv::Size sizes[] = {{200, 150}, {320, 240}, {480, 360}};
    std::vector<std::string> requests;
    for (const cv::Size& size : sizes) {
        QJsonObject c = claims();
        c["width"] = size.width;
        c["height"] = size.height;
        requests.push_back(uploadRequest(upload(c, photo(size.width, size.height))));
    }
    // From "before the first generation started" to "while the second round runs".
    const int delaysMs[] = {0, 20, 50, 80, 120, 160, 220, 300, 400, 550, 700, 900};
    int underWay = 0, answeredAfterStop = 0, refusedWhileStopping = 0;
    for (const int delay : delaysMs) {
        SCOPED_TRACE("SIGTERM after " + std::to_string(delay) + " ms");
        ServiceProcess svc(QJsonObject{{"maxRequestsInFlight", 2}, {"stopGraceSeconds", 60}});
        ASSERT_GT(svc.port(), 0) << svc.errors();

        // Three keep-alive connections, two generations each sent at once; two places.
        std::vector<std::unique_ptr<RawClient>> clients;
        for (const std::string& request : requests) {
            clients.push_back(std::make_unique<RawClient>(svc.port()));
            ASSERT_TRUE(clients.back()->send(request + request));
        }
        clients.front()->readFor(delay);
        svc.signal(SIGTERM);

        for (auto& client : clients) {
            EXPECT_TRUE(client->waitClosed(60)) << "a connection left open";
        }
        EXPECT_EQ(svc.finish(60), 0) << svc.errors();
        const std::string& log = svc.errors();
        EXPECT_EQ(log.find("MHD_stop_daemon"), std::string::npos) << log;
        EXPECT_NE(log.find("velumo-service: stopped"), std::string::npos) << log;

        for (size_t i = 0; i < clients.size(); ++i) {
            RawClient* client = clients[i].get();
            std::string rest;
            const std::vector<RawAnswer> answers = answersIn(client->received(), &rest);
            EXPECT_EQ(rest, "") << "an answer cut off";
            // The first request went before the signal: it is always answered.
            ASSERT_GE(answers.size(), 1u);
            for (size_t k = 0; k < answers.size(); ++k) {
                const RawAnswer& a = answers[k];
                if (a.status == 200) {
                    EXPECT_EQ(decoded(a.body).size(), sizes[i] * 2);
                } else {
                    EXPECT_EQ(a.status, 503) << a.body;
                    EXPECT_EQ(a.header("Retry-After"), "5");
                    if (a.body.find("stopping") != std::string::npos) {
                        ++refusedWhileStopping;
                        EXPECT_TRUE(a.closes()) << a.head;
                    }
                }
            }
            if (answers.size() < 2) {
                EXPECT_TRUE(answers.back().closes()) << "the second request dropped without a word";
            }
        }

        // Generations under way at the signal are answered, and those answers are the 200s logged after it.
        std::smatch m;
        if (std::regex_search(log, m, std::regex("stopping; ([0-9]+) generation"))) {
            const int n = std::stoi(m[1]);
            underWay += n;
            const std::string after = log.substr(static_cast<size_t>(m.position(0)));
            const int answered = count(after, "POST /img2img 200");
            EXPECT_GE(answered, n) << log;
            answeredAfterStop += answered;
        } else {
            ADD_FAILURE() << "no stopping line: " << log;
        }
    }
    // The runs did catch generations under way, and requests arriving during the drain.
    EXPECT_GT(underWay, 0);
    EXPECT_GE(answeredAfterStop, underWay);
    EXPECT_GT(refusedWhileStopping, 0);
    std::printf("generations under way at SIGTERM: %d, answered: %d, refused 503 while stopping: %d\n",
                underWay, answeredAfterStop, refusedWhileStopping);
}

TEST(ServiceProcess, ADescriptorLimitBelowMaxConnectionsRefusesNewClientsAtOnce) {
    // Soft 64, hard 128: the service raises the soft limit to 128 and keeps room for its own descriptors
    // (16 + 4 per generation place).
    const rlimit files{64, 128};
    ServiceProcess svc(QJsonObject{{"maxRequestsInFlight", 2}, {"maxConnectionsPerAddress", 5000}}, files);
    ASSERT_GT(svc.port(), 0) << svc.errors();
    constexpr int kRoom = 128 - (16 + 4 * 2);
    EXPECT_NE(svc.errors().find("\"maxConnections\" lowered from 2048 to " + std::to_string(kRoom)),
              std::string::npos)
        << svc.errors();
    QFile limits(QStringLiteral("/proc/%1/limits").arg(svc.pid()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    EXPECT_TRUE(std::regex_search(limits.readAll().toStdString(), std::regex("Max open files +128 +128 ")));

    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < kRoom; ++i) {
        held.push_back(std::make_unique<RawClient>(svc.port()));
        ASSERT_TRUE(held.back()->connected());
    }
    // Beyond the room: closed at once, without an answer, rather than left unaccepted.
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        RawClient extra(svc.port());
        ASSERT_TRUE(extra.connected());
        extra.send("GET /endpoint/anime/ HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_TRUE(extra.waitClosed(5));
        EXPECT_EQ(extra.received(), "");
    }
    // Those within it were taken and are served.
    for (size_t i = 0; i < held.size(); i += 25) {
        ASSERT_TRUE(held[i]->send("GET /endpoint/anime/ HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_TRUE(held[i]->waitFor("HTTP/1.1 200", 5)) << i << ": " << held[i]->received();
    }
    // A place freed is a place for a new client.
    held.resize(held.size() - 4);
    bool served = false;
    for (int attempt = 0; attempt < 20 && !served; ++attempt) {
        RawClient later(svc.port());
        later.send("GET /endpoint/anime/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        served = later.waitFor("HTTP/1.1 200", 2);
    }
    EXPECT_TRUE(served);
    svc.signal(SIGTERM);
    EXPECT_EQ(svc.finish(30), 0) << svc.errors();
}
