// The export composition of a twin frame of 390 × 520 points (1560 × 2080 pixels): two layers drawn from
// a 1024 × 1365 photo and a 2048 × 2730 result, then placed at the pane border.
#include "imaging/Framing.h"

#include <benchmark/benchmark.h>

namespace {

QImage picture(int width, int height, int seed) {
    QImage p(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(p.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = qRgb((x + seed) % 256, (y * 3 + seed) % 256, (x ^ y) % 256);
        }
    }
    return p;
}

void BM_ComposeTwin390x520(benchmark::State& state) {
    const QImage photo = picture(1024, 1365, 1);
    const QImage result = picture(2048, 2730, 2);
    const QSizeF frame(390, 520); // a column: each pane 390 × 260
    const auto fit = [&](const QImage& p) {
        const auto f = imaging::paneFit(QSizeF(p.size()), QSizeF(390, 260));
        return imaging::visibleRect(f.contentSize, 1, f.contentOffset);
    };
    const QRectF before = fit(photo);
    const QRectF after = fit(result);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            imaging::composeFrame(photo, result, before, after, frame, STVResultValues::Preview::twin));
    }
}
BENCHMARK(BM_ComposeTwin390x520)->Unit(benchmark::kMillisecond);

} // namespace
