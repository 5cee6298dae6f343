// The creation screens on screen, in a phone-sized window with the real layouts.
// Frame intervals of the progress screen while the loading effect plays: the art under work holds a photo,
// the screen is pushed as the strength screen pushes it, and the generation request goes to a loopback server
// that takes it and never answers, so the effect runs for the whole measurement. Nothing drives the frames
// but the screen itself (the effect's 20 ms tick and the loader's animation), so the interval between two
// presented frames is what a person sees. The first second (the request's preparation at the tap, the
// screen's first frames) is reported apart from the steady state. Latency of the result screen's adjustment
// ruler: from a ruler step to the first frame presented after the after pane received its new display render,
// on a 2048 × 3072 art. Run under Xvfb for the hardware renderer:  xvfb-run -a
// build/bench/effect/progress_frame_bench
#include "app/state/ArtHelpers.h"
#include "app/state/NotificationNames.h"
#include "generation/AnimeProcessHandle.h"
#include "imaging/ModelAdjust.h"
#include "library/LibraryFolder.h"
#include "library/ModelManager.h"
#include "platform/DeploymentConfig.h"
#include "platform/Foundation.h"
#include "platform/NotificationCenter.h"
#include "platform/resources/Fonts.h"
#include "platform/resources/Resources.h"
#include "platform/ui/ItemTree.h"
#include "platform/ui/Screens.h"
#include "screens/creation/CreationScreens.h"
#include "screens/creation/Load.h"
#include "screens/creation/LoadImage2.h"
#include "screens/creation/Result.h"
#include "screens/creation/ResultAdjust.h"
#include "screens/creation/ResultImageHandle.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

Q_IMPORT_QML_PLUGIN(Velumo_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_Screens_CreationPlugin)

namespace {

// A portrait photo of camera size with detail everywhere, so that the effect's lines have edges to follow.
QImage photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(120, 170, 220));
    sky.setColorAt(1, QColor(60, 90, 60));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator random(7);
    for (int i = 0; i < 400; ++i) {
        p.setBrush(QColor::fromHsv(random.bounded(360), 120 + random.bounded(120), 80 + random.bounded(170)));
        p.setPen(Qt::NoPen);
        const int r = 10 + random.bounded(width / 12);
        p.drawEllipse(QPoint(random.bounded(width), random.bounded(height)), r, r);
    }
    p.setBrush(QColor(225, 180, 150));
    p.drawEllipse(QPointF(width / 2.0, height / 2.5), width / 6.0, height / 4.0);
    return image;
}

// Takes every connection and every byte, answers nothing.
class SilentServer : public QTcpServer {
public:
    SilentServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        });
        listen(QHostAddress::LocalHost);
    }
};

struct Stage {
    QTemporaryDir documents;
    QQmlEngine engine;
    SilentServer server;
    std::unique_ptr<generation::AnimeProcessHandle> client;
    std::unique_ptr<QQuickWindow> window;
    platform::WindowHost* host = nullptr;
    platform::NavigationController* navigation = nullptr;

    Stage() {
        platform::setDocumentsDirectory(documents.path());
        engine.addImportPath(QStringLiteral("qrc:/"));
        platform::ScreenRegistry::shared().setEngine(&engine);
        platform::fonts::loadApplicationFonts(platform::Resources::shared());
        screens::registerCreationScreens();

        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
        platform::DeploymentConfig config;
        config.animeDirectoryURL = QUrl(base + QStringLiteral("/endpoint/anime/"));
        config.enhanceDirectoryURL = QUrl(base + QStringLiteral("/endpoint/enhance/"));
        QByteArray key(32, Qt::Uninitialized); // signs requests nobody checks
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), 8);
        config.secret = QString::fromLatin1(key.toHex());
        config.tokenID = QStringLiteral("bench");
        client = std::make_unique<generation::AnimeProcessHandle>(config);
        client->setHostURL(base);
        screens::GenerationServices::current().client = [this]() -> generation::AnimeProcessHandle& {
            return *client;
        };
        screens::GenerationServices::current().isConnected = [] { return true; };

        auto& registry = platform::ScreenRegistry::shared();
        registry.registerScreen(QStringLiteral("BenchRoot"), QStringLiteral("root"), QUrl());
        window.reset(platform::WindowHost::createDefaultWindow());
        host = new platform::WindowHost(window.get(), window.get());
        navigation = new platform::NavigationController(
            registry.instantiate(QStringLiteral("BenchRoot"), QStringLiteral("root")), host);
        host->setRootViewController(navigation);
        window->show();
    }
    ~Stage() {
        host->setRootViewController(nullptr);
        window.reset();
        platform::setDocumentsDirectory(QString());
    }
};

// The intervals between the frames presented during `ms` milliseconds.
QList<double> presentedFrames(QQuickWindow* window, int ms) {
    QList<double> intervals;
    QElapsedTimer clock;
    qint64 last = -1;
    // The signal comes queued from the render thread: a frame posted before the end must not reach this
    // call's locals after it returned, so the connection lives on an object of this call.
    QObject guard;
    QObject::connect(window, &QQuickWindow::frameSwapped, &guard, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            intervals << (now - last) / 1e6;
        last = now;
    });
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return intervals;
}

struct Figures {
    double mean = 0, p99 = 0, max = 0;
    int over = 0;
};

Figures figures(QList<double> intervals) {
    Figures f;
    if (intervals.isEmpty())
        return f;
    std::sort(intervals.begin(), intervals.end());
    double sum = 0;
    for (double d : intervals) {
        sum += d;
        f.over += d > 34 ? 1 : 0;
    }
    f.mean = sum / double(intervals.size());
    f.p99 = intervals[qsizetype(0.99 * double(intervals.size() - 1))];
    f.max = intervals.last();
    return f;
}

// The photo's size is the argument (long side in pixels; 4032 is a 12-megapixel camera photo).
void BM_ProgressScreenFrames(benchmark::State& state) {
    static Stage* stage = new Stage; // screens die before the engine otherwise
    const int longSide = int(state.range(0));
    const QImage picture = photo(longSide * 3 / 4, longSide);
    for (auto _ : state) {
        ModelManager::shared().newArt(QStringLiteral("Default"));
        storeInputPictureAndPrepare(picture);
        auto* load = platform::ScreenRegistry::shared().instantiate(
            QString::fromLatin1(screens::Load::layoutName), QString::fromLatin1(screens::Load::identifier));
        QElapsedTimer push;
        push.start();
        stage->navigation->pushViewController(load, true);
        const double pushMs = push.nsecsElapsed() / 1e6;
        const QList<double> start = presentedFrames(stage->window.get(), 1000);
        const QList<double> steady = presentedFrames(stage->window.get(), 5000);
        auto* effect = qobject_cast<screens::Load*>(load)->loadImage();
        const int effectFrames = effect ? effect->framesShown() : 0;
        stage->navigation->popViewController(false);
        QCoreApplication::processEvents();

        const Figures first = figures(start);
        const Figures rest = figures(steady);
        state.counters["push_ms"] = pushMs;
        state.counters["start_max_ms"] = first.max;
        state.counters["frames"] = double(steady.size());
        state.counters["mean_ms"] = rest.mean;
        state.counters["p99_ms"] = rest.p99;
        state.counters["max_ms"] = rest.max;
        state.counters["over_34ms"] = rest.over;
        state.counters["effect_frames"] = effectFrames;
        state.SetIterationTime(5.0);
    }
}
BENCHMARK(BM_ProgressScreenFrames)
    ->Arg(1600)
    ->Arg(4032)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Each ruler step is posted as the ruler posts it, one at a time with the screen idle in between (a step
// every 150 ms), through the saturation control.
void BM_RulerStepToScreen(benchmark::State& state) {
    static Stage* stage = new Stage;
    const ModelPtr art = Model::create();
    art->attachInput(0.5);
    art->_imageInput->setImageInput(photo(1024, 1536));
    const QImage output = photo(2048, 3072).mirrored(true, false);
    library::writePicture(output, library::artFilePath(art->outputName));
    art->imageOutput = output;
    art->imageSize = QSizeF(output.size());
    auto* result = screens::Result::openResult(stage->navigation->topViewController(), art);
    if (!result || !result->gallery()) {
        state.SkipWithError("the result screen did not open");
        return;
    }
    screens::ResultGallery* gallery = result->gallery();
    presentedFrames(stage->window.get(), 1500); // the screen settles and shows its first display render
    result->toAdjust();
    auto* row = qobject_cast<screens::ResultAdjustStack*>(
        platform::findNamedItem(stage->window->contentItem(), QStringLiteral("adjustRow")));
    if (!row) {
        state.SkipWithError("no adjustment row");
        return;
    }
    row->select(row->views().at(int(imaging::ModelAdjustType::saturation)), true);
    presentedFrames(stage->window.get(), 500);

    QList<double> latencies;
    QList<double> renders; // the step to the display render reaching the pane: the rest is the frame
    for (auto _ : state) {
        for (int step = 0; step < 40; ++step) {
            const double value = (step % 20) / 10.0 - 1.0;
            QElapsedTimer clock;
            bool shown = false;
            double latency = -1;
            QEventLoop loop;
            auto onDisplayed = QObject::connect(gallery, &screens::ResultGallery::displayed, &loop, [&] {
                if (!shown)
                    renders << clock.nsecsElapsed() / 1e6;
                shown = true;
            });
            auto onFrame = QObject::connect(stage->window.get(), &QQuickWindow::frameSwapped, &loop, [&] {
                if (shown && latency < 0) {
                    latency = clock.nsecsElapsed() / 1e6;
                    loop.quit();
                }
            });
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
            clock.start();
            platform::NotificationCenter::defaultCenter().post(notification::resultAdjustChange, value);
            loop.exec();
            QObject::disconnect(onDisplayed);
            QObject::disconnect(onFrame);
            latencies << (latency < 0 ? 2000 : latency);
            presentedFrames(stage->window.get(), 150);
        }
    }
    result->doneAdjust();
    while (stage->navigation->viewControllers().size() > 1)
        stage->navigation->popViewController(false);
    QCoreApplication::processEvents();
    const Figures f = figures(latencies);
    state.counters["steps"] = double(latencies.size());
    state.counters["mean_ms"] = f.mean;
    state.counters["p99_ms"] = f.p99;
    state.counters["max_ms"] = f.max;
    state.counters["render_mean_ms"] = figures(renders).mean;
    state.counters["render_max_ms"] = figures(renders).max;
    state.counters["over_50ms"] =
        double(std::count_if(latencies.begin(), latencies.end(), [](double d) { return d > 50; }));
}
BENCHMARK(BM_RulerStepToScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
