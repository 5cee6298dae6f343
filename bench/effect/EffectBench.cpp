// The loading effect's costs: one sweep frame (both lines) on the prepared working copy — asked for every
// 20 ms, so both lines must cost well under 5 ms on one core — and the preparation of a 12 MP photo.
#include "imaging/LoadImage2Handler.h"
#include "platform/filters/FilterContext.h"

#include <benchmark/benchmark.h>

namespace {

QImage photoLike(int width, int height) {
    QImage p(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(p.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int v = (x * 255 / width + y * 255 / height) / 2;
            line[x] = qRgb(v, (v * 3 / 4 + (x ^ y) % 32), 255 - v);
        }
    }
    return p;
}

// Both lines of one frame, built and rendered on one thread, as the pool does it: with the glow at half
// resolution (what the app draws) and with the exact glow (the reference it is held to), in the same run.
void frameBothLines(benchmark::State& state, bool halfResolutionGlow) {
    imaging::LoadImage2Handler handler;
    handler.setGlowAtHalfResolution(halfResolutionGlow);
    handler.prepare(photoLike(300, 400));
    const platform::FilterContext oneCore(platform::FilterContext::Options{1, false});
    double t = 0.1;
    for (auto _ : state) {
        auto [line1, line2] = handler.lineImages(t, 1 - t);
        benchmark::DoNotOptimize(oneCore.render(line1));
        benchmark::DoNotOptimize(oneCore.render(line2));
        t = t > 0.9 ? 0.1 : t + 0.013;
    }
}
void BM_FrameBothLines300x400(benchmark::State& state) {
    frameBothLines(state, true);
}
BENCHMARK(BM_FrameBothLines300x400)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime();
void BM_FrameBothLines300x400ExactGlow(benchmark::State& state) {
    frameBothLines(state, false);
}
BENCHMARK(BM_FrameBothLines300x400ExactGlow)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();

void BM_Prepare12MP(benchmark::State& state) {
    const QImage photo = photoLike(4032, 3024);
    for (auto _ : state) {
        imaging::LoadImage2Handler handler;
        handler.prepare(photo);
        benchmark::DoNotOptimize(handler.totalHistogram());
    }
}
BENCHMARK(BM_Prepare12MP)->Unit(benchmark::kMillisecond);

void BM_RevealFrame300(benchmark::State& state) {
    const QImage photo = photoLike(300, 400);
    const QImage result = photoLike(300, 400).mirrored(true, false);
    imaging::LoadImage2Handler handler;
    for (auto _ : state) {
        handler.revealFrame(photo, result, 0.5, 0.5, [](const QImage& f) { benchmark::DoNotOptimize(f); });
    }
}
BENCHMARK(BM_RevealFrame300)->Unit(benchmark::kMillisecond);

} // namespace
