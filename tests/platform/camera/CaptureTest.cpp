// The file-backed camera behaves like a real one: positions, access, live frames, full-size stills, and a
// session that runs one input at a time.
#include "PhotoFixtures.h"
#include "platform/camera/CaptureSession.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <sys/inotify.h>
#include <unistd.h>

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

// Which files of a folder were opened, and how often: each decode of a frame reads its file once.
class OpenCounter {
public:
    explicit OpenCounter(const QString& folder) {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_ok = m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN) >= 0;
    }
    ~OpenCounter() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;
    bool ok() const { return m_ok; }

    const std::map<std::string, int>& opens() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0)
                    ++m_opens[e->name];
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return m_opens;
    }
    int files() { return int(opens().size()); }
    int total() {
        int sum = 0;
        for (const auto& [name, n] : opens())
            sum += n;
        return sum;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
    std::map<std::string, int> m_opens;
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

// A folder of many photos: the preview starts from the first frame alone and decodes only a few frames
// ahead of the one shown, never the whole folder (the memory stays a few frames whatever the folder holds).
TEST(FileCamera, DecodesOnlyAFewFramesAheadOfTheOneShown) {
    QTemporaryDir dir;
    constexpr int kPhotos = 300;
    for (int i = 0; i < kPhotos; ++i)
        photofixtures::writeJpeg(dir.path() + QStringLiteral("/%1.jpg").arg(i, 4, 10, QLatin1Char('0')),
                                 JpegSpec().size(96, 64).marked(QColor::fromHsv(i % 360, 255, 255)));
    CameraSource source(dir.path());
    OpenCounter counter(dir.path());
    ASSERT_TRUE(counter.ok());

    CaptureSession session;
    session.addInput(CaptureDeviceInput::make(*CaptureDevice::defaultDevice(CapturePosition::front)));
    EXPECT_EQ(counter.total(), 0) << "finding the camera decodes nothing";
    QSignalSpy frames(&session, &CaptureSession::frameChanged);
    session.startRunning();
    ASSERT_TRUE(frames.wait(5000));
    EXPECT_LE(counter.files(), 5) << "decoded before the first frame was shown";
    // The first frame is the folder's first picture.
    EXPECT_EQ(counter.opens().count("0000.jpg"), 1u);

    // Playing on: about one decode per frame shown, a few ahead at most, each file read once per pass.
    ASSERT_TRUE(testsupport::waitUntil([&] { return frames.count() >= 12; }, std::chrono::seconds(10)));
    const int shown = int(frames.count());
    EXPECT_LE(counter.total(), shown + 5) << shown << " frames shown";
    for (const auto& [name, n] : counter.opens())
        EXPECT_EQ(n, 1) << name;

    // Stopped, nothing more is decoded (but the one decode that may be under way).
    session.stopRunning();
    const int atStop = counter.total();
    QTest::qWait(500);
    EXPECT_LE(counter.total(), atStop + 1);
}

// A folder of a few frames keeps them all: playing in a loop decodes each once, however long it plays.
TEST(FileCamera, AFewFramesAreDecodedOnceAndLoop) {
    QTemporaryDir dir;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i)
        photofixtures::writeJpeg(dir.path() + QStringLiteral("/%1.jpg").arg(i),
                                 JpegSpec().size(96, 64).marked(colours[i]));
    CameraSource source(dir.path());
    OpenCounter counter(dir.path());
    ASSERT_TRUE(counter.ok());

    CaptureSession session;
    session.addInput(CaptureDeviceInput::make(*CaptureDevice::defaultDevice(CapturePosition::front)));
    std::vector<QRgb> seen;
    QObject::connect(&session, &CaptureSession::frameChanged,
                     [&] { seen.push_back(session.latestFrame().pixel(5, 5)); });
    session.startRunning();
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen.size() >= 8; }, std::chrono::seconds(10)));
    EXPECT_EQ(counter.total(), 3);
    // In name order, round and round.
    for (size_t k = 0; k < seen.size(); ++k) {
        const QColor c(seen[k]);
        const QColor want = colours[k % 3];
        EXPECT_GT(want.red() ? c.red() : want.green() ? c.green() : c.blue(), 180) << "frame " << k;
    }
}
