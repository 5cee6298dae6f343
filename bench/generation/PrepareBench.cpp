// Main-thread time of a generation's preparation (reduction to 1024, face pass, person pass when no face):
// this runs on the GUI thread, so it is what the window would freeze for.
#include "generation/AnimeProcessHandle.h"
#include "platform/Picture.h"
#include "platform/Vision.h"

#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// A 12-megapixel photo-like picture without faces: smooth gradients with some texture, so both detectors
// do their full work (the worst case: the person pass runs too).
QImage twelveMegapixels() {
    QImage p(4032, 3024, QImage::Format_RGB32);
    for (int y = 0; y < p.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(p.scanLine(y));
        for (int x = 0; x < p.width(); ++x) {
            line[x] = qRgb((x / 16) % 256, (y / 12) % 256, ((x ^ y) >> 3) & 0xFF);
        }
    }
    return p;
}

platform::DeploymentConfig config() {
    platform::DeploymentConfig c;
    c.tokenID = QStringLiteral("benchmark");
    return c;
}

void BM_Prepare12MP(benchmark::State& state) {
    const QImage photo = twelveMegapixels();
    generation::AnimeProcessHandle handle(config());
    for (auto _ : state) {
        auto prepared = handle.prepare(photo, {{"strength", 0.8}});
        benchmark::DoNotOptimize(prepared);
    }
}
BENCHMARK(BM_Prepare12MP)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Reduce12MP(benchmark::State& state) {
    const QImage photo = twelveMegapixels();
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::resizeTo(photo, generation::workingSize(QSizeF(photo.size()))));
    }
}
BENCHMARK(BM_Reduce12MP)->Unit(benchmark::kMillisecond);

void BM_Faces12MP(benchmark::State& state) {
    const QImage photo = twelveMegapixels();
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::detectFaceRectangles(photo));
    }
}
BENCHMARK(BM_Faces12MP)->Unit(benchmark::kMillisecond);

void BM_Persons12MP(benchmark::State& state) {
    const QImage photo = twelveMegapixels();
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::detectHumanRectangles(photo));
    }
}
BENCHMARK(BM_Persons12MP)->Unit(benchmark::kMillisecond);

} // namespace
