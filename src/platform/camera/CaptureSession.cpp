/*
 * Keeps at most one camera input, turns its frames and failures into this session's signals, and
 * starts or stops it along with the session. addInput takes an input only while none is held. It
 * connects the input before storing it, so m_frame is set from the first frame, and starts it at
 * once if the session already runs. startRunning and stopRunning do nothing when the state would
 * not change, so runningChanged fires only on a real change.
 */
#include "platform/camera/CaptureSession.h"

#include "platform/Queues.h"

namespace platform {

CaptureSession::CaptureSession(QObject* parent)
    : QObject(parent) {}

CaptureSession::~CaptureSession() {
    // Inputs are stopped before the vector's unique_ptrs destroy them.
    for (auto& input : m_inputs)
        input->stop();
}

QList<CaptureDeviceInput*> CaptureSession::inputs() const {
    QList<CaptureDeviceInput*> list;
    for (const auto& input : m_inputs)
        list.append(input.get());
    return list;
}

bool CaptureSession::canAddInput(const CaptureDeviceInput* input) const {
    return input && m_inputs.empty();
}

void CaptureSession::addInput(std::unique_ptr<CaptureDeviceInput> input) {
    if (!canAddInput(input.get()))
        return;
    CaptureDeviceInput* raw = input.get();
    // The session is the connection's context, so the connection ends when the session is
    // destroyed.
    connect(raw, &CaptureDeviceInput::frameAvailable, this, [this](const QImage& frame) {
        m_frame = frame;
        Q_EMIT frameChanged();
    });
    connect(raw, &CaptureDeviceInput::failed, this, &CaptureSession::failed);
    m_inputs.push_back(std::move(input));
    if (m_running)
        raw->start();
}

void CaptureSession::removeInput(CaptureDeviceInput* input) {
    for (auto it = m_inputs.begin(); it != m_inputs.end(); ++it) {
        if (it->get() == input) {
            input->stop();
            // Frame and failure connections are dropped before erase destroys the input through
            // its unique_ptr.
            input->disconnect(this);
            m_inputs.erase(it);
            return;
        }
    }
}

void CaptureSession::startRunning() {
    if (m_running)
        return;
    m_running = true;
    // Counted only on a change from stopped to running; a call while already running returns
    // above.
    ++m_starts;
    for (auto& input : m_inputs)
        input->start();
    Q_EMIT runningChanged();
}

void CaptureSession::stopRunning() {
    if (!m_running)
        return;
    m_running = false;
    for (auto& input : m_inputs)
        input->stop();
    Q_EMIT runningChanged();
}

void CaptureSession::capturePhoto(CaptureDeviceInput::PhotoHandler handler) {
    if (m_inputs.empty()) {
        // The handler is queued even when there is no input, so it never runs inside this call; it
        // receives a default-constructed photo.
        mainQueue().async([handler] { handler({}); });
        return;
    }
    m_inputs.front()->capturePhoto(std::move(handler));
}

} // namespace platform
