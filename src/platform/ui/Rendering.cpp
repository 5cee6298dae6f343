/*
 * Reports whether a window renders through RHI and hands out the effect components declared in one
 * QML document, made once per engine and kept until the engine deletes them.
 */
#include "platform/ui/Rendering.h"

#include "platform/ui/Screens.h"

#include <QHash>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace platform {

bool drawsWithHardware(const QQuickWindow* window) {
    QSGRendererInterface::GraphicsApi api = QQuickWindow::graphicsApi();
    // Without a window or its renderer interface, the application-wide graphics API decides.
    if (window && window->rendererInterface())
        api = window->rendererInterface()->graphicsApi();
    return QSGRendererInterface::isApiRhiBased(api);
}

QQmlEngine* engineFor(const QQuickItem* item) {
    // Items made in C++ have no engine of their own, so the nearest ancestor that QML created
    // answers.
    for (const QQuickItem* i = item; i; i = i->parentItem())
        if (QQmlEngine* engine = qmlEngine(i))
            return engine;
    return ScreenRegistry::shared().engine();
}

QQmlComponent* effectComponent(QQmlEngine* engine, const char* name) {
    if (!engine)
        return nullptr;
    // One holder of the components per engine, owned by the engine; components declared in QML carry
    // the creation context that a layer needs to instantiate them.
    static QHash<QQmlEngine*, QPointer<QObject>> holders;
    // operator[] inserts an empty pointer for a new engine; the QPointer also turns null if the
    // holder is deleted, and the next call then makes it again.
    QPointer<QObject>& holder = holders[engine];
    if (!holder) {
        QQmlComponent maker(engine, QUrl(QStringLiteral("qrc:/Velumo/Platform/Effects.qml")));
        QObject* made = maker.create();
        if (!made) {
            qWarning("platform: the view effects could not be loaded: %s", qPrintable(maker.errorString()));
            return nullptr;
        }
        // Parenting to the engine ties the holder's lifetime to that engine.
        made->setParent(engine);
        holder = made;
    }
    // A name with no such property, or one not holding a component, yields null.
    return holder->property(name).value<QQmlComponent*>();
}

} // namespace platform
