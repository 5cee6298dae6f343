/*
 * Turns camera descriptions into live inputs. defaultDevice picks a file source, either a folder
 * of frames or a video, or else a machine camera chosen by systemCamera; CaptureDeviceInput::make
 * turns that description into FramesInput, VideoInput or SystemInput. The inputs emit
 * frameAvailable with preview-sized pictures and answer capturePhoto later on the main queue.
 * FramesInput decodes on the global queue and reaches itself again only through a weak pointer, so
 * decodes that finish after it is gone are dropped. accessStatus tells granted, denied and
 * noCamera apart from the same file and device checks.
 */
#include "platform/camera/CaptureDevice.h"

#include "platform/Queues.h"
#include "platform/UserDefaults.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/PictureInfo.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <map>
#include <memory>

namespace platform {

namespace {

// Live frames are reduced to this longer side: enough for a phone-sized preview at 3× scale.
constexpr int kPreviewSide = 1280;
// 100 ms between frames gives the ten frames a second of the file camera.
constexpr int kFrameIntervalMs = 100;

QString positionFolder(CapturePosition position) {
    return position == CapturePosition::front ? QStringLiteral("front") : QStringLiteral("back");
}

QStringList frameFiles(const QString& folder) {
    QStringList files;
    // Only readable files whose names isPictureFile accepts, sorted by name; subfolders are
    // skipped. The list is taken once, so frames added later are not seen.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& info : entries)
        if (PhotoLibrary::isPictureFile(info.fileName()))
            files.append(info.absoluteFilePath());
    return files;
}

// Whether the folder holds a frame at all: stops at the first, where listing would read the whole folder.
bool hasFrameFile(const QString& folder) {
    QDirIterator it(folder, QDir::Files | QDir::Readable);
    while (it.hasNext()) {
        it.next();
        if (PhotoLibrary::isPictureFile(it.fileName()))
            return true;
    }
    return false;
}

// A folder of frames, played in a loop. Frames are decoded off the main thread at preview size, one at a
// time and only a few ahead of the one on screen: a folder of hundreds of photos costs a few frames of
// memory, and the first frame shows as soon as it alone is decoded. A folder of no more frames than the ring
// holds keeps them all, each decoded once.
class FramesInput : public CaptureDeviceInput {
public:
    // Decoded frames held at most (besides the one being decoded).
    static constexpr int kRing = 4;

    explicit FramesInput(const CaptureDevice& device)
        : CaptureDeviceInput(device)
        , m_files(frameFiles(device.source))
        , m_alive(std::make_shared<FramesInput*>(this)) {
        m_timer.setInterval(kFrameIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { showNext(); });
    }
    // A callback calls decoded only when its weak pointer still locks and the pointer inside is
    // not null.
    ~FramesInput() override { *m_alive = nullptr; }
    bool isEmpty() const { return m_files.isEmpty(); }

    void start() override {
        // Starting twice does nothing, so no second timer start and no second first-frame request.
        if (m_running)
            return;
        m_running = true;
        m_timer.start();
        // Before any frame is shown, showNext finds frame 0 not decoded and starts its decode;
        // decoded then shows it at once. The decodeAhead below returns because a decode is already
        // under way.
        if (m_index < 0)
            showNext(); // the first frame as soon as it is decoded, not a tick later
        decodeAhead();
    }
    void stop() override {
        m_running = false;
        m_timer.stop();
    }
    bool isRunning() const override { return m_running; }

    void capturePhoto(PhotoHandler handler) override {
        if (m_files.isEmpty()) {
            mainQueue().async([handler] { handler({}); });
            return;
        }
        // The still is the frame on screen, read again at full size as a camera's photo would be.
        const QString file = m_files.at(std::max(m_index, 0) % m_files.size());
        globalQueue().async([file, handler] {
            const QImage photo = decodePicture(file, {}, false);
            mainQueue().async([photo, handler] { handler(photo); });
        });
    }

private:
    int count() const { return int(m_files.size()); }
    bool keepsAll() const { return count() <= kRing; }
    // Wraps around: with 5 files, index 4 is followed by 0, and -1 by 0.
    int following() const { return (m_index + 1) % count(); }

    // The next frame when it is decoded; else the one on screen stays until it is (a slow disk or a huge
    // photo slows the preview down rather than piling frames up).
    void showNext() {
        if (m_files.isEmpty())
            return;
        const int next = following();
        const auto ready = m_ready.find(next);
        // Nothing is dropped when the frame is late: the current one stays and the next tick tries
        // again.
        if (ready == m_ready.end()) {
            decodeAhead();
            return;
        }
        const QImage frame = ready->second;
        m_index = next;
        // With at most kRing files every decoded frame stays, so after the first loop decodeAhead
        // finds all present and decodes nothing more. Otherwise a shown frame is removed, so
        // m_ready holds only the ring ahead.
        if (!keepsAll())
            m_ready.erase(ready);
        if (!frame.isNull())
            Q_EMIT frameAvailable(frame);
        decodeAhead();
    }

    // Starts decoding the first frame of the ring ahead that is not decoded yet; one decode at a time.
    void decodeAhead() {
        // Stopping also halts decoding; a decode already running still stores its frame in
        // decoded.
        if (!m_running || m_decoding >= 0 || m_files.isEmpty())
            return;
        const int ahead = std::min(kRing, count());
        for (int k = 0; k < ahead; ++k) {
            // With 10 files and frame 3 on screen, the ring is 4, 5, 6, 7 and the first of them
            // not yet in m_ready is decoded.
            const int i = (following() + k) % count();
            if (m_ready.count(i))
                continue;
            m_decoding = i;
            std::weak_ptr<FramesInput*> alive = m_alive;
            // The file path is copied into the closure, so the worker never touches the input's
            // members.
            globalQueue().async([file = m_files.at(i), i, alive] {
                const QImage frame = decodePicture(file, {kPreviewSide, kPreviewSide}, false);
                mainQueue().async([frame, i, alive] {
                    if (auto self = alive.lock(); self && *self)
                        (*self)->decoded(i, frame);
                });
            });
            return;
        }
    }

    void decoded(int i, const QImage& frame) {
        // Clearing the marker lets decodeAhead start the next decode, keeping decodes one at a
        // time.
        m_decoding = -1;
        m_ready[i] = frame;
        // The first frame is shown as soon as it alone is decoded, without waiting for a timer
        // tick.
        if (m_running && m_index < 0)
            showNext();
        decodeAhead();
    }

    QStringList m_files;
    std::map<int, QImage> m_ready; // decoded frames by index: the ring ahead of the one on screen
    QTimer m_timer;
    int m_index = -1;    // the frame on screen
    int m_decoding = -1; // the frame being decoded
    bool m_running = false;
    std::shared_ptr<FramesInput*> m_alive;
};

QImage previewImage(const QVideoFrame& frame) {
    QImage image = frame.toImage();
    if (image.isNull())
        return {};
    // A 1920×1080 frame becomes 1280×720; frames within the limit pass unchanged.
    if (std::max(image.width(), image.height()) > kPreviewSide)
        image = image.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// A video file played in a loop, without sound.
class VideoInput : public CaptureDeviceInput {
public:
    explicit VideoInput(const CaptureDevice& device)
        : CaptureDeviceInput(device) {
        // No audio output is attached to the player, so the file plays silently.
        m_player.setVideoSink(&m_sink);
        m_player.setLoops(QMediaPlayer::Infinite);
        m_player.setSource(QUrl::fromLocalFile(device.source));
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            // m_last keeps the frame at full size for capturePhoto, while the signal carries the
            // reduced one.
            m_last = frame.toImage();
            if (!m_last.isNull())
                Q_EMIT frameAvailable(previewImage(frame));
        });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, this,
                         [this](QMediaPlayer::Error, const QString& text) { Q_EMIT failed(text); });
    }
    void start() override { m_player.play(); }
    void stop() override { m_player.pause(); }
    bool isRunning() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    void capturePhoto(PhotoHandler handler) override {
        // The still is the last frame seen, a null picture before the first one arrives.
        mainQueue().async([photo = m_last, handler] { handler(photo); });
    }

private:
    QMediaPlayer m_player;
    QVideoSink m_sink;
    QImage m_last;
};

// One of the machine's cameras.
class SystemInput : public CaptureDeviceInput {
public:
    SystemInput(const CaptureDevice& device, const QCameraDevice& camera)
        : CaptureDeviceInput(device)
        , m_camera(camera) {
        m_session.setCamera(&m_camera);
        m_session.setVideoSink(&m_sink);
        m_session.setImageCapture(&m_capture);
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            const QImage image = previewImage(frame);
            if (!image.isNull())
                Q_EMIT frameAvailable(image);
        });
        QObject::connect(&m_camera, &QCamera::errorOccurred, this,
                         [this](QCamera::Error, const QString& text) { Q_EMIT failed(text); });
        QObject::connect(&m_capture, &QImageCapture::imageCaptured, this,
                         [this](int id, const QImage& image) {
                             // take removes the handler, so each capture id answers once, with the
                             // picture or, on an error, a null one.
                             if (auto h = m_pending.take(id))
                                 h(image);
                         });
        QObject::connect(&m_capture, &QImageCapture::errorOccurred, this,
                         [this](int id, QImageCapture::Error, const QString&) {
                             if (auto h = m_pending.take(id))
                                 h({});
                         });
    }
    void start() override { m_camera.start(); }
    void stop() override { m_camera.stop(); }
    bool isRunning() const override { return m_camera.isActive(); }
    void capturePhoto(PhotoHandler handler) override {
        // A capture that is not ready, or a negative id, answers a null picture later on the main
        // queue rather than inside this call.
        const int id = m_capture.isReadyForCapture() ? m_capture.capture() : -1;
        if (id < 0) {
            mainQueue().async([handler] { handler({}); });
            return;
        }
        m_pending.insert(id, std::move(handler));
    }

private:
    QCamera m_camera;
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    QImageCapture m_capture;
    QHash<int, PhotoHandler> m_pending;
};

std::optional<QCameraDevice> systemCamera(CapturePosition position) {
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty())
        return {};
    const auto facing = [&](QCameraDevice::Position p) -> std::optional<QCameraDevice> {
        for (const QCameraDevice& c : cameras)
            if (c.position() == p)
                return c;
        return {};
    };
    // Front camera: the first facing the user, else the default camera unless it faces away, else
    // the first of unknown direction.
    const std::optional<QCameraDevice> front = [&]() -> std::optional<QCameraDevice> {
        if (auto f = facing(QCameraDevice::FrontFace))
            return f;
        const QCameraDevice fallback = QMediaDevices::defaultVideoInput();
        if (!fallback.isNull() && fallback.position() != QCameraDevice::BackFace)
            return fallback;
        for (const QCameraDevice& c : cameras)
            if (c.position() == QCameraDevice::UnspecifiedPosition)
                return c;
        return {};
    }();
    if (position == CapturePosition::front)
        return front;
    if (auto b = facing(QCameraDevice::BackFace))
        return b;
    // Back camera: the first facing away, else one of unknown direction that is not the front one.
    // A lone webcam of unknown direction is the front camera, and there is then no back one.
    for (const QCameraDevice& c : cameras)
        if (c.position() == QCameraDevice::UnspecifiedPosition && (!front || c.id() != front->id()))
            return c;
    return {};
}

bool isVideoFile(const QString& path) {
    // The suffix is lower-cased, so "clip.MP4" counts as a video.
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const QStringList videos{QStringLiteral("mp4"),  QStringLiteral("mov"), QStringLiteral("m4v"),
                                    QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("avi")};
    return videos.contains(suffix);
}

} // namespace

QString CaptureDevice::fileSource() {
    // The environment variable wins over the settings key; an empty result means the machine's
    // cameras are used.
    const QString env = qEnvironmentVariable("VELUMO_CAMERA_SOURCE");
    if (!env.isEmpty())
        return env;
    return UserDefaults::standard().stringForKey(QStringLiteral("cameraSource"));
}

std::optional<CaptureDevice> CaptureDevice::defaultDevice(CapturePosition position) {
    const QString source = fileSource();
    if (!source.isEmpty()) {
        const QFileInfo info(source);
        if (!info.exists() || !info.isReadable())
            return {};
        CaptureDevice device;
        device.position = position;
        device.name = QStringLiteral("File camera (%1)").arg(info.fileName());
        if (info.isDir()) {
            device.kind = Kind::frames;
            // When either a "front" or a "back" subfolder exists, each position uses only its own;
            // a missing one has no frames, and hasFrameFile then gives no device. Otherwise both
            // positions share the whole folder.
            const QString own = QDir(source).absoluteFilePath(positionFolder(position));
            const bool split = QFileInfo(QDir(source).absoluteFilePath(QStringLiteral("front"))).isDir() ||
                               QFileInfo(QDir(source).absoluteFilePath(QStringLiteral("back"))).isDir();
            device.source = split ? own : info.absoluteFilePath();
            if (!hasFrameFile(device.source))
                return {};
            return device;
        }
        // A file without one of the video suffixes gives no camera.
        if (!isVideoFile(source))
            return {};
        device.kind = Kind::video;
        device.source = info.absoluteFilePath();
        return device;
    }
    const std::optional<QCameraDevice> camera = systemCamera(position);
    if (!camera)
        return {};
    CaptureDevice device;
    device.kind = Kind::system;
    device.position = position;
    device.name = camera->description();
    device.systemId = camera->id();
    return device;
}

CaptureAccess CaptureDevice::accessStatus() {
    const QString source = fileSource();
    if (!source.isEmpty()) {
        const QFileInfo info(source);
        if (!info.exists())
            return CaptureAccess::noCamera;
        // A folder without execute permission cannot be listed, so it counts as a refusal, not an
        // absence.
        if (!info.isReadable() || (info.isDir() && !info.isExecutable()))
            return CaptureAccess::denied;
        // Granted when either position yields a device, which also requires at least one frame or
        // a video suffix.
        return defaultDevice(CapturePosition::front) || defaultDevice(CapturePosition::back)
                   ? CaptureAccess::granted
                   : CaptureAccess::noCamera;
    }
    if (!QMediaDevices::videoInputs().isEmpty())
        return CaptureAccess::granted;
    // Video devices that this user may not open are not listed at all: tell a refusal from an absence.
    const QFileInfoList nodes =
        QDir(QStringLiteral("/dev")).entryInfoList({QStringLiteral("video*")}, QDir::System | QDir::Files);
    // Any /dev/video node this user cannot read turns the empty device list into a refusal.
    for (const QFileInfo& node : nodes)
        if (!node.isReadable())
            return CaptureAccess::denied;
    return CaptureAccess::noCamera;
}

void CaptureDevice::requestAccess(std::function<void(CaptureAccess)> handler) {
    const CaptureAccess access = accessStatus();
    // The answer is computed now but delivered later on the main queue; a null handler is skipped.
    mainQueue().async([handler = std::move(handler), access] {
        if (handler)
            handler(access);
    });
}

std::unique_ptr<CaptureDeviceInput> CaptureDeviceInput::make(const CaptureDevice& device, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return nullptr;
    };
    switch (device.kind) {
    case CaptureDevice::Kind::frames: {
        auto input = std::make_unique<FramesInput>(device);
        // The folder may have emptied since defaultDevice checked it, so the built input is
        // checked again.
        if (input->isEmpty())
            return fail(QStringLiteral("The camera folder %1 holds no pictures.").arg(device.source));
        return input;
    }
    case CaptureDevice::Kind::video:
        if (!QFileInfo(device.source).isReadable())
            return fail(QStringLiteral("The camera video %1 cannot be read.").arg(device.source));
        return std::make_unique<VideoInput>(device);
    case CaptureDevice::Kind::system: {
        // The camera is looked up again by id because it may have been unplugged after
        // defaultDevice chose it.
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        for (const QCameraDevice& c : cameras)
            if (c.id() == device.systemId)
                return std::make_unique<SystemInput>(device, c);
        return fail(QStringLiteral("The camera %1 is no longer connected.").arg(device.name));
    }
    }
    // Reached only for a kind outside the three handled above.
    return fail(QStringLiteral("Unknown camera."));
}

} // namespace platform
