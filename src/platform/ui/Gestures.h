// Gesture recognisers: taps, long presses and pans, fed by the presses that reach their view (View routes its
// mouse events here; touches arrive as synthesised mouse events). The action runs on the main thread in the
// recogniser's turn.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

class QQuickItem;
class QTimer;

namespace platform {

class View;

class GestureRecognizer : public QObject {
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    Q_ENUM(State)
    using Action = std::function<void(GestureRecognizer*)>;

    explicit GestureRecognizer(Action action, QObject* parent = nullptr);

    View* view() const { return m_view; }
    State state() const { return m_state; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    int numberOfTouches() const { return m_touching ? 1 : 0; }

    // The present touch location, in the coordinates of `item` (the view when null).
    QPointF locationIn(const QQuickItem* item = nullptr) const;

    // Runs the action as if the gesture had been recognised (the platform's "perform the action").
    void perform();

    // Fed by View; positions in scene coordinates.
    virtual void pressed(const QPointF& scenePos);
    virtual void moved(const QPointF& scenePos);
    virtual void released(const QPointF& scenePos);
    virtual void cancelled();

Q_SIGNALS:
    void triggered();

protected:
    void setState(State state);
    void fire();

    QPointF m_startScene;
    QPointF m_lastScene;
    bool m_touching = false;

private:
    friend class View;
    QPointer<View> m_view;
    Action m_action;
    State m_state = State::Possible;
    bool m_enabled = true;
};

class TapGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    using GestureRecognizer::GestureRecognizer;
    void moved(const QPointF& scenePos) override;
    void released(const QPointF& scenePos) override;
    // A press that moves farther than this is no tap.
    static constexpr qreal allowableMovement = 10;
};

class LongPressGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    explicit LongPressGestureRecognizer(Action action, QObject* parent = nullptr);
    double minimumPressDuration = 0.5; // seconds
    void pressed(const QPointF& scenePos) override;
    void moved(const QPointF& scenePos) override;
    void released(const QPointF& scenePos) override;
    void cancelled() override;

private:
    QTimer* m_timer;
};

class PanGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    using GestureRecognizer::GestureRecognizer;
    // The finger's movement since the press, in the coordinates of `item` (its scale ignored).
    QPointF translationIn(const QQuickItem* item = nullptr) const;
    void moved(const QPointF& scenePos) override;
    void released(const QPointF& scenePos) override;
    void cancelled() override;
    static constexpr qreal hysteresis = 3;
};

} // namespace platform
