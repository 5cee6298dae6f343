// Screenshots of the result screen from a real library: the newest art opened through the screen registry
// on the window's navigation stack (under home), then put in each state the docs show, one PNG per state.
//
//   velumo-result-shots --library DIR --out DIR [--suffix light|dark]
//
// The appearance follows VELUMO_APPEARANCE. Run under Xvfb for the hardware renderer.
#include "app/state/NotificationNames.h"
#include "app/state/STVResult.h"
#include "library/ModelManager.h"
#include "platform/Foundation.h"
#include "platform/NotificationCenter.h"
#include "platform/resources/Fonts.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screens.h"
#include "screens/creation/CreationScreens.h"
#include "screens/creation/Result.h"
#include "screens/creation/ResultAdjust.h"
#include "screens/creation/ResultImageHandle.h"
#include "screens/creation/ResultRatio.h"
#include "screens/creation/ResultSaveImage.h"
#include "screens/home/Home.h"
#include "screens/home/HomeScreens.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Velumo_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_Screens_CreationPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_Screens_HomePlugin)

namespace {

// Runs the event loop in slices of up to 20 ms for the whole period, so timers, animations and
// rendering keep going; unlike a wait on a condition it never returns early.
void wait(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Returns the word after the first occurrence of the flag. If the flag is missing or is the last
// word, the fallback comes back, so a trailing "--out" counts as absent. For example, "--suffix
// dark" gives "dark".
QString argument(const QStringList& args, const QString& name, const QString& fallback = {}) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString library = argument(args, QStringLiteral("--library"));
    const QString out = argument(args, QStringLiteral("--out"));
    const QString suffix = argument(args, QStringLiteral("--suffix"), QStringLiteral("light"));
    // Both folders are required, but the suffix is not: without it the files end in "-light".
    if (library.isEmpty() || out.isEmpty()) {
        std::fprintf(stderr, "usage: velumo-result-shots --library DIR --out DIR [--suffix NAME]\n");
        return 2;
    }
    QDir().mkpath(out);
    // The library folder becomes the documents directory before the library is loaded below.
    platform::setDocumentsDirectory(library);
    platform::fonts::loadApplicationFonts(platform::Resources::shared());

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    auto& registry = platform::ScreenRegistry::shared();
    // The registry gets the engine before the screens are registered and before anything is
    // instantiated from it.
    registry.setEngine(&engine);
    screens::registerCreationScreens();
    screens::registerHomeScreens();

    std::unique_ptr<QQuickWindow> window(platform::WindowHost::createDefaultWindow());
    auto* host = new platform::WindowHost(window.get(), window.get());
    platform::ViewController* home = registry.instantiate(QString::fromLatin1(screens::Home::layoutName),
                                                          QString::fromLatin1(screens::Home::identifier));
    // Home is the root of the navigation stack, as in the app, so the result screen is pushed over
    // it.
    host->setRootViewController(new platform::NavigationController(home, host));
    window->show();

    ModelManager& manager = ModelManager::shared();
    manager.loadLibrary();
    QElapsedTimer loading;
    loading.start();
    // Polls for up to 10 s. If loading has not finished by then, the run goes on with whatever the
    // history holds, and an empty history ends it with status 1.
    while (manager.loadState() != ModelManager::LoadState::loaded && loading.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const ModelList arts = manager.history.allArts();
    if (arts.isEmpty()) {
        std::fprintf(stderr, "velumo-result-shots: the library in %s has no art\n", qPrintable(library));
        return 1;
    }
    // The first art of the history list is the one shown in every shot.
    screens::Result* screen = screens::Result::openResult(home, arts.first());
    if (!screen) {
        std::fprintf(stderr, "velumo-result-shots: the result screen did not open\n");
        return 1;
    }
    // The push and the first renders take their time on a busy machine.
    wait(3500);
    int failures = 0;
    // Each shot waits 900 ms for the last change to settle, then saves OUT/<name>-<suffix>.png,
    // such as result-single-light.png. A failed write is counted but does not stop the later
    // shots.
    const auto shot = [&](const QString& name) {
        wait(900);
        const QString file = QDir(out).filePath(QStringLiteral("%1-%2.png").arg(name, suffix));
        const bool saved = window->grabWindow().save(file);
        std::printf("%s %s\n", saved ? "wrote" : "cannot write", qPrintable(file));
        failures += saved ? 0 : 1;
    };
    auto& state = STVResult::shared();
    // Each state is set on the shared result state just before its shot, so the picture matches
    // the name of the file.
    state.setRatio(STVResult::Ratio::original, STVResult::Preview::single, true);
    shot(QStringLiteral("result-single"));
    // The toggle runs once before the twin state and once after it, so the ratio panel opens from
    // the single view.
    screen->singleTwinToggle();
    state.setRatio(STVResult::Ratio::square, STVResult::Preview::twin, true);
    shot(QStringLiteral("result-before-after"));
    screen->singleTwinToggle();
    screen->toAspect();
    wait(300);
    state.setRatio(STVResult::Ratio::m4_5, STVResult::Preview::single, true);
    // If no picker is found, the shot is still taken without this call.
    if (auto* picker = screen->view()->findChild<screens::ResultRatioPicker*>())
        picker->markCurrent(false);
    shot(QStringLiteral("result-ratio-4x5"));
    screen->doneAspect();
    screen->toAdjust();
    wait(400);
    if (auto* slider = screen->view()->findChild<screens::ResultAdjustSlider*>()) {
        // The slider's time is set one second in the past, then it is scrolled to the offset
        // computed for 0.35 with its m().
        slider->time = platform::secondsSince1970() - 1;
        slider->scrollTo(false, screens::ResultAdjustSlider::offsetFor(false, 0.35, slider->m()));
    }
    shot(QStringLiteral("result-adjust-ruler"));
    screen->doneAdjust();
    wait(300);
    screen->saveImage();
    shot(QStringLiteral("result-save-sheet"));
    // Calls share with the sheet's shareB; if no sheet is found, the last shot shows the save
    // sheet again.
    if (auto* sheet = screen->view()->findChild<screens::ResultSaveImage*>())
        sheet->share(sheet->shareB());
    shot(QStringLiteral("result-share-sheet"));

    host->closeScreens(); // the screens go while their window stands
    window.reset();
    // Exit status 0 only when every shot was written.
    return failures == 0 ? 0 : 1;
}
