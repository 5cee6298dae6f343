// View animations in the platform's block style: the block sets the final values, the animator moves every
// animatable property of every view that the block changed from its old to its new value. Springs are
// critically damped (damping 1.0) and start at rest (initial velocity 0). Main thread only.
#pragma once

#include <QList>

#include <functional>

namespace platform {

class View;

class Animator {
public:
    enum class Curve { Spring, EaseInOut, EaseOut, Linear };
    using Block = std::function<void()>;
    using Completion = std::function<void(bool finished)>;

    // A spring of damping 1.0 and initial velocity 0 over `duration` seconds, after `delay` seconds.
    static void spring(double duration, const Block& animations, Completion completion = {},
                       double delay = 0);
    static void animate(double duration, Curve curve, const Block& animations, Completion completion = {},
                        double delay = 0);
    // A cross-dissolve of one view's changes (text and tint colours fade over `duration`).
    static void transitionCrossDissolve(View* view, double duration, const Block& animations,
                                        Completion completion = {});

    struct Keyframe {
        double relativeStart;
        double relativeDuration;
        Block animations;
    };
    static void keyframes(double duration, const QList<Keyframe>& frames, Completion completion = {},
                          double delay = 0);

    // Multiplies every duration and delay; tests set 0 so that animations end in the next turn of the loop.
    static void setTimeScale(double scale);
    static double timeScale();

    // How many property animations are running (tests wait for 0), motions outside the animator included.
    static int runningCount();
    // Motions the animator does not run itself (a scroll view's glide) count as running between these two.
    static void motionStarted();
    static void motionEnded();

    // The normalised spring curve: 0 at 0, 1 at 1, no overshoot.
    static qreal springProgress(qreal t);
};

} // namespace platform
