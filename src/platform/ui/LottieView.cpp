/*
 * Plays an rlottie animation on a precise QTimer whose ticks read an elapsed-time clock, so the
 * frame shown comes from wall time rather than from counting ticks. Loading (setAnimation, then
 * setAnimationData) resets the frame, the cache and any pending completion, and starts playing
 * when autoPlay is on. Both play variants set a stretch through startClock, and tick maps the
 * elapsed seconds to a frame: it either wraps over the whole animation or stops at the stretch's
 * end and runs the completion. Apart from loading, showFrame is the one place m_frame changes, and
 * paint re-renders m_cache only when the frame or the pixel size differs.
 */
#include "platform/ui/LottieView.h"

#include "platform/resources/Resources.h"

#include <QDebug>
#include <QPainter>
#include <QQuickWindow>

#include <rlottie.h>

#include <algorithm>
#include <cmath>

namespace platform {

LottieView::LottieView(QQuickItem* parent)
    : View(parent) {
    // PreciseTimer keeps the ticks near the requested period; the exact frame still comes from
    // m_clock in tick.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LottieView::tick);
}

LottieView::~LottieView() = default;

void LottieView::setAnimation(const QString& name) {
    // The same name is loaded again only when the earlier load failed, so setting it a second time
    // retries a broken resource.
    if (name == m_name && isLoaded())
        return;
    m_name = name;
    const auto data = Resources::shared().dataForResource(name);
    if (!data) {
        qWarning() << "animation: no resource named" << name;
        // Empty data clears the view and still emits the change signals, so bindings see loaded
        // turn false.
        setAnimationData({});
        return;
    }
    // The resource name doubles as rlottie's cache key.
    if (!setAnimationData(*data, name))
        qWarning() << "animation: the resource" << name << "is not an animation the player can read";
}

bool LottieView::setAnimationData(const QByteArray& json, const QString& key) {
    // pause runs a pending completion with false before the old animation is released.
    pause();
    m_animation.reset();
    if (!json.isEmpty()) {
        // Without a key rlottie keeps nothing in its cache, so a test's broken document leaves no trace.
        m_animation = rlottie::Animation::loadFromData(json.toStdString(), key.toStdString(), std::string(),
                                                       !key.isEmpty());
    }
    // A document with no frames counts as not loaded, so every later frame range, totalFrames() -
    // 1, is at least 0 whenever m_animation is set.
    if (m_animation && m_animation->totalFrame() == 0)
        m_animation.reset();
    m_frame = 0;
    // -1 never matches a frame, so the next paint renders afresh.
    m_cacheFrame = -1;
    m_cache = QImage();
    update();
    Q_EMIT animationChanged();
    Q_EMIT frameChanged();
    if (m_animation && m_autoPlay)
        play();
    return m_animation != nullptr;
}

void LottieView::setLoops(bool loops) {
    if (m_loops == loops)
        return;
    m_loops = loops;
    Q_EMIT playingChanged();
}

void LottieView::setAutoPlay(bool on) {
    if (m_autoPlay == on)
        return;
    m_autoPlay = on;
    Q_EMIT playingChanged();
    if (on && isLoaded() && !isPlaying())
        play();
}

int LottieView::totalFrames() const {
    return m_animation ? int(m_animation->totalFrame()) : 0;
}

double LottieView::frameRate() const {
    return m_animation ? m_animation->frameRate() : 0;
}

double LottieView::duration() const {
    return m_animation ? m_animation->duration() : 0;
}

qreal LottieView::progress() const {
    const int last = totalFrames() - 1;
    // A single-frame animation (last 0) reports 0 instead of dividing by zero; with 61 frames,
    // frame 30 gives 30 / 60 = 0.5.
    return last > 0 ? qreal(m_frame) / last : 0;
}

void LottieView::setProgress(qreal progress) {
    const int last = totalFrames() - 1;
    if (last < 0)
        return;
    // Rounds to the nearest frame: with 61 frames, 0.25 × 60 = 15. While playing, the clock
    // restarts from this frame toward the same end, so playback goes on from here instead of
    // jumping back to where elapsed time would put it.
    showFrame(int(std::lround(std::clamp(progress, 0.0, 1.0) * last)));
    if (isPlaying())
        startClock(m_frame, m_toFrame, m_clockLoops);
}

void LottieView::play() {
    if (!isLoaded())
        return;
    // Playing the whole animation cancels a pending stretch, whose completion runs with false.
    finishPending(false);
    const int last = totalFrames() - 1;
    // A stopped one-shot at its end starts again from the beginning.
    const double from = (!m_loops && m_frame >= last) ? 0 : m_frame;
    startClock(from, last, m_loops);
}

void LottieView::play(qreal fromProgress, qreal toProgress, std::function<void(bool)> completion) {
    finishPending(false);
    const int last = totalFrames() - 1;
    // On an empty view the completion runs at once with false and nothing plays.
    if (last < 0) {
        if (completion)
            completion(false);
        return;
    }
    m_completion = std::move(completion);
    // Positions become fractional frame numbers; from above to plays backwards, because tick reads
    // the span's sign.
    const double from = std::clamp(fromProgress, 0.0, 1.0) * last;
    const double to = std::clamp(toProgress, 0.0, 1.0) * last;
    // The start frame shows at once rather than on the first tick.
    showFrame(int(std::lround(from)));
    startClock(from, to, false);
}

void LottieView::pause() {
    // playingChanged is emitted only when the timer was running.
    const bool was = isPlaying();
    m_timer.stop();
    finishPending(false);
    if (was)
        Q_EMIT playingChanged();
}

void LottieView::stop() {
    pause();
    showFrame(0);
}

void LottieView::startClock(double fromFrame, double toFrame, bool loop) {
    m_fromFrame = fromFrame;
    m_toFrame = toFrame;
    m_clockLoops = loop;
    m_clock.start();
    // The frame rate, clamped to 1…60, sets only how often tick samples the clock: 30 fps gives a
    // 33 ms interval, 120 fps gives 16 ms. The restarted clock measures elapsed time from
    // fromFrame.
    const double fps = std::clamp(frameRate(), 1.0, 60.0);
    m_timer.start(std::max(1, int(1000 / fps)));
    Q_EMIT playingChanged();
}

void LottieView::tick() {
    const int last = totalFrames() - 1;
    if (last < 0) {
        pause();
        return;
    }
    // Frames elapsed since startClock: 0.5 s at 30 fps is 15 frames.
    const double advanced = m_clock.nsecsElapsed() / 1e9 * frameRate();
    const double span = m_toFrame - m_fromFrame;
    if (m_clockLoops) {
        // The loop runs over the whole animation: from the starting frame on, wrapping at the end.
        const double frames = last + 1;
        // With 60 frames, starting at frame 50, 15 frames later shows fmod(65, 60) = 5.
        showFrame(int(std::fmod(m_fromFrame + advanced, frames)));
        return;
    }
    // Once the stretch's length is covered in either direction, the exact end frame shows and the
    // timer stops before the signals and the completion, so a completion that calls play again
    // starts a fresh clock.
    if (advanced >= std::abs(span)) {
        showFrame(int(std::lround(m_toFrame)));
        m_timer.stop();
        Q_EMIT playingChanged();
        Q_EMIT finished();
        finishPending(true);
        return;
    }
    // int() truncates the fractional frame position.
    showFrame(int(m_fromFrame + (span >= 0 ? advanced : -advanced)));
}

void LottieView::showFrame(int frame) {
    // With nothing loaded the range collapses to frame 0, as max(0, -1) = 0.
    frame = std::clamp(frame, 0, std::max(0, totalFrames() - 1));
    if (frame == m_frame)
        return;
    m_frame = frame;
    // Nothing to draw for a view nobody sees; the frame is drawn when it shows again.
    if (isVisible() && opacity() > 0)
        update();
    Q_EMIT frameChanged();
}

void LottieView::finishPending(bool finished) {
    // std::exchange empties m_completion before calling it, so the callback runs at most once and
    // a new play(from, to) inside it installs its own.
    if (auto completion = std::exchange(m_completion, {}))
        completion(finished);
}

QImage LottieView::renderFrame(int frame, const QSize& size) const {
    if (!m_animation || size.isEmpty())
        return {};
    // A cleared premultiplied ARGB32 image is the buffer rlottie's surface writes into;
    // bytesPerLine is passed as the row stride.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<uint32_t*>(image.bits()), size_t(size.width()),
                             size_t(size.height()), size_t(image.bytesPerLine()));
    // An out-of-range frame draws the nearest end; the range is valid because zero-frame documents
    // are never kept.
    m_animation->renderSync(size_t(std::clamp(frame, 0, totalFrames() - 1)), surface, true);
    return image;
}

void LottieView::paint(QPainter* painter) {
    paintBackground(painter);
    if (!m_animation || width() <= 0 || height() <= 0)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Renders at device pixels: 100×40 at a ratio of 1.5 gives a 150×60 image, and
    // setDevicePixelRatio makes drawImage fit it back into the 100×40 logical rect.
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (m_cacheFrame != m_frame || m_cache.size() != pixels) {
        m_cache = renderFrame(m_frame, pixels);
        m_cache.setDevicePixelRatio(dpr);
        m_cacheFrame = m_frame;
    }
    painter->drawImage(QRectF(0, 0, width(), height()), m_cache);
}

void LottieView::itemChange(ItemChange change, const ItemChangeData& value) {
    View::itemChange(change, value);
    // showFrame skips update() while hidden or transparent, so showing the view again requests the
    // repaint that was skipped.
    if (change == ItemOpacityHasChanged || change == ItemVisibleHasChanged)
        update();
}

} // namespace platform
