// Frame intervals of the theme page while it scrolls and of the preview carousel while it swipes, in a
// phone-sized window with the real layouts and pictures. Each frame moves the content a fixed step, so the
// interval between presented frames is what a person sees. Counters: the longest interval, the 99th
// percentile, the frames over 34 ms, decodes on the main thread, and the process's resident memory after
// every theme's pictures were shown (with the picture caches' share), and the process's CPU time per frame.
#include "app/state/STVPreview.h"
#include "catalogue/Defaults.h"
#include "platform/resources/Fonts.h"
#include "platform/resources/Resources.h"
#include "platform/ui/ItemTree.h"
#include "platform/ui/Screens.h"
#include "screens/home/HomeCarousel.h"
#include "screens/home/HomePreview.h"
#include "screens/home/HomeScreens.h"
#include "screens/home/HomeThemePage.h"
#include "screens/home/HomeThemePagePictures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Velumo_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_Screens_HomePlugin)

namespace {

class PageScreen : public platform::ViewController {
protected:
    QQuickItem* loadView() override {
        QQmlComponent component(platform::ScreenRegistry::shared().engine(),
                                QUrl(QStringLiteral("qrc:/Velumo/Screens/Home/HomeThemePage.qml")));
        auto* item = qobject_cast<QQuickItem*>(component.create());
        if (!item)
            qFatal("%s", qPrintable(component.errorString()));
        return item;
    }
};

struct App {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    platform::WindowHost* host = nullptr;
    PageScreen* page = nullptr;

    App() {
        engine.addImportPath(QStringLiteral("qrc:/"));
        platform::ScreenRegistry::shared().setEngine(&engine);
        platform::fonts::loadApplicationFonts(platform::Resources::shared());
        screens::registerHomeScreens();
        window.reset(platform::WindowHost::createDefaultWindow());
        host = new platform::WindowHost(window.get(), window.get());
        page = new PageScreen();
        host->setRootViewController(new platform::NavigationController(page, host));
        window->show();
    }
    ~App() {
        host->setRootViewController(nullptr);
        window.reset();
    }
};

App& app() {
    static App* a = new App; // lives to the end of the process: screens die before the engine otherwise
    return *a;
}

qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// CPU time of the whole process (every thread: ours, the render thread, the software rasteriser's), ms. Less
// bent by other work on the machine than the intervals are.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs `frames` presented frames, calling `step(i)` before each; answers the intervals between them (ms).
QList<double> runFrames(QQuickWindow* window, int frames, const std::function<void(int)>& step) {
    QList<double> intervals;
    QElapsedTimer clock;
    qint64 last = -1;
    int frame = 0;
    QEventLoop loop;
    // Frames come queued from the render thread: one posted before the end must not reach this call's
    // locals after it returned, so the connection lives on the call's own loop.
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            intervals << (now - last) / 1e6;
        last = now;
        if (++frame >= frames) {
            loop.quit();
            return;
        }
        step(frame);
        window->update();
    });
    clock.start();
    step(0);
    window->update();
    loop.exec();
    return intervals;
}

void report(benchmark::State& state, QList<double> intervals, double cpuStartMs) {
    const double cpu = processCpuMs() - cpuStartMs;
    std::sort(intervals.begin(), intervals.end());
    const double longest = intervals.isEmpty() ? 0 : intervals.last();
    const double p99 = intervals.isEmpty() ? 0 : intervals[qsizetype(0.99 * double(intervals.size() - 1))];
    double sum = 0;
    int over = 0;
    for (double d : intervals) {
        sum += d;
        over += d > 34 ? 1 : 0;
    }
    state.counters["frames"] = double(intervals.size());
    state.counters["cpu_ms_per_frame"] = intervals.isEmpty() ? 0 : cpu / double(intervals.size());
    state.counters["mean_ms"] = intervals.isEmpty() ? 0 : sum / double(intervals.size());
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = longest;
    state.counters["over_34ms"] = over;
    state.counters["main_thread_decodes"] = screens::ThemePictures::shared().mainThreadDecodeCount();
    state.counters["decodes"] = screens::ThemePictures::shared().decodeCount();
    state.counters["rss_MiB"] = double(residentKiB()) / 1024;
    state.counters["reduced_cache_MiB"] = double(screens::ThemePictures::shared().cachedBytes()) / (1 << 20);
    state.SetIterationTime(sum / 1000);
}

// Scrolls the page from top to bottom and back, 6 points a frame, then every row from start to end.
void BM_ThemePageScroll(benchmark::State& state) {
    App& a = app();
    QQuickItem* root = a.page->view();
    auto* scroll = platform::findNamedItem(root, QStringLiteral("themePageScroll"));
    for (auto _ : state) {
        const double cpu = processCpuMs();
        QList<double> intervals;
        const qreal bottom =
            std::max<qreal>(0, scroll->property("contentHeight").toReal() - scroll->height());
        const int down = int(bottom / 6);
        intervals << runFrames(a.window.get(), 2 * down, [&](int i) {
            const qreal y = i < down ? i * 6.0 : (2 * down - i) * 6.0;
            scroll->setProperty("contentY", y);
        });
        for (const char* row : {"featuredRow", "circleRow", "allFiltersRow", "forYouRow"}) {
            auto* flick = platform::findNamedItem(root, QString::fromLatin1(row));
            // Bring the row into view, then run it sideways.
            auto* content = scroll->property("contentItem").value<QQuickItem*>();
            scroll->setProperty("contentY",
                                std::clamp<qreal>(flick->mapToItem(content, QPointF()).y() - 200, 0, bottom));
            const qreal end =
                std::max<qreal>(0, flick->property("contentWidth").toReal() - flick->width() + 40);
            const int steps = int(end / 8);
            intervals << runFrames(a.window.get(), steps,
                                   [&](int i) { flick->setProperty("contentX", i * 8.0 - 20); });
        }
        report(state, intervals, cpu);
    }
}
BENCHMARK(BM_ThemePageScroll)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Opens the preview on all 20 themes and swipes through every one of them twice, a card at a time.
void BM_CarouselSwipe(benchmark::State& state) {
    App& a = app();
    STVPreview::shared().modelName = Defaults::allFilters().first()->name;
    STVPreview::shared().setCollections(Defaults::allFilters());
    screens::showcase::presentPreview(a.page->view());
    QCoreApplication::processEvents();
    auto* preview = qobject_cast<screens::HomePreview*>(a.host->topViewController());
    if (!preview || !preview->col()) {
        state.SkipWithError("the preview did not open");
        return;
    }
    screens::HomeCarousel* carousel = preview->col();
    runFrames(a.window.get(), 60, [](int) {}); // the sheet slides in
    for (auto _ : state) {
        const qreal step = carousel->cardWidth() + carousel->spacing();
        const int cards = 2 * int(Defaults::allFilters().size());
        const int perCard = 12; // a swipe of a card in 12 frames
        const qreal start = carousel->contentOffsetX();
        const double cpu = processCpuMs();
        const QList<double> intervals = runFrames(a.window.get(), cards * perCard, [&](int i) {
            carousel->setContentOffsetX(start + step * i / perCard);
        });
        report(state, intervals, cpu);
    }
    preview->dismiss(false);
}
BENCHMARK(BM_CarouselSwipe)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
