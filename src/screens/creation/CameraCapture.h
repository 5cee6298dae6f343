// The camera's capture view: runs a capture session, draws its live frames (aspect fill, rounded by the
// view's corner radius) and receives the photo. The session starts on the front camera. Main thread only.
#pragma once

#include "platform/camera/CaptureSession.h"
#include "platform/ui/View.h"

#include <optional>

class CameraCaptureDelegate {
public:
    virtual ~CameraCaptureDelegate() = default;
    virtual void captureDidProduce(const QImage& picture) = 0;
};

class CameraCapture : public platform::View {
    Q_OBJECT
    QML_ELEMENT

public:
    enum class CameraPosition { back, front };

    explicit CameraCapture(QQuickItem* parent = nullptr);

    CameraCaptureDelegate* delegate = nullptr;
    platform::CaptureSession& session() { return m_session; }
    std::optional<platform::CaptureDevice> cameraBack;
    std::optional<platform::CaptureDevice> cameraFront;
    CameraPosition cameraPosition = CameraPosition::front;

    // Sets up and starts the session (a session set up before is only started again). False when the
    // machine has no camera at all; the session then has no input.
    bool startCapture();
    // Moves to the other camera. Where there is none at the other position the current one stays.
    void switchCamera();
    // Takes a photo; the delegate receives it. A photo without a picture is dropped.
    void capturePhoto();
    // How many inputs were made (a restart makes none).
    int inputsMade() const { return m_inputsMade; }

    void paint(QPainter* painter) override;

private:
    std::unique_ptr<platform::CaptureDeviceInput> makeInput(const platform::CaptureDevice& device);
    platform::CaptureSession m_session;
    int m_inputsMade = 0;
};
