// The file-backed camera behaves like a real one: positions, access, live frames, full-size stills, and a
// session that runs one input at a time.
#include "PhotoFixtures.h"
#include "platform/camera/CaptureSession.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using photofixtures::JpegSpec;
using platform::CaptureAccess;
using platform::CaptureDevice;
using platform::CaptureDeviceInput;
using platform::CapturePosition;
using platform::CaptureSession;

namespace {

class CameraSource {
public:
    explicit CameraSource(const QString& path) { qputenv("VELUMO_CAMERA_SOURCE", path.toLocal8Bit()); }
    ~CameraSource() { qunsetenv("VELUMO_CAMERA_SOURCE"); }
};

CaptureAccess accessNow() {
    std::optional<CaptureAccess> answer;
    CaptureDevice::requestAccess([&](CaptureAccess a) { answer = a; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
    return answer.value_or(CaptureAccess::noCamera);
}

} // namespace

TEST(FileCamera, AccessAndPositionsFollowTheSource) {
    QTemporaryDir dir;
    const QString plain = dir.path() + "/plain";
    photofixtures::writeJpeg(plain + "/0001.jpg", JpegSpec());
    const QString split = dir.path() + "/split";
    photofixtures::writeJpeg(split + "/front/0001.jpg", JpegSpec());
    QDir().mkpath(dir.path() + "/empty");
    const struct {
        const char* name;
        QString source;
        CaptureAccess access;
        bool front;
        bool back;
    } cases[] = {
        {"frames for both positions", plain, CaptureAccess::granted, true, true},
        {"front frames only", split, CaptureAccess::granted, true, false},
        {"missing source", dir.path() + "/none", CaptureAccess::noCamera, false, false},
        {"folder without pictures", dir.path() + "/empty", CaptureAccess::noCamera, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraSource source(c.source);
        EXPECT_EQ(accessNow(), c.access);
        EXPECT_EQ(CaptureDevice::defaultDevice(CapturePosition::front).has_value(), c.front);
        EXPECT_EQ(CaptureDevice::defaultDevice(CapturePosition::back).has_value(), c.back);
    }
}

// Frames come live at preview size while the session runs; a still is the frame's picture at full size.
// Swapping inputs gives the other position's frames.
TEST(FileCamera, SessionShowsFramesAndCapturesStills) {
    QTemporaryDir dir;
    photofixtures::writeJpeg(dir.path() + "/front/1.jpg", JpegSpec().size(2400, 1800).marked(Qt::red));
    photofixtures::writeJpeg(dir.path() + "/back/1.jpg", JpegSpec().size(300, 400).marked(Qt::blue));
    CameraSource source(dir.path());

    CaptureSession session;
    auto front = CaptureDeviceInput::make(*CaptureDevice::defaultDevice(CapturePosition::front));
    ASSERT_TRUE(front);
    auto spare = CaptureDeviceInput::make(*CaptureDevice::defaultDevice(CapturePosition::back));
    ASSERT_TRUE(session.canAddInput(front.get()));
    session.addInput(std::move(front));
    EXPECT_FALSE(session.canAddInput(spare.get())) << "a session runs one camera";

    QSignalSpy frames(&session, &CaptureSession::frameChanged);
    session.startRunning();
    ASSERT_TRUE(frames.wait(5000));
    EXPECT_LE(std::max(session.latestFrame().width(), session.latestFrame().height()), 1280);
    EXPECT_GT(session.latestFrame().pixelColor(10, 10).red(), 200);

    QImage still;
    session.capturePhoto([&](const QImage& p) { still = p; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !still.isNull(); }));
    EXPECT_EQ(still.size(), QSize(2400, 1800));

    session.removeInput(session.inputs().first());
    session.addInput(std::move(spare));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return session.latestFrame().pixelColor(10, 10).blue() > 200; }));

    session.stopRunning();
    session.startRunning();
    EXPECT_EQ(session.startCount(), 2);

    QImage none = QImage(1, 1, QImage::Format_RGB32);
    CaptureSession empty;
    empty.capturePhoto([&](const QImage& p) { none = p; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return none.isNull(); }));
}
