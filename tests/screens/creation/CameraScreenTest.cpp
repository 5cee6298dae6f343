// The camera on the file-backed source: front first, swap to back, capture, again, done and close; the
// picture handled like a grid pick; the alerts when there is no camera; a restart re-uses the session.
#include "PhotoFixture.h"
#include "library/LibraryFolder.h"
#include "screens/creation/Camera.h"
#include "screens/creation/CameraCapture.h"

#include <QSignalSpy>

using photofixtures::JpegSpec;
using phototest::PhotoScreenTest;

namespace {

// Sets the camera source environment variable to a folder of frames for its lifetime, and unsets
// it afterwards so later tests see no source.
class CameraSource {
public:
    explicit CameraSource(const QString& path) { qputenv("VELUMO_CAMERA_SOURCE", path.toLocal8Bit()); }
    ~CameraSource() { qunsetenv("VELUMO_CAMERA_SOURCE"); }
};

class CameraScreenTest : public PhotoScreenTest {
protected:
    QTemporaryDir frames;
    void SetUp() override {
        PhotoScreenTest::SetUp();
        // The sizes tell the cameras apart: a front shot is 600×800 and a back shot is 800×600.
        photofixtures::writeJpeg(frames.path() + "/front/1.jpg", JpegSpec().size(600, 800).marked(Qt::red));
        photofixtures::writeJpeg(frames.path() + "/back/1.jpg", JpegSpec().size(800, 600).marked(Qt::blue));
    }

    // EXPECT_NE only records a failure and still returns null, so callers ASSERT before using the
    // result.
    Camera* openCamera(Photo* photo) {
        photo->openCamera();
        stage->settle();
        auto* camera = qobject_cast<Camera*>(photo->presentedViewController());
        EXPECT_NE(camera, nullptr);
        return camera;
    }
    // Waits for the preview's first frame.
    bool running(Camera* camera) {
        return testsupport::waitUntil([&] { return !camera->media()->session().latestFrame().isNull(); });
    }
    // Waits for hasShot and a settle before reading the captured image, so the image belongs to
    // this shot.
    QImage shoot(Camera* camera) {
        camera->record();
        testsupport::waitUntil([&] { return camera->hasShot(); });
        stage->settle();
        return camera->imageCapture()->image();
    }
};

} // namespace

// Walks the whole session: the front camera first, a shot, again, a flip to the back, a second
// shot, then Done. The button reads "Flip" until a shot exists and "Done" afterwards.
TEST_F(CameraScreenTest, FrontFirstSwapCaptureAgainDone) {
    CameraSource source(frames.path());
    photofixtures::writeJpeg(picture("a.jpg"), JpegSpec());
    ModelManager::shared().newArt(phototest::anyTheme());
    const ModelPtr art = ModelManager::shared().model;
    Photo* photo = presentPhoto();
    Camera* camera = openCamera(photo);
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(running(camera));
    EXPECT_EQ(camera->media()->cameraPosition, CameraCapture::CameraPosition::front);
    EXPECT_EQ(camera->flipOrDone()->text(), "Flip");
    EXPECT_EQ(camera->toolUnShoot()->opacity(), 0);

    QImage shot = shoot(camera);
    EXPECT_EQ(shot.size(), QSize(600, 800)) << "the first shot is the front camera's";
    EXPECT_EQ(camera->flipOrDone()->text(), "Done");
    EXPECT_EQ(camera->toolUnShoot()->opacity(), 1);
    EXPECT_EQ(camera->toolShoot()->opacity(), 0);
    EXPECT_EQ(camera->imageCapture()->opacity(), 1);

    // Again drops the shot and brings back the live view and the "Flip" label.
    camera->again();
    stage->settle();
    EXPECT_EQ(camera->flipOrDone()->text(), "Flip");
    EXPECT_EQ(camera->toolShoot()->opacity(), 1);
    EXPECT_EQ(camera->imageCapture()->opacity(), 0);

    camera->flipOrDoneTapped(); // "Flip"
    EXPECT_EQ(camera->media()->cameraPosition, CameraCapture::CameraPosition::back);
    // The switch to the back camera shows up only in later frames; a strong blue at (5, 5) means
    // the back folder's frames have arrived.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return camera->media()->session().latestFrame().pixelColor(5, 5).blue() > 180; }));
    shot = shoot(camera);
    EXPECT_EQ(shot.size(), QSize(800, 600));

    QSignalSpy picked(photo, &Photo::picked);
    camera->flipOrDoneTapped(); // "Done"
    ASSERT_TRUE(picked.wait(5000));
    stage->settle();
    EXPECT_EQ(photo->presentedViewController(), nullptr);
    // Done keeps the art that existed before the camera opened instead of making a new one.
    EXPECT_EQ(ModelManager::shared().model, art) << "the art the caller prepared";
    // The stored input is 800×600, the back camera's shot taken last.
    EXPECT_EQ(QImage(library::artFilePath(art->inputName)).size(), QSize(800, 600));
    EXPECT_EQ(photo->navigationController()->topViewController()->layoutName(), "StrengthAdjust");
}

// Runs Close and Done without a shot. Neither emits picked nor writes an input picture.
TEST_F(CameraScreenTest, CloseAndDoneWithoutAPictureHandOverNothing) {
    CameraSource source(frames.path());
    ModelManager::shared().newArt(phototest::anyTheme());
    const ModelPtr art = ModelManager::shared().model;
    Photo* photo = presentPhoto();
    for (const bool viaDone : {false, true}) {
        SCOPED_TRACE(viaDone ? "done" : "close");
        Camera* camera = openCamera(photo);
        ASSERT_NE(camera, nullptr);
        QSignalSpy picked(photo, &Photo::picked);
        viaDone ? camera->done() : camera->close();
        stage->settle();
        EXPECT_EQ(photo->presentedViewController(), nullptr);
        EXPECT_EQ(picked.count(), 0);
        EXPECT_FALSE(QFile::exists(library::artFilePath(art->inputName)));
    }
}

TEST_F(CameraScreenTest, NoCameraAlertAndRestartReusesTheSession) {
    Photo* photo = presentPhoto();
    {
        CameraSource source(frames.path() + "/none");
        Camera* camera = openCamera(photo);
        ASSERT_NE(camera, nullptr);
        QSignalSpy alerts(camera, &Camera::alertShown);
        // With no frames folder the source offers no camera, so recording asks again and raises
        // the same alert.
        camera->record(); // asks again, with the same answer
        ASSERT_TRUE(alerts.wait(5000));
        EXPECT_EQ(alerts.first().first().toString(), Camera::noCameraTitle);
        EXPECT_TRUE(camera->media()->session().inputs().isEmpty());
        camera->close();
        stage->settle();
    }
    CameraSource source(frames.path() + "/front");
    CameraCapture capture;
    ASSERT_TRUE(capture.startCapture());
    EXPECT_EQ(capture.cameraPosition, CameraCapture::CameraPosition::front);
    capture.switchCamera(); // the plain folder serves both positions
    EXPECT_EQ(capture.cameraPosition, CameraCapture::CameraPosition::back);
    // Stopping and restarting reuses the existing inputs, while the session counts two starts.
    const int made = capture.inputsMade();
    capture.session().stopRunning();
    ASSERT_TRUE(capture.startCapture());
    EXPECT_EQ(capture.inputsMade(), made) << "a restart built the session again";
    EXPECT_TRUE(capture.session().isRunning());
    EXPECT_EQ(capture.session().startCount(), 2);
}
