// Frame times of a scripted scroll on the hardware renderer (OpenGL; llvmpipe under Xvfb): a grid of 60
// rounded, shadowed picture cells, as the gallery will show them, and the same grid under a sheet whose
// pane blurs it live. Every iteration moves the grid by a few points and waits for the frame; its time is
// the interval between two frame-swapped signals of the window (what the user sees as the frame rate),
// reported as manual time, with the render thread's share of it as a counter. 16.7 ms is 60 frames a
// second.
#include "platform/ui/Animator.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/Screens.h"
#include "platform/ui/Widgets.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Velumo_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_UIPlugin)

namespace {

using Clock = std::chrono::steady_clock;

QImage cellPicture(int seed) {
    QImage image(240, 320, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, 240, 320);
    g.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 160, 240));
    g.setColorAt(1, QColor::fromHsv((seed * 37 + 120) % 360, 200, 120));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::white, 3));
    for (int i = 0; i < 12; ++i)
        p.drawLine(0, i * 30 + seed % 30, 240, i * 25);
    return image;
}

// One window with the grid (and the sheet), shown; frames are timed from the render thread.
struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
    platform::ScrollView* scroll = nullptr;
    std::atomic<long long> lastSwap{0};
    std::atomic<long long> renderStart{0};
    std::atomic<long long> renderNanos{0};
    std::atomic<int> frames{0};

    explicit Scene(bool clippedCells, bool sheet) {
        engine.addImportPath(QStringLiteral("qrc:/"));
        platform::ScreenRegistry::shared().setEngine(&engine);
        window.reset(new QQuickWindow());
        window->resize(390, 844);
        window->setColor(Qt::white);
        // Cells: a rounded panel with a shadow holding a rounded picture; "clipped" cells cut a picture
        // larger than themselves (a layer per cell), as a cell with several children would.
        const QByteArray cell = clippedCells ? R"(
                CustomView {
                    width: 118; height: 150
                    cornerRadius: 16
                    clipsToBounds: true
                    backgroundColor: "#eeeeee"
                    ImageView { x: -10; y: -10; width: 138; height: 170; contentMode: ImageView.ScaleAspectFill }
                })"
                                             : R"(
                CustomView {
                    width: 118; height: 150
                    cornerRadius: 16
                    shadowColor: "#40000000"
                    shadowRadius: 8
                    backgroundColor: "#eeeeee"
                    ImageView { anchors.fill: parent; cornerRadius: 16; contentMode: ImageView.ScaleAspectFill }
                })";
        const QByteArray sheetQml = sheet ? R"(
    VisualEffectView { objectName: "sheet"; y: 424; width: 390; height: 420; cornerRadius: 20 })"
                                          : "";
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Velumo.Platform\nimport Velumo.UI\n"
                          "View { width: 390; height: 844; backgroundColor: \"white\"\n"
                          "  ScrollView { objectName: \"grid\"; anchors.fill: parent\n"
                          "    contentSize: Qt.size(390, 20 * 162 + 20)\n"
                          "    Grid { x: 12; y: 12; columns: 3; spacing: 12\n"
                          "      Repeater { model: 60\n" +
                              cell + "\n      }\n    }\n  }" + sheetQml + "\n}",
                          QUrl(QStringLiteral("qrc:/bench.qml")));
        root = qobject_cast<QQuickItem*>(component.create());
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::abort();
        }
        root->setParentItem(window->contentItem());
        scroll = root->findChild<platform::ScrollView*>(QStringLiteral("grid"));
        int seed = 0;
        for (auto* picture : root->findChildren<platform::ImageView*>())
            picture->setImage(cellPicture(seed++));

        auto now = [] { return Clock::now().time_since_epoch().count(); };
        QObject::connect(
            window.get(), &QQuickWindow::beforeRendering, window.get(), [this, now] { renderStart = now(); },
            Qt::DirectConnection);
        QObject::connect(
            window.get(), &QQuickWindow::afterRendering, window.get(),
            [this, now] { renderNanos += now() - renderStart; }, Qt::DirectConnection);
        QObject::connect(
            window.get(), &QQuickWindow::frameSwapped, window.get(),
            [this, now] {
                lastSwap = now();
                ++frames;
            },
            Qt::DirectConnection);
        window->show();
        waitForFrames(5);
    }
    ~Scene() {
        delete root;
        platform::ScreenRegistry::shared().setEngine(nullptr);
    }

    void waitForFrames(int n) {
        const int target = frames + n;
        QElapsedTimer timer;
        timer.start();
        while (frames < target && timer.elapsed() < 5000) {
            window->update();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    // Moves the grid and waits for the frame that shows it; answers the interval between the last two
    // frames in seconds.
    double scrollOneFrame(qreal& offset, qreal& step) {
        const long long before = lastSwap;
        offset += step;
        const qreal maxOffset = scroll->contentSize().height() - scroll->height();
        if (offset > maxOffset || offset < 0) {
            step = -step;
            offset += 2 * step;
        }
        scroll->setContentOffset({0, offset});
        QElapsedTimer timer;
        timer.start();
        while (lastSwap == before && timer.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return double(lastSwap - before) / 1e9;
    }
};

void runScroll(benchmark::State& state, bool clipped, bool sheet) {
    Scene scene(clipped, sheet);
    if (!platform::drawsWithHardware(scene.window.get())) {
        state.SkipWithError("the window does not render with OpenGL (run under xvfb-run)");
        return;
    }
    qreal offset = 0;
    qreal step = 7;
    for (int i = 0; i < 10; ++i) // warm-up: textures, layers, shaders
        scene.scrollOneFrame(offset, step);
    scene.renderNanos = 0;
    const int startFrames = scene.frames;
    for (auto _ : state)
        state.SetIterationTime(scene.scrollOneFrame(offset, step));
    const int frames = std::max(1, scene.frames - startFrames);
    state.counters["render_ms"] = double(scene.renderNanos) / 1e6 / frames;
}

void ScrollRoundedShadowedCells(benchmark::State& state) {
    runScroll(state, false, false);
}
void ScrollClippedCells(benchmark::State& state) {
    runScroll(state, true, false);
}
void ScrollCellsUnderBlurredSheet(benchmark::State& state) {
    runScroll(state, false, true);
}

BENCHMARK(ScrollRoundedShadowedCells)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Repetitions(3);
BENCHMARK(ScrollClippedCells)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Repetitions(3);
BENCHMARK(ScrollCellsUnderBlurredSheet)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("ui_frame_bench needs an X display with OpenGL: run it under `xvfb-run -a`.\n", stderr);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
