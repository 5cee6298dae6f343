// The home gallery at scale: a library of 1,000 and of 10,000 arts (real files on disk), the gallery in an
// offscreen window, its first frame, then a scripted scroll from the top to the bottom, one step per frame.
//
// Counters: first_frame_ms (main thread, from the loaded library to the first rendered frame of the
// gallery), the frame intervals of the scroll (the main thread's time for one step: scrolling, cell reuse,
// pictures delivered, rendering; max and 99th percentile), pictures_decoded (decodes done off the main
// thread during the scroll), cache_mb and rss_growth_mb (the picture cache and the process's resident
// memory growth during the scroll; both bounded whatever the library's size), cells (cell views made).
#include "ArtLibrary.h"
#include "app/state/STVHome.h"
#include "library/LibraryFolder.h"
#include "library/ModelManager.h"
#include "platform/Foundation.h"
#include "platform/Picture.h"
#include "platform/UserDefaults.h"
#include "screens/home/HomeArtThumbnails.h"
#include "screens/home/HomeContext.h"
#include "screens/home/HomeImageCollection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Velumo_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_Screens_HomePlugin)

namespace {

double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

void BM_GalleryScroll(benchmark::State& state) {
    const int n = int(state.range(0));
    benchsupport::library(n);
    for (auto _ : state) {
        ModelManager manager;
        STVHome home(manager);
        QTemporaryDir settingsDir;
        platform::UserDefaults defaults(settingsDir.filePath(QStringLiteral("settings.json")));
        screens::HomeContext::replace(&manager, &home, &defaults);
        auto& thumbnails = screens::HomeArtThumbnails::shared();
        thumbnails.clear();
        manager.loadLibrary();
        while (manager.loadState() != ModelManager::LoadState::loaded)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQuickWindow window;
        window.resize(390, 844);
        window.show();
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Velumo.Screens.Home\n"
                          "HomeImageCollection { width: 390; height: 606; cellsPadding: Qt.point(8, 8);"
                          " contentPadding: Qt.point(16, 120); labelHeight: 0; imageHozInset: Qt.point(0, 0);"
                          " imageVezInset: Qt.point(0, 0); cellColor: \"#E8E8ED\" }",
                          QUrl(QStringLiteral("qrc:/bench.qml")));
        QElapsedTimer firstFrame;
        firstFrame.start();
        auto* gallery = qobject_cast<screens::HomeImageCollection*>(component.create());
        if (!gallery) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        gallery->setParentItem(window.contentItem());
        window.grabWindow(); // first drawing, layout pass, render
        const double firstMs = firstFrame.nsecsElapsed() / 1e6;

        const double rssBefore = residentMegabytes();
        double rssMax = rssBefore;
        const int decodesBefore = thumbnails.decodeCount();
        QList<double> intervals;
        const qreal end = gallery->contentSize().height() - gallery->height();
        QElapsedTimer step;
        for (qreal y = 0; y <= end; y += 24) { // 24 points a frame: a brisk, steady scroll
            step.start();
            gallery->setContentOffset({0, y});
            QCoreApplication::processEvents(); // pictures decoded meanwhile are delivered here
            window.grabWindow();
            intervals << step.nsecsElapsed() / 1e6;
            if (intervals.size() % 64 == 0)
                rssMax = std::max(rssMax, residentMegabytes());
        }
        thumbnails.waitForDone();
        QCoreApplication::processEvents();
        rssMax = std::max(rssMax, residentMegabytes());
        std::sort(intervals.begin(), intervals.end());
        state.counters["first_frame_ms"] = firstMs;
        state.counters["frames"] = double(intervals.size());
        state.counters["interval_max_ms"] = intervals.isEmpty() ? 0 : intervals.last();
        state.counters["interval_p99_ms"] =
            intervals.isEmpty()
                ? 0
                : intervals[std::min<qsizetype>(intervals.size() - 1, intervals.size() * 99 / 100)];
        state.counters["interval_median_ms"] = intervals.isEmpty() ? 0 : intervals[intervals.size() / 2];
        state.counters["pictures_decoded"] = double(thumbnails.decodeCount() - decodesBefore);
        state.counters["cache_mb"] = double(thumbnails.cachedBytes()) / (1024.0 * 1024.0);
        state.counters["rss_growth_mb"] = rssMax - rssBefore;
        state.counters["cells"] = double(gallery->cellsMade());
        delete gallery;
        screens::HomeContext::restoreShared();
    }
}
BENCHMARK(BM_GalleryScroll)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
