#include "platform/ui/Animator.h"

#include "platform/Queues.h"
#include "platform/ui/View.h"

#include <QEasingCurve>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <memory>

namespace platform {

namespace {

double g_timeScale = 1.0;
int g_running = 0;

struct PropertyKey {
    QPointer<View> view;
    QByteArray name;
};

struct Change {
    QPointer<View> view;
    QByteArray name;
    QVariant from;
    QVariant to;
    double start = 0;    // seconds from the animation's start
    double duration = 0; // seconds
};

using Snapshot = QHash<QPair<View*, QByteArray>, QVariant>;
using Claims = QSet<QPair<View*, QByteArray>>;

// The properties that an inner animation (a transition inside a spring's block) has taken over, so that the
// outer one leaves them to it.
Claims* g_claims = nullptr;

Snapshot snapshot(View* only = nullptr) {
    Snapshot s;
    const QList<View*> views = only ? QList<View*>{only} : View::liveViews();
    for (View* v : views) {
        const QStringList props = v->animatableProperties();
        for (const QString& p : props) {
            const QByteArray name = p.toLatin1();
            s.insert({v, name}, v->property(name.constData()));
        }
    }
    return s;
}

QList<Change> diff(const Snapshot& before, const Snapshot& after, double start, double duration) {
    QList<Change> changes;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto old = before.constFind(it.key());
        if (old == before.cend() || old.value() == it.value())
            continue;
        changes.append(
            {QPointer<View>(it.key().first), it.key().second, old.value(), it.value(), start, duration});
    }
    return changes;
}

// The running animation of each (view, property): a new one replaces it, as the platform's would retarget.
QHash<QPair<View*, QByteArray>, QPointer<QVariantAnimation>>& runningAnimations() {
    static QHash<QPair<View*, QByteArray>, QPointer<QVariantAnimation>> map;
    return map;
}

// Runs made with a delay have changes waiting to begin. The platform's model value of such a property is
// already the waiting change's target, so a later block that asks for the value still shown (a button
// scheduled to fade in, hidden again before it did) is a change all the same; once a later run has begun
// on a property, a change of an earlier run still waiting there is stale and never begins.
quint64 g_runs = 0;

struct Waiting {
    quint64 run = 0;
    QVariant to;
};

// Per view: the last run begun on each property, and the latest change waiting on each.
struct PropertyRuns {
    QHash<QByteArray, quint64> begun;
    QHash<QByteArray, Waiting> waiting;
};

QHash<View*, PropertyRuns>& propertyRuns() {
    static QHash<View*, PropertyRuns> map;
    return map;
}

PropertyRuns& runsOf(View* view) {
    auto& map = propertyRuns();
    auto found = map.find(view);
    if (found == map.end()) {
        QObject::connect(view, &QObject::destroyed, [view] { propertyRuns().remove(view); });
        found = map.insert(view, {});
    }
    return *found;
}

void noteWaiting(View* view, const QByteArray& name, quint64 run, const QVariant& to) {
    runsOf(view).waiting.insert(name, {run, to});
}

// Whether the change of `run` may begin now; if so it is recorded as the property's last begun run.
bool begin(View* view, const QByteArray& name, quint64 run) {
    PropertyRuns& runs = runsOf(view);
    if (auto w = runs.waiting.find(name); w != runs.waiting.end() && w->run == run)
        runs.waiting.erase(w);
    quint64& begun = runs.begun[name];
    if (begun > run)
        return false;
    begun = run;
    return true;
}

// While a block runs, every property under a running animation holds the value that animation is heading
// for, as a layer's model value does on the platform: a block that asks for the value shown at the moment (a
// panel sent back to the opacity it is fading from) is then a change, and retargets the animation instead of
// leaving it to finish at the value asked first. Afterwards the changed properties animate from the value
// that was shown, and the untouched ones go back to it, so that their animations carry on unseen. Blocks
// nested in a block share the outermost one's record.
class ModelValues {
public:
    ModelValues() {
        if (s_root)
            return;
        s_root = this;
        const auto& running = runningAnimations();
        for (auto it = running.cbegin(); it != running.cend(); ++it) {
            QVariantAnimation* anim = it.value();
            if (!anim || anim->state() != QAbstractAnimation::Running)
                continue;
            View* view = it.key().first;
            const QByteArray& name = it.key().second;
            m_shown.insert(it.key(), {view->property(name.constData()), anim});
            view->setProperty(name.constData(), anim->endValue());
        }
        const auto& runs = propertyRuns();
        for (auto it = runs.cbegin(); it != runs.cend(); ++it) {
            View* view = it.key();
            for (auto w = it->waiting.cbegin(); w != it->waiting.cend(); ++w) {
                const QPair<View*, QByteArray> key{view, w.key()};
                if (m_shown.contains(key))
                    continue;
                m_shown.insert(key, {view->property(w.key().constData()), nullptr, true});
                view->setProperty(w.key().constData(), w->to);
            }
        }
    }
    ModelValues(const ModelValues&) = delete;
    ModelValues& operator=(const ModelValues&) = delete;
    ~ModelValues() {
        if (s_root != this)
            return;
        restore();
        s_root = nullptr;
    }

    // `changes` start from the values shown before the outermost block.
    static void settle(QList<Change>& changes) {
        if (!s_root)
            return;
        for (Change& c : changes) {
            const auto shown = s_root->m_shown.constFind({c.view.data(), c.name});
            if (shown != s_root->m_shown.cend()) {
                c.from = shown->value;
                s_root->m_shown.erase(shown);
            }
        }
    }

private:
    struct Shown {
        QVariant value;
        QPointer<QVariantAnimation> animation;
        bool waiting = false; // held at a waiting change's target, not a running animation's
    };
    // What no block changed goes back to its shown value, unless its animation has been replaced meanwhile.
    void restore() {
        const auto& running = runningAnimations();
        const auto& runs = propertyRuns();
        for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it) {
            if (it->animation && running.value(it.key()) == it->animation) // the view lives while it does
                it.key().first->setProperty(it.key().second.constData(), it->value);
            else if (it->waiting && runs.contains(it.key().first)) // a dead view leaves the table
                it.key().first->setProperty(it.key().second.constData(), it->value);
        }
        m_shown.clear();
    }

    static inline ModelValues* s_root = nullptr;
    QHash<QPair<View*, QByteArray>, Shown> m_shown;
};

qreal springCurve(qreal t) {
    return Animator::springProgress(t);
}

QEasingCurve easingFor(Animator::Curve curve) {
    switch (curve) {
    case Animator::Curve::Spring: {
        QEasingCurve c;
        c.setCustomType(&springCurve);
        return c;
    }
    case Animator::Curve::EaseInOut:
        return QEasingCurve(QEasingCurve::InOutQuad);
    case Animator::Curve::EaseOut:
        return QEasingCurve(QEasingCurve::OutQuad);
    case Animator::Curve::Linear:
        break;
    }
    return QEasingCurve(QEasingCurve::Linear);
}

struct Group {
    int pending = 0;
    bool finished = true;
    Animator::Completion completion;
    void done(bool ok) {
        finished = finished && ok;
        if (--pending == 0 && completion)
            completion(finished);
    }
};

void run(QList<Change> changes, Animator::Curve curve, double delay, Animator::Completion completion) {
    // Views show their old values until their part of the animation starts.
    // (In reverse, so that of several segments of one property the first one's start value stays.)
    for (auto it = changes.crbegin(); it != changes.crend(); ++it)
        if (it->view)
            it->view->setProperty(it->name.constData(), it->from);

    const double scale = g_timeScale;
    const quint64 runId = ++g_runs;
    auto group = std::make_shared<Group>();
    group->completion = std::move(completion);
    group->pending = 1; // released after every change has been scheduled
    for (const Change& c : changes) {
        if (!c.view)
            continue;
        ++group->pending;
        const int startMs = int(std::lround((delay + c.start) * 1000 * scale));
        const int durationMs = int(std::lround(c.duration * 1000 * scale));
        QPointer<View> view = c.view;
        const QByteArray name = c.name;
        const QVariant from = c.from;
        const QVariant to = c.to;
        auto start = [=] {
            if (!view || !begin(view, name, runId)) {
                group->done(false);
                return;
            }
            const auto key = qMakePair(view.data(), name);
            if (auto old = runningAnimations().value(key))
                old->stop(); // its group hears "not finished"
            // A delayed change starts from what is shown when it begins: a run begun meanwhile may have
            // moved the property.
            const QVariant shown = startMs > 0 ? view->property(name.constData()) : from;
            if (durationMs <= 0 || shown == to) {
                view->setProperty(name.constData(), to);
                group->done(true);
                return;
            }
            auto* anim = new QVariantAnimation(view);
            anim->setStartValue(shown.typeId() == QMetaType::Int ? QVariant(shown.toReal()) : shown);
            anim->setEndValue(to.typeId() == QMetaType::Int ? QVariant(to.toReal()) : to);
            anim->setDuration(durationMs);
            anim->setEasingCurve(easingFor(curve));
            QObject::connect(anim, &QVariantAnimation::valueChanged, view, [view, name](const QVariant& v) {
                if (view)
                    view->setProperty(name.constData(), v);
            });
            auto reachedEnd = std::make_shared<bool>(false);
            QObject::connect(anim, &QVariantAnimation::finished, anim, [reachedEnd] { *reachedEnd = true; });
            QObject::connect(anim, &QObject::destroyed, [group, reachedEnd, key] {
                --g_running;
                auto& map = runningAnimations();
                if (auto found = map.find(key); found != map.end() && found->isNull())
                    map.erase(found);
                group->done(*reachedEnd);
            });
            QObject::connect(anim, &QAbstractAnimation::stateChanged, anim,
                             [anim](QAbstractAnimation::State now, QAbstractAnimation::State) {
                                 if (now == QAbstractAnimation::Stopped)
                                     anim->deleteLater();
                             });
            runningAnimations().insert(key, anim);
            ++g_running;
            anim->start();
        };
        if (startMs <= 0) {
            start();
        } else {
            noteWaiting(c.view, name, runId, to);
            QTimer::singleShot(startMs, view, start);
        }
    }
    // The completion never runs inside the caller's turn.
    mainQueue().async([group] { group->done(true); });
}

} // namespace

qreal Animator::springProgress(qreal t) {
    // Critical damping: x(t) = 1 - (1 + w t) e^(-w t), scaled so that it reaches exactly 1 at the end.
    constexpr qreal w = 10.0;
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    const qreal end = 1 - (1 + w) * std::exp(-w);
    return (1 - (1 + w * t) * std::exp(-w * t)) / end;
}

void Animator::spring(double duration, const Block& animations, Completion completion, double delay) {
    animate(duration, Curve::Spring, animations, std::move(completion), delay);
}

void Animator::animate(double duration, Curve curve, const Block& animations, Completion completion,
                       double delay) {
    ModelValues models;
    const Snapshot before = snapshot();
    Claims inner;
    Claims* outer = g_claims;
    g_claims = &inner;
    if (animations)
        animations();
    g_claims = outer;
    const Snapshot after = snapshot();
    QList<Change> changes = diff(before, after, 0, duration);
    changes.removeIf([&](const Change& c) { return inner.contains({c.view.data(), c.name}); });
    ModelValues::settle(changes);
    if (outer)
        for (const Change& c : changes)
            outer->insert({c.view.data(), c.name});
    run(changes, curve, delay, std::move(completion));
}

void Animator::transitionCrossDissolve(View* view, double duration, const Block& animations,
                                       Completion completion) {
    if (!view) {
        if (animations)
            animations();
        mainQueue().async([completion] {
            if (completion)
                completion(true);
        });
        return;
    }
    ModelValues models;
    const Snapshot before = snapshot(view);
    if (animations)
        animations();
    const Snapshot after = snapshot(view);
    QList<Change> changes = diff(before, after, 0, duration);
    ModelValues::settle(changes);
    if (g_claims)
        for (const Change& c : changes)
            g_claims->insert({c.view.data(), c.name});
    run(changes, Curve::Linear, 0, std::move(completion));
}

void Animator::keyframes(double duration, const QList<Keyframe>& frames, Completion completion,
                         double delay) {
    ModelValues models;
    const Snapshot original = snapshot();
    Snapshot previous = original;
    QList<Change> changes;
    for (const Keyframe& f : frames) {
        if (f.animations)
            f.animations();
        const Snapshot now = snapshot();
        changes += diff(previous, now, f.relativeStart * duration, f.relativeDuration * duration);
        previous = now;
    }
    // Each property starts from its original value: set every view back before the first segment starts.
    for (auto it = original.cbegin(); it != original.cend(); ++it)
        if (previous.value(it.key()) != it.value())
            it.key().first->setProperty(it.key().second.constData(), it.value());
    // Segments of one property must not overwrite one another's start: the first segment sets the original.
    QList<Change> ordered = changes;
    ModelValues::settle(ordered);
    run(ordered, Curve::EaseInOut, delay, std::move(completion));
}

void Animator::setTimeScale(double scale) {
    g_timeScale = std::max(0.0, scale);
}
double Animator::timeScale() {
    return g_timeScale;
}
void Animator::motionStarted() {
    ++g_running;
}

void Animator::motionEnded() {
    --g_running;
}

int Animator::runningCount() {
    return g_running;
}

} // namespace platform
