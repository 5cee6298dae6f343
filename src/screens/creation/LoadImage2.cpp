#include "screens/creation/LoadImage2.h"

#include "platform/Picture.h"
#include "platform/Queues.h"
#include "platform/ui/Animator.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace screens {

using imaging::LoadEffectSweep;

namespace {

// A photo longer than this on its long side is drawn from a copy at the size it is shown (this size before
// the screen is known): drawn from a camera's 12 MP photo, its first paint — in the scene graph's sync, with
// the main thread waiting — took 80 ms and more, a visible jolt as the screen slides in.
constexpr int kDisplayLongSide = 1600;

void showPhoto(const QPointer<platform::ImageView>& view, const QImage& photo, const QSizeF& shownPixels) {
    if (std::max(photo.width(), photo.height()) <= kDisplayLongSide) {
        view->setImage(photo);
        return;
    }
    QSize bound(kDisplayLongSide, kDisplayLongSide);
    if (!shownPixels.isEmpty())
        bound = bound.boundedTo(shownPixels.toSize().expandedTo(QSize(1, 1)));
    platform::globalQueue().async([view, photo, bound] {
        const QImage copy = photo.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        platform::mainQueue().async([view, copy] {
            if (view)
                view->setImage(copy);
        });
    });
}

} // namespace

LoadImage2::LoadImage2(QQuickItem* parent)
    : View(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(int(std::lround(LoadEffectSweep::INTERVAL * 1000)));
    connect(&m_timer, &QTimer::timeout, this, &LoadImage2::tick);
}

LoadImage2::~LoadImage2() = default;

QSizeF LoadImage2::photoSizeFor(const QSizeF& photo, const QSizeF& screen) {
    if (!(photo.width() > 0) || !(photo.height() > 0))
        return {};
    double width = screen.width() - SIDE_MARGINS;
    double height = width * photo.height() / photo.width();
    if (!(height < screen.height() - KEPT_HEIGHT)) {
        height = screen.height() - KEPT_HEIGHT;
        width = height * photo.width() / photo.height();
    }
    return QSizeF(std::max(0.0, width), std::max(0.0, height));
}

void LoadImage2::layoutForScreen(const QSizeF& screen) {
    m_screen = screen;
    // Before the first drawing the processor to come is the shared one; the view takes the photo's size
    // at once, so that it has a size to draw at.
    const auto handler = m_handler ? m_handler : imaging::LoadImage2Handler::shared();
    if (!handler)
        return;
    const QSizeF size = photoSizeFor(platform::pointSize(handler->image()), screen);
    if (size.isEmpty())
        return;
    setSize(size);
    if (m_imageView) {
        m_imageView->setPosition({0, 0});
        m_imageView->setSize(size);
    }
}

void LoadImage2::firstDraw() {
    // A progress screen without a prepared photo shows the empty photo view and no lines.
    auto handler = imaging::LoadImage2Handler::shared();
    if (!handler || handler->image().isNull())
        return;
    m_handler = handler;
    const auto children = childItems();
    m_imageView = children.isEmpty() ? nullptr : qobject_cast<platform::ImageView*>(children.first());
    m_imageEffect1 = new platform::ImageView(this);
    m_imageEffect2 = new platform::ImageView(this);
    for (platform::ImageView* layer : {m_imageEffect1, m_imageEffect2}) {
        layer->setContentMode(platform::ImageView::ScaleAspectFill);
        layer->setUserInteractionEnabled(false);
    }
    if (m_imageView) {
        const QImage photo = m_handler->image();
        const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        const QSizeF shown =
            m_screen.isEmpty() ? QSizeF() : photoSizeFor(platform::pointSize(photo), m_screen);
        showPhoto(m_imageView, photo,
                  QSizeF(std::ceil(shown.width() * scale), std::ceil(shown.height() * scale)));
    }
    if (!m_screen.isEmpty())
        layoutForScreen(m_screen);
    layoutSubviews();
    m_timer.start();
}

void LoadImage2::layoutSubviews() {
    for (platform::ImageView* layer : {m_imageEffect1, m_imageEffect2})
        if (layer) {
            layer->setPosition({0, 0});
            layer->setSize(size());
        }
}

void LoadImage2::tick() {
    if (!m_handler)
        return;
    ++m_ticks;
    const LoadEffectSweep::Step step = m_sweep.tick(m_handler->histogram(), m_handler->totalHistogram());
    QPointer<LoadImage2> self(this);
    m_handler->frames(step.t1, step.t2, [self, step](const QImage& line1, const QImage& line2) {
        // A frame that arrives after the effect ended is not shown.
        if (!self || !self->m_timer.isActive())
            return;
        self->m_imageEffect1->setImage(line1);
        if (step.alpha1 >= 0)
            self->m_imageEffect1->setOpacity(step.alpha1);
        if (step.showLine2) {
            self->m_imageEffect2->setImage(line2);
            if (step.alpha2 >= 0)
                self->m_imageEffect2->setOpacity(step.alpha2);
        }
        ++self->m_framesShown;
        Q_EMIT self->frameShown();
    });
}

void LoadImage2::stop() {
    m_timer.stop();
}

void LoadImage2::finish(std::function<void()> completion) {
    m_timer.stop();
    if (!m_imageEffect1) {
        if (completion)
            platform::mainQueue().async(std::move(completion));
        return;
    }
    platform::Animator::animate(
        0.1, platform::Animator::Curve::Linear,
        [this] {
            m_imageEffect1->setOpacity(0);
            m_imageEffect2->setOpacity(0);
        },
        [completion = std::move(completion)](bool) {
            if (completion)
                completion();
        });
}

} // namespace screens
