// The cameras of the machine and the inputs made from them (the platform's capture devices).
//
// A file-backed camera stands in where the machine has none (tests, demos, desktops without a webcam): its
// source is VELUMO_CAMERA_SOURCE, else the settings-store key "cameraSource". A folder of pictures plays
// its frames in name order, ten a second, in a loop, each decoded shortly before it is shown (whatever the
// folder holds, the first frame comes as soon as it alone is decoded, and a few frames are held); a folder with "front" and "back" sub-folders gives each
// position its own frames (a missing one: no camera there). A video file plays in a loop for both
// positions. When a source is set, the machine's own cameras are not used.
//
// The machine's cameras come from Qt Multimedia. Desktop webcams seldom say which way they face: the front
// camera is the one facing the user, else the default one; the back camera is one facing away, else
// another camera that is not the front one.
//
// Main thread only.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

enum class CapturePosition { back, front };

enum class CaptureAccess { granted, denied, noCamera };

struct CaptureDevice {
    enum class Kind { system, frames, video };
    Kind kind = Kind::system;
    CapturePosition position = CapturePosition::front;
    QString name;
    QByteArray systemId; // Kind::system
    QString source;      // Kind::frames: the folder; Kind::video: the file

    // The camera at that position, if the machine (or the file source) has one.
    static std::optional<CaptureDevice> defaultDevice(CapturePosition position);
    // The file source in use, empty when none is set.
    static QString fileSource();
    // Asks for camera access; the answer comes on the main queue. A set file source that exists but cannot
    // be read is refused; a missing one, or a machine without cameras, has no camera. A machine whose video
    // devices exist but are all closed to this user refuses.
    static void requestAccess(std::function<void(CaptureAccess)> handler);
    static CaptureAccess accessStatus();
};

// Frames from one camera. Made by CaptureDeviceInput::make; owned by a capture session.
class CaptureDeviceInput : public QObject {
    Q_OBJECT
public:
    using PhotoHandler = std::function<void(const QImage&)>;
    // The input for a device; none (with the reason in `error`) when it cannot be opened.
    static std::unique_ptr<CaptureDeviceInput> make(const CaptureDevice& device, QString* error = nullptr);

    const CaptureDevice& device() const { return m_device; }
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // One still picture at the camera's full size, on the main queue; a null picture when it failed.
    virtual void capturePhoto(PhotoHandler handler) = 0;

Q_SIGNALS:
    // A new live frame (reduced for the preview).
    void frameAvailable(const QImage& frame);
    // The camera stopped working (unplugged, refused); the text says why.
    void failed(const QString& reason);

protected:
    explicit CaptureDeviceInput(CaptureDevice device)
        : m_device(std::move(device)) {}

private:
    CaptureDevice m_device;
};

} // namespace platform
