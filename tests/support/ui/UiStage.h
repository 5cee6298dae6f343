// An offscreen window with the real QML modules, for the kit's tests. Animations run at a time scale of 0
// (they end in the next turn of the event loop) unless a test sets another scale.
#pragma once

#include <QImage>
#include <QPointF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace uitest {

class Stage {
public:
    explicit Stage(int width = 390, int height = 844);
    ~Stage();

    // Loads a QML snippet (imports added) as a child of the window's content item.
    QQuickItem* load(const QByteArray& body);
    template <typename T> T* find(const QString& objectName) const {
        return qobject_cast<T*>(findItem(window->contentItem(), objectName));
    }
    static QQuickItem* findItem(QQuickItem* root, const QString& objectName);
    // Lets layout and every animation finish, then renders a frame.
    void settle();
    QImage grab();
    QColor pixel(const QPointF& scenePoint);

    void click(const QPointF& scenePoint);
    void drag(const QPointF& from, const QPointF& to, int steps = 6);

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

// True when two colours differ by at most `tolerance` on every channel.
bool near(const QColor& a, const QColor& b, int tolerance = 6);

} // namespace uitest
