// velumo-creation-shots OUT_DIR: the strength screen (closed and with its theme picker open) and the
// progress screen with the loading effect mid-sweep, in light and dark, as PNG files named
// strength-<appearance>.png, strength-themes-<appearance>.png and load-<appearance>.png.
//
// Everything is real: the sample photo of the resources, the shipped catalogue, gender detection on the
// bundled model, and a generation by the reference service started in this process on loopback with a
// fresh key. The screens are reached as in the app: home at the root of the window's navigation stack, the
// strength screen pushed by its registry name, the progress screen pushed by its "generate" action.
#include "app/state/ArtHelpers.h"
#include "app/state/NotificationNames.h"
#include "generation/AnimeProcessHandle.h"
#include "library/ModelManager.h"
#include "platform/Foundation.h"
#include "platform/NotificationCenter.h"
#include "platform/Picture.h"
#include "platform/UserDefaults.h"
#include "platform/resources/Fonts.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ItemTree.h"
#include "platform/ui/Screens.h"
#include "screens/creation/CreationScreens.h"
#include "screens/creation/Load.h"
#include "screens/creation/LoadImage2.h"
#include "screens/creation/StrengthAdjust.h"
#include "screens/creation/StrengthGender.h"
#include "screens/home/Home.h"
#include "screens/home/HomeScreens.h"
#include "server/Service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

Q_IMPORT_QML_PLUGIN(Velumo_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_Screens_CreationPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_Screens_HomePlugin)

namespace {

bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void pause(int milliseconds) {
    waitFor([] { return false; }, milliseconds);
}

bool save(QQuickWindow* window, const QString& path) {
    const bool ok = window->grabWindow().save(path);
    std::fprintf(ok ? stdout : stderr, ok ? "wrote %s\n" : "cannot write %s\n", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velumo-creation-shots OUT_DIR   (under a display, e.g. xvfb-run -a)\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir temp;
    qputenv("VELUMO_SETTINGS", (temp.path() + QStringLiteral("/settings.json")).toLocal8Bit());
    platform::setDocumentsDirectory(temp.path() + QStringLiteral("/Documents"));
    platform::UserDefaults::standard().setBool(QStringLiteral("strengthShowAlert"), false);
    platform::fonts::loadApplicationFonts(platform::Resources::shared());

    // The reference service with a key made for this run, and the app's client signing with it.
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), 8);
    service::ServiceConfig config;
    config.deployment.secret = QString::fromLatin1(key.toHex());
    config.deployment.tokenID = QStringLiteral("shots");
    config.deployment.animeDirectoryURL = QUrl(QStringLiteral("http://127.0.0.1:1/endpoint/anime/"));
    config.deployment.enhanceDirectoryURL = QUrl(QStringLiteral("http://127.0.0.1:1/endpoint/enhance/"));
    config.port = 0;
    service::GenerationService generationService(config, service::makeBackend(config));
    if (generationService.bind() < 0) {
        std::fprintf(stderr, "velumo-creation-shots: cannot bind a loopback port\n");
        return 1;
    }
    std::thread serving([&] { generationService.run(); });
    const QString base = QString::fromStdString(generationService.ownAddress());
    platform::DeploymentConfig appConfig = config.deployment;
    appConfig.animeDirectoryURL = QUrl(base + QStringLiteral("/endpoint/anime/"));
    appConfig.enhanceDirectoryURL = QUrl(base + QStringLiteral("/endpoint/enhance/"));
    generation::AnimeProcessHandle client(appConfig);
    client.setHostURL(base);
    screens::GenerationServices::current().client = [&]() -> generation::AnimeProcessHandle& {
        return client;
    };
    screens::GenerationServices::current().isConnected = [] { return true; };

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    auto& registry = platform::ScreenRegistry::shared();
    registry.setEngine(&engine);
    screens::registerCreationScreens();
    screens::registerHomeScreens();

    const QImage photo = platform::pictureFromFile(platform::Resources::shared().root() +
                                                   QStringLiteral("/samples/portrait.jpeg"));
    int status = photo.isNull() ? 1 : 0;
    for (const bool dark : {false, true}) {
        if (status != 0)
            break;
        const QString appearance = dark ? QStringLiteral("dark") : QStringLiteral("light");
        platform::InterfaceStyle::shared().setOverride(dark);
        std::unique_ptr<QQuickWindow> window(platform::WindowHost::createDefaultWindow());
        auto* host = new platform::WindowHost(window.get(), window.get());
        platform::ViewController* home = registry.instantiate(QString::fromLatin1(screens::Home::layoutName),
                                                              QString::fromLatin1(screens::Home::identifier));
        auto* navigation = new platform::NavigationController(home, host);
        host->setRootViewController(navigation);
        window->show();
        pause(300);

        // What the photo screen does with a pick: a new art for the theme, the photo as its input, then
        // the strength screen by name.
        ModelManager::shared().newArt(QStringLiteral("Default"));
        storeInputPicture(photo);
        auto* strength = qobject_cast<screens::StrengthAdjust*>(
            registry.instantiate(QStringLiteral("StrengthAdjust"), QStringLiteral("strength")));
        navigation->pushViewController(strength, true);
        auto* genders = qobject_cast<screens::StrengthGender*>(
            platform::findNamedItem(strength->view(), QStringLiteral("genderSwitch")));
        waitFor([&] { return strength->isVisible() && strength->isPhotoLoaded(); }, 10000);
        waitFor([&] { return genders && genders->didLoad() && !genders->isDetecting(); }, 60000);
        pause(900);
        if (!save(window.get(), out + QStringLiteral("/strength-") + appearance + QStringLiteral(".png")))
            status = 1;

        strength->themeSelect();
        pause(1200);
        if (!save(window.get(),
                  out + QStringLiteral("/strength-themes-") + appearance + QStringLiteral(".png")))
            status = 1;
        // Closed as a touch outside the picker closes it.
        platform::NotificationCenter::defaultCenter().post(notification::strengthAdjustThemeSelected);
        pause(400);

        strength->generate();
        screens::Load* load = nullptr;
        waitFor(
            [&] {
                return (load = qobject_cast<screens::Load*>(navigation->topViewController())) &&
                       load->isVisible();
            },
            5000);
        // Mid-sweep: both lines on screen (line 2 joins half a sweep in).
        waitFor(
            [&] {
                return load && load->loadImage() && load->loadImage()->sweep().maxInten > 0.5 &&
                       load->loadImage()->sweep().intensity > 0.55;
            },
            10000);
        if (!load ||
            !save(window.get(), out + QStringLiteral("/load-") + appearance + QStringLiteral(".png")))
            status = 1;
        // Let the generation end before the window goes.
        waitFor([&] { return navigation->topViewController() != load; }, 60000);
        host->closeScreens(); // the screens go while their window stands
        window.reset();
        ModelManager::shared().model = nullptr;
    }
    generationService.stop();
    serving.join();
    return status;
}
