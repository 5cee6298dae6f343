// The service under load on loopback, and the renderer alone.
//
//   BM_Stylize/<scale>: renderer time for a 1024 × 1365 photo at output scale 1 and 2 (the service's usual
//     "upscale_ratio"); counter ms_per_MP is per megapixel of input.
//   BM_Img2Img/<clients>: 1, 2 and 4 concurrent clients, each sending a fixed number of full uploads (1024 ×
//     1365 JPEG, upscale ×2, stylize backend); counters rps, p50_ms and p95_ms. Bounded: a fixed count of
//     requests to 127.0.0.1 only.
//   BM_FormParameters/<n>: a form whose content type and part header hold n parameters without a value
//     (what a hostile client sends); the fitted complexity shows the time grows linearly with n.
// VELUMO_BENCH_PHOTO=FILE measures with a real photo instead of the synthetic one.
#include "platform/Foundation.h"
#include "server/FormData.h"
#include "server/Service.h"
#include "server/Stylize.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// A fresh signing key per run: the bench's own service and client share it, nothing else ever sees it.
const QString kSecret = [] {
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), 8);
    return QString::fromLatin1(key.toHex());
}();
const QString kTokenID = QStringLiteral("bench0001");

// A 1024 × 1365 portrait: the photo named by VELUMO_BENCH_PHOTO, else a synthetic photo-like picture.
cv::Mat benchPhoto() {
    const char* named = std::getenv("VELUMO_BENCH_PHOTO");
    cv::Mat photo = named ? cv::imread(named, cv::IMREAD_COLOR) : cv::Mat();
    if (photo.empty()) {
        photo = cv::Mat(1365, 1024, CV_8UC3);
        cv::RNG rng(3);
        rng.fill(photo, cv::RNG::UNIFORM, 40, 220);
        cv::GaussianBlur(photo, photo, cv::Size(), 6);
        cv::ellipse(photo, cv::Point(512, 520), cv::Size(200, 260), 0, 0, 360, cv::Scalar(150, 180, 225),
                    cv::FILLED);
    }
    cv::Mat sized;
    // Cover 1024 × 1365, then crop: the client's working size for a 3:4 photo.
    const double s = std::max(1024.0 / photo.cols, 1365.0 / photo.rows);
    cv::resize(photo, sized, cv::Size(), s, s, cv::INTER_AREA);
    return sized(cv::Rect((sized.cols - 1024) / 2, (sized.rows - 1365) / 2, 1024, 1365)).clone();
}

double seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string token() {
    const double now = seconds();
    const QJsonObject claims{
        {"prompt", "anime portrait"}, {"strength", 0.8}, {"seed", 7},      {"upscale", true},
        {"upscale_ratio", 2},         {"width", 1024},   {"height", 1365}, {"iat", now - 30},
        {"exp", now + 600},           {"jti", kTokenID}};
    const auto part = [](const QJsonObject& o) {
        return platform::base64Url(QJsonDocument(o).toJson(QJsonDocument::Compact));
    };
    const QByteArray input = part({{"alg", "HS256"}, {"typ", "JWT"}}) + '.' + part(claims);
    return (input + '.' + platform::base64Url(platform::hmacSha256(kSecret.toUtf8(), input))).toStdString();
}

void BM_Stylize(benchmark::State& state) {
    const cv::Mat photo = benchPhoto();
    stylize::StyleParams p = stylize::paramsForPrompt("anime portrait", 0.8, 7);
    p.outputSize = cv::Size(photo.cols * static_cast<int>(state.range(0)),
                            photo.rows * static_cast<int>(state.range(0)));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(stylize::stylize(photo, p));
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Wall-clock milliseconds per megapixel of input, averaged over the iterations.
    state.counters["ms_per_MP"] =
        ms / static_cast<double>(state.iterations()) / (photo.cols * photo.rows / 1e6);
}
BENCHMARK(BM_Stylize)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_Img2Img(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    constexpr int kPerClient = 4;

    service::ServiceConfig config;
    config.deployment.secret = kSecret;
    config.deployment.tokenID = kTokenID;
    config.host = "127.0.0.1";
    config.port = 0;
    config.maxRequestsInFlight = 4;
    service::GenerationService svc(config, service::makeStylizeBackend());
    if (svc.bind() < 0) {
        state.SkipWithError("cannot bind a loopback port");
        return;
    }
    std::thread server([&] { svc.run(); });

    std::vector<uchar> jpegBytes;
    cv::imencode(".jpg", benchPhoto(), jpegBytes, {cv::IMWRITE_JPEG_QUALITY, 100});
    const std::string img(jpegBytes.begin(), jpegBytes.end());
    const std::string bearer = "Bearer " + token();
    const std::string url = svc.ownAddress();

    std::vector<double> latencies;
    int failures = 0;
    double wall = 0;
    for (auto _ : state) {
        latencies.clear();
        std::vector<std::vector<double>> perClient(static_cast<size_t>(clients));
        std::vector<int> failed(static_cast<size_t>(clients), 0);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                httplib::Client client(url);
                client.set_read_timeout(120, 0);
                for (int i = 0; i < kPerClient; ++i) {
                    const auto t0 = std::chrono::steady_clock::now();
                    const httplib::Result r =
                        client.Post("/img2img", httplib::Headers{{"Authorization", bearer}},
                                    httplib::MultipartFormDataItems{{"img", img, "test.jpeg", "image/jpeg"}});
                    const double ms =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                            .count();
                    if (!r || r->status != 200) {
                        ++failed[static_cast<size_t>(c)];
                    } else {
                        perClient[static_cast<size_t>(c)].push_back(ms);
                    }
                }
            });
        }
        for (auto& t : threads) {
            t.join();
        }
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        for (int c = 0; c < clients; ++c) {
            latencies.insert(latencies.end(), perClient[static_cast<size_t>(c)].begin(),
                             perClient[static_cast<size_t>(c)].end());
            failures += failed[static_cast<size_t>(c)];
        }
    }
    svc.stop();
    server.join();

    std::sort(latencies.begin(), latencies.end());
    const auto percentile = [&](double q) {
        return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(q * (latencies.size() - 1) + 0.5)];
    };
    state.counters["rps"] = latencies.size() / wall;
    state.counters["p50_ms"] = percentile(0.5);
    state.counters["p95_ms"] = percentile(0.95);
    state.counters["failed"] = failures;
}
BENCHMARK(BM_Img2Img)->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FormParameters(benchmark::State& state) {
    const std::string empties(static_cast<std::size_t>(state.range(0)), ';');
    const std::string contentType = "multipart/form-data" + empties + "; boundary=B";
    // Within the part header cap for the smaller sizes; beyond it the refusal itself must stay linear.
    const std::string body = "--B\r\nContent-Disposition: form-data" + empties + "; name=a\r\n\r\nv\r\n--B--";
    std::vector<service::FormPart> parts;
    for (auto _ : state) {
        benchmark::DoNotOptimize(service::formBoundary(contentType));
        benchmark::DoNotOptimize(service::parseForm(body, "B", parts));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FormParameters)->RangeMultiplier(4)->Range(1 << 10, 1 << 22)->Complexity();

} // namespace

BENCHMARK_MAIN();
