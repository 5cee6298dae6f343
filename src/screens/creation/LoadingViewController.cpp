/*
 * Finds the view named "loading" anywhere in the layout, gives it a drawn spinner picture and
 * turns it by setting its rotation from an endless 0-to-360 animation. The spin starts when the
 * screen appears, starts over whenever the application becomes active while the screen is visible,
 * and stops when it disappears; the picture fades in from transparent on each appearance.
 */
#include "screens/creation/LoadingViewController.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Widgets.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQuickItem>

namespace screens {

LoadingViewController::LoadingViewController(QObject* parent)
    : platform::ViewController(parent) {
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(360.0);
    m_spin.setDuration(800);
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (m_loading)
            m_loading->setRotation(v.toReal());
    });
}

platform::ImageView* LoadingViewController::loading() const {
    return m_loading;
}

QImage LoadingViewController::spinnerPicture(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal width = side / 10.0;
    // The ring is inset by one line width: at side 160 the width is 16 and the ring's box runs
    // from 16 to 144, so the stroke, centred on it, stays 8 pixels inside the picture.
    const QRectF ring = QRectF(0, 0, side, side).adjusted(width, width, -width, -width);
    p.setPen(QPen(QColor(128, 128, 128, 50), width));
    p.drawEllipse(ring);
    QConicalGradient gradient(ring.center(), 90);
    gradient.setColorAt(0, platform::namedColor(QStringLiteral("Purple")));
    gradient.setColorAt(0.7, platform::namedColor(QStringLiteral("Pink")));
    gradient.setColorAt(1, Qt::transparent);
    p.setPen(QPen(QBrush(gradient), width, Qt::SolidLine, Qt::RoundCap));
    // Qt counts in sixteenths of a degree: the arc starts at 12 o'clock and runs 270 degrees
    // counter-clockwise, the same way the gradient turns, so it covers the gradient's first three
    // quarters, purple to pink and just beginning to fade.
    p.drawArc(ring, 90 * 16, 270 * 16);
    return image;
}

void LoadingViewController::viewDidLoad() {
    QQuickItem* root = view();
    // Depth-first search that passes itself as `self` to recurse; the first match wins, and with
    // none m_loading stays null and the picture is never set.
    const auto find = [](QQuickItem* item, auto&& self) -> QQuickItem* {
        if (item->objectName() == QLatin1String("loading"))
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = self(child, self))
                return found;
        return nullptr;
    };
    m_loading = qobject_cast<platform::ImageView*>(find(root, find));
    if (m_loading) {
        m_loading->setImage(spinnerPicture(160));
        m_loading->setOpacity(0);
    }
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            startSpin();
    });
}

void LoadingViewController::viewDidAppear(bool) {
    startSpin();
    QPointer<platform::ImageView> loading = m_loading;
    platform::Animator::animate(0.3, platform::Animator::Curve::EaseInOut, [loading] {
        if (loading)
            loading->setOpacity(1);
    });
}

void LoadingViewController::viewDidDisappear(bool) {
    m_spin.stop();
}

void LoadingViewController::startSpin() {
    m_spin.stop();
    m_spin.start();
}

} // namespace screens
