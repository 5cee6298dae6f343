// The photo screen on a pictures folder of 5,000 photos: reading the folder, the time from opening the
// screen to the first screenful of thumbnails, and scrolling the whole grid (main-thread time per frame,
// memory, decodes on the main thread).
//
// The folder is made once under the system's temporary folder (VELUMO_BENCH_PICTURES overrides): 50
// distinct 2016 × 1512 JPEGs drawn from the shipped sample photos, each with its own EXIF date, and
// 4,950 more names hard-linked to them, so the 5,000 files cost the disk 50 photos while every file is
// opened, dated and decoded on its own.
#include "platform/Foundation.h"
#include "platform/photos/ImageManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ItemTree.h"
#include "platform/ui/Screens.h"
#include "screens/creation/AlbumLibrary.h"
#include "screens/creation/CreationScreens.h"
#include "screens/creation/Photo.h"
#include "screens/creation/PhotoCell.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <benchmark/benchmark.h>

#include <ctime>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Velumo_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_Screens_CreationPlugin)

namespace {

constexpr int kPhotos = 5000;
constexpr int kDistinct = 50;

QString folder() {
    const QString env = qEnvironmentVariable("VELUMO_BENCH_PICTURES");
    return env.isEmpty() ? QDir::tempPath() + QStringLiteral("/velumo-bench-pictures-5000") : env;
}

// The EXIF block of a capture date (APP1, little-endian TIFF, one IFD0 entry pointing to an EXIF IFD with
// DateTimeOriginal): written by hand so the bench needs no EXIF writer.
QByteArray exifDate(const QByteArray& date19) {
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    auto u16 = [&](quint16 v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            tiff.append(char((v >> (8 * i)) & 0xFF));
    };
    u16(1); // IFD0: one entry
    u16(0x8769);
    u16(4);
    u32(1);
    u32(26); // ExifIFD pointer → offset 26
    u32(0);
    u16(1); // EXIF IFD at 26: one entry
    u16(0x9003);
    u16(2);
    u32(20);
    u32(44); // DateTimeOriginal, ASCII 20 → offset 44
    u32(0);
    tiff.append(date19.left(19)).append('\0');
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    const int length = body.size() + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    return segment + body;
}

void makeFolder() {
    const QString root = folder();
    if (QFileInfo::exists(root + QStringLiteral("/done")))
        return;
    QDir(root).removeRecursively();
    QStringList sources;
    const QString res = QStringLiteral(VELUMO_SOURCE_DIR "/resources");
    sources << res + QStringLiteral("/samples/portrait.jpeg");
    for (const QFileInfo& f :
         QDir(res + QStringLiteral("/pictures/stories")).entryInfoList({QStringLiteral("*.jpg")}))
        sources << f.absoluteFilePath();
    for (const QFileInfo& f :
         QDir(res + QStringLiteral("/pictures/themes")).entryInfoList({QStringLiteral("*Before_1.jpg")}))
        sources << f.absoluteFilePath();
    QList<QString> distinct;
    for (int i = 0; i < kDistinct; ++i) {
        QImage photo(2016, 1512, QImage::Format_RGB32);
        const QImage source(sources.at(i % sources.size()));
        QPainter painter(&photo);
        painter.drawImage(photo.rect(), source);
        painter.fillRect(QRect(0, 0, 40 + i * 10, 40), QColor::fromHsv((i * 37) % 360, 200, 220));
        painter.end();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 85);
        const QByteArray date = QStringLiteral("2024:%1:%2 10:00:00")
                                    .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                    .toLatin1();
        jpeg = jpeg.left(2) + exifDate(date) + jpeg.mid(2);
        const QString album = root + QStringLiteral("/Album %1").arg(i % 10, 2, 10, QLatin1Char('0'));
        QDir().mkpath(album);
        const QString path = album + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(jpeg);
        distinct << path;
    }
    for (int i = kDistinct; i < kPhotos; ++i) {
        const QString album = root + QStringLiteral("/Album %1").arg(i % 10, 2, 10, QLatin1Char('0'));
        const QString path = album + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(distinct.at(i % kDistinct)).constData(),
                   QFile::encodeName(path).constData()) != 0)
            QFile::copy(distinct.at(i % kDistinct), path);
    }
    QFile done(root + QStringLiteral("/done"));
    done.open(QIODevice::WriteOnly);
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long rssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// One window with the photo screen for every benchmark.
struct Stage {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<platform::WindowHost> host;
    platform::ViewController* root = nullptr;

    Stage() {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        engine.addImportPath(QStringLiteral("qrc:/"));
        platform::ScreenRegistry::shared().setEngine(&engine);
        platform::Animator::setTimeScale(0);
        screens::registerCreationScreens();
        window.reset(new QQuickWindow());
        window->resize(390, 844);
        window->show();
        host = std::make_unique<platform::WindowHost>(window.get());
        root = new platform::ViewController();
        host->setRootViewController(new platform::NavigationController(root, host.get()));
    }

    void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

    static void collect(QQuickItem* item, QList<PhotoCell*>& into) {
        if (auto* cell = qobject_cast<PhotoCell*>(item))
            into.append(cell);
        for (QQuickItem* child : item->childItems())
            collect(child, into);
    }
    QList<PhotoCell*> cells() const {
        QList<PhotoCell*> list;
        collect(window->contentItem(), list);
        return list;
    }

    // Cells on screen that show their thumbnail, and all on screen.
    std::pair<int, int> visibleFilled(QQuickItem* grid) const {
        int filled = 0, visible = 0;
        const QRectF view = grid->mapRectToScene(QRectF(0, 0, grid->width(), grid->height()));
        for (PhotoCell* c : cells()) {
            if (!c->isVisible() || c->row() < 0)
                continue;
            const QRectF r = c->mapRectToScene(QRectF(0, 0, c->width(), c->height()));
            if (!view.intersects(r))
                continue;
            ++visible;
            if (!c->image().isNull())
                ++filled;
        }
        return {filled, visible};
    }
};

Stage& stage() {
    static Stage* s = [] {
        makeFolder();
        platform::PhotoLibrary::shared().setRoot(folder());
        return new Stage();
    }();
    return *s;
}

Photo* openPhoto(Stage& s, bool cold) {
    if (cold) {
        // A library that has never read the folder, and no thumbnail in the cache.
        platform::PhotoLibrary::shared().setRoot(QString());
        platform::PhotoLibrary::shared().setRoot(folder());
        platform::ImageManager::defaultManager().clearCache();
    }
    auto* nav =
        platform::ScreenRegistry::shared().instantiate(QStringLiteral("Photo"), QStringLiteral("photo"));
    s.root->present(nav, false);
    return qobject_cast<Photo*>(qobject_cast<platform::NavigationController*>(nav)->topViewController());
}

void closePhoto(Stage& s) {
    s.root->dismiss(false);
    for (int i = 0; i < 20; ++i)
        s.pump();
}

QQuickItem* gridOf(Photo* photo) {
    return platform::findNamedItem(photo->view(), QStringLiteral("photoCol"));
}

// False when the screenful did not fill within a minute.
bool waitFirstScreenful(Stage& s, Photo* photo) {
    QQuickItem* grid = nullptr;
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 60000) {
        s.pump();
        s.window->grabWindow();
        if (!grid && photo->isViewLoaded())
            grid = gridOf(photo);
        if (grid) {
            const auto [filled, visible] = s.visibleFilled(grid);
            if (visible > 0 && filled == visible)
                return true;
        }
    }
    return false;
}

} // namespace

// Reading the whole folder: listing, file times and EXIF capture dates of 5,000 files (cold: no dates kept
// from an earlier read).
static void BM_ReadFolder(benchmark::State& state) {
    makeFolder();
    for (auto _ : state) {
        platform::PhotoLibrary::ScanCache cache;
        const auto result = platform::PhotoLibrary::scan(folder(), {}, &cache);
        benchmark::DoNotOptimize(result.assets.size());
        state.counters["pictures"] = double(result.assets.size());
    }
}
BENCHMARK(BM_ReadFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

// From presenting the screen to every cell on screen showing its thumbnail: the folder read off the main
// thread, the chips, the grid, and the first screenful of 400-pixel thumbnails decoded on the pool.
static void BM_OpenToFirstThumbnails(benchmark::State& state) {
    Stage& s = stage();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        Photo* photo = openPhoto(s, state.range(0) == 1);
        if (!waitFirstScreenful(s, photo)) {
            state.SkipWithError("the first screenful of thumbnails did not fill within a minute");
            closePhoto(s);
            break;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.counters["main_cpu_ms"] = threadCpuMs() - cpuStart;
        closePhoto(s);
    }
}
BENCHMARK(BM_OpenToFirstThumbnails)
    ->Arg(1)
    ->ArgName("cold")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_OpenToFirstThumbnails)
    ->Arg(0)
    ->ArgName("cold")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Scrolling the whole grid one screen-third a frame (a fast flick), waiting for nothing: main-thread CPU
// time per frame (bindings, cells, requests; drawing excluded), memory, and decodes on the main thread.
static void BM_ScrollWholeGrid(benchmark::State& state) {
    Stage& s = stage();
    Photo* photo = openPhoto(s, false);
    auto* grid = waitFirstScreenful(s, photo) ? gridOf(photo) : nullptr;
    if (!grid) {
        state.SkipWithError("the photo screen did not show its grid");
        return;
    }
    const long rssBefore = rssKiB();
    for (auto _ : state) {
        long peak = rssBefore;
        double mainMs = 0;
        int frames = 0;
        const double contentHeight = grid->property("contentHeight").toDouble();
        for (double y = 0; y < contentHeight; y += grid->height() / 3) {
            const double t0 = threadCpuMs();
            grid->setProperty("contentY", y);
            s.pump();
            mainMs += threadCpuMs() - t0;
            s.window->grabWindow();
            ++frames;
            if (frames % 20 == 0)
                peak = std::max(peak, rssKiB());
        }
        state.counters["frames"] = frames;
        state.counters["main_ms_per_frame"] = mainMs / frames;
        state.counters["rss_growth_MB"] = (peak - rssBefore) / 1024.0;
        state.counters["cache_MB"] = platform::ImageManager::defaultManager().cacheBytes() / 1048576.0;
        state.counters["live_cells"] = double(s.cells().size());
        state.counters["main_thread_decodes"] =
            platform::ImageManager::defaultManager().mainThreadDecodeCount();
        grid->setProperty("contentY", 0);
        s.pump();
    }
    closePhoto(s);
}
BENCHMARK(BM_ScrollWholeGrid)->Unit(benchmark::kMillisecond)->Iterations(1);
