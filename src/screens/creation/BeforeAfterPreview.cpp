/*
 * Shows a before/after comparison: two clipping croppers, each holding an aspect-fill ImageView,
 * split at a 3-point white slider. Every change of the slider's x reruns placeCroppers, so moving
 * the slider is all that is needed to move the split. Once the view has drawn, startWipe loops a
 * keyframe animation that sweeps the slider across and back while zooming the pictures, restarting
 * itself until a newer wipe replaces it. RotateCropper is a separate view that draws, and reports
 * hits, only inside a rotated inset rectangle.
 */
#include "screens/creation/BeforeAfterPreview.h"

#include "platform/ui/Animator.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTransform>

namespace screens {

using platform::Animator;
using platform::ViewTransform;

// ---- BeforeAfterPreview

BeforeAfterPreview::BeforeAfterPreview(QQuickItem* parent)
    : View(parent)
    , m_slider(nullptr) {
    setClipsToBounds(true);
    for (int i = 0; i < 2; ++i) {
        m_croppers[i] = new platform::View(this);
        m_croppers[i]->setClipsToBounds(true);
        m_croppers[i]->setObjectName(i == 0 ? QStringLiteral("cropperBefore")
                                            : QStringLiteral("cropperAfter"));
        m_images[i] = new platform::ImageView(m_croppers[i]);
        m_images[i]->setContentMode(platform::ImageView::ScaleAspectFill);
    }
    m_slider = new platform::View(this);
    m_slider->setObjectName(QStringLiteral("slider"));
    m_slider->setBackgroundColor(Qt::white);
    // Leading = x + 1.5, the slider's middle, so the split starts at -10: the before cropper spans
    // -20 to -10 (width 10) and is off screen, and the after picture fills the view.
    m_slider->setX(-10 - 1.5);
    connect(m_slider, &QQuickItem::xChanged, this, &BeforeAfterPreview::placeCroppers);
}

void BeforeAfterPreview::setImageBefore(const QImage& image) {
    m_imageBefore = image;
    // The stored picture changes at once; the view swaps it inside a 0.25-second cross-dissolve.
    Animator::transitionCrossDissolve(m_images[0], 0.25, [this, image] { m_images[0]->setImage(image); });
    Q_EMIT picturesChanged();
}

void BeforeAfterPreview::setImageAfter(const QImage& image) {
    m_imageAfter = image;
    Animator::transitionCrossDissolve(m_images[1], 0.25, [this, image] { m_images[1]->setImage(image); });
    Q_EMIT picturesChanged();
}

qreal BeforeAfterPreview::sliderLeading() const {
    return m_slider->x() + 1.5;
}

void BeforeAfterPreview::placeCroppers() {
    // Each image is pinned to the preview's edges, whatever part of it its cropper lets through.
    const qreal centre = sliderLeading();
    const qreal w = width(), h = height();
    m_croppers[0]->setPosition({-20, 0});
    m_croppers[0]->setSize({std::max<qreal>(0, centre + 20), h});
    m_croppers[1]->setPosition({centre, 0});
    m_croppers[1]->setSize({std::max<qreal>(0, w + 20 - centre), h});
    m_images[0]->setPosition({20, 0});
    m_images[1]->setPosition({-centre, 0});
    for (platform::ImageView* image : m_images)
        image->setSize({w, h});
}

void BeforeAfterPreview::layoutSubviews() {
    m_slider->setY(0);
    m_slider->setSize({3, height()});
    placeCroppers();
    // A new size restarts the wipe only after load, and only when it differs from the size the
    // last wipe was started for, because the sweep's end uses the width captured at its start.
    if (didLoad() && m_wipedFor != size())
        startWipe();
}

void BeforeAfterPreview::firstDraw() {
    startWipe();
}

void BeforeAfterPreview::startWipe() {
    m_wipedFor = size();
    m_wiping = true;
    // Bumping the generation stops an older round's completion from starting another loop.
    const int generation = ++m_generation;
    for (platform::ImageView* image : m_images)
        image->setViewTransform(ViewTransform::scale(ZOOM));
    m_slider->setX(-10 - 1.5);
    QPointer<BeforeAfterPreview> self(this);
    const qreal w = width();
    // The first half sweeps the split to w + 10, past the right edge, while the pictures settle
    // from ZOOM to their natural scale; the second half returns both. The loop is not restarted
    // when the animator's time scale is 0.
    Animator::keyframes(WIPE_SECONDS,
                        {{0, 0.5,
                          [this, w] {
                              m_slider->setX(w + 10 - 1.5);
                              for (platform::ImageView* image : m_images)
                                  image->setViewTransform(ViewTransform::identity());
                          }},
                         {0.5, 0.5,
                          [this] {
                              m_slider->setX(-10 - 1.5);
                              for (platform::ImageView* image : m_images)
                                  image->setViewTransform(ViewTransform::scale(ZOOM));
                          }}},
                        [self, generation](bool finished) {
                            // Without end: the next round starts where this one stopped, unless a newer wipe
                            // took over.
                            if (self && finished && generation == self->m_generation &&
                                Animator::timeScale() > 0)
                                self->startWipe();
                        });
}

// ---- RotateCropper

RotateCropper::RotateCropper(QQuickItem* parent)
    : View(parent) {
    // Visible only inside the mask, because paint clips to it.
    setBackgroundColor(Qt::red);
}

void RotateCropper::setAngle(qreal degrees) {
    // Each setter repaints and emits maskChanged, so the clip and the hit area stay in step.
    m_angle = degrees;
    update();
    Q_EMIT maskChanged();
}

void RotateCropper::setInsetsLT(const QPointF& inset) {
    m_lt = inset;
    update();
    Q_EMIT maskChanged();
}

void RotateCropper::setInsetsRB(const QPointF& inset) {
    m_rb = inset;
    update();
    Q_EMIT maskChanged();
}

QPolygonF RotateCropper::mask() const {
    // Bounds minus the insets: 200 × 100 with (10, 10) on both corners gives 180 × 80 at (10, 10).
    const QRectF inner(m_lt.x(), m_lt.y(), width() - m_lt.x() - m_rb.x(), height() - m_lt.y() - m_rb.y());
    // Rotated about the cropper's own centre, as a view's transform turns it.
    QTransform t;
    t.translate(inner.center().x(), inner.center().y());
    t.rotate(m_angle);
    t.translate(-inner.center().x(), -inner.center().y());
    return t.map(QPolygonF(inner));
}

bool RotateCropper::pointInside(const QPointF& point) const {
    // Hits use the same polygon that is drawn, so a touch in a corner cut away by the rotation is
    // not inside.
    return mask().containsPoint(point, Qt::OddEvenFill);
}

void RotateCropper::paint(QPainter* painter) {
    // save/restore keeps the clip from reaching whatever is painted after this view.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addPolygon(mask());
    painter->setClipPath(clip);
    View::paint(painter);
    painter->restore();
}

} // namespace screens
