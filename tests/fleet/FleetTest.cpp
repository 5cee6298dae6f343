// Beyond one machine: nginx in front of three velumo-service instances on loopback, configured as
// server/README.md describes, while four clients make 60 creations with the real command line. One instance
// is killed (SIGKILL) a quarter of the way in and another restarted (SIGTERM, then started again on its port)
// halfway. Every creation must end within its time, either stored whole (the art in the client's library, its
// pictures decodable) or failed with the client's failure answer (exit 4, no answer, or 5, a status) and
// nothing stored; the creations after the restart all succeed on the survivors.
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kInstances = 3;
constexpr int kClients = 4;
constexpr int kCreations = 60;
constexpr int kCreationSeconds = 150; // beyond this a creation counts as hung

// Whatever way this test's process ends, what it started ends with it: a child left behind holds ctest's
// output pipe open, and ctest then waits for it until the test's whole timeout.
void endsWithTheTest(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    return ok;
}

void writeJson(const QString& path, const QJsonObject& o) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(o).toJson());
}

// One velumo-service on a fixed loopback port (so nginx's configuration names it across restarts).
class Instance {
public:
    Instance(QString config, int port)
        : m_config(std::move(config))
        , m_port(port) {}
    ~Instance() {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    bool start() {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endsWithTheTest(*m_process);
        // A restart reads a new process's words: the first one's "listening" says nothing of it.
        m_out.clear();
        m_process->start(VELUMO_SERVICE,
                         {"--config", m_config, "--listen", QStringLiteral("127.0.0.1:%1").arg(m_port)});
        if (!m_process->waitForStarted(20000)) {
            return false;
        }
        return testsupport::waitUntil(
                   [&] {
                       m_process->waitForReadyRead(50);
                       m_out += m_process->readAllStandardOutput();
                       return m_out.contains("listening") || m_process->state() == QProcess::NotRunning;
                   },
                   std::chrono::seconds(20)) &&
               m_process->state() == QProcess::Running;
    }
    void signal(int number) { ::kill(static_cast<pid_t>(m_process->processId()), number); }
    // The exit status after a signal; -1 when it crashed or did not end within `seconds`.
    int finish(double seconds) {
        if (!m_process->waitForFinished(static_cast<int>(seconds * 1000))) {
            return -1;
        }
        return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    }
    int port() const { return m_port; }

private:
    QString m_config;
    int m_port;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_out;
};

struct Creation {
    int client = 0;
    int exitCode = -2; // -1: killed after kCreationSeconds
    double seconds = 0;
    double startedAt = 0; // since the first creation began
    QString error;
};

QString nginxConfig(const QString& dir, int listen, const std::vector<int>& instances) {
    QString servers;
    for (const int port : instances) {
        servers += QStringLiteral("        server 127.0.0.1:%1 max_fails=3 fail_timeout=10s;\n").arg(port);
    }
    // The README's server block, on plain HTTP on loopback (TLS changes nothing of what is tried here), with
    // the load balancer's upstream and retry rules, and every path nginx writes inside the test's folder.
    // Started by root, nginx's workers would run as "nobody", who cannot enter the test's private folder.
    const QString user = ::geteuid() == 0 ? QStringLiteral("user root;\n") : QString();
    return user + QStringLiteral(R"(worker_processes 2;
pid %1/nginx.pid;
events { worker_connections 1024; }
http {
    access_log %1/access.log;
    client_body_temp_path %1/body;
    proxy_temp_path %1/proxy;
    fastcgi_temp_path %1/fastcgi;
    uwsgi_temp_path %1/uwsgi;
    scgi_temp_path %1/scgi;

    limit_conn_zone $binary_remote_addr zone=velumo_per_ip:10m;

    upstream velumo_service {
        least_conn;
%2        keepalive 16;
    }

    server {
        listen 127.0.0.1:%3;
        client_header_timeout 15s;
        client_body_timeout   30s;
        send_timeout          30s;
        keepalive_timeout     30s;
        client_max_body_size  16m;
        limit_conn velumo_per_ip 16;

        location = /img2img {
            proxy_pass http://velumo_service;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_set_header Host $host;
            proxy_request_buffering on;
            proxy_read_timeout 200s;
            proxy_next_upstream error timeout http_503 non_idempotent;
            proxy_next_upstream_tries 3;
        }

        location ~ ^/endpoint/(anime|enhance)/$ {
            proxy_pass http://velumo_service;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_set_header Host $host;
        }

        location / { return 404; }
    }
}
)")
                      .arg(dir, servers, QString::number(listen));
}

// nginx in the foreground; stopped with its workers (SIGTERM to the master) whatever way the test ends.
struct Proxy {
    QProcess process;
    Proxy(const QString& nginx, const QTemporaryDir& dir) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endsWithTheTest(process);
        process.start(nginx, {"-p", dir.path(), "-c", dir.filePath("nginx.conf"), "-e",
                              dir.filePath("error.log"), "-g", "daemon off;"});
    }
    ~Proxy() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }
};

// A JPEG stored whole: it decodes, and ends with its end marker (a cut file can still decode, grey below).
bool wholeJpeg(const QString& path, QString* why) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = path + " missing";
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (!bytes.endsWith("\xff\xd9")) {
        *why = path + " has no end marker";
        return false;
    }
    if (QImageReader(path).read().isNull()) {
        *why = path + " does not decode";
        return false;
    }
    return true;
}

} // namespace

TEST(Fleet, CreationsThroughNginxSurviveAKilledAndARestartedInstance) {
    // VELUMO_NGINX names another nginx binary than the installed one.
    QString nginx = qEnvironmentVariable("VELUMO_NGINX");
    if (nginx.isEmpty()) {
        nginx = QStandardPaths::findExecutable("nginx");
    }
    for (const char* where : {"/usr/sbin/nginx", "/usr/local/sbin/nginx"}) {
        if (nginx.isEmpty() && QFileInfo(where).isExecutable()) {
            nginx = where;
        }
    }
    ASSERT_FALSE(nginx.isEmpty()) << "nginx is missing: scripts/setup installs it";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int front = testsupport::closedPort();
    std::vector<int> ports;
    for (int i = 0; i < kInstances; ++i) {
        int p = testsupport::closedPort();
        while (p == front || std::find(ports.begin(), ports.end(), p) != ports.end()) {
            p = testsupport::closedPort();
        }
        ports.push_back(p);
    }

    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), 8);
    const QString frontURL = QStringLiteral("http://127.0.0.1:%1").arg(front);
    const QJsonObject deployment{{"animeDirectoryURL", frontURL + "/endpoint/anime/"},
                                 {"enhanceDirectoryURL", frontURL + "/endpoint/enhance/"},
                                 {"secret", QString::fromLatin1(key.toHex())},
                                 {"tokenID", "fleet0001"},
                                 {"supportMailAddress", "help@example.org"},
                                 {"storePageURL", "https://example.org/velumo"}};
    QJsonObject serviceConfig = deployment;
    serviceConfig["generationHostURL"] = frontURL; // every directory answer names the balancer
    serviceConfig["maxRequestsInFlight"] = 2;
    serviceConfig["maxConnectionsPerAddress"] = 2048; // behind nginx every connection comes from 127.0.0.1
    serviceConfig["stopGraceSeconds"] = 60;
    writeJson(dir.filePath("service.json"), serviceConfig);
    writeJson(dir.filePath("client.json"), deployment);

    std::vector<std::unique_ptr<Instance>> instances;
    for (const int port : ports) {
        instances.push_back(std::make_unique<Instance>(dir.filePath("service.json"), port));
        ASSERT_TRUE(instances.back()->start()) << "instance on " << port;
    }
    for (const char* sub : {"body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        QDir(dir.path()).mkpath(sub);
    }
    QFile conf(dir.filePath("nginx.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(nginxConfig(dir.path(), front, ports).toUtf8());
    conf.close();
    Proxy balancer(nginx, dir);
    QProcess& proxy = balancer.process;
    ASSERT_TRUE(proxy.waitForStarted(10000));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return accepts(front) || proxy.state() == QProcess::NotRunning; },
                               std::chrono::seconds(20)) &&
        proxy.state() == QProcess::Running)
        << "nginx did not start";

    // Four clients, each with a library of its own, take the creations one after another.
    const QString photo = testsupport::sourcePath("resources/samples/portrait.jpeg");
    std::mutex mutex;
    std::vector<Creation> done;
    std::atomic<int> next{0};
    const auto begun = std::chrono::steady_clock::now();
    const auto since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    };
    std::vector<std::thread> clients;
    // An assertion that returns early still waits for the clients: a thread left joinable aborts the test.
    struct JoinClients {
        std::vector<std::thread>& threads;
        std::atomic<int>& next;
        ~JoinClients() {
            next = kCreations; // no creation begins after this
            for (std::thread& t : threads) {
                if (t.joinable()) {
                    t.join();
                }
            }
        }
    } joinClients{clients, next};
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            const QString library = dir.filePath(QStringLiteral("library-%1").arg(c));
            for (int n; (n = next.fetch_add(1)) < kCreations;) {
                Creation k;
                k.client = c;
                k.startedAt = since();
                QProcess cli;
                endsWithTheTest(cli);
                cli.start(VELUMO_CLI, {"--library", library, "--config", dir.filePath("client.json"),
                                       "create", photo, "--theme", "Default", "--gender", "female", "--out",
                                       dir.filePath(QStringLiteral("out-%1.jpeg").arg(n))});
                if (cli.waitForFinished(kCreationSeconds * 1000)) {
                    k.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -3;
                } else {
                    cli.kill();
                    cli.waitForFinished(5000);
                    k.exitCode = -1;
                }
                k.seconds = since() - k.startedAt;
                k.error = QString::fromUtf8(cli.readAllStandardError()).trimmed();
                std::lock_guard lock(mutex);
                done.push_back(k);
            }
        });
    }
    const auto completed = [&] {
        std::lock_guard lock(mutex);
        return static_cast<int>(done.size());
    };

    // A quarter in, one instance dies; halfway, another is restarted.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return completed() >= kCreations / 4; }, std::chrono::minutes(10)));
    instances[0]->signal(SIGKILL);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return completed() >= kCreations / 2; }, std::chrono::minutes(10)));
    instances[1]->signal(SIGTERM);
    EXPECT_EQ(instances[1]->finish(90), 0) << "the restarted instance's stop";
    ASSERT_TRUE(instances[1]->start()) << "the restarted instance";
    const double restartedAt = since();

    for (std::thread& t : clients) {
        t.join();
    }

    // Every creation ended, stored whole or failed with the client's answer and nothing stored.
    ASSERT_EQ(done.size(), static_cast<size_t>(kCreations));
    std::vector<int> successes(kClients, 0);
    std::vector<double> times;
    int succeeded = 0;
    for (const Creation& k : done) {
        times.push_back(k.seconds);
        EXPECT_NE(k.exitCode, -1) << "a creation hung for " << kCreationSeconds << " s";
        if (k.exitCode == 0) {
            ++successes[k.client];
            ++succeeded;
        } else {
            EXPECT_TRUE(k.exitCode == 4 || k.exitCode == 5)
                << "exit " << k.exitCode << ": " << k.error.toStdString();
        }
        if (k.startedAt > restartedAt) {
            EXPECT_EQ(k.exitCode, 0) << "after the restart, on the survivors: " << k.error.toStdString();
        }
    }
    for (int c = 0; c < kClients; ++c) {
        SCOPED_TRACE("client " + std::to_string(c));
        const QString images = dir.filePath(QStringLiteral("library-%1/Velumo/ArtImages").arg(c));
        QProcess listing;
        listing.start(VELUMO_CLI, {"--library", dir.filePath(QStringLiteral("library-%1").arg(c)), "--config",
                                   dir.filePath("client.json"), "library", "--json"});
        ASSERT_TRUE(listing.waitForFinished(60000));
        const QJsonArray albums =
            QJsonDocument::fromJson(listing.readAllStandardOutput()).object()["albums"].toArray();
        const int arts = albums.isEmpty() ? 0 : int(albums[0].toObject()["arts"].toArray().size());
        EXPECT_EQ(arts, successes[c]) << "stored arts against successful creations";
        const QStringList files = QDir(images).entryList(QDir::Files);
        EXPECT_EQ(files.size(), 3 * successes[c]) << files.join(", ").toStdString();
        for (const QString& file : files) {
            QString why;
            EXPECT_TRUE(wholeJpeg(QDir(images).filePath(file), &why)) << why.toStdString();
        }
    }

    if (succeeded < kCreations) {
        QFile log(dir.filePath("error.log"));
        log.open(QIODevice::ReadOnly);
        std::printf("nginx's error log:\n%s\n", log.readAll().right(4000).constData());
    }
    std::sort(times.begin(), times.end());
    const double p95 = times[static_cast<size_t>(0.95 * (times.size() - 1) + 0.5)];
    const double p50 = times[times.size() / 2];
    std::printf("fleet: %d of %d creations succeeded (%.1f %%), p50 %.2f s, p95 %.2f s, all in %.1f s\n",
                succeeded, kCreations, 100.0 * succeeded / kCreations, p50, p95, since());
    ::testing::Test::RecordProperty("success_rate", std::to_string(100.0 * succeeded / kCreations));
    ::testing::Test::RecordProperty("p95_seconds", std::to_string(p95));
}
