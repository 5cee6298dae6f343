#include "platform/ui/Gestures.h"

#include "platform/ui/View.h"

#include <QLineF>
#include <QTimer>

namespace platform {

GestureRecognizer::GestureRecognizer(Action action, QObject* parent)
    : QObject(parent)
    , m_action(std::move(action)) {}

QPointF GestureRecognizer::locationIn(const QQuickItem* item) const {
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
    if (guard)
        Q_EMIT triggered();
}

void GestureRecognizer::pressed(const QPointF& scenePos) {
    m_startScene = m_lastScene = scenePos;
    m_touching = true;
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
    setState(State::Ended);
    fire();
}

LongPressGestureRecognizer::LongPressGestureRecognizer(Action action, QObject* parent)
    : GestureRecognizer(std::move(action), parent)
    , m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (state() == State::Possible && m_touching) {
            setState(State::Began);
            fire();
        }
    });
}

void LongPressGestureRecognizer::pressed(const QPointF& scenePos) {
    GestureRecognizer::pressed(scenePos);
    m_timer->start(int(minimumPressDuration * 1000));
}

void LongPressGestureRecognizer::moved(const QPointF& scenePos) {
    GestureRecognizer::moved(scenePos);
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
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Ended);
        fire();
    }
}

void LongPressGestureRecognizer::cancelled() {
    m_timer->stop();
    const bool active = state() == State::Began || state() == State::Changed;
    GestureRecognizer::cancelled();
    if (active)
        fire();
}

QPointF PanGestureRecognizer::translationIn(const QQuickItem* item) const {
    const QQuickItem* target = item ? item : view();
    if (!target)
        return m_lastScene - m_startScene;
    return target->mapFromScene(m_lastScene) - target->mapFromScene(m_startScene);
}

void PanGestureRecognizer::moved(const QPointF& scenePos) {
    GestureRecognizer::moved(scenePos);
    if (state() == State::Possible) {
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

} // namespace platform
