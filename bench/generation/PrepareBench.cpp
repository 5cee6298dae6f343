// A generation's preparation (reduction to 1024, JPEG encoding, face pass, person pass when no face), step
// by step, and what of it the main thread still spends: `process` hands the preparation to the global
// queue, so the window freezes only for the call itself and for sending the prepared request.
// CPU figures are the benchmark thread's own (the main thread), not the pool's.
#include "generation/AnimeProcessHandle.h"
#include "platform/Picture.h"
#include "platform/Queues.h"
#include "platform/Vision.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTcpServer>
#include <QThread>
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

void BM_EncodeReduced(benchmark::State& state) {
    const QImage photo = twelveMegapixels();
    const QImage reduced = platform::resizeTo(photo, generation::workingSize(QSizeF(photo.size())));
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::jpegData(reduced));
    }
}
BENCHMARK(BM_EncodeReduced)->Unit(benchmark::kMillisecond);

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

// A host address where nothing listens, so an upload fails at once and costs the main thread only its
// sending and its answer.
QString refusingHost() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
}

// The main thread inside `process` for a 12 MP photo: what the "generate" tap costs the window.
void BM_ProcessCall12MP(benchmark::State& state) {
    const QImage photo = twelveMegapixels();
    generation::AnimeProcessHandle handle(config());
    handle.setHostURL(refusingHost());
    int answers = 0;
    for (auto _ : state) {
        const int before = answers;
        handle.process(photo, {{"strength", 0.8}}, [&answers](const QImage&, int) { ++answers; });
        state.PauseTiming();
        handle.cancel();
        platform::utilityQueue().waitForDone();
        while (answers == before) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProcessCall12MP)->Unit(benchmark::kMicrosecond)->Iterations(40);

// The main thread over a whole generation of a 12 MP photo up to a refused connection: the call, then
// signing and sending the prepared request and taking the answer (plus the event loop's polling while it
// waits; it blocks, without CPU, while the utility queue prepares). Only the CPU figure means anything.
void BM_ProcessMainThreadTotal12MP(benchmark::State& state) {
    const QImage photo = twelveMegapixels();
    generation::AnimeProcessHandle handle(config());
    handle.setHostURL(refusingHost());
    int answers = 0;
    for (auto _ : state) {
        const int before = answers;
        handle.process(photo, {{"strength", 0.8}}, [&answers](const QImage&, int) { ++answers; });
        platform::utilityQueue().waitForDone();
        while (answers == before) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::yieldCurrentThread();
        }
    }
}
BENCHMARK(BM_ProcessMainThreadTotal12MP)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
