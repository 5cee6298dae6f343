/*
 * Sets up a test stage: a shown and exposed window, and a QML engine with the kit's static
 * plugins, registered with the shared screen registry. Animations run at a time scale of 0. load()
 * compiles a snippet after the standard imports, parents the result to the window's content item
 * and settles. settle() is what load() and grab() use to get past animations, polish and a first
 * render. The destructor deletes the QML-made items while the engine still exists, then detaches
 * the engine from the registry.
 */
#include "UiStage.h"

#include "platform/ui/Animator.h"
#include "platform/ui/ItemTree.h"
#include "platform/ui/Screens.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QQmlComponent>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <gtest/gtest.h>

// Imports the statically linked QML plugins, so that the Velumo.Platform and Velumo.UI imports in
// load() resolve.
Q_IMPORT_QML_PLUGIN(Velumo_PlatformPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_UIPlugin)

namespace uitest {

Stage::Stage(int width, int height)
    : window(new QQuickWindow()) {
    engine.addImportPath(QStringLiteral("qrc:/"));
    platform::ScreenRegistry::shared().setEngine(&engine);
    // At scale 0 an animation ends in the next turn of the event loop, so settle() does not wait
    // through real durations.
    platform::Animator::setTimeScale(0);
    window->resize(width, height);
    window->setColor(Qt::white);
    window->show();
    // An EXPECT, not an ASSERT: a window that never shows is reported, but construction still
    // finishes.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

Stage::~Stage() {
    // The scale is process-wide and a test may have changed it, so it goes back to 0 before
    // teardown.
    platform::Animator::setTimeScale(0);
    // Items made from QML go before the engine does.
    // Deleting one may delete others (a layered view takes its effect item, which sits beside it).
    QList<QPointer<QQuickItem>> items;
    // The children are held as QPointers first, because deleting one item can delete a sibling;
    // that pointer then reads null, and deleting null does nothing.
    for (QQuickItem* item : window->contentItem()->childItems())
        items.append(item);
    for (const QPointer<QQuickItem>& item : items)
        delete item.data();
    platform::ScreenRegistry::shared().setEngine(nullptr);
}

QQuickItem* Stage::load(const QByteArray& body) {
    QQmlComponent component(&engine);
    // The snippet holds only the object tree, since these imports are prepended. A failed compile
    // is reported with errorString and gives nullptr.
    component.setData("import QtQuick\nimport Velumo.Platform\nimport Velumo.UI\n" + body,
                      QUrl(QStringLiteral("qrc:/test.qml")));
    QObject* made = component.create();
    auto* item = qobject_cast<QQuickItem*>(made);
    EXPECT_NE(item, nullptr) << component.errorString().toStdString();
    if (!item)
        return nullptr;
    item->setParentItem(window->contentItem());
    settle();
    return item;
}

QQuickItem* Stage::findItem(QQuickItem* root, const QString& objectName) {
    return platform::findNamedItem(root, objectName);
}

void Stage::settle() {
    // The wait, event handling and render run three times, so work queued by one round's layout or
    // render is also done before settle() returns.
    for (int round = 0; round < 3; ++round) {
        testsupport::waitUntil([] { return platform::Animator::runningCount() == 0; });
        QCoreApplication::processEvents();
        window->grabWindow(); // runs polish (first drawing, layout) and a render
        QCoreApplication::processEvents();
    }
}

QImage Stage::grab() {
    settle();
    return window->grabWindow();
}

QColor Stage::pixel(const QPointF& p) {
    // Reads the window as it stands, without settling first.
    const QImage image = window->grabWindow();
    return image.pixelColor(p.toPoint());
}

void Stage::click(const QPointF& p) {
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, p.toPoint());
    QCoreApplication::processEvents();
}

void Stage::drag(const QPointF& from, const QPointF& to, int steps) {
    QTest::mousePress(window.get(), Qt::LeftButton, {}, from.toPoint());
    for (int i = 1; i <= steps; ++i) {
        // The pointer moves in `steps` equal increments and ends exactly at `to`. For example,
        // from (0, 0) to (60, 0) with 6 steps it moves 10 each time. The 5 ms delays space the
        // events.
        const QPointF p = from + (to - from) * (qreal(i) / steps);
        QTest::mouseMove(window.get(), p.toPoint(), 5);
    }
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, to.toPoint(), 5);
    QCoreApplication::processEvents();
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    // Alpha is compared too, so a translucent pixel does not match an opaque one.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace uitest
