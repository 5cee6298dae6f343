// What one display render costs while a control is dragged, for a 2048 × 3072 art in a phone pane of
// 366 × 549 pixels: the part the pane shows at the pane's pixel size, at zoom 1, 2.5 and 5 (the pane's
// zoom range), beside the full-size render it replaces, measured in the same run. Also the one-time making
// of the halvings, and the export of a twin 390 × 520-point frame with its JPEG encoding.
#include "imaging/Framing.h"
#include "imaging/ModelAdjustManager.h"
#include "platform/Picture.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>

namespace {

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

void moveAll(imaging::ModelAdjustManager& manager) {
    using T = imaging::ModelAdjustType;
    const std::pair<T, double> positions[] = {
        {T::exposure, 0.2},  {T::contrast, 0.3},   {T::saturation, 0.2}, {T::vibrance, 0.3}, {T::shadow, 0.3},
        {T::highlight, 0.7}, {T::brightness, 0.1}, {T::sharpen, 0.3},    {T::warmth, -0.2},  {T::tint, 0.1}};
    for (const auto& [type, n] : positions) {
        manager.adjust(type).setNormalized(n);
    }
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

const QSize kArt(2048, 3072);
const QSize kPane(366, 549); // a phone frame of 366 × 549 points at one pixel per point

// The part of the art a pane of kPane shows at `zoom`, centred (aspect fill at zoom 1).
QRectF visiblePart(double zoom) {
    const double fill =
        std::max(double(kPane.width()) / kArt.width(), double(kPane.height()) / kArt.height());
    const double s = fill * zoom;
    const QSizeF part(kPane.width() / s, kPane.height() / s);
    return {(kArt.width() - part.width()) / 2, (kArt.height() - part.height()) / 2, part.width(),
            part.height()};
}

void BM_DisplayRegion(benchmark::State& state) {
    const double zoom = double(state.range(0)) / 10.0;
    imaging::ModelAdjustManager manager;
    moveAll(manager);
    const imaging::DisplaySource source(testPicture(kArt.width(), kArt.height()));
    const QRectF part = visiblePart(zoom);
    manager.renderDisplayRegion(source, part, kPane); // the halvings are made once, when the art is shown
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        QImage out = manager.renderDisplayRegion(source, part, kPane);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.counters["cpu_ms_all_threads"] =
        (processCpuSeconds() - cpuBefore) * 1000.0 / double(state.iterations());
}
BENCHMARK(BM_DisplayRegion)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// The render the region replaces: the whole art at full size on every accepted change.
void BM_DisplayFullPicture(benchmark::State& state) {
    imaging::ModelAdjustManager manager;
    moveAll(manager);
    const QImage picture = testPicture(kArt.width(), kArt.height());
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        QImage out = manager.renderImage(picture);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.counters["cpu_ms_all_threads"] =
        (processCpuSeconds() - cpuBefore) * 1000.0 / double(state.iterations());
}
BENCHMARK(BM_DisplayFullPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Once per art shown: the chain of halvings.
void BM_DisplaySourceLevels(benchmark::State& state) {
    const QImage picture = testPicture(kArt.width(), kArt.height());
    for (auto _ : state) {
        const imaging::DisplaySource source(picture);
        benchmark::DoNotOptimize(source.region(QRectF(0, 0, 10, 10), QSize(1, 1)).constBits());
    }
}
BENCHMARK(BM_DisplaySourceLevels)->Unit(benchmark::kMillisecond)->UseRealTime();

// Saving: the twin export of a 390 × 520-point frame (1560 × 2080 pixels) and its JPEG at quality 1.0.
void BM_ExportTwin390x520Jpeg(benchmark::State& state) {
    const QImage photo = testPicture(1024, 1536);
    imaging::ModelAdjustManager manager;
    moveAll(manager);
    const QImage result = testPicture(kArt.width(), kArt.height());
    const QSizeF frame(390, 520);
    const auto fit = [&](const QImage& p) {
        const auto f = imaging::paneFit(QSizeF(p.size()), QSizeF(390, 260));
        return imaging::visibleRect(f.contentSize, 1, f.contentOffset);
    };
    const QRectF before = fit(photo);
    const QRectF after = fit(result);
    for (auto _ : state) {
        // composeFinal: the adjusted picture rendered at full size, then drawn into the frame.
        const QImage adjusted = manager.renderImage(result);
        const QImage composed =
            imaging::composeFrame(photo, adjusted, before, after, frame, STVResultValues::Preview::twin);
        benchmark::DoNotOptimize(platform::jpegData(composed).size());
    }
}
BENCHMARK(BM_ExportTwin390x520Jpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
