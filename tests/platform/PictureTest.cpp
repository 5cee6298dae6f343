/*
 * Checks the picture helpers. resizeTo draws at 1.01 times the target from the top-left corner.
 * The tests cover the output sizes of resizeTo, stretchTo, scaledPicture and redrawn, the device
 * pixel ratio in pointSize, and JPEG writing and reading. A write that cannot finish, forced here
 * by a file-size limit, must keep the old file and leave no temporary file behind.
 */
#include "platform/Picture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace platform;

TEST(Picture, ResizeToDrawsAtOnePointZeroOneFromTheTopLeft) {
    // Left half red, right half blue: at 1.01 × the target the split moves right by 1 %.
    QImage source(200, 100, QImage::Format_RGB32);
    source.fill(Qt::blue);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            source.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    // The source is scaled 5× to fit 1000 × 500, then drawn 1.01 times larger. The colour split at
    // source x = 100 lands at 100 × 5 × 1.01 = 505, so x = 502 is red and x = 510 is blue.
    const QImage out = resizeTo(source, QSizeF(1000, 500));
    ASSERT_EQ(out.size(), QSize(1000, 500));
    EXPECT_GT(qRed(out.pixel(502, 250)), 200);  // still red past the middle
    EXPECT_GT(qBlue(out.pixel(510, 250)), 200); // blue from 505 on
}

TEST(Picture, SizesOfTheRedrawHelpers) {
    // From 500 × 400, covering 512 × 512 scales by the larger factor, 512 / 400 = 1.28, giving 640
    // × 512. A height of 819.2 rounds up to 820.
    const QImage p = testsupport::gradientPicture(500, 400);
    struct Case {
        const char* name;
        QImage out;
        QSize expected;
    } cases[] = {
        {"resizeTo fractional height rounds up", resizeTo(p, QSizeF(1024, 819.2)), QSize(1024, 820)},
        {"stretchTo exact", stretchTo(p, QSizeF(300, 300)), QSize(300, 300)},
        {"scaledPicture stretch", scaledPicture(p, QSizeF(10, 20), true), QSize(10, 20)},
        {"scaledPicture cover keeps aspect", scaledPicture(p, QSizeF(512, 512), false), QSize(640, 512)},
        {"redrawn keeps size", redrawn(p), QSize(500, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.out.size(), c.expected);
    }
    EXPECT_TRUE(resizeTo(QImage(), QSizeF(10, 10)).isNull());
    // A target with zero width gives a null image.
    EXPECT_TRUE(scaledPicture(p, QSizeF(0, 10), false).isNull());
}

TEST(Picture, PointSizeHonoursThePixelRatio) {
    QImage p = testsupport::gradientPicture(300, 600);
    p.setDevicePixelRatio(3.0);
    // 300 × 600 device pixels at ratio 3 is 100 × 200 points, and redrawn draws at that point
    // size.
    EXPECT_EQ(pointSize(p), QSizeF(100, 200));
    EXPECT_EQ(redrawn(p).size(), QSize(100, 200));
}

TEST(Picture, JpegRoundTripAndUndecodableInput) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpeg");
    ASSERT_TRUE(writeJpeg(testsupport::gradientPicture(64, 48), path));
    EXPECT_EQ(pictureFromFile(path).size(), QSize(64, 48));
    EXPECT_FALSE(writeJpeg(QImage(), path));
    EXPECT_EQ(pictureFromFile(path).size(), QSize(64, 48)); // a failed write leaves the good file
    EXPECT_TRUE(pictureFromData(QByteArray("not a picture")).isNull());
    EXPECT_TRUE(pictureFromData({}).isNull());
}

TEST(Picture, AWriteThatCannotCompleteLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.jpeg");
    ASSERT_TRUE(writeJpeg(testsupport::gradientPicture(64, 48), path));
    const auto contents = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray before = contents();
    // A full disk, played with a file-size limit: the big picture cannot be written whole.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writeJpeg(testsupport::gradientPicture(1200, 900), path);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(contents(), before);
    // Only the original file may remain in the folder afterwards.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.jpeg"}) << "no temporary file left";
}
