// The service's port is its own: a second service on it fails to start with a clear reason instead of
// sharing the connections, and the run script's port choice steps around a port someone listens on.
#include "ServiceHarness.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace servertest;

namespace {

// Takes the digits after the last colon of the address the service reports, so an address ending
// in ":41234" gives 41234; std::stoi stops at the first non-digit and throws when there is no
// digit at all.
int portOf(const std::string& url) {
    return std::stoi(url.substr(url.rfind(':') + 1));
}

// A plain listening TCP socket, as any other program would hold one.
class HeldPort {
public:
    // Port 0 asks the kernel for any free port, and the port actually bound is read back below.
    // Any failure of socket, bind or listen leaves m_fd at -1, so ok() is false and port() stays
    // 0. listenedOn reads errno right after construction to tell a taken port from other failures.
    HeldPort(int family, int port) {
        m_fd = ::socket(family, SOCK_STREAM, 0);
        if (m_fd < 0) {
            return;
        }
        // As the service does: lingering connections of others do not count, listeners do.
        int yes = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The storage is large enough for either family, and length is set per family so that bind
        // and getsockname get the size that matches the address written.
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(static_cast<uint16_t>(port));
            a->sin6_addr = in6addr_loopback;
            length = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&storage);
            a->sin_family = AF_INET;
            a->sin_port = htons(static_cast<uint16_t>(port));
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *a;
        }
        // Short-circuiting skips listen when bind already failed, and the socket is closed at once
        // so a failed probe holds nothing.
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(m_fd, 4) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&storage), &length);
        m_port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    }
    // Only a socket that is still held is closed, so a failed probe is never closed twice.
    ~HeldPort() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // Copying is deleted because two copies would both close the same descriptor.
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    bool ok() const { return m_fd >= 0; }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Writes the deployment file the executable reads through --config, with both directory URLs on
// the port under test. The result of open is not checked, so a failed write only shows up as the
// program's own error.
QString writeDeployment(const QTemporaryDir& dir, int port) {
    const QString path = dir.filePath(QStringLiteral("deployment.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QJsonDocument(QJsonObject{{"animeDirectoryURL",
                                       QStringLiteral("http://127.0.0.1:%1/endpoint/anime/").arg(port)},
                                      {"enhanceDirectoryURL",
                                       QStringLiteral("http://127.0.0.1:%1/endpoint/enhance/").arg(port)},
                                      {"secret", kSecret},
                                      {"tokenID", kTokenID},
                                      {"supportMailAddress", "help@example.org"},
                                      {"storePageURL", "https://example.org/velumo"}})
                .toJson());
    return path;
}

// exitCode stays -1 unless the program exited normally, so a crash or a kill is never mistaken for
// success.
struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

// Blocks for up to 30 s. A time-out records a failed expectation, but whatever output arrived is
// still returned.
ProgramRun runProgram(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString() << " did not finish";
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// Binds the port on IPv4 and IPv6 loopback in turn; EADDRINUSE on either family means someone
// listens there. Any other failure, such as no IPv6 at all, counts as free. Because the probe sets
// SO_REUSEADDR, connections left over in TIME_WAIT do not count as taken. Each probe is closed at
// the end of its iteration.
bool listenedOn(int port) {
    for (const int family : {AF_INET, AF_INET6}) {
        HeldPort probe(family, port);
        if (!probe.ok() && errno == EADDRINUSE) {
            return true;
        }
    }
    return false;
}

} // namespace

// The first service binds a port the kernel chooses. A second service is then bound to that same
// port in-process and must report the reason, and the executable is started on it as well; in each
// case the port must stay with the first service.
TEST(ServicePort, ASecondServiceOnTheSamePortStopsWithAddressInUse) {
    ServiceHarness first(baseConfig());
    const int port = portOf(first.url());

    service::ServiceConfig same = baseConfig();
    same.port = port;
    service::GenerationService second(same, service::makeBackend(same));
    // bind reports failure with a negative value, the same check ServiceHarness uses to throw.
    EXPECT_LT(second.bind(), 0);
    EXPECT_EQ(second.bindError(), "address in use");

    // The executable: stops at once with a non-zero status and says why.
    QTemporaryDir dir;
    const ProgramRun run = runProgram(VELUMO_SERVICE, {"--config", writeDeployment(dir, port), "--listen",
                                                       QStringLiteral("127.0.0.1:%1").arg(port)});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("address in use"), std::string::npos) << run.err;
    // No "listening" on stdout shows that the executable stopped before it began serving.
    EXPECT_EQ(run.out.find("listening"), std::string::npos) << run.out;

    // Every connection still reaches the first service.
    for (int i = 0; i < 8; ++i) {
        // A new client in each round opens a new connection, so eight separate connections are
        // checked rather than one kept alive.
        httplib::Client client(first.url());
        const httplib::Result r = client.Get("/endpoint/anime/");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
}

TEST(ServicePort, ARestartedServiceGetsThePortOfAStoppedOne) {
    // port is declared outside the block so the first service is destroyed, and its port released,
    // before the second one starts.
    int port = 0;
    {
        ServiceHarness before(baseConfig());
        port = portOf(before.url());
        // A connection the service closed first leaves its port in TIME_WAIT for a minute.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // Connection: close makes the service close first, which leaves the TIME_WAIT on the
        // service's side of the port.
        const std::string request = "GET /endpoint/anime/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        std::string answer;
        char buffer[512];
        // Reads until recv returns 0 or an error, so the loop ends only once the service has
        // closed its side.
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            answer.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
        // rfind starting at position 0 checks only whether the answer begins with the status line.
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    }
    service::ServiceConfig same = baseConfig();
    same.port = port;
    // ServiceHarness throws if it cannot bind, so reaching the request shows that the port was
    // taken over despite the TIME_WAIT.
    ServiceHarness after(same);
    const httplib::Result r = httplib::Client(after.url()).Get("/endpoint/enhance/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

TEST(RunScriptPort, StepsAroundAPortSomeoneListensOnAndNamesTheHolder) {
    const QString script = testsupport::sourcePath(QStringLiteral("scripts/free-port"));
    // The trailing ")" keeps "pid 12" from matching within "pid 123".
    const std::string self = "pid " + std::to_string(::getpid()) + ")";

    // Free: the port itself, silently.
    const int closed = [] {
        // The probe is closed when the lambda returns, so the port the kernel just handed out is
        // free again for the script.
        HeldPort p(AF_INET, 0);
        return p.port();
    }();
    // On a free port the script must print exactly that port and write nothing to stderr.
    const ProgramRun freeRun = runProgram(script, {QString::number(closed)});
    EXPECT_EQ(freeRun.exitCode, 0) << freeRun.err;
    EXPECT_EQ(freeRun.out, std::to_string(closed) + "\n");
    EXPECT_EQ(freeRun.err, "");

    const struct {
        const char* name;
        int family;
        bool alsoNext; // the port after it is taken too
    } cases[] = {
        {"IPv4 loopback", AF_INET, false},
        {"IPv4 loopback, and the next port too", AF_INET, true},
        {"IPv6 loopback", AF_INET6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldPort held(c.family, 0);
        if (!held.ok()) {
            // Only IPv6 may be missing from the machine; being unable to listen on IPv4 loopback
            // fails the whole test.
            ASSERT_EQ(c.family, AF_INET6) << "cannot listen on IPv4 loopback";
            continue; // no IPv6 on this machine
        }
        std::unique_ptr<HeldPort> next;
        if (c.alsoNext) {
            // Another program may already hold the next port. In that case next->ok() is false and
            // the stronger check below is skipped.
            next = std::make_unique<HeldPort>(AF_INET, held.port() + 1);
        }
        const ProgramRun run = runProgram(script, {QString::number(held.port())});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // std::stoi reads the digits and ignores the trailing newline.
        const int chosen = std::stoi(run.out);
        EXPECT_GT(chosen, held.port());
        if (next && next->ok()) {
            EXPECT_GT(chosen, held.port() + 1);
        }
        // The chosen port is checked on both families at the moment of the check.
        EXPECT_FALSE(listenedOn(chosen)) << chosen;
        EXPECT_NE(run.err.find("port " + std::to_string(held.port()) + " is in use"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(self), std::string::npos) << "names this test as the holder: " << run.err;
    }

    // An argument that is not a port number must make the script fail.
    const ProgramRun bad = runProgram(script, {"http"});
    EXPECT_NE(bad.exitCode, 0);
}
