// A capture session (the platform's): at most one input at a time, its live frames, and still photos.
// Main thread only.
#pragma once

#include "platform/camera/CaptureDevice.h"

#include <QImage>
#include <QObject>

#include <memory>
#include <vector>

namespace platform {

class CaptureSession : public QObject {
    Q_OBJECT
public:
    explicit CaptureSession(QObject* parent = nullptr);
    ~CaptureSession() override;

    QList<CaptureDeviceInput*> inputs() const;
    // A session runs one camera: an input can be added while there is none.
    bool canAddInput(const CaptureDeviceInput* input) const;
    void addInput(std::unique_ptr<CaptureDeviceInput> input);
    void removeInput(CaptureDeviceInput* input);

    // Starts the input (and any input added later) delivering frames.
    void startRunning();
    void stopRunning();
    bool isRunning() const { return m_running; }
    // How many times the session was started (a restart re-uses the session).
    int startCount() const { return m_starts; }

    // The last live frame (null before the first one).
    QImage latestFrame() const { return m_frame; }
    // One photo from the current input, on the main queue; null without an input or when it failed.
    void capturePhoto(CaptureDeviceInput::PhotoHandler handler);

Q_SIGNALS:
    void frameChanged();
    void runningChanged();
    void failed(const QString& reason);

private:
    std::vector<std::unique_ptr<CaptureDeviceInput>> m_inputs;
    QImage m_frame;
    bool m_running = false;
    int m_starts = 0;
};

} // namespace platform
