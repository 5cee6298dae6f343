// Pictures of library assets: decoded at the size shown with the orientation applied, off the main thread,
// through a bounded cache; the opportunistic double delivery, cancellation, and hostile files.
#include "platform/photos/ImageManager.h"
#include "PhotoFixtures.h"
#include "platform/photos/PictureInfo.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using photofixtures::JpegSpec;
using photofixtures::writeJpeg;
using platform::ImageManager;
using platform::PhotoAsset;
using platform::PhotoAssetPtr;

namespace {

PhotoAssetPtr assetFor(const QString& path) {
    auto asset = std::make_shared<PhotoAsset>();
    const QFileInfo info(path);
    asset->path = info.absoluteFilePath();
    asset->localIdentifier = info.fileName();
    asset->modificationDate = info.lastModified();
    asset->fileSize = info.size();
    return asset;
}

struct Delivery {
    QImage picture;
    bool degraded = false;
};

QList<Delivery> requestAndWait(ImageManager& manager, const PhotoAssetPtr& asset, QSize target,
                               ImageManager::DeliveryMode mode = ImageManager::DeliveryMode::opportunistic) {
    QList<Delivery> got;
    bool final = false;
    ImageManager::Options options;
    options.deliveryMode = mode;
    manager.requestImage(asset, target, ImageManager::ContentMode::aspectFill, options,
                         [&](const QImage& p, bool degraded) {
                             got.append({p, degraded});
                             final = final || !degraded;
                         });
    EXPECT_TRUE(testsupport::waitUntil([&] { return final; }));
    return got;
}

// The colour of the top-left quarter of a fixture after turning: where the marked quarter went.
QColor quarter(const QImage& picture, int qx, int qy) {
    return picture.pixelColor(picture.width() * (2 * qx + 1) / 4, picture.height() * (2 * qy + 1) / 4);
}

} // namespace

// Thumbnails cover the target (never enlarged), full-size keeps every pixel, and the EXIF orientation is
// applied before the size is judged.
TEST(ImageManager, DecodesAtTheShownSizeWithOrientation) {
    QTemporaryDir dir;
    writeJpeg(dir.path() + "/wide.jpg", JpegSpec().size(1600, 1200));
    writeJpeg(dir.path() + "/small.jpg", JpegSpec().size(120, 90));
    // Stored 1600 × 1200, to be turned a quarter clockwise (orientation 6): shown 1200 × 1600 with the marked
    // quarter at the top right.
    writeJpeg(dir.path() + "/turned.jpg", JpegSpec().size(1600, 1200).turned(6));
    const struct {
        const char* file;
        QSize target;
        QSize expected;
    } cases[] = {
        {"wide.jpg", {400, 400}, {533, 400}},   {"wide.jpg", {-1, -1}, {1600, 1200}},
        {"small.jpg", {400, 400}, {120, 90}},   {"turned.jpg", {400, 400}, {400, 533}},
        {"turned.jpg", {-1, -1}, {1200, 1600}},
    };
    ImageManager manager;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.target.width()));
        const auto got = requestAndWait(manager, assetFor(dir.path() + "/" + c.file), c.target,
                                        ImageManager::DeliveryMode::highQualityFormat);
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0].picture.size(), c.expected);
    }
    const QImage turned = platform::decodePicture(dir.path() + "/turned.jpg", {400, 400}, true);
    EXPECT_GT(quarter(turned, 1, 0).red(), 170) << "the marked quarter is not at the top right";
    EXPECT_LT(quarter(turned, 0, 0).red(), 150);
    EXPECT_EQ(manager.mainThreadDecodeCount(), 0);
}

// Opportunistic: a cached picture of the same asset shows at once as degraded, the right size follows;
// high quality waits for the right one. A cached size answers once, without decoding again.
TEST(ImageManager, OpportunisticDeliversACachedSizeFirst) {
    QTemporaryDir dir;
    writeJpeg(dir.path() + "/a.jpg", JpegSpec().size(1600, 1200));
    const PhotoAssetPtr asset = assetFor(dir.path() + "/a.jpg");
    ImageManager manager;
    requestAndWait(manager, asset, {100, 100});
    auto got = requestAndWait(manager, asset, {400, 400});
    ASSERT_EQ(got.size(), 2);
    EXPECT_TRUE(got[0].degraded);
    EXPECT_EQ(got[0].picture.height(), 100);
    EXPECT_FALSE(got[1].degraded);
    EXPECT_EQ(got[1].picture.height(), 400);

    const int decodes = manager.decodeCount();
    got = requestAndWait(manager, asset, {400, 400});
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(manager.decodeCount(), decodes);

    manager.clearCache();
    requestAndWait(manager, asset, {100, 100});
    got = requestAndWait(manager, asset, {300, 300}, ImageManager::DeliveryMode::highQualityFormat);
    ASSERT_EQ(got.size(), 1);
    EXPECT_FALSE(got[0].degraded);
}

// A cancelled request is never answered; other requests still are.
TEST(ImageManager, CancelledRequestsAreNotAnswered) {
    QTemporaryDir dir;
    for (int i = 0; i < 12; ++i)
        writeJpeg(dir.path() + QStringLiteral("/%1.jpg").arg(i), JpegSpec().size(800, 600));
    ImageManager manager(96ll << 20, 1);
    int cancelledCalls = 0;
    int answered = 0;
    for (int i = 0; i < 12; ++i) {
        const int id =
            manager.requestImage(assetFor(dir.path() + QStringLiteral("/%1.jpg").arg(i)), {200, 200},
                                 ImageManager::ContentMode::aspectFill, {},
                                 [&, i](const QImage&, bool) { i % 2 ? ++cancelledCalls : ++answered; });
        if (i % 2)
            manager.cancelImageRequest(id);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered == 6; }));
    manager.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(cancelledCalls, 0);
    EXPECT_LT(manager.decodeCount(), 12) << "cancelled requests that had not started were decoded";
}

// The cache holds at most its budget however many thumbnails pass through it.
TEST(ImageManager, CacheStaysWithinItsBudget) {
    QTemporaryDir dir;
    const qint64 budget = 2ll << 20;
    ImageManager manager(budget);
    for (int i = 0; i < 40; ++i) {
        const QString path = dir.path() + QStringLiteral("/%1.jpg").arg(i);
        writeJpeg(path, JpegSpec().size(900, 900));
        requestAndWait(manager, assetFor(path), {300, 300});
        ASSERT_LE(manager.cacheBytes(), budget);
    }
    EXPECT_GT(manager.cacheBytes(), budget / 2);
}

// A corrupt file answers one null picture; a 100-megapixel photo decodes as a thumbnail at the reduced
// JPEG scale and at full size within the decoding limit, never failing for its size.
TEST(ImageManager, HostileFilesAnswerWithoutCrashOrOverflow) {
    QTemporaryDir dir;
    photofixtures::writeFile(dir.path() + "/corrupt.jpg",
                             photofixtures::jpegBytes(JpegSpec().size(400, 48)).left(300));
    photofixtures::writeFile(dir.path() + "/noise.jpg", QByteArray(5000, '\x7f'));
    {
        QImage huge(10000, 10000, QImage::Format_Grayscale8);
        huge.fill(90);
        huge.save(dir.path() + "/huge.jpg", "JPEG", 50);
    }
    ImageManager manager;
    for (const char* name : {"corrupt.jpg", "noise.jpg"}) {
        SCOPED_TRACE(name);
        const auto got = requestAndWait(manager, assetFor(dir.path() + "/" + name), {400, 400});
        ASSERT_EQ(got.size(), 1);
        EXPECT_TRUE(got[0].picture.isNull() || got[0].picture.width() <= 400);
    }
    const auto thumb = requestAndWait(manager, assetFor(dir.path() + "/huge.jpg"), {400, 400});
    ASSERT_EQ(thumb.size(), 1);
    EXPECT_EQ(thumb[0].picture.size(), QSize(400, 400));
    const auto full = requestAndWait(manager, assetFor(dir.path() + "/huge.jpg"), {-1, -1});
    ASSERT_EQ(full.size(), 1);
    ASSERT_FALSE(full[0].picture.isNull());
    EXPECT_LE(qint64(full[0].picture.width()) * full[0].picture.height(), platform::maxDecodedPixels);
    EXPECT_GE(full[0].picture.width(), 5000);
}

// A JPEG cut short decodes with its missing rows painted grey: it is refused, and the reason says so. Bytes
// after the end marker (a phone's trailer, an embedded video) and an end marker inside the embedded EXIF
// thumbnail change nothing.
TEST(ImageManager, AJpegCutShortIsRefusedWithItsReason) {
    QTemporaryDir dir;
    const QByteArray whole = photofixtures::jpegBytes(JpegSpec().size(640, 480).taken("2024:05:01 10:00:00"));
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPEG");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(testsupport::gradientPicture(320, 240)));
    }
    // A thumbnail's own end marker early in the file, inside an APP segment.
    QByteArray withThumbnail = whole;
    const QByteArray app = QByteArray("\xFF\xE2\x00\x08\xFF\xD8\xFF\xD9", 8);
    withThumbnail.insert(2, app);
    const struct {
        const char* name;
        QByteArray bytes;
        bool truncated;
    } cases[] = {
        {"whole", whole, false},
        {"with a trailer after the end", whole + QByteArray(3000, 'v'), false},
        {"a marker inside an APP segment", withThumbnail, false},
        {"progressive", progressive, false},
        {"cut to two thirds", whole.left(whole.size() * 2 / 3), true},
        {"without its end marker only", whole.left(whole.size() - 2), true},
        {"progressive, cut", progressive.left(progressive.size() / 2), true},
        {"a thumbnail's marker, then cut", withThumbnail.left(withThumbnail.size() / 2), true},
        {"headers only", whole.left(200), true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(platform::isTruncatedJpeg(tc.bytes), tc.truncated);
        const QString path = dir.path() + "/photo.jpg";
        photofixtures::writeFile(path, tc.bytes);
        const QImage picture = platform::decodePicture(path, {}, false);
        EXPECT_EQ(picture.isNull(), tc.truncated);
        const QString problem = platform::pictureProblem(path, QStringLiteral("photo.jpg"));
        if (tc.truncated) {
            EXPECT_TRUE(problem.contains("cut short")) << problem.toStdString();
        } else {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        }
    }
    EXPECT_FALSE(platform::isTruncatedJpeg("not a jpeg at all"));
    photofixtures::writeFile(dir.path() + "/notes.jpg", "not a jpeg at all");
    EXPECT_TRUE(platform::pictureProblem(dir.path() + "/notes.jpg", "notes.jpg").contains("not a picture"));
    EXPECT_TRUE(
        platform::pictureProblem(dir.path() + "/missing.jpg", "missing.jpg").contains("does not exist"));
}
