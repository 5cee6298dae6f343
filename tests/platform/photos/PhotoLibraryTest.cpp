// The pictures folder as the device photo library: what counts as a picture, the fetch order by capture
// time, the albums, screenshots and favourites, access from the folder's readability, the read off the main
// thread, the watcher, and adding a picture to the app's album.
#include "platform/photos/PhotoLibrary.h"
#include "PhotoFixtures.h"
#include "platform/UserDefaults.h"
#include "platform/photos/PictureInfo.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

using photofixtures::JpegSpec;
using photofixtures::writeJpeg;
using platform::PhotoAuthorizationStatus;
using platform::PhotoFetchResult;
using platform::PhotoLibrary;

namespace {

QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

QStringList identifiers(const platform::PhotoAssetList& assets) {
    QStringList ids;
    for (const auto& a : assets)
        ids.append(a->localIdentifier);
    return ids;
}

PhotoFetchResult fetchNow(PhotoLibrary& library) {
    PhotoFetchResult result;
    bool done = false;
    library.fetch([&](const PhotoFetchResult& r) {
        result = r;
        done = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
    return result;
}

} // namespace

// Only still pictures count, in capture order: the EXIF date wins over the file time, the file time stands
// in where there is none; hidden, empty, video and unknown files stay out.
TEST(PhotoLibrary, ListsPicturesOldestFirstByCaptureTime) {
    QTemporaryDir dir;
    const QString r = dir.path();
    // File times say b < a < c; a's camera date puts it first of all.
    writeJpeg(r + "/a.jpg", JpegSpec().taken("2019:05:01 10:00:00"), at("2024-01-02 00:00"));
    writeJpeg(r + "/b.JPEG", JpegSpec(), at("2021-01-01 00:00"));
    writeJpeg(r + "/Trip/c.jpg", JpegSpec(), at("2024-06-01 00:00"));
    QImage png(20, 20, QImage::Format_ARGB32);
    png.fill(Qt::blue);
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    photofixtures::writeFile(r + "/d.png", pngBytes, at("2025-01-01 00:00"));
    photofixtures::writeFile(r + "/clip.mp4", "not a picture");
    photofixtures::writeFile(r + "/notes.txt", "text");
    photofixtures::writeFile(r + "/empty.jpg", "");
    writeJpeg(r + "/.hidden.jpg", JpegSpec());
    writeJpeg(r + "/.thumbnails/x.jpg", JpegSpec());

    PhotoLibrary library(r);
    const PhotoFetchResult result = fetchNow(library);
    EXPECT_EQ(identifiers(result.assets), (QStringList{"a.jpg", "b.JPEG", "Trip/c.jpg", "d.png"}));
    EXPECT_EQ(result.assets.first()->creationDate, at("2019-05-01 10:00"));
}

// Each direct sub-folder with pictures anywhere below it is an album, in name order; empty folders and the
// screenshot folder are not.
TEST(PhotoLibrary, SubFoldersWithPicturesAreAlbumsInNameOrder) {
    QTemporaryDir dir;
    const QString r = dir.path();
    writeJpeg(r + "/Zoo/z.jpg", JpegSpec());
    writeJpeg(r + "/Beach/2023/old.jpg", JpegSpec().taken("2023:07:01 09:00:00"));
    writeJpeg(r + "/Beach/new.jpg", JpegSpec().taken("2024:07:01 09:00:00"));
    QDir().mkpath(r + "/Empty/Inner");
    writeJpeg(r + "/Screenshots/Screenshot from 2024.jpg", JpegSpec());
    writeJpeg(r + "/top.jpg", JpegSpec());

    PhotoLibrary library(r);
    const PhotoFetchResult result = fetchNow(library);
    ASSERT_EQ(result.albums.size(), 2);
    EXPECT_EQ(result.albums[0].localizedTitle, "Beach");
    EXPECT_EQ(identifiers(result.albums[0].assets), (QStringList{"Beach/2023/old.jpg", "Beach/new.jpg"}));
    EXPECT_EQ(result.albums[1].localizedTitle, "Zoo");
}

TEST(PhotoLibrary, ScreenshotRules) {
    const struct {
        const char* path;
        bool screenshot;
    } cases[] = {
        {"Screenshot from 2024-03-01 10-00-00.png", true}, // GNOME
        {"Screenshot_20240301_100000.png", true},          // KDE Spectacle
        {"screenshot.jpg", true},
        {"2024-03-01-100000_1920x1080_scrot.png", true},
        {"Screenshots/holiday.jpg", true}, // GNOME's folder
        {"Work/Screenshots/a.png", true},
        {"MyScreenshot.png", false},
        {"Screens/a.png", false},
        {"holiday.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PhotoLibrary::isScreenshot(QString::fromUtf8(c.path)), c.screenshot);
    }
}

// Favourites are the starred paths in the settings store; the flag follows the next fetch.
TEST(PhotoLibrary, FavouritesComeFromTheSettingsStore) {
    QTemporaryDir dir;
    writeJpeg(dir.path() + "/a.jpg", JpegSpec());
    writeJpeg(dir.path() + "/b.jpg", JpegSpec());
    PhotoLibrary library(dir.path());
    library.setFavorite("b.jpg", true);
    PhotoFetchResult result = fetchNow(library);
    ASSERT_EQ(result.assets.size(), 2);
    for (const auto& a : result.assets)
        EXPECT_EQ(a->isFavorite, a->localIdentifier == "b.jpg") << a->localIdentifier.toStdString();
    library.setFavorite("b.jpg", false);
    result = fetchNow(library);
    for (const auto& a : result.assets)
        EXPECT_FALSE(a->isFavorite);
}

// Access follows the folder: listable → authorised; there but not listable → denied; missing → not
// determined until access is asked for, which creates it.
TEST(PhotoLibrary, AccessFollowsTheFoldersReadability) {
    QTemporaryDir dir;
    const QString missing = dir.path() + "/Pictures";
    PhotoLibrary library(missing);
    EXPECT_EQ(library.authorizationStatus(), PhotoAuthorizationStatus::notDetermined);
    std::optional<PhotoAuthorizationStatus> answer;
    library.requestAuthorization([&](PhotoAuthorizationStatus s) { answer = s; });
    EXPECT_FALSE(answer.has_value()) << "answered inside the call";
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, PhotoAuthorizationStatus::authorized);
    EXPECT_TRUE(QFileInfo(missing).isDir());

    // A file where the folder should be cannot be listed by anyone.
    const QString notFolder = dir.path() + "/file";
    photofixtures::writeFile(notFolder, "x");
    library.setRoot(notFolder);
    EXPECT_EQ(library.authorizationStatus(), PhotoAuthorizationStatus::denied);
    EXPECT_TRUE(fetchNow(library).assets.isEmpty());

    // Permission bits bind every user but root.
    if (geteuid() != 0) {
        const QString locked = dir.path() + "/locked";
        writeJpeg(locked + "/a.jpg", JpegSpec());
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        library.setRoot(locked);
        EXPECT_EQ(library.authorizationStatus(), PhotoAuthorizationStatus::denied);
        QFile::setPermissions(locked,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// The read happens on another thread and the answer on the main thread; calls made during a read are all
// answered, by a read that saw the folder as it was after them.
TEST(PhotoLibrary, FetchReadsOffTheMainThreadAndAnswersEveryCaller) {
    QTemporaryDir dir;
    writeJpeg(dir.path() + "/a.jpg", JpegSpec());
    PhotoLibrary library(dir.path());
    QList<int> counts;
    QThread* answeredOn = nullptr;
    library.fetch([&](const PhotoFetchResult& r) {
        counts.append(int(r.assets.size()));
        answeredOn = QThread::currentThread();
    });
    EXPECT_TRUE(library.isFetching());
    writeJpeg(dir.path() + "/b.jpg", JpegSpec());
    library.fetch([&](const PhotoFetchResult& r) { counts.append(int(r.assets.size())); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return counts.size() == 2; }));
    EXPECT_EQ(answeredOn, QThread::currentThread());
    EXPECT_EQ(counts.last(), 2);
    EXPECT_FALSE(library.isFetching());
}

// Once read, the folder is watched: a new picture in an album folder is announced (once the folder settles)
// and found by the next fetch.
TEST(PhotoLibrary, AnnouncesChangesOnDisk) {
    QTemporaryDir dir;
    writeJpeg(dir.path() + "/Trip/a.jpg", JpegSpec());
    PhotoLibrary library(dir.path());
    fetchNow(library);
    QSignalSpy changed(&library, &PhotoLibrary::libraryDidChange);
    writeJpeg(dir.path() + "/Trip/b.jpg", JpegSpec());
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(fetchNow(library).albums.value(0).assets.size(), 2);
}

// Adding a picture writes a decodable JPEG into the app's album without replacing an earlier one.
TEST(PhotoLibrary, AddPictureWritesIntoTheAppsAlbum) {
    QTemporaryDir dir;
    PhotoLibrary library(dir.path());
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    const QString first = library.addPicture(picture);
    const QString second = library.addPicture(picture);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(QFileInfo(first).absolutePath(), library.appAlbumFolder());
    EXPECT_EQ(QImage(first).size(), QSize(300, 200));
    EXPECT_TRUE(library.addPicture(QImage()).isEmpty());
    const PhotoFetchResult result = fetchNow(library);
    ASSERT_EQ(result.albums.size(), 1);
    EXPECT_EQ(result.albums[0].localizedTitle, "Velumo");
    EXPECT_EQ(result.albums[0].assets.size(), 2);
}

TEST(PictureInfo, ReadsTheCameraDateAndIgnoresWhatIsNotOne) {
    const struct {
        const char* name;
        QByteArray bytes;
        QDateTime expected;
    } cases[] = {
        {"original date", photofixtures::jpegBytes(JpegSpec().taken("2020:02:29 23:59:58")),
         at("2020-02-29 23:59").addSecs(58)},
        {"no EXIF", photofixtures::jpegBytes(JpegSpec()), {}},
        {"zeros from a camera without clock",
         photofixtures::jpegBytes(JpegSpec().taken("0000:00:00 00:00:00")),
         {}},
        {"only orientation", photofixtures::jpegBytes(JpegSpec().turned(6)), {}},
        {"truncated", photofixtures::jpegBytes(JpegSpec().taken("2020:02:29 23:59:58")).left(40), {}},
        {"garbage", QByteArray(4000, '\xFF'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::exifCaptureDate(c.bytes), c.expected);
    }
}
