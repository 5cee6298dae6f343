#include "screens/home/HomeThemePageWipe.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Screens.h"
#include "screens/home/HomeThemePagePictures.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace screens {

namespace {

// One clock for every card, so cards side by side wipe in step.
const QElapsedTimer& wipeClock() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}

constexpr double kFade = 0.25;

// 0 … 1 of a 0.25 s cross-dissolve that started at `since` (finished when invalid or the time scale is 0).
qreal fadeProgress(const QElapsedTimer& since) {
    const double scale = platform::Animator::timeScale();
    if (!since.isValid() || scale <= 0)
        return 1;
    return std::clamp(since.elapsed() / 1000.0 / (kFade * scale), 0.0, 1.0);
}

void drawCovering(QPainter* p, const QImage& image, const QRectF& area, qreal scale, int mode,
                  qreal opacity) {
    if (image.isNull() || opacity <= 0)
        return;
    const QSizeF s = image.deviceIndependentSize();
    const qreal k = (mode == 1 ? std::min(area.width() / s.width(), area.height() / s.height())
                               : std::max(area.width() / s.width(), area.height() / s.height())) *
                    scale;
    const QSizeF drawn = s * k;
    const QRectF target(area.center().x() - drawn.width() / 2, area.center().y() - drawn.height() / 2,
                        drawn.width(), drawn.height());
    p->setOpacity(opacity);
    p->drawImage(target, image);
    p->setOpacity(1);
}

} // namespace

ThemeWipe::ThemeWipe(QQuickItem* parent)
    : View(parent) {
    setClipsToBounds(true);
    setBackgroundColor(QColor(0, 0, 0, 20));
    // A card made with a parent already on screen entered the scene inside the base constructor, where
    // this class's itemChange is not called yet: without this it never got the clock, and its pictures
    // stayed at the first frame of their fade-in with the wipe standing still.
    attachClock();
}

ThemeWipe::~ThemeWipe() = default;

ThemeWipe::Phase ThemeWipe::phaseAt(double seconds, qreal width) {
    const double half = wipeDuration / 2;
    double t = std::fmod(std::max(0.0, seconds), wipeDuration);
    // Out in the first half, back in the second, each eased like a cubic keyframe.
    const bool back = t >= half;
    const double local = back ? (t - half) / half : t / half;
    static const QEasingCurve curve(QEasingCurve::InOutCubic);
    const double e = curve.valueForProgress(local);
    const double out = back ? 1 - e : e;
    return {-10 + (width + 20) * out, startScale + (1 - startScale) * out};
}

void ThemeWipe::setPictures(const platform::AssetPicture& before, const platform::AssetPicture& after) {
    m_beforeAsset = before;
    m_afterAsset = after;
    const quint64 generation = ++m_generation;
    QPointer<ThemeWipe> self(this);
    auto& pictures = ThemePictures::shared();
    pictures.request(before, this, [self, generation](const QImage& image) {
        if (self && self->m_generation == generation)
            self->setImageBefore(image);
    });
    pictures.request(after, this, [self, generation](const QImage& image) {
        if (self && self->m_generation == generation) {
            self->setImageAfter(image);
            Q_EMIT self->picturesArrived();
        }
    });
}

void ThemeWipe::setStill(const platform::AssetPicture& picture) {
    setWiping(false);
    setPictures({}, picture);
}

void ThemeWipe::setImageBefore(const QImage& image) {
    if (image.cacheKey() == m_before.cacheKey() && !image.isNull())
        return;
    m_oldBefore = m_before;
    m_before = image;
    m_fadeBefore.start();
    update();
}

void ThemeWipe::setImageAfter(const QImage& image) {
    if (image.cacheKey() == m_after.cacheKey() && !image.isNull())
        return;
    m_oldAfter = m_after;
    m_after = image;
    m_fadeAfter.start();
    update();
}

void ThemeWipe::setWiping(bool on) {
    if (m_wiping == on)
        return;
    m_wiping = on;
    update();
    Q_EMIT wipingChanged();
}

void ThemeWipe::setContentMode(int mode) {
    if (m_mode == mode)
        return;
    m_mode = mode;
    update();
    Q_EMIT appearanceChanged();
}

bool ThemeWipe::isOnScreen() const {
    const QQuickWindow* w = window();
    if (!w || !isVisible() || width() <= 0 || height() <= 0)
        return false;
    for (const QQuickItem* item = this; item; item = item->parentItem())
        if (!item->isVisible() || item->opacity() <= 0)
            return false;
    if (!mapRectToScene(boundingRect()).intersects(QRectF(QPointF(0, 0), w->size())))
        return false;
    // Under a screen presented over its own (the preview's sheet over the theme page) nobody watches the
    // card: it repainted every frame beneath the sheet, the largest part of the sheet's frames. (Asked last:
    // finding the screen reads a property of every item up the tree, each frame, for every card.)
    for (const platform::ViewController* c = platform::owningViewController(this); c;
         c = c->parentViewController())
        if (c->presentedViewController())
            return false;
    return true;
}

void ThemeWipe::itemChange(ItemChange change, const ItemChangeData& value) {
    View::itemChange(change, value);
    if (change == ItemSceneChange)
        attachClock();
}

void ThemeWipe::attachClock() {
    QObject::disconnect(m_clock);
    if (QQuickWindow* w = window())
        m_clock = connect(w, &QQuickWindow::afterAnimating, this, &ThemeWipe::tick);
}

void ThemeWipe::tick() {
    // Asking for a repaint asks for the next frame too: the clock runs while a card is on screen.
    const bool fading = fadeProgress(m_fadeBefore) < 1 || fadeProgress(m_fadeAfter) < 1;
    if ((m_wiping || fading) && isOnScreen())
        update();
}

void ThemeWipe::paint(QPainter* p) {
    const QRectF bounds = boundingRect();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    if (cornerRadius() > 0)
        p->setClipPath(roundedPath(bounds, cornerRadius()));
    else
        p->setClipRect(bounds);
    paintBackground(p);

    const Phase phase =
        m_wiping ? phaseAt(wipeClock().elapsed() / 1000.0, bounds.width()) : Phase{bounds.width() + 10, 1};
    const qreal fb = fadeProgress(m_fadeBefore);
    const qreal fa = fadeProgress(m_fadeAfter);
    const QRectF left(bounds.left() - 20, bounds.top(), phase.bar + 20, bounds.height());
    const QRectF right(phase.bar, bounds.top(), bounds.width() + 20 - phase.bar, bounds.height());

    p->save();
    p->setClipRect(right, Qt::IntersectClip);
    drawCovering(p, m_oldBefore, bounds, phase.scale, m_mode, 1 - fb);
    drawCovering(p, m_before, bounds, phase.scale, m_mode, fb);
    p->restore();
    p->save();
    p->setClipRect(left, Qt::IntersectClip);
    drawCovering(p, m_oldAfter, bounds, phase.scale, m_mode, 1 - fa);
    drawCovering(p, m_after, bounds, phase.scale, m_mode, fa);
    p->restore();
    if (m_wiping)
        p->fillRect(QRectF(phase.bar - 1.5, bounds.top(), 3, bounds.height()), Qt::white);
    if (borderWidth() > 0) {
        QPen pen(borderColor(), borderWidth());
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        const qreal h = borderWidth() / 2;
        p->drawPath(roundedPath(bounds.adjusted(h, h, -h, -h), std::max<qreal>(0, cornerRadius() - h)));
    }
}

} // namespace screens
