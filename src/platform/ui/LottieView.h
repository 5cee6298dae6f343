// The platform's vector-animation player: a view that plays a Lottie JSON animation from the application's
// resources, drawn by rlottie at the view's pixel size. It plays in an endless loop by default, or once over
// a stretch of its progress (the tab icons' half-way animations).
//
// Main thread only. Frames follow the wall clock (a frame is skipped rather than the animation slowed), and
// a view that is hidden or fully transparent is not drawn, so a pair of light/dark views costs one render.
#pragma once

#include "platform/ui/View.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>

namespace rlottie {
class Animation;
}

namespace platform {

class LottieView : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    // The resource's full file name ("Nubo_Loading.json"); found among the application's documents.
    Q_PROPERTY(QString animation READ animation WRITE setAnimation NOTIFY animationChanged FINAL)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY animationChanged FINAL)
    // Whether play() loops without end (the default) or stops at the end of its stretch.
    Q_PROPERTY(bool loops READ loops WRITE setLoops NOTIFY playingChanged FINAL)
    // Starts playing as soon as an animation is loaded (the default).
    Q_PROPERTY(bool autoPlay READ autoPlay WRITE setAutoPlay NOTIFY playingChanged FINAL)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged FINAL)
    Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY frameChanged FINAL)
    Q_PROPERTY(int currentFrame READ currentFrame NOTIFY frameChanged FINAL)

public:
    explicit LottieView(QQuickItem* parent = nullptr);
    ~LottieView() override;

    QString animation() const { return m_name; }
    // Loads the named resource; an unknown name or a document rlottie cannot read leaves the view empty
    // (loaded false, with a console line).
    void setAnimation(const QString& name);
    // Loads an animation from its JSON text (`key` names it in rlottie's cache; empty: not cached).
    bool setAnimationData(const QByteArray& json, const QString& key = {});
    bool isLoaded() const { return m_animation != nullptr; }

    bool loops() const { return m_loops; }
    void setLoops(bool loops);
    bool autoPlay() const { return m_autoPlay; }
    void setAutoPlay(bool on);
    bool isPlaying() const { return m_timer.isActive(); }

    int totalFrames() const;
    double frameRate() const;
    double duration() const; // seconds
    int currentFrame() const { return m_frame; }
    qreal progress() const;
    // Shows the frame at this position (0 … 1) without changing whether it plays.
    void setProgress(qreal progress);

    // Plays the whole animation from the present frame (looping when `loops`).
    Q_INVOKABLE void play();
    // Plays once from one position to another (either direction), then stops there and runs `completion`.
    void play(qreal fromProgress, qreal toProgress, std::function<void(bool finished)> completion = {});
    // Stops at the present frame; a pending completion runs with finished = false.
    Q_INVOKABLE void pause();
    // Stops and goes back to the first frame.
    Q_INVOKABLE void stop();

    // The frame as this view draws it, at `size` pixels (premultiplied ARGB); null when nothing is loaded.
    QImage renderFrame(int frame, const QSize& size) const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void animationChanged();
    void playingChanged();
    void frameChanged();
    // A play(from, to) that reached its end.
    void finished();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void tick();
    void showFrame(int frame);
    void startClock(double fromFrame, double toFrame, bool loop);
    void finishPending(bool finished);

    QString m_name;
    std::unique_ptr<rlottie::Animation> m_animation;
    bool m_loops = true;
    bool m_autoPlay = true;
    int m_frame = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_fromFrame = 0;
    double m_toFrame = 0;
    bool m_clockLoops = true;
    std::function<void(bool)> m_completion;
    // The last frame drawn, kept while neither the frame nor the size changes.
    QImage m_cache;
    int m_cacheFrame = -1;
};

} // namespace platform
