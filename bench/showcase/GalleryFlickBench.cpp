// Flicking the home gallery of 10,000 arts (real files on disk) in a phone-sized offscreen window: flicks
// made of pointer events through the window (press, moves of 40 points every 16 ms, release: the fastest
// glide), down the list, into its end (the bounce and the return), and back up. Each glide runs on Qt
// Quick's own clock; the interval between presented frames is what a person sees.
//
// Counters: max_ms (the longest frame interval during the glides; goal 34), p99_ms, mean_ms, over_34ms,
// frames, travelled (points the glides moved the gallery), cells (cell views made: reused, not one per art),
// cpu_ms_per_frame (the process's CPU time over the glides per frame: less bent by a busy machine).
#include "ArtLibrary.h"
#include "app/state/STVHome.h"
#include "platform/UserDefaults.h"
#include "screens/home/HomeArtThumbnails.h"
#include "screens/home/HomeContext.h"
#include "screens/home/HomeImageCollection.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

Q_IMPORT_QML_PLUGIN(Velumo_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_Screens_HomePlugin)

namespace {

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A flick of the finger upwards (`up` false: the content moves down the list) over the gallery's middle.
void fling(QQuickWindow* window, bool up) {
    const QPoint from(195, up ? 300 : 700);
    const int step = up ? 40 : -40;
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    QPoint p = from;
    for (int i = 0; i < 8; ++i) {
        p.ry() += step;
        QTest::mouseMove(window, p, 16);
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, p, 16);
}

void BM_GalleryFlick(benchmark::State& state) {
    const int n = int(state.range(0));
    benchsupport::library(n);
    for (auto _ : state) {
        ModelManager manager;
        STVHome home(manager);
        QTemporaryDir settingsDir;
        platform::UserDefaults defaults(settingsDir.filePath(QStringLiteral("settings.json")));
        screens::HomeContext::replace(&manager, &home, &defaults);
        screens::HomeArtThumbnails::shared().clear();
        manager.loadLibrary();
        while (manager.loadState() != ModelManager::LoadState::loaded)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQuickWindow window;
        window.resize(390, 844);
        window.show();
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport Velumo.Screens.Home\n"
            "HomeImageCollection { y: 120; width: 390; height: 724; cellsPadding: Qt.point(8, 8);"
            " contentPadding: Qt.point(16, 16); labelHeight: 0; imageHozInset: Qt.point(0, 0);"
            " imageVezInset: Qt.point(0, 0); cellColor: \"#E8E8ED\" }",
            QUrl(QStringLiteral("qrc:/bench.qml")));
        auto* gallery = qobject_cast<screens::HomeImageCollection*>(component.create());
        if (!gallery) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        gallery->setParentItem(window.contentItem());
        window.grabWindow(); // first drawing and layout
        QTest::qWait(200);

        QList<double> intervals;
        QElapsedTimer clock;
        clock.start();
        qint64 last = -1;
        QObject counting;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &counting, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0 && gallery->isDecelerating())
                intervals << (now - last) / 1e6;
            last = now;
        });
        double cpuMs = 0;
        const auto glide = [&](bool up) {
            last = -1;
            const double cpuStart = processCpuMs();
            fling(&window, up);
            // Wait on the event loop itself: polling it would spend the CPU time measured here.
            QEventLoop loop;
            QObject::connect(gallery, &platform::ScrollView::decelerationChanged, &loop, [&] {
                if (!gallery->isDecelerating())
                    loop.quit();
            });
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            if (gallery->isDecelerating())
                loop.exec();
            cpuMs += processCpuMs() - cpuStart;
        };
        const qreal start = 2000;
        gallery->setContentOffset({0, start});
        QTest::qWait(100);
        for (int i = 0; i < 8; ++i)
            glide(false);
        const qreal travelled = gallery->contentOffset().y() - start;
        // Into the end: the glide runs past it and returns.
        const qreal end = gallery->contentSize().height() - gallery->height();
        gallery->setContentOffset({0, end - 600});
        QTest::qWait(100);
        glide(false);
        for (int i = 0; i < 4; ++i)
            glide(true);

        std::sort(intervals.begin(), intervals.end());
        double sum = 0;
        int over = 0;
        for (double d : intervals) {
            sum += d;
            over += d > 34 ? 1 : 0;
        }
        state.counters["frames"] = double(intervals.size());
        state.counters["max_ms"] = intervals.isEmpty() ? 0 : intervals.last();
        state.counters["p99_ms"] =
            intervals.isEmpty() ? 0 : intervals[qsizetype(0.99 * double(intervals.size() - 1))];
        state.counters["mean_ms"] = intervals.isEmpty() ? 0 : sum / double(intervals.size());
        state.counters["over_34ms"] = over;
        state.counters["travelled"] = travelled;
        state.counters["cells"] = double(gallery->cellsMade());
        state.counters["cpu_ms_per_frame"] = intervals.isEmpty() ? 0 : cpuMs / double(intervals.size());
        screens::HomeArtThumbnails::shared().waitForDone();
        delete gallery;
        screens::HomeContext::restoreShared();
    }
}
BENCHMARK(BM_GalleryFlick)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
