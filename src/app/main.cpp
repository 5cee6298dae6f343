// The Velumo app: loads the deployment settings, runs the launch sequence and opens the window.
#include "app/AppDelegate.h"
#include "app/AppOptions.h"
#include "platform/resources/Fonts.h"
#include "platform/resources/Resources.h"
#include "ui/KitGallery.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Velumo_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_UIPlugin)

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velumo"));
    QCoreApplication::setApplicationName(QStringLiteral("Velumo"));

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
    platform::fonts::loadApplicationFonts(platform::Resources::shared());

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Velumo/App/qml/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        std::fprintf(stderr, "velumo: the main window could not be loaded\n");
        return 1;
    }
    app::SceneDelegate::willConnect();

    // --gallery: open the component kit's gallery over the home screen.
    if (options.rest.contains(QStringLiteral("--gallery")))
        ui::KitGallery::open(qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst()), false);

    // --screenshot FILE: grab the window once it has settled, write it as PNG and quit (reviews, docs).
    const qsizetype shot = options.rest.indexOf(QStringLiteral("--screenshot"));
    if (shot >= 0 && shot + 1 < options.rest.size()) {
        const QString file = options.rest.at(shot + 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        QTimer::singleShot(1500, window, [window, file] {
            const bool saved = window != nullptr && window->grabWindow().save(file);
            std::fprintf(saved ? stdout : stderr,
                         saved ? "velumo: screenshot written to %s\n"
                               : "velumo: cannot write the screenshot %s\n",
                         qPrintable(file));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return QGuiApplication::exec();
}
