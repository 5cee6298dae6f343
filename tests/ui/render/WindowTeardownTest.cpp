// Views leaving their window, with the hardware renderer (where a rounded clip is a layer whose effect items
// sit beside the view): no item may keep a window it has left, and the app's screens go while the window
// still stands. This binary also runs in the sanitizer build, where an item touching its dead window's event
// delivery is a reported use after free.
#include "UiStage.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/Screens.h"
#include "platform/ui/View.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using platform::NavigationController;
using platform::ScreenRegistry;
using platform::View;
using platform::ViewController;
using platform::WindowHost;

namespace {

// The items under `root` (itself included) that still name a window, by class and name.
std::string itemsInAWindow(QQuickItem* root) {
    QStringList found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->window())
            found << QString::fromLatin1(item->metaObject()->className()) + QLatin1Char(' ') +
                         item->objectName();
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    return found.join(QStringLiteral(", ")).toStdString();
}

View* tileIn(QQuickItem* root) {
    if (root->objectName() == QLatin1String("tile"))
        return qobject_cast<View*>(root);
    for (QQuickItem* child : root->childItems())
        if (View* found = tileIn(child))
            return found;
    return nullptr;
}

// Polish (first drawings, layouts, layers), then a rendered frame.
void settle(QQuickWindow* window) {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        window->grabWindow();
    }
    QCoreApplication::processEvents();
}

const QColor kField(0, 160, 0);
const QColor kRed(255, 0, 0);

// A rounded, clipping view with a red child that reaches past its corners, inside a plain item (a cell),
// on a green field: where the corners are cut the field shows.
constexpr const char* kCell = R"(
Item {
    width: 240; height: 160
    View {
        objectName: "tile"
        x: 20; y: 20; width: 200; height: 120
        cornerRadius: 40
        clipsToBounds: true
        View { x: -20; y: -20; width: 240; height: 160; backgroundColor: "#ff0000" }
    }
})";

struct Window {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window{new QQuickWindow()};

    Window() {
        engine.addImportPath(QStringLiteral("qrc:/"));
        window->resize(320, 240);
        window->setColor(kField);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(platform::drawsWithHardware(window.get()))
            << "these tests must run with OpenGL (xvfb-run starts an X server with Mesa)";
    }
    QQuickItem* make(const char* qml, QQuickItem* parent) {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Velumo.Platform\n") + qml,
                          QUrl(QStringLiteral("qrc:/cell.qml")));
        auto* item = qobject_cast<QQuickItem*>(component.create());
        EXPECT_NE(item, nullptr) << component.errorString().toStdString();
        if (item && parent) {
            item->setParent(parent); // goes with it
            item->setParentItem(parent);
        }
        return item;
    }
};

} // namespace

TEST(ViewLayer, ARoundedClipLeavesTheWindowWithItsView) {
    // However the clipped view reaches the window, its layer cuts the corners, and once its cell leaves the
    // window neither the view nor the layer's items beside it keep that window.
    struct Case {
        const char* how;
        std::function<QQuickItem*(Window&)> arrive;
    };
    const Case cases[] = {
        {"built apart, arriving with its cell (a screen's layout, a collection's new cell)",
         [](Window& w) {
             QQuickItem* cell = w.make(kCell, nullptr);
             cell->setParentItem(w.window->contentItem());
             return cell;
         }},
        {"deeper: its cell arrives inside another item",
         [](Window& w) {
             QQuickItem* outer = w.make("Item { width: 320; height: 240 }", nullptr);
             w.make(kCell, outer);
             outer->setParentItem(w.window->contentItem());
             return outer;
         }},
        {"clipping turned on once it is in the window",
         [](Window& w) {
             QQuickItem* cell = w.make(kCell, nullptr);
             auto* tile = tileIn(cell);
             tile->setClipsToBounds(false);
             cell->setParentItem(w.window->contentItem());
             settle(w.window.get());
             tile->setClipsToBounds(true);
             return cell;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Window w;
        QQuickItem* cell = c.arrive(w);
        ASSERT_NE(cell, nullptr);
        settle(w.window.get());
        auto* tile = tileIn(cell);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->clipMode(), View::ClipMode::RoundedLayer);
        const QImage shot = w.window->grabWindow();
        EXPECT_TRUE(uitest::near(shot.pixelColor(22, 22), kField)) << "the corner is not cut";
        EXPECT_TRUE(uitest::near(shot.pixelColor(120, 80), kRed)) << "the child is not drawn";

        cell->setParentItem(nullptr);
        EXPECT_EQ(itemsInAWindow(cell), "") << "items keep the window they left";
        // And back: the layer still cuts the corners.
        cell->setParentItem(w.window->contentItem());
        settle(w.window.get());
        EXPECT_TRUE(uitest::near(w.window->grabWindow().pixelColor(22, 22), kField)) << "after coming back";
        delete cell;
    }
}

namespace {

// The app's shape: a host owned by the window, a navigation stack at its root with a home screen, a screen
// pushed on it, one popped a moment before the end (deleted later), and a screen presented over all. Every
// layout holds rounded clipped views that arrive with their screen.
struct AppLike : Window {
    QTemporaryDir folder;
    WindowHost* host = nullptr;
    QList<QPointer<ViewController>> screens;
    QList<QPointer<QQuickItem>> views;

    QUrl layout(const char* name) {
        const QString path = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".qml"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("import QtQuick\nimport Velumo.Platform\nView {\n"
                              "    required property ViewController screen\n"
                              "    backgroundColor: \"white\"\n") +
                   kCell + "\n}\n");
        return QUrl::fromLocalFile(path);
    }
    ViewController* screen(const char* name) {
        ScreenRegistry::shared().registerScreen(QStringLiteral("Teardown"), QString::fromLatin1(name),
                                                layout(name));
        ViewController* made =
            ScreenRegistry::shared().instantiate(QStringLiteral("Teardown"), QString::fromLatin1(name));
        screens << made;
        views << made->view();
        return made;
    }

    explicit AppLike(QObject* hostParent) {
        ScreenRegistry::shared().setEngine(&engine);
        platform::Animator::setTimeScale(0);
        host = new WindowHost(window.get(), hostParent);
        auto* stack = new NavigationController(screen("home"), host);
        screens << stack;
        host->setRootViewController(stack);
        settle(window.get());
        stack->pushViewController(screen("pushed"), true);
        settle(window.get());
        stack->pushViewController(screen("popped"), true);
        settle(window.get());
        stack->popViewController(false);
        stack->topViewController()->present(screen("presented"), true);
        settle(window.get());
    }
    ~AppLike() { ScreenRegistry::shared().setEngine(nullptr); }
};

} // namespace

TEST(WindowTeardown, TheAppsScreensGoWhileTheirWindowStands) {
    AppLike app(nullptr);
    ASSERT_EQ(app.screens.size(), 5);
    app.host->closeScreens();
    for (const QPointer<ViewController>& s : std::as_const(app.screens))
        EXPECT_TRUE(s.isNull()) << "a screen outlives closeScreens";
    for (const QPointer<QQuickItem>& v : std::as_const(app.views))
        EXPECT_TRUE(v.isNull()) << "a screen's view outlives closeScreens";
    EXPECT_EQ(app.host->rootViewController(), nullptr);
    EXPECT_EQ(app.window->contentItem()->childItems().size(), 0) << "a screen's frame is left in the window";
    // The window goes next, as the app's end does it.
    app.window.reset();
    delete app.host;
}

TEST(WindowTeardown, ScreensOutlivingTheirWindowDoNotTouchIt) {
    // The order the app used to end in: the root screen let go, the window deleted with the screens still
    // alive; they go afterwards with their host.
    AppLike app(nullptr);
    app.host->setRootViewController(nullptr);
    app.window.reset();
    for (const QPointer<QQuickItem>& v : std::as_const(app.views)) {
        if (v) {
            EXPECT_EQ(itemsInAWindow(v), "") << "items keep the window that is gone";
        }
    }
    delete app.host;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
