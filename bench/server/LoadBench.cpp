// The service under hostile load on loopback: N slow clients dribbling the headers of a request they never
// finish, M idle keep-alive connections and K real generations at once, while one client keeps looking up
// the directory on fresh connections.
//
//   BM_DirectoryUnderSlowClients/N/M/K: counters p50_ms and p99_ms (directory look-up latency, connect to
//     last byte), lookups and lookup_failures, generations and generations_ok, open_during (connections the
//     service held while measuring), left_after (connections still open a few seconds after every client
//     went; 0 expected) and rss_mb (the process's resident memory under load: service and clients together).
//
// Bounded: a fixed number of connections, at most kMaxLookups look-ups and kMaxSeconds of measuring, all to
// 127.0.0.1. The slow clients come from several source addresses of 127.0.0.0/8 so that the service's
// default per-address limit holds; the look-ups come from 127.0.0.1.
#include "platform/Foundation.h"
#include "server/Service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kMaxLookups = 2000;
constexpr double kMaxSeconds = 90;
constexpr int kMinLookups = 300;

const QString kSecret = [] {
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), 8);
    return QString::fromLatin1(key.toHex());
}();
const QString kTokenID = QStringLiteral("loadbench");

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::string bearer() {
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const QJsonObject claims{
        {"prompt", "anime portrait"}, {"strength", 0.8}, {"seed", 7},      {"upscale", true},
        {"upscale_ratio", 2},         {"width", 768},    {"height", 1024}, {"iat", now - 30},
        {"exp", now + 900},           {"jti", kTokenID}};
    const auto part = [](const QJsonObject& o) {
        return platform::base64Url(QJsonDocument(o).toJson(QJsonDocument::Compact));
    };
    const QByteArray input = part({{"alg", "HS256"}, {"typ", "JWT"}}) + '.' + part(claims);
    return "Bearer " +
           (input + '.' + platform::base64Url(platform::hmacSha256(kSecret.toUtf8(), input))).toStdString();
}

// A connection to 127.0.0.1:port from `source`; -1 when it could not connect.
int connectFrom(int port, const std::string& source) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
           static_cast<ssize_t>(bytes.size());
}

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

std::string jpegPhoto() {
    cv::Mat photo(1024, 768, CV_8UC3);
    cv::RNG rng(3);
    rng.fill(photo, cv::RNG::UNIFORM, 40, 220);
    cv::GaussianBlur(photo, photo, cv::Size(), 6);
    cv::ellipse(photo, cv::Point(384, 400), cv::Size(150, 200), 0, 0, 360, cv::Scalar(150, 180, 225),
                cv::FILLED);
    std::vector<uchar> bytes;
    cv::imencode(".jpg", photo, bytes, {cv::IMWRITE_JPEG_QUALITY, 92});
    return std::string(bytes.begin(), bytes.end());
}

void BM_DirectoryUnderSlowClients(benchmark::State& state) {
    const int slowCount = static_cast<int>(state.range(0));
    const int idleCount = static_cast<int>(state.range(1));
    const int generations = static_cast<int>(state.range(2));

    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    service::ServiceConfig config;
    config.deployment.secret = kSecret;
    config.deployment.tokenID = kTokenID;
    config.host = "127.0.0.1";
    config.port = 0;
    config.maxRequestsInFlight = std::max(1, generations);
    config.logRequests = false;
    // The default limits, but a header deadline longer than the measurement: the slow clients must stay
    // connected while it lasts (with the default 30 s they would be dropped, which is the point of it).
    config.headerTimeoutSeconds = 600;
    service::GenerationService svc(config, service::makeStylizeBackend());
    if (svc.bind() < 0) {
        state.SkipWithError("cannot bind a loopback port");
        return;
    }
    std::thread server([&] { svc.run(); });
    const std::string url = svc.ownAddress();
    const int port = std::stoi(url.substr(url.rfind(':') + 1));
    const double rssBefore = residentMegabytes();

    for (auto _ : state) {
        // The slow clients (at most 50 per source address) and the idle keep-alive connections.
        std::vector<int> slow, idle;
        for (int i = 0; i < slowCount; ++i) {
            const std::string source = "127.0.1." + std::to_string(1 + i / 50);
            const int fd = connectFrom(port, source);
            if (fd >= 0 && sendAll(fd, "GET /endpoint/anime/ HTTP/1.1\r\nHost: 127.0.0.1\r\n")) {
                slow.push_back(fd);
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
        for (int i = 0; i < idleCount; ++i) {
            const int fd = connectFrom(port, "127.0.2." + std::to_string(1 + i / 50));
            if (fd < 0) {
                continue;
            }
            idle.push_back(fd);
            sendAll(fd, "GET /endpoint/enhance/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        }
        std::atomic<bool> done{false};
        std::thread dribbler([&] {
            // One more header line per slow client about every second, never the end of the headers.
            int round = 0;
            while (!done.load()) {
                for (size_t i = 0; i < slow.size() && !done.load(); ++i) {
                    sendAll(slow[i], "X-Slow-" + std::to_string(round) + ": 1\r\n");
                }
                ++round;
                for (int t = 0; t < 10 && !done.load(); ++t) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
        });

        // The generations, each a real upload rendered by the built-in renderer.
        const std::string img = jpegPhoto();
        const std::string auth = bearer();
        std::atomic<int> generated{0}, generationsOk{0};
        std::vector<std::thread> creators;
        for (int g = 0; g < generations; ++g) {
            creators.emplace_back([&] {
                httplib::Client client(url);
                client.set_read_timeout(300, 0);
                const httplib::Result r =
                    client.Post("/img2img", httplib::Headers{{"Authorization", auth}},
                                httplib::MultipartFormDataItems{{"img", img, "photo.jpeg", "image/jpeg"}});
                if (r && r->status == 200 && !r->body.empty()) {
                    generationsOk.fetch_add(1);
                }
                generated.fetch_add(1);
            });
        }

        // Look-ups on fresh connections while all that goes on, and a little beyond.
        std::vector<double> latencies;
        int failures = 0;
        int openDuring = 0;
        double rssUnderLoad = 0;
        const auto start = Clock::now();
        while (
            static_cast<int>(latencies.size()) + failures < kMaxLookups &&
            msSince(start) < kMaxSeconds * 1000 &&
            (generated.load() < generations || static_cast<int>(latencies.size()) + failures < kMinLookups)) {
            const auto t0 = Clock::now();
            httplib::Client client(url);
            client.set_connection_timeout(10, 0);
            client.set_read_timeout(10, 0);
            const httplib::Result r = client.Get("/endpoint/anime/");
            if (r && r->status == 200) {
                latencies.push_back(msSince(t0));
            } else {
                ++failures;
            }
            if ((latencies.size() + failures) % 50 == 0) {
                openDuring = std::max(openDuring, svc.openConnections());
                rssUnderLoad = std::max(rssUnderLoad, residentMegabytes());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (std::thread& t : creators) {
            t.join();
        }
        done.store(true);
        dribbler.join();
        state.SetIterationTime(msSince(start) / 1000.0);

        // Every client goes; the service must let go of all of them.
        for (const int fd : slow) {
            ::close(fd);
        }
        for (const int fd : idle) {
            ::close(fd);
        }
        const auto closing = Clock::now();
        while (svc.openConnections() > 0 && msSince(closing) < 10000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }

        std::sort(latencies.begin(), latencies.end());
        const auto percentile = [&](double q) {
            return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(q * (latencies.size() - 1) + 0.5)];
        };
        state.counters["p50_ms"] = percentile(0.5);
        state.counters["p99_ms"] = percentile(0.99);
        state.counters["lookups"] = static_cast<double>(latencies.size());
        state.counters["lookup_failures"] = failures;
        state.counters["generations"] = generations;
        state.counters["generations_ok"] = generationsOk.load();
        state.counters["slow_connected"] = static_cast<double>(slow.size());
        state.counters["open_during"] = openDuring;
        state.counters["left_after"] = svc.openConnections();
        state.counters["rss_mb"] = rssUnderLoad;
        state.counters["rss_mb_before"] = rssBefore;
    }
    svc.stop();
    server.join();
}
BENCHMARK(BM_DirectoryUnderSlowClients)
    ->Args({1000, 100, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
