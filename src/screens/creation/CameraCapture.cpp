/*
 * Wraps a capture session for the camera screen. startCapture looks up the default back and front
 * devices, adds one input (the front camera when there is one) and runs the session. switchCamera
 * replaces that input with the other position's device. capturePhoto forwards each non-null photo
 * to the delegate. Each new frame from the session repaints the view, and paint draws the latest
 * frame aspect-filled inside the rounded bounds, while cameraPosition records which device the
 * input belongs to.
 */
#include "screens/creation/CameraCapture.h"

#include "screens/creation/Camera.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

using platform::CaptureDevice;
using platform::CapturePosition;

CameraCapture::CameraCapture(QQuickItem* parent)
    : platform::View(parent) {
    connect(&m_session, &platform::CaptureSession::frameChanged, this, [this] { update(); });
}

std::unique_ptr<platform::CaptureDeviceInput> CameraCapture::makeInput(const CaptureDevice& device) {
    QString error;
    auto input = platform::CaptureDeviceInput::make(device, &error);
    // Only inputs that were actually made are counted, and a failure is logged with the reason
    // given by make.
    if (!input)
        qWarning().noquote() << "camera:" << error;
    else
        ++m_inputsMade;
    return input;
}

bool CameraCapture::startCapture() {
    // This is the restart path: the input from an earlier start is kept, the devices are not
    // looked up again and no input is made.
    if (!m_session.inputs().isEmpty()) {
        m_session.startRunning();
        return true;
    }
    cameraBack = CaptureDevice::defaultDevice(CapturePosition::back);
    cameraFront = CaptureDevice::defaultDevice(CapturePosition::front);
    // The session starts on the front camera; a machine with only one camera starts on that one.
    const std::optional<CaptureDevice>& first = cameraFront ? cameraFront : cameraBack;
    // Returning false leaves the session without inputs, which is how the camera screen knows to
    // ask for access again.
    if (!first)
        return false;
    cameraPosition = cameraFront ? CameraPosition::front : CameraPosition::back;
    auto input = makeInput(*first);
    if (!input || !m_session.canAddInput(input.get()))
        return false;
    m_session.addInput(std::move(input));
    m_session.startRunning();
    return true;
}

void CameraCapture::switchCamera() {
    const bool toBack = cameraPosition == CameraPosition::front;
    const std::optional<CaptureDevice>& next = toBack ? cameraBack : cameraFront;
    if (!next)
        return;
    auto input = makeInput(*next);
    if (!input)
        return;
    // The position changes only once the new input exists, so a failed make leaves the position
    // and the session as they were.
    cameraPosition = toBack ? CameraPosition::back : CameraPosition::front;
    const auto current = m_session.inputs();
    // The old inputs are removed before the new one is checked, so canAddInput judges the session
    // without them.
    for (platform::CaptureDeviceInput* old : current)
        m_session.removeInput(old);
    if (m_session.canAddInput(input.get()))
        m_session.addInput(std::move(input));
}

void CameraCapture::capturePhoto() {
    QPointer<CameraCapture> self(this);
    m_session.capturePhoto([self](const QImage& photo) {
        // The photo may arrive after the view is gone. A null photo, a missing delegate or a
        // destroyed view drops it.
        if (!self || photo.isNull() || !self->delegate)
            return;
        self->delegate->captureDidProduce(photo);
    });
}

void CameraCapture::paint(QPainter* painter) {
    paintBackground(painter);
    const QImage frame = m_session.latestFrame();
    // A null frame or an empty view draws only the background. A frame that is not null has a
    // nonzero size, so the scale below never divides by zero.
    if (frame.isNull() || width() <= 0 || height() <= 0)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(roundedPath(QRectF(0, 0, width(), height()), cornerRadius()));
    // Aspect fill: the frame covers the view, centred, the overflow cut.
    const qreal scale = std::max(width() / frame.width(), height() / frame.height());
    const QSizeF drawn(frame.width() * scale, frame.height() * scale);
    painter->drawImage(QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn),
                       frame);
    painter->restore();
}
