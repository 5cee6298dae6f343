// The library at scale: loading, committing an art and saving with 1,000 and 10,000 arts (the ratio between
// the two shows how each grows), and the resident memory of a loaded library of 10,000 arts before and after
// every gallery preview is in memory.
//
// Each art has its three files on disk (small JPEGs; the sizes are in the counters), so the sweep lists a
// folder of 3 × N files as it would on a device.
#include "library/DiskQueue.h"
#include "library/LibraryFolder.h"
#include "library/ModelManager.h"
#include "platform/Foundation.h"
#include "platform/Picture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <malloc.h>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

constexpr QSize kOutputSize(160, 240); // the preview file holds the full-size adjusted output

QImage picture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(200, 80, 40));
    gradient.setColorAt(1, QColor(30, 90, 220));
    painter.fillRect(image.rect(), gradient);
    return image;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
                             : 0;
}

// Bytes the heap has handed out and not taken back (RSS does not shrink when memory is freed, so the
// per-art figures come from here).
double heapMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void runUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// A library folder with `count` arts in "All Images" (one in ten also in one of ten user albums), each with
// its input, output and preview files. Built once per size and reused by every benchmark.
class LibraryOnDisk {
public:
    static LibraryOnDisk& of(int count) {
        static std::map<int, std::unique_ptr<LibraryOnDisk>> made;
        auto& slot = made[count];
        if (!slot) {
            slot.reset(new LibraryOnDisk(count));
        }
        slot->use();
        return *slot;
    }

    void use() const { platform::setDocumentsDirectory(m_temp.path()); }
    QString indexBackup() const { return m_temp.path() + QStringLiteral("/index.backup"); }
    // Puts the index of `count` arts back, after a benchmark changed it.
    void restore() const {
        QFile::remove(library::indexPath());
        QFile::copy(indexBackup(), library::indexPath());
    }

private:
    explicit LibraryOnDisk(int count) {
        use();
        const QByteArray jpeg = platform::jpegData(picture(kOutputSize));
        QJsonArray all;
        QList<QJsonArray> albums(10);
        for (int i = 0; i < count; ++i) {
            const ModelPtr art = Model::create();
            art->date = 1.7e9 + i;
            art->prompt = QStringLiteral("a prompt of ordinary length, with a few words of style");
            art->attachInput(0.5);
            art->imageSize = QSizeF(kOutputSize);
            const QJsonObject object = art->encode(false);
            all.append(object);
            if (i % 10 == 0) {
                albums[(i / 10) % 10].append(object);
            }
            for (const QString& name : {art->inputName, art->outputName, art->previewName()}) {
                writeBytes(library::artFilePath(name), jpeg);
            }
        }
        QJsonArray document;
        for (int a = 0; a < albums.size(); ++a) {
            document.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("Album %1").arg(a)},
                                        {QStringLiteral("models"), albums.at(a)}});
        }
        document.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("All Images")},
                                    {QStringLiteral("models"), all}});
        writeBytes(indexBackup(), QJsonDocument(document).toJson(QJsonDocument::Indented));
        restore();
    }

    QTemporaryDir m_temp;
};

std::unique_ptr<ModelManager> loaded(int count) {
    LibraryOnDisk::of(count).restore();
    auto manager = std::make_unique<ModelManager>();
    manager->loadLibrary();
    runUntil([&] { return manager->loadState() == ModelManager::LoadState::loaded; });
    return manager;
}

void BM_LoadLibrary(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    LibraryOnDisk::of(count).restore();
    QElapsedTimer spent;
    qint64 spentNs = 0;
    for (auto _ : state) {
        spent.start();
        auto manager = std::make_unique<ModelManager>();
        manager->loadLibrary();
        runUntil([&] { return manager->loadState() == ModelManager::LoadState::loaded; });
        benchmark::DoNotOptimize(manager->history.bonusModels.size());
        spentNs += spent.nsecsElapsed();
        state.PauseTiming();
        manager.reset(); // freeing the library is not part of loading it
        // The pages the last load touched go back to the system, so every load fills fresh memory as the
        // app's one load at start does. Without this the first loads pay for faulting pages in and the
        // later ones reuse them: with few iterations (10,000 arts) the median is a cold load, with many
        // (1,000) a warm one, and their ratio says nothing about how the load grows.
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["arts"] = count;
    state.counters["us_per_art"] = double(spentNs) / 1e3 / double(count) / double(state.iterations());
}

// A launch beside a kept-aside copy of a damaged index of about 60 MB (a large library cut short): the
// copy's names are read at the first launch that finds it and remembered, so later launches cost what they
// cost without it. Argument: the copy's size in MB (0: no copy).
void BM_LoadBesideAKeptCopy(benchmark::State& state) {
    const int megabytes = static_cast<int>(state.range(0));
    LibraryOnDisk::of(1000).restore();
    const QString copy = library::indexPath() + QStringLiteral(".damaged-20240101T000000Z");
    QFile::remove(copy);
    QFile::remove(library::indexPath() + QStringLiteral(".kept-names"));
    if (megabytes > 0) {
        QFile source(library::indexPath());
        source.open(QIODevice::ReadOnly);
        const QByteArray text = source.readAll();
        QByteArray big;
        while (big.size() < qsizetype(megabytes) * 1024 * 1024) {
            big += text;
        }
        writeBytes(copy, big.left(big.size() - 7)); // cut short
        // The first launch that finds it reads it whole (what every launch paid before its names were
        // remembered).
        QElapsedTimer first;
        first.start();
        loaded(1000);
        state.counters["first_launch_ms"] = double(first.nsecsElapsed()) / 1e6;
    }
    for (auto _ : state) {
        auto manager = std::make_unique<ModelManager>();
        manager->loadLibrary();
        runUntil([&] { return manager->loadState() == ModelManager::LoadState::loaded; });
        benchmark::DoNotOptimize(manager->history.bonusModels.size());
        state.PauseTiming();
        manager.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["copy_mb"] = megabytes;
    QFile::remove(copy);
    QFile::remove(library::indexPath() + QStringLiteral(".kept-names"));
}

// The main thread's share of an operation: the time it is held inside the call, in wall time and in the
// thread's own CPU time (the latter barely moves with the machine's load).
class MainThreadShare {
public:
    void begin() {
        m_wall.start();
        m_cpuStart = threadCpuMs();
    }
    void end() {
        m_wallMs += double(m_wall.nsecsElapsed()) / 1e6;
        m_cpuMs += threadCpuMs() - m_cpuStart;
    }
    void report(benchmark::State& state) const {
        const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["main_thread_ms"] = m_wallMs / n;
        state.counters["main_thread_cpu_ms"] = m_cpuMs / n;
    }

private:
    static double threadCpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    QElapsedTimer m_wall;
    double m_cpuStart = 0;
    double m_wallMs = 0;
    double m_cpuMs = 0;
};

// The time of an iteration is the whole operation, the disk queue's part included; main_thread_ms is the
// part that holds the window.
void BM_CommitArt(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto manager = loaded(count);
    const QImage output = picture(kOutputSize);
    const QImage input = picture(QSize(120, 160));
    MainThreadShare share;
    for (auto _ : state) {
        state.PauseTiming();
        const ModelPtr art = Model::create();
        art->attachInput(0.5)->setImageInput(input);
        art->imageOutput = output;
        library::writePicture(output, library::artFilePath(art->outputName));
        manager->model = art;
        state.ResumeTiming();
        share.begin();
        manager->commitArt();
        share.end();
        library::waitForDiskWrites();
    }
    runUntil([] { return true; });
    state.counters["arts"] = count;
    share.report(state);
}

void BM_SaveLibrary(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto manager = loaded(count);
    MainThreadShare share;
    for (auto _ : state) {
        share.begin();
        manager->saveLibrary();
        share.end();
        library::waitForDiskWrites();
    }
    state.counters["arts"] = count;
    share.report(state);
}

// A change to one art, then a save: the records that did not change keep their encoded objects.
void BM_SaveAfterOneChange(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto manager = loaded(count);
    manager->saveLibrary(); // every record encoded once
    library::waitForDiskWrites();
    MainThreadShare share;
    int step = 0;
    for (auto _ : state) {
        manager->history.bonusModels.at(step++ % manager->history.bonusModels.size())->prompt +=
            QLatin1Char('!');
        share.begin();
        manager->saveLibrary();
        share.end();
        library::waitForDiskWrites();
    }
    state.counters["arts"] = count;
    share.report(state);
}

// Where a save's time goes: encoding every record, and turning the document into text.
void BM_EncodeRecords(benchmark::State& state) {
    auto manager = loaded(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QJsonArray objects;
        for (const ModelPtr& art : manager->history.bonusModels) {
            objects.append(art->encode(false));
        }
        benchmark::DoNotOptimize(objects.size());
    }
}

void BM_IndexText(benchmark::State& state) {
    auto manager = loaded(static_cast<int>(state.range(0)));
    QJsonArray objects;
    for (const ModelPtr& art : manager->history.bonusModels) {
        objects.append(art->encode(false));
    }
    const QJsonDocument document(QJsonArray{QJsonObject{
        {QStringLiteral("name"), QStringLiteral("All Images")}, {QStringLiteral("models"), objects}}});
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.toJson(QJsonDocument::Indented).size());
    }
}

// Resident memory of the process after loading 10,000 arts, and after every art's gallery preview is in
// memory (the preview files hold 160 × 240 pictures, so each gallery preview is 32 × 48).
void BM_ResidentMemory(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    LibraryOnDisk::of(count).restore();
    for (auto _ : state) {
        const double heapBefore = heapMegabytes();
        auto manager = loaded(count);
        const double rssLoaded = residentMegabytes();
        const double heapLoaded = heapMegabytes();
        for (const ModelPtr& art : manager->history.bonusModels) {
            art->previewPicture();
        }
        state.counters["rss_loaded_MB"] = rssLoaded;
        state.counters["rss_previews_MB"] = residentMegabytes();
        state.counters["heap_per_art_KB"] = (heapLoaded - heapBefore) * 1024.0 / count;
        state.counters["heap_per_preview_KB"] = (heapMegabytes() - heapLoaded) * 1024.0 / count;
    }
}

} // namespace

// First, so that its resident figures are not inflated by what the other benchmarks freed.
BENCHMARK(BM_ResidentMemory)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLibrary)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();
BENCHMARK(BM_LoadBesideAKeptCopy)->Arg(0)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CommitArt)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EncodeRecords)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IndexText)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveLibrary)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveAfterOneChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
