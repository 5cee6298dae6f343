#include "screens/creation/Loader.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace screens {

Loader* Loader::shared() {
    static QPointer<Loader> instance;
    if (!instance)
        instance = new Loader();
    return instance;
}

Loader::Loader(QQuickItem* parent)
    : View(parent) {
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(360.0);
    m_spin.setDuration(1200);
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setAngle(v.toReal()); });
    // The platform stops repeating animations in the background; the spin restarts when the app is back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible() && opacity() > 0)
            restartSpin();
    });
    setAcceptedMouseButtons(Qt::AllButtons);
    setOpacity(0);
}

Loader::~Loader() = default;

void Loader::start(QQuickItem* view) {
    if (view) {
        setParentItem(view);
        setZ(1e6);
        setPosition({0, 0});
        setSize(view->size());
    }
    setOpacity(0);
    setBackgroundColor(QColor(0, 0, 0, int(255 * 0.3)));
    restartSpin();
}

void Loader::showOver(QQuickItem* view, qreal ringRadius) {
    size = ringRadius;
    start(view);
    setOpacity(1);
    update();
}

void Loader::hide() {
    platform::Animator::spring(
        0.25, [this] { setOpacity(0); },
        [self = QPointer<Loader>(this)](bool) {
            if (self && self->opacity() <= 0.01)
                self->m_spin.stop();
        });
}

void Loader::restartSpin() {
    m_spin.stop();
    m_spin.start();
}

void Loader::setAngle(qreal degrees) {
    if (qFuzzyCompare(m_angle, degrees))
        return;
    m_angle = degrees;
    update();
    Q_EMIT angleChanged();
}

void Loader::layoutSubviews() {
    if (QQuickItem* p = parentItem())
        setSize(p->size());
}

void Loader::mousePressEvent(QMouseEvent* event) {
    // A transparent loader no longer blocks (the platform skips views below 1 % alpha).
    if (opacity() <= 0.01) {
        event->ignore();
        return;
    }
    event->accept();
}

void Loader::paint(QPainter* painter) {
    paintBackground(painter);
    if (size <= 0)
        return;
    const QPointF centre(width() / 2, height() / 2);
    const qreal lineWidth = 2 * size / 5;
    painter->setRenderHint(QPainter::Antialiasing);
    // The full ring under everything.
    painter->setPen(QPen(QColor(0, 0, 0, int(255 * 0.8)), lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(centre, size, size);
    // The quarter from π/2 to π, turned by the spin, showing the gradient (purple at the top, pink at the
    // bottom of the square around the centre, widened by 10 points sideways and 15 up and down).
    const QRectF square(centre.x() - size - 10, centre.y() - size - 15, 2 * size + 20, 2 * size + 30);
    QLinearGradient gradient(square.topLeft(), square.bottomLeft());
    gradient.setColorAt(0, platform::namedColor(QStringLiteral("Purple")));
    gradient.setColorAt(1, platform::namedColor(QStringLiteral("Pink")));
    // Only the mask turns; the gradient stays put. Qt counts angles counter-clockwise from 3 o'clock, the
    // platform's π/2 … π runs clockwise from 6 o'clock to 9 o'clock.
    const QRectF ring(centre.x() - size, centre.y() - size, 2 * size, 2 * size);
    const qreal start = -90 - m_angle;
    QPainterPath arc;
    arc.arcMoveTo(ring, start);
    arc.arcTo(ring, start, -90);
    painter->setPen(QPen(QBrush(gradient), lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter->drawPath(arc);
}

} // namespace screens
