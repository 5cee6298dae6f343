// The adjustment chain on the app's hottest path, beside its two yardsticks measured in the same run:
// - NaiveChain: the same six filters, each a separate single-threaded full pass over float pixels (decode
//   and encode passes included), as a chain of independent filters would run;
// - FrameCopy: one copy of the 8-bit frame, the floor that any render which writes a new picture pays.
// Each case also reports the peak memory of one run, measured in a fresh child process (ru_maxrss after
// minus before, so the input picture is not counted), in MiB and in 8-bit frames of the picture's size.
#include "imaging/ModelAdjustManager.h"
#include "platform/filters/Filter.h"
#include "platform/filters/FilterContext.h"
#include "platform/filters/FilterGraph.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A deterministic photo-like picture: smooth light, colour areas, fine texture and edges.
QImage testPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double texture = 0.5 + 0.5 * std::sin(x * 0.37) * std::cos(y * 0.29);
            const int r = int(255 * std::clamp(0.15 + 0.7 * u * (1 - v) + 0.1 * texture, 0.0, 1.0));
            const int g = int(255 * std::clamp(0.1 + 0.6 * v + 0.15 * texture * u, 0.0, 1.0));
            const int b = int(255 * std::clamp(0.5 - 0.4 * u + 0.2 * ((x / 97 + y / 89) % 2), 0.0, 1.0));
            line[x] = qRgb(r, g, b);
        }
    }
    return picture;
}

// Every adjustment away from its neutral position.
void moveAll(imaging::ModelAdjustManager& manager) {
    using T = imaging::ModelAdjustType;
    const std::pair<T, double> positions[] = {
        {T::exposure, 0.2},  {T::contrast, 0.3},   {T::saturation, 0.2}, {T::vibrance, 0.3}, {T::shadow, 0.3},
        {T::highlight, 0.7}, {T::brightness, 0.1}, {T::sharpen, 0.3},    {T::warmth, -0.2},  {T::tint, 0.1}};
    for (const auto& [type, n] : positions) {
        manager.adjust(type).setNormalized(n);
    }
}

QImage naiveChain(imaging::ModelAdjustManager& manager, const QImage& picture) {
    using namespace platform;
    manager.filteredImage(picture); // sets the six filters' parameters
    const FilterContext single(FilterContext::Options{1, false});
    const QRect rect(QPoint(0, 0), picture.size());
    auto pixels = std::make_shared<const std::vector<float>>(
        single.renderFloat(FilterImage::fromPicture(picture), rect));
    for (const QString& name : imaging::ModelAdjustManager::chainOrder()) {
        const auto& filter = manager.filters().at(name);
        filter->setValue(QStringLiteral("inputImage"), filters::floatImage(rect, pixels));
        pixels = std::make_shared<const std::vector<float>>(single.renderFloat(filter->outputImage(), rect));
        filter->setValue(QStringLiteral("inputImage"), FilterValue());
    }
    return single.render(filters::floatImage(rect, pixels));
}

QSize sizeFor(const std::string& which) {
    return which == "display" ? QSize(1170, 1755) : QSize(2048, 3072);
}

QImage runCase(const std::string& which, imaging::ModelAdjustManager& manager, const QImage& picture) {
    if (which == "naive") {
        return naiveChain(manager, picture);
    }
    if (which == "copy") {
        return picture.copy();
    }
    return manager.renderImage(picture);
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long maxRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Child mode: one run of a case; prints the growth of the peak resident size in KiB.
int measurePeak(const std::string& which) {
    imaging::ModelAdjustManager manager;
    moveAll(manager);
    const QImage picture = testPicture(sizeFor(which).width(), sizeFor(which).height());
    manager.renderImage(testPicture(64, 64)); // tables and workers exist before the baseline
    const long before = maxRssKiB();
    const QImage out = runCase(which, manager, picture);
    const long after = maxRssKiB();
    std::printf("%ld\n", out.isNull() ? -1 : after - before);
    return 0;
}

std::string selfPath;

void reportPeak(benchmark::State& state, const std::string& which) {
    const std::string command = "'" + selfPath + "' --peak=" + which;
    long kib = -1;
    if (FILE* child = popen(command.c_str(), "r")) {
        if (std::fscanf(child, "%ld", &kib) != 1) {
            kib = -1;
        }
        pclose(child);
    }
    const QSize size = sizeFor(which);
    state.counters["peak_MiB"] = kib / 1024.0;
    state.counters["peak_frames"] = kib * 1024.0 / (double(size.width()) * size.height() * 4);
}

void runBenchmark(benchmark::State& state, const std::string& which) {
    imaging::ModelAdjustManager manager;
    moveAll(manager);
    const QImage picture = testPicture(sizeFor(which).width(), sizeFor(which).height());
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        QImage out = runCase(which, manager, picture);
        benchmark::DoNotOptimize(out.constBits());
    }
    // CPU time of all threads per run: on a loaded machine wall time mostly measures the neighbours.
    state.counters["cpu_ms_all_threads"] =
        (processCpuSeconds() - cpuBefore) * 1000.0 / double(state.iterations());
    const QSize size = sizeFor(which);
    state.counters["Mpx_per_s"] = benchmark::Counter(double(size.width()) * size.height() / 1e6,
                                                     benchmark::Counter::kIsIterationInvariantRate);
    reportPeak(state, which);
}

void BM_RenderImage_2048x3072(benchmark::State& state) {
    runBenchmark(state, "render");
}
void BM_NaiveChain_2048x3072(benchmark::State& state) {
    runBenchmark(state, "naive");
}
void BM_FrameCopy_2048x3072(benchmark::State& state) {
    runBenchmark(state, "copy");
}
// The work of one accepted display request, without the queue hops around it.
void BM_RenderForDisplay_1170x1755(benchmark::State& state) {
    runBenchmark(state, "display");
}

BENCHMARK(BM_RenderImage_2048x3072)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_NaiveChain_2048x3072)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FrameCopy_2048x3072)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_RenderForDisplay_1170x1755)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    selfPath = length > 0 ? std::string(path, size_t(length)) : std::string(argv[0]);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--peak=", 7) == 0) {
            return measurePeak(argv[i] + 7);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
