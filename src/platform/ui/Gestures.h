// Gesture recognisers: taps, long presses and pans, fed by the presses that reach their view (View routes its
// mouse events here; touches arrive as synthesised mouse events). The action runs on the main thread in the
// recogniser's turn.
#pragma once

#include <QAbstractAnimation>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>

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

// How a scrolling surface moves once the finger has left it. One physics for every surface, the same as
// Qt Quick's Flickable with its defaults: a glide at constant deceleration from the release velocity
// (capped), landing on a whole point; past an end the content runs on against eight times that deceleration,
// at most a third of its speed in points (150 at most), and eases back to the end in 0.4 s (a quarter of the
// time accelerating to the half-way point, the rest settling exponentially).
struct FlickPhysics {
    static constexpr qreal DECELERATION = 1500;      // points per second²
    static constexpr qreal FAST_DECELERATION = 7500; // rows that should stop soon (pickers, rulers)
    static constexpr qreal MAXIMUM_VELOCITY = 2500;  // points per second
    static constexpr qreal MINIMUM_VELOCITY = 50;    // slower releases do not glide
    static constexpr qreal START_DISTANCE = 15;      // a release nearer its press than this does not glide
    static constexpr qreal OVERSHOOT_FRICTION = 8;
    static constexpr qreal MAXIMUM_OVERSHOOT = 150;
    static constexpr double RETURN_DURATION = 0.4; // seconds
    static constexpr qint64 PAUSE_MS = 100;        // a finger held still this long before release: no glide
    static constexpr int SAMPLES = 3;              // the release velocity averages the last moves
};

// The finger's velocity at a release: the velocities of the last moves, each capped, averaged. A move's
// velocity is the one Qt measured for the pointer when the event came through Qt (what Flickable takes, so
// that both glide alike), else estimated here from the timestamps (milliseconds) and positions.
class FlickVelocity {
public:
    void reset(qint64 ms, const QPointF& position);
    void add(qint64 ms, const QPointF& position, std::optional<QPointF> measured = std::nullopt);
    // Points per second at a release at `ms`; zero after a pause.
    QPointF velocity(qint64 ms) const;
    qint64 lastTime() const { return m_lastMs; }

private:
    qint64 m_lastMs = -1;
    QPointF m_last;
    QPointF m_filtered;
    QList<QPointF> m_samples;
};

// The motion of one axis after a release, as a function of time: glide, overshoot, return to the end.
class FlickAxis {
public:
    FlickAxis() = default;
    // From `from` at `velocity` (points per second, in the direction the position grows) between `lower` and
    // `upper`. Released outside them, the axis returns to the nearer one. An empty motion when there is
    // nothing to do.
    static FlickAxis glide(qreal from, qreal velocity, qreal lower, qreal upper,
                           qreal deceleration = FlickPhysics::DECELERATION);
    // From `from` at `velocity` to exactly `target`: decelerating onto it when it lies ahead within reach of
    // the velocity, else easing there as the return to an end does.
    static FlickAxis toTarget(qreal from, qreal velocity, qreal target);
    // Eases from `from` back to `to` (the return to an end).
    static FlickAxis settle(qreal from, qreal to);
    // Stays at `at`.
    static FlickAxis still(qreal at);

    bool isEmpty() const { return m_segments.isEmpty(); }
    double duration() const;
    qreal positionAt(double seconds) const;
    qreal restingPosition() const { return positionAt(duration()); }
    // Where the glide would come to rest before any end stops it (the glide's natural target).
    qreal glideTarget() const { return m_glideTarget; }
    // The farthest point beyond an end the motion reaches (0 when it stays within).
    qreal overshoot() const { return m_overshoot; }

private:
    struct Segment {
        bool decelerates = true; // else the return ease
        double start = 0;
        double length = 0;
        qreal from = 0;
        qreal velocity = 0; // signed
        qreal deceleration = 0;
        qreal to = 0;
    };
    QList<Segment> m_segments;
    qreal m_from = 0;
    qreal m_glideTarget = 0;
    qreal m_overshoot = 0;
};

// Runs a two-axis flick on Qt Quick's animation clock (in step with the frames), reporting each position and
// the rest. Durations follow Animator's time scale (0: the motion ends at the next tick).
class FlickAnimation : public QAbstractAnimation {
    Q_OBJECT
public:
    explicit FlickAnimation(QObject* parent = nullptr);
    ~FlickAnimation() override;
    std::function<void(const QPointF&)> moved;
    std::function<void()> rested;
    void run(const FlickAxis& x, const FlickAxis& y);
    // Stops where it is, without reporting a rest.
    void halt();
    bool isRunning() const { return state() == Running; }
    const FlickAxis& axisX() const { return m_x; }
    const FlickAxis& axisY() const { return m_y; }
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int ms) override;
    void updateState(State newState, State oldState) override;

private:
    FlickAxis m_x;
    FlickAxis m_y;
    double m_scale = 1;
};

} // namespace platform
