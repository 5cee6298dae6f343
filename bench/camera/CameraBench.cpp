// The file-backed camera on a folder of 250 phone photos (4032 × 3024): the time from starting the session
// to the first frame, the memory the process grows by while the first 20 frames play, and the frames played
// in that time.
//
// The folder is made once under the system's temporary folder (VELUMO_BENCH_CAMERA overrides): 10 distinct
// photos drawn from the shipped sample portrait, and 240 more names hard-linked to them, so the 250 files
// cost the disk 10 photos while every file is read and decoded on its own.
#include "platform/camera/CaptureSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

#include <unistd.h>

namespace {

constexpr int kPhotos = 250;
constexpr int kDistinct = 10;

QString folder() {
    const QString env = qEnvironmentVariable("VELUMO_BENCH_CAMERA");
    return env.isEmpty() ? QDir::tempPath() + QStringLiteral("/velumo-bench-camera-250") : env;
}

void makeFolder() {
    const QString root = folder();
    if (QDir(root).entryList(QDir::Files).size() >= kPhotos)
        return;
    QDir().mkpath(root);
    const QImage sample(QStringLiteral(VELUMO_SOURCE_DIR "/resources/samples/portrait.jpeg"));
    for (int i = 0; i < kPhotos; ++i) {
        const QString name = root + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (QFileInfo::exists(name))
            continue;
        if (i >= kDistinct) {
            const QString original =
                root + QStringLiteral("/IMG_%1.jpg").arg(i % kDistinct, 4, 10, QLatin1Char('0'));
            if (::link(QFile::encodeName(original).constData(), QFile::encodeName(name).constData()) == 0)
                continue;
        }
        QImage photo(4032, 3024, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(i * 36 % 360, 120, 200));
        QPainter p(&photo);
        p.drawImage(QRect(600 + 100 * i % 800, 200, 2400, 2600), sample);
        p.end();
        photo.save(name, "JPEG", 92);
    }
}

double residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) : 0;
}

void BM_FileCameraFirstFrame(benchmark::State& state) {
    makeFolder();
    qputenv("VELUMO_CAMERA_SOURCE", QFile::encodeName(folder()));
    double growth = 0;
    int frames = 0;
    for (auto _ : state) {
        const double before = residentBytes();
        platform::CaptureSession session;
        session.addInput(platform::CaptureDeviceInput::make(
            *platform::CaptureDevice::defaultDevice(platform::CapturePosition::front)));
        QEventLoop loop;
        int seen = 0;
        QElapsedTimer clock;
        double first = 0;
        QObject::connect(&session, &platform::CaptureSession::frameChanged, [&] {
            if (++seen == 1)
                first = clock.nsecsElapsed() / 1e9;
            if (seen == 20)
                loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        clock.start();
        session.startRunning();
        loop.exec();
        state.SetIterationTime(first);
        growth = std::max(growth, residentBytes() - before);
        frames = seen;
        session.stopRunning();
    }
    qunsetenv("VELUMO_CAMERA_SOURCE");
    state.counters["rss_growth_MB"] = growth / (1024.0 * 1024.0);
    state.counters["frames"] = frames;
}
BENCHMARK(BM_FileCameraFirstFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
