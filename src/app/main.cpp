// The Velumo app: loads the deployment settings, runs the launch sequence and opens the window.
#include "app/AppDelegate.h"
#include "app/AppOptions.h"
#include "app/screens/AppWindow.h"
#include "app/screens/DesktopActions.h"
#include "platform/Termination.h"
#include "platform/resources/Fonts.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Screens.h"
#include "ui/KitGallery.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Velumo_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_Screens_CreationPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_Screens_HomePlugin)
Q_IMPORT_QML_PLUGIN(Velumo_App_ScreensPlugin)

namespace {

QQuickItem* findVisibleItem(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    // The last child is drawn on top: look there first, so a presented screen wins over the one below.
    const QList<QQuickItem*> children = item->childItems();
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if (QQuickItem* found = findVisibleItem(*it, name))
            return found;
    return nullptr;
}

// A click at the centre of the visible item of that name, as a user's would be.
bool tapItem(QQuickWindow* window, const QString& name) {
    QQuickItem* item = findVisibleItem(window->contentItem(), name);
    if (!item)
        return false;
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // Through the window system's input queue (QtTest's way in), as a real click arrives.
    QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velumo"));
    QCoreApplication::setApplicationName(QStringLiteral("Velumo"));
    // The desktop entry's name (desktop/app.velumo.Velumo.desktop): the window joins its launcher icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.velumo.Velumo"));

    const app::AppOptions options = app::AppOptions::parse(QCoreApplication::arguments());
    if (options.help) {
        std::fputs(qPrintable(app::AppOptions::usage(QStringLiteral("velumo"))), stdout);
        return 0;
    }
    const QString problem = app::applyOptions(options);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "velumo: %s\n", qPrintable(problem));
        return 2;
    }

    app::AppDelegate::didFinishLaunching();
    platform::quitOnTerminationSignals();
    platform::fonts::loadApplicationFonts(platform::Resources::shared());

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The window's first screen is home, at the root of the navigation stack every pushed screen joins.
    std::unique_ptr<QQuickWindow> window(platform::WindowHost::createDefaultWindow());
    const app::AppWindow opened = app::AppWindow::open(engine, *window);
    if (!opened.home) {
        std::fprintf(stderr, "velumo: the home screen could not be loaded\n");
        return 1;
    }
    platform::WindowHost* host = opened.host;
    app::DesktopActions* desktop = opened.desktop;
    window->show();
    app::SceneDelegate::willConnect();

    // --gallery: open the component kit's gallery over the home screen.
    if (options.rest.contains(QStringLiteral("--gallery")))
        ui::KitGallery::open(window.get(), false);

    // --tap NAME,NAME…: click the visible items of those object names one after the other, 0.8 s apart,
    // through the window's own input (demos and documentation screenshots walk the app's real navigation).
    QStringList taps;
    const qsizetype tap = options.rest.indexOf(QStringLiteral("--tap"));
    if (tap >= 0 && tap + 1 < options.rest.size())
        taps = options.rest.at(tap + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < taps.size(); ++i) {
        QTimer::singleShot(int(800 * (i + 1)), window.get(), [window = window.get(), name = taps.at(i)] {
            if (!tapItem(window, name))
                std::fprintf(stderr, "velumo: no visible item %s to tap\n", qPrintable(name));
        });
    }

    // Photo files named on the command line (the desktop entry's "Open With") start a creation, once the
    // first screens are in place.
    QList<QUrl> photos;
    for (qsizetype i = 0; i < options.rest.size(); ++i) {
        const QString& argument = options.rest.at(i);
        if (argument == QLatin1String("--tap") || argument == QLatin1String("--screenshot")) {
            ++i; // their values are no photos, even when a file of that name exists
            continue;
        }
        if (!argument.startsWith(QLatin1Char('-')) && QFileInfo(argument).isFile())
            photos.append(QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()));
    }
    if (!photos.isEmpty()) {
        QTimer::singleShot(700, desktop, [desktop, photos] {
            if (!desktop->openPhotos(photos))
                std::fprintf(stderr, "velumo: %s is not a picture this screen can take\n",
                             qPrintable(photos.first().toLocalFile()));
        });
    }

    // --screenshot FILE: grab the window once it has settled, write it as PNG and quit (reviews, docs).
    const qsizetype shot = options.rest.indexOf(QStringLiteral("--screenshot"));
    if (shot >= 0 && shot + 1 < options.rest.size()) {
        const QString file = options.rest.at(shot + 1);
        QTimer::singleShot(1500 + 800 * int(taps.size()), window.get(), [window = window.get(), file] {
            const bool saved = window != nullptr && window->grabWindow().save(file);
            std::fprintf(saved ? stdout : stderr,
                         saved ? "velumo: screenshot written to %s\n"
                               : "velumo: cannot write the screenshot %s\n",
                         qPrintable(file));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    const int status = QGuiApplication::exec();
    app::AppDelegate::willTerminate();
    // The screens go while their window still stands, the window before the engine that made the layouts.
    host->closeScreens();
    window.reset();
    return status;
}
