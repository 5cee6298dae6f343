// Screenshots of the theme page, a story and the theme preview, light and dark. The window is built as the
// app builds it (window host, navigation stack, the registry's home screen); when home does not show the
// theme page yet, a screen showing only the page stands in for it. Everything past the first screen is
// reached by clicks. Favourites go to a settings file in a temporary folder, never the user's.
#include "catalogue/Defaults.h"
#include "catalogue/Favorites.h"
#include "platform/resources/Fonts.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ItemTree.h"
#include "platform/ui/Screens.h"
#include "screens/home/HomeCrossGallery.h"
#include "screens/home/HomePreviewStack.h"
#include "screens/home/HomeRectangleGallery.h"
#include "screens/home/HomeScreens.h"
#include "screens/home/HomeThemePageWipe.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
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

void wait(int ms) {
    QTest::qWait(ms);
}

void click(QQuickWindow* window, const QPointF& scene) {
    QTest::mouseClick(window, Qt::LeftButton, {}, scene.toPoint());
    wait(50);
}

bool shoot(QQuickWindow* window, const QString& file) {
    const bool ok = window->grabWindow().save(file);
    std::fprintf(ok ? stdout : stderr, ok ? "written %s\n" : "cannot write %s\n", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir settings;
    qputenv("VELUMO_SETTINGS", (settings.path() + QStringLiteral("/preferences.json")).toLocal8Bit());
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screens/home");
    QDir().mkpath(out);
    platform::fonts::loadApplicationFonts(platform::Resources::shared());
    for (int i : {1, 6, 12})
        addFavoriteTheme(Defaults::allFilters().at(i));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    platform::ScreenRegistry::shared().setEngine(&engine);
    screens::registerHomeScreens();
    std::unique_ptr<QQuickWindow> window(platform::WindowHost::createDefaultWindow());
    auto* host = new platform::WindowHost(window.get(), window.get());
    platform::ViewController* root =
        platform::ScreenRegistry::shared().instantiate(QStringLiteral("Main"), QStringLiteral("home"));
    if (!root || !platform::findNamedItem(root->view(), QStringLiteral("themePageScroll"))) {
        delete root;
        root = new PageScreen();
    }
    host->setRootViewController(new platform::NavigationController(root, host));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        std::fprintf(stderr, "velumo-showcase-shots: the window was never shown\n");
        return 1;
    }

    bool ok = true;
    for (bool dark : {false, true}) {
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        platform::InterfaceStyle::shared().setOverride(dark);
        QQuickItem* page = root->view();
        auto* scroll = platform::findNamedItem(page, QStringLiteral("themePageScroll"));
        scroll->setProperty("contentY", 0);
        wait(3000); // every picture arrived and faded in, on a busy machine too
        ok &= shoot(window.get(), out + QStringLiteral("/theme-page") + suffix);

        // Scrolled down to the round tiles and the section rows.
        scroll->setProperty("contentY", 520);
        wait(2500);
        ok &= shoot(window.get(), out + QStringLiteral("/theme-page-rows") + suffix);
        scroll->setProperty("contentY", 0);
        wait(300);

        // A story: a click on the second strip of the panorama.
        auto* cross = qobject_cast<screens::HomeCrossGallery*>(
            platform::findNamedItem(page, QStringLiteral("crossGallery")));
        const qreal a = cross->panelWidth(), s = cross->space();
        click(window.get(), cross->mapToScene(QPointF(a + s + a / 2, cross->imageRect().center().y())));
        wait(1500);
        ok &= shoot(window.get(), out + QStringLiteral("/story") + suffix);
        if (auto* story = host->topViewController(); story && story != root)
            QMetaObject::invokeMethod(story, "close");
        wait(1200);

        // The preview: a click on the second featured card, then on the third sample.
        auto* featured = platform::findNamedItem(page, QStringLiteral("featuredArts"));
        auto* content = scroll->property("contentItem").value<QQuickItem*>();
        scroll->setProperty("contentY", featured->mapToItem(content, QPointF()).y() - 300);
        wait(300);
        auto* card = qobject_cast<screens::HomeRectangleGallery*>(featured)->cards().value(1);
        click(window.get(), card->mapToScene(QPointF(card->width() / 2, card->height() / 2)));
        wait(1500);
        ok &= shoot(window.get(), out + QStringLiteral("/preview") + suffix);
        if (auto* strip = qobject_cast<screens::HomePreviewStack*>(
                platform::findNamedItem(window->contentItem(), QStringLiteral("sampleStrip")))) {
            if (QQuickItem* third = strip->arrangedSubviews().value(2))
                click(window.get(), third->mapToScene(QPointF(third->width() / 2, third->height() / 2)));
            wait(1200);
            ok &= shoot(window.get(), out + QStringLiteral("/preview-sample") + suffix);
        }
        if (auto* preview = host->topViewController(); preview && preview != root)
            QMetaObject::invokeMethod(preview, "close");
        wait(1200);
    }
    host->closeScreens(); // the screens go while their window stands
    window.reset();
    return ok ? 0 : 1;
}
