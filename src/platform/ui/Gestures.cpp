/*
 * Turns raw pointer events in scene coordinates into gestures and flick motion. Each recogniser
 * gets pressed, moved, released and cancelled calls, advances its state and calls its action
 * through fire: a tap fires once on release, while a long press and a pan fire Began, Changed and
 * then Ended or Cancelled. FlickVelocity averages filtered speed samples at the release. FlickAxis
 * turns a start, a speed and bounds into timed segments (deceleration, overshoot past an end,
 * eased return), and FlickAnimation samples two such axes each frame, reporting through moved and
 * rested and counting as a running motion for the animator.
 */
#include "platform/ui/Gestures.h"

#include "platform/ui/Animator.h"
#include "platform/ui/View.h"

#include <QLineF>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace platform {

GestureRecognizer::GestureRecognizer(Action action, QObject* parent)
    : QObject(parent)
    , m_action(std::move(action)) {}

QPointF GestureRecognizer::locationIn(const QQuickItem* item) const {
    // A null item means the recogniser's own view. With no view either, the scene position comes
    // back unmapped.
    const QQuickItem* target = item ? item : m_view.data();
    return target ? target->mapFromScene(m_lastScene) : m_lastScene;
}

void GestureRecognizer::perform() {
    fire();
}

void GestureRecognizer::setState(State state) {
    m_state = state;
}

void GestureRecognizer::fire() {
    // The action may remove this recogniser from its view; keep it alive for the call.
    QPointer<GestureRecognizer> guard(this);
    if (m_action)
        m_action(this);
    // The signal follows only if the recogniser survived its action.
    if (guard)
        Q_EMIT triggered();
}

void GestureRecognizer::pressed(const QPointF& scenePos) {
    // The press point is the reference for every movement threshold below. Distance is measured
    // from it, not step by step, so slow drift adds up.
    m_startScene = m_lastScene = scenePos;
    m_touching = true;
    // Each press starts a new gesture in Possible, whatever the last one ended in.
    setState(State::Possible);
}

void GestureRecognizer::moved(const QPointF& scenePos) {
    m_lastScene = scenePos;
}

void GestureRecognizer::released(const QPointF& scenePos) {
    m_lastScene = scenePos;
    m_touching = false;
}

void GestureRecognizer::cancelled() {
    m_touching = false;
    setState(State::Cancelled);
}

void TapGestureRecognizer::moved(const QPointF& scenePos) {
    GestureRecognizer::moved(scenePos);
    // Once it has failed, later moves and the release do nothing, since both check for Possible.
    if (state() == State::Possible && QLineF(m_startScene, scenePos).length() > allowableMovement)
        setState(State::Failed);
}

void TapGestureRecognizer::released(const QPointF& scenePos) {
    GestureRecognizer::released(scenePos);
    if (state() != State::Possible)
        return;
    // A release outside the view is no tap.
    if (view() && !view()->contains(view()->mapFromScene(scenePos))) {
        setState(State::Failed);
        return;
    }
    // A tap fires exactly once, on a release inside the view while still Possible.
    setState(State::Ended);
    fire();
}

LongPressGestureRecognizer::LongPressGestureRecognizer(Action action, QObject* parent)
    : GestureRecognizer(std::move(action), parent)
    , m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The finger must still be down and the press not failed by movement. Releasing early
        // stops the timer, so this rarely sees a lifted finger.
        if (state() == State::Possible && m_touching) {
            setState(State::Began);
            fire();
        }
    });
}

void LongPressGestureRecognizer::pressed(const QPointF& scenePos) {
    GestureRecognizer::pressed(scenePos);
    // The duration is in seconds; for example, 0.5 s becomes a 500 ms timer.
    m_timer->start(int(minimumPressDuration * 1000));
}

void LongPressGestureRecognizer::moved(const QPointF& scenePos) {
    GestureRecognizer::moved(scenePos);
    // Before the timer fires, moving past the tap's allowance fails the press. After it fires,
    // every move fires Changed with no distance limit.
    if (state() == State::Possible &&
        QLineF(m_startScene, scenePos).length() > TapGestureRecognizer::allowableMovement) {
        m_timer->stop();
        setState(State::Failed);
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
        fire();
    }
}

void LongPressGestureRecognizer::released(const QPointF& scenePos) {
    GestureRecognizer::released(scenePos);
    m_timer->stop();
    // A release before the press began only stops the timer; the state stays Possible and nothing
    // fires.
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Ended);
        fire();
    }
}

void LongPressGestureRecognizer::cancelled() {
    m_timer->stop();
    // Read before the base class sets Cancelled. An active press fires once more in Cancelled; one
    // that never began stays silent.
    const bool active = state() == State::Began || state() == State::Changed;
    GestureRecognizer::cancelled();
    if (active)
        fire();
}

QPointF PanGestureRecognizer::translationIn(const QQuickItem* item) const {
    const QQuickItem* target = item ? item : view();
    if (!target)
        return m_lastScene - m_startScene;
    // Both points are mapped into the target, so the translation is in the target's own axes, even
    // when it is scaled or rotated.
    return target->mapFromScene(m_lastScene) - target->mapFromScene(m_startScene);
}

void PanGestureRecognizer::moved(const QPointF& scenePos) {
    GestureRecognizer::moved(scenePos);
    if (state() == State::Possible) {
        // The pan waits until the finger is hysteresis points from the press. The move that
        // crosses it fires Began, and every later move fires Changed.
        if (QLineF(m_startScene, scenePos).length() < hysteresis)
            return;
        setState(State::Began);
        fire();
        return;
    }
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
        fire();
    }
}

void PanGestureRecognizer::released(const QPointF& scenePos) {
    GestureRecognizer::released(scenePos);
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Ended);
        fire();
    }
}

void PanGestureRecognizer::cancelled() {
    const bool active = state() == State::Began || state() == State::Changed;
    GestureRecognizer::cancelled();
    if (active)
        fire();
}

// ---- FlickVelocity

void FlickVelocity::reset(qint64 ms, const QPointF& position) {
    m_lastMs = ms;
    m_last = position;
    m_filtered = {};
    m_samples.clear();
}

void FlickVelocity::add(qint64 ms, const QPointF& position, std::optional<QPointF> measured) {
    // A negative last time means no earlier event: the first one only sets the origin and adds no
    // sample.
    if (m_lastMs < 0) {
        reset(ms, position);
        return;
    }
    // Two events of one timestamp carry no time to measure over; the later position counts next time.
    if (ms <= m_lastMs)
        return;
    QPointF sample;
    if (measured) {
        sample = *measured;
    } else {
        // Filtered as Qt filters a pointer's: 70 % the new move, 30 % what came before.
        const QPointF instant = (position - m_last) * 1000.0 / double(ms - m_lastMs);
        m_filtered = instant * 0.7 + m_filtered * 0.3;
        sample = m_filtered;
    }
    // Each axis is clamped separately, and only the most recent SAMPLES samples are kept.
    const qreal cap = FlickPhysics::MAXIMUM_VELOCITY;
    m_samples.append({std::clamp(sample.x(), -cap, cap), std::clamp(sample.y(), -cap, cap)});
    if (m_samples.size() > FlickPhysics::SAMPLES)
        m_samples.removeFirst();
    m_lastMs = ms;
    m_last = position;
}

QPointF FlickVelocity::velocity(qint64 ms) const {
    // If the finger rested PAUSE_MS or longer before this time, the result is zero, so a pause
    // before lifting gives no flick. Otherwise the result is the plain mean of the kept samples.
    if (m_samples.isEmpty() || m_lastMs < 0 || ms - m_lastMs >= FlickPhysics::PAUSE_MS)
        return {};
    QPointF sum;
    for (const QPointF& v : m_samples)
        sum += v;
    return sum / qreal(m_samples.size());
}

// ---- FlickAxis

namespace {

qreal sign(qreal v) {
    // Zero counts as positive.
    return v < 0 ? -1 : 1;
}

} // namespace

FlickAxis FlickAxis::still(qreal at) {
    FlickAxis axis;
    axis.m_from = axis.m_glideTarget = at;
    return axis;
}

FlickAxis FlickAxis::settle(qreal from, qreal to) {
    FlickAxis axis = still(from);
    axis.m_glideTarget = to;
    // Equal ends give no segment, so duration() is 0 and positionAt answers the start.
    if (from != to)
        axis.m_segments.append({false, 0, FlickPhysics::RETURN_DURATION, from, 0, 0, to});
    return axis;
}

FlickAxis FlickAxis::glide(qreal from, qreal velocity, qreal lower, qreal upper, qreal deceleration) {
    // Inverted bounds, such as content smaller than its view, collapse to lower.
    upper = std::max(lower, upper);
    // A start outside the bounds does not glide; it only eases back to the nearest bound.
    if (from < lower || from > upper)
        return settle(from, std::clamp(from, lower, upper));
    FlickAxis axis = still(from);
    const qreal v = std::clamp(velocity, -FlickPhysics::MAXIMUM_VELOCITY, FlickPhysics::MAXIMUM_VELOCITY);
    if (std::abs(v) < 1e-9 || deceleration <= 0)
        return axis;
    // Land on a whole point: the deceleration is adjusted to the rounded distance.
    const qreal target = std::round(from + sign(v) * v * v / (2 * deceleration));
    axis.m_glideTarget = target;
    if (target == from)
        return axis;
    const qreal a = v * v / (2 * std::abs(target - from));
    if (target >= lower && target <= upper) {
        axis.m_segments.append({true, 0, std::abs(v) / a, from, v, a, target});
        return axis;
    }
    // The glide reaches an end with speed to spare: it runs on past it against a stronger friction.
    const qreal end = v > 0 ? upper : lower;
    const qreal toEnd = std::abs(end - from);
    // This is the time to cover toEnd while decelerating by a: the smaller root of |v|t − at²/2 =
    // toEnd. The max(0, …) absorbs rounding when the end is barely reached.
    const double reach = (std::abs(v) - std::sqrt(std::max<qreal>(0, v * v - 2 * a * toEnd))) / a;
    const qreal speed = std::abs(v) - a * reach;
    axis.m_segments.append({true, 0, reach, from, v, a, end});
    // The overshoot is capped at MAXIMUM_OVERSHOOT and at a third of the speed left. The friction
    // is raised until the overshoot, speed²/2f, fits within that room.
    const qreal room = std::min(FlickPhysics::MAXIMUM_OVERSHOOT, speed / 3);
    if (room > 0 && speed > 0) {
        const qreal friction =
            std::max(deceleration * FlickPhysics::OVERSHOOT_FRICTION, speed * speed / (2 * room));
        const qreal beyond = speed * speed / (2 * friction);
        const double stop = speed / friction;
        // The overshoot segment starts where the first one ends, and the return segment starts
        // when the overshoot stops. This keeps segments in time order, which duration() and
        // positionAt rely on.
        axis.m_segments.append({true, reach, stop, end, sign(v) * speed, friction, end + sign(v) * beyond});
        axis.m_segments.append(
            {false, reach + stop, FlickPhysics::RETURN_DURATION, end + sign(v) * beyond, 0, 0, end});
        axis.m_overshoot = beyond;
    }
    return axis;
}

FlickAxis FlickAxis::toTarget(qreal from, qreal velocity, qreal target) {
    FlickAxis axis = still(from);
    axis.m_glideTarget = target;
    if (target == from)
        return axis;
    const qreal distance = target - from;
    // Decelerating onto the target takes a = v²/2d; a target behind the motion, or one that would take a
    // gentler deceleration than the slowest glide, is eased to instead.
    if (velocity * distance > 0) {
        const qreal a = velocity * velocity / (2 * std::abs(distance));
        if (a >= FlickPhysics::DECELERATION / 4) {
            axis.m_segments.append({true, 0, std::abs(velocity) / a, from, velocity, a, target});
            return axis;
        }
    }
    return settle(from, target);
}

double FlickAxis::duration() const {
    // Segments are appended in time order, so the last one ends the motion.
    return m_segments.isEmpty() ? 0 : m_segments.last().start + m_segments.last().length;
}

qreal FlickAxis::positionAt(double seconds) const {
    if (m_segments.isEmpty())
        return m_from;
    for (const Segment& s : m_segments) {
        // Segments already over are skipped; the first one still running gives the position.
        if (seconds >= s.start + s.length)
            continue;
        const double t = std::max(0.0, seconds - s.start);
        // A constant deceleration against the sign of the velocity reaches the segment's target
        // with zero speed at its end.
        if (s.decelerates)
            return s.from + s.velocity * t - sign(s.velocity) * s.deceleration * t * t / 2;
        // The return: a quarter of the time accelerating to the half-way point, then settling exponentially.
        const qreal half = (s.from + s.to) / 2;
        // After the quadratic ease-in to the midpoint, the factor 1 − 2^(−10u) gets within about
        // 0.1 % of the target at u = 1. The final position is then given exactly by the last line
        // of this method.
        const double first = s.length / 4;
        if (t < first) {
            const double u = t / first;
            return s.from + (half - s.from) * u * u;
        }
        const double u = (t - first) / (s.length - first);
        return half + (s.to - half) * (1 - std::pow(2.0, -10 * u));
    }
    return m_segments.last().to;
}

// ---- FlickAnimation

FlickAnimation::FlickAnimation(QObject* parent)
    : QAbstractAnimation(parent) {}

FlickAnimation::~FlickAnimation() {
    // The base class leaves without telling updateState: the motion would count as running for ever.
    moved = nullptr;
    rested = nullptr;
    halt();
}

void FlickAnimation::run(const FlickAxis& x, const FlickAxis& y) {
    // A flick still running is stopped first, which ends its count as running motion before the
    // new axes replace the old ones.
    halt();
    m_x = x;
    m_y = y;
    // Read once per run, so changing the time scale during a flick does not affect it.
    m_scale = Animator::timeScale();
    // With nothing to move, rested runs at once and the animation never starts, so the running
    // count never rises.
    if (m_x.isEmpty() && m_y.isEmpty()) {
        if (rested)
            rested();
        return;
    }
    start();
}

void FlickAnimation::halt() {
    if (state() != Stopped)
        stop();
}

void FlickAnimation::updateState(State newState, State oldState) {
    // Each entry into and exit from Running is paired with the animator's counters, so the running
    // count includes flicks.
    if (newState == Running && oldState != Running)
        Animator::motionStarted();
    else if (oldState == Running && newState != Running)
        Animator::motionEnded();
}

void FlickAnimation::updateCurrentTime(int ms) {
    if (ms == 0)
        return; // the start itself: the first step comes with the next frame
    const double end = std::max(m_x.duration(), m_y.duration());
    // Elapsed time is divided by the scale: at 0.5, 500 ms of wall time is 1 s of motion. A scale
    // of 0 jumps to the end on the first frame.
    const double t = m_scale > 0 ? ms / 1000.0 / m_scale : end;
    const bool done = t >= end;
    // Clamped at the end, so the last report is the exact resting position.
    const QPointF position(m_x.positionAt(done ? end : t), m_y.positionAt(done ? end : t));
    QPointer<FlickAnimation> guard(this);
    if (moved)
        moved(position);
    if (!guard || state() != Running)
        return; // the report stopped or restarted it
    if (done) {
        // Stopping first means the motion no longer counts as running when rested runs.
        stop();
        if (rested)
            rested();
    }
}

} // namespace platform
