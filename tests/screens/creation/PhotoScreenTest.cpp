// The photo picking screen on a real pictures folder: the album rules, the cell sizes, the grid and its
// chips, a pick that stores the art's photo and moves on (both ways), the fresh art for a kept one, the
// reused cell, the access banner, hostile files, and the file picker's decoding.
#include "PhotoFixture.h"
#include "app/state/NotificationNames.h"
#include "library/LibraryFolder.h"
#include "platform/NotificationCenter.h"
#include "screens/creation/PhotoAlbum.h"
#include "screens/creation/PhotoCell.h"

#include <QFile>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Velumo_Screens_CreationPlugin)

using photofixtures::JpegSpec;
using photofixtures::writeJpeg;
using phototest::PhotoScreenTest;
using platform::PhotoAsset;
using platform::PhotoAssetPtr;

namespace {

QStringList titles(const QList<Collection>& albums) {
    QStringList list;
    for (const Collection& c : albums)
        list.append(c.localizedTitle);
    return list;
}

PhotoAssetPtr asset(const char* id, quint32 subtypes = 0, bool favourite = false) {
    auto a = std::make_shared<PhotoAsset>();
    a->localIdentifier = QString::fromLatin1(id);
    a->mediaSubtypes = subtypes;
    a->isFavorite = favourite;
    return a;
}

QStringList ids(const platform::PhotoAssetList& assets) {
    QStringList list;
    for (const auto& a : assets)
        list.append(a->localIdentifier);
    return list;
}

} // namespace

TEST(AlbumLibraryRules, AlbumsListedAsTheLibraryHoldsThem) {
    const PhotoAssetPtr plain = asset("plain.jpg");
    const PhotoAssetPtr both = asset("Screenshot both.png", PhotoAsset::photoScreenshot, true);
    const PhotoAssetPtr marked = asset("marked.png", PhotoAsset::photoScreenshot | 1u);
    const struct {
        const char* name;
        platform::PhotoFetchResult fetched;
        QStringList expected;
    } cases[] = {
        {"empty library: Recents alone", {}, {"Recents"}},
        {"no screenshots or favourites",
         {{plain}, {{"Trip", "", {plain}}, {"Empty", "", {}}}, {}},
         {"Recents", "Trip"}},
        {"a screenshot that is a favourite",
         {{plain, both}, {}, {}},
         {"Recents", "Screenshots", "Favorites"}},
        {"further subtype bits are not a screenshot", {{marked}, {}, {}}, {"Recents"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titles(AlbumLibrary::collections(c.fetched)), c.expected);
    }
    const auto albums = AlbumLibrary::collections({{plain, both}, {}, {}});
    EXPECT_EQ(ids(albums[1].photos), QStringList{"Screenshot both.png"});
    EXPECT_EQ(ids(albums[2].photos), QStringList{"Screenshot both.png"});
}

TEST(AlbumLibraryRules, CellSides) {
    using O = Photo::Orientation;
    const struct {
        double width;
        bool pad;
        O orientation;
        double side;
    } cases[] = {
        {390, false, O::portrait, (390 - 20) / 3.0 - 0.2},
        {390, false, O::landscapeLeft, (390 - 20) / 3.0 - 0.2},
        {820, true, O::portrait, (820 - 40) / 5.0 - 0.2},
        {820, true, O::portraitUpsideDown, (820 - 40) / 5.0 - 0.2},
        {1180, true, O::landscapeLeft, (1180 - 60) / 7.0 - 0.2},
        {1180, true, O::faceUp, (1180 - 60) / 7.0 - 0.2},
        {1180, true, O::unknown, (1180 - 60) / 7.0 - 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.pad ? " pad " : " phone ") +
                     std::to_string(int(c.orientation)));
        EXPECT_DOUBLE_EQ(Photo::cellSideFor(c.width, c.pad, c.orientation), c.side);
    }
}

// The screen shows the albums as chips and the selected album newest first; a chip shows its album.
TEST_F(PhotoScreenTest, ShowsAlbumsAndTheNewestPicturesFirst) {
    writeJpeg(picture("old.jpg"), JpegSpec().marked(Qt::red).taken("2020:01:01 10:00:00"));
    writeJpeg(picture("Trip/new.jpg"), JpegSpec().marked(Qt::blue).taken("2024:01:01 10:00:00"));
    writeJpeg(picture("Trip/mid.jpg"), JpegSpec().marked(Qt::green).taken("2022:01:01 10:00:00"));
    Photo* photo = presentPhoto();
    ASSERT_NE(photo, nullptr);
    ASSERT_NE(photo->photoAlbum(), nullptr);
    EXPECT_EQ(photo->photoAlbum()->items(), (QStringList{"Recents", "Trip"}));
    EXPECT_EQ(ids(photo->library().album), (QStringList{"Trip/new.jpg", "Trip/mid.jpg", "old.jpg"}));
    EXPECT_EQ(photo->photos()->rowCount(), 3);
    EXPECT_EQ(photo->allowMargin(), Photo::bannerHidden);
    EXPECT_NEAR(photo->cellSide(), (390 - 20) / 3.0 - 0.2, 0.01);

    // The first cell shows the newest picture once its thumbnail arrives.
    auto* first = qobject_cast<PhotoCell*>(uitest::Stage::findItem(photo->view(), "photoCell"));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !first->image().isNull(); }));
    EXPECT_EQ(first->row(), 0);
    EXPECT_GT(first->image().pixelColor(2, 2).blue(), 180);

    // Choosing "Trip" posts the reload; the grid then shows that album.
    QSignalSpy reloaded(photo, &Photo::gridReloaded);
    photo->photoAlbum()->textCollectionDidSelect(1);
    ASSERT_TRUE(reloaded.wait(5000));
    EXPECT_EQ(photo->library().index, 1);
    EXPECT_EQ(photo->photos()->rowCount(), 2);
}

// A tapped picture becomes the input of the art under work and the strength screen is pushed on the photo
// screen's stack; a tap past the end of a changed album does nothing.
TEST_F(PhotoScreenTest, PickStoresThePhotoAndPushesTheStrengthScreen) {
    writeJpeg(picture("a.jpg"), JpegSpec().size(640, 480));
    ModelManager::shared().newArt(phototest::anyTheme());
    const ModelPtr art = ModelManager::shared().model;
    ASSERT_TRUE(art);
    Photo* photo = presentPhoto();
    ASSERT_NE(photo, nullptr);

    QSignalSpy picked(photo, &Photo::picked);
    photo->didSelectItem(5);
    photo->didSelectItem(-1);
    auto* cell = uitest::Stage::findItem(photo->view(), "photoCell");
    ASSERT_NE(cell, nullptr);
    stage->click(centre(cell));
    // The pick may be told already while the click is handled: a wait would then wait for a second one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return picked.count() > 0; }, std::chrono::seconds(30)));
    stage->settle();
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(ModelManager::shared().model, art);
    EXPECT_EQ(QImage(library::artFilePath(art->inputName)).size(), QSize(640, 480));
    auto* nav = photo->navigationController();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->topViewController()->layoutName(), "StrengthAdjust");
    EXPECT_EQ(nav->topViewController()->identifier(), "strength");
}

// From a strength screen that asked for a new photo: the photo screen goes away, the gender is to be
// detected again, and the strength screen hears of it.
TEST_F(PhotoScreenTest, PickForAStrengthScreenReturnsToIt) {
    writeJpeg(picture("a.jpg"), JpegSpec().size(300, 400));
    ModelManager::shared().newArt(phototest::anyTheme());
    const ModelPtr art = ModelManager::shared().model;
    art->setGender(Model::Gender::female);
    auto* strength = platform::ScreenRegistry::shared().instantiate(QStringLiteral("StrengthAdjust"),
                                                                    QStringLiteral("strength"));
    ASSERT_NE(strength, nullptr);
    rootNav->pushViewController(strength, false);
    stage->settle();
    int genderPosts = 0;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, QString(notification::strengthGenderChange), [&](const auto&) { ++genderPosts; });
    Photo* photo = presentPhoto(rootNav);
    ASSERT_NE(photo, nullptr);
    QSignalSpy picked(photo, &Photo::picked);
    photo->didSelectItem(0);
    // The pick may be told already while the click is handled: a wait would then wait for a second one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return picked.count() > 0; }, std::chrono::seconds(30)));
    stage->settle();
    EXPECT_EQ(genderPosts, 1);
    EXPECT_FALSE(art->gender.has_value());
    EXPECT_EQ(host->topViewController(), rootNav) << "the photo screen was not dismissed";
    EXPECT_EQ(rootNav->topViewController(), strength);
    EXPECT_EQ(QImage(library::artFilePath(art->inputName)).size(), QSize(300, 400));
}

// A new photo for an art the library already keeps goes to a fresh art of the same theme; the kept art's
// photo stays as it was.
TEST_F(PhotoScreenTest, NewPhotoForAKeptArtStartsAFreshArt) {
    writeJpeg(picture("a.jpg"), JpegSpec().size(200, 100));
    ModelManager::shared().newArt(phototest::anyTheme());
    const ModelPtr kept = ModelManager::shared().model;
    ASSERT_TRUE(
        library::writePicture(testsupport::gradientPicture(120, 120), library::artFilePath(kept->inputName)));
    ModelManager::shared().history.bonusModels.append(kept);
    Photo* photo = presentPhoto();
    QSignalSpy picked(photo, &Photo::picked);
    photo->didSelectItem(0);
    // The pick may be told already while the click is handled: a wait would then wait for a second one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return picked.count() > 0; }, std::chrono::seconds(30)));
    const ModelPtr fresh = ModelManager::shared().model;
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->id, kept->id);
    EXPECT_EQ(fresh->theme->name, kept->theme->name);
    EXPECT_EQ(QImage(library::artFilePath(kept->inputName)).size(), QSize(120, 120));
    EXPECT_EQ(QImage(library::artFilePath(fresh->inputName)).size(), QSize(200, 100));
}

// A cell reused for another row before its thumbnail arrives shows the new row's picture, never the old
// one; a row past the end of the album shows nothing.
TEST_F(PhotoScreenTest, AReusedCellIgnoresALateThumbnail) {
    writeJpeg(picture("red.jpg"), JpegSpec().size(900, 900).marked(Qt::red).taken("2020:01:01 00:00:00"));
    writeJpeg(picture("blue.jpg"), JpegSpec().size(900, 900).marked(Qt::blue).taken("2021:01:01 00:00:00"));
    Photo* photo = presentPhoto();
    ASSERT_EQ(photo->library().album.size(), 2);
    photo->library().imageManager().clearCache();
    auto* cell = new PhotoCell(stage->window->contentItem());
    cell->setSize({100, 100});
    int shown = 0;
    QObject::connect(cell, &PhotoCell::thumbnailShown, cell, [&] { ++shown; });
    cell->configure(1); // red, the older
    cell->configure(0); // blue, before red's thumbnail could arrive
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown > 0; }));
    photo->library().imageManager().waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1);
    EXPECT_GT(cell->image().pixelColor(2, 2).blue(), 180);
    cell->configure(7);
    EXPECT_TRUE(cell->image().isNull());
    delete cell;
}

// A pictures folder that cannot be read shows the banner and an empty grid; a readable one hides it.
TEST_F(PhotoScreenTest, BannerWhenThePicturesFolderCannotBeRead) {
    const QString notFolder = pictures.path() + "/not-a-folder";
    photofixtures::writeFile(notFolder, "x");
    platform::PhotoLibrary::shared().setRoot(notFolder);
    Photo* photo = presentPhoto();
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->allowMargin(), Photo::bannerShown);
    EXPECT_EQ(photo->photos()->rowCount(), 0);
    auto* banner = uitest::Stage::findItem(photo->view(), "allowBanner");
    ASSERT_NE(banner, nullptr);
    EXPECT_LT(banner->mapToScene({0, 0}).y(), stage->window->height()) << "the banner is out of sight";

    writeJpeg(pictures.path() + "/Readable/a.jpg", JpegSpec());
    platform::PhotoLibrary::shared().setRoot(pictures.path() + "/Readable");
    QSignalSpy reloaded(photo, &Photo::gridReloaded);
    photo->refresh(Photo::Trigger::becameActive);
    ASSERT_TRUE(reloaded.wait(5000));
    EXPECT_EQ(photo->allowMargin(), Photo::bannerHidden);
    EXPECT_EQ(photo->photos()->rowCount(), 1);
}

// A damaged file and a 100-megapixel photo in the folder: the grid loads, the damaged one answers with an
// alert and no navigation, the huge one is picked and stored within the decoding limit.
TEST_F(PhotoScreenTest, DamagedAndHugeFilesInTheFolder) {
    photofixtures::writeFile(picture("damaged.jpg"),
                             photofixtures::jpegBytes(JpegSpec().size(400, 300)).left(200),
                             QDateTime::currentDateTime().addDays(-1));
    {
        QImage huge(10000, 10000, QImage::Format_Grayscale8);
        huge.fill(120);
        huge.save(picture("huge.jpg"), "JPEG", 50);
        QFile f(picture("huge.jpg"));
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime);
    }
    ModelManager::shared().newArt(phototest::anyTheme());
    const ModelPtr art = ModelManager::shared().model;
    Photo* photo = presentPhoto();
    ASSERT_EQ(ids(photo->library().album), (QStringList{"damaged.jpg", "huge.jpg"}));
    QSignalSpy alerts(photo, &Photo::alertShown);
    QSignalSpy picked(photo, &Photo::picked);
    photo->didSelectItem(0);
    ASSERT_TRUE(alerts.wait(5000));
    EXPECT_EQ(alerts.first().first().toString(), "This photo cannot be opened");
    EXPECT_EQ(picked.count(), 0);

    photo->didSelectItem(1);
    ASSERT_TRUE(picked.wait(20000));
    const QImage stored(library::artFilePath(art->inputName));
    EXPECT_EQ(stored.width(), 5000);
}

// The file picker: the first file is used, its EXIF orientation turned into the pixels; unreadable,
// undecodable and too small files get an alert that says what is wrong, and the screen stays.
TEST_F(PhotoScreenTest, FilePickerDecodesWithOrientationAndExplainsFailures) {
    QTemporaryDir files;
    writeJpeg(files.path() + "/turned.jpg", JpegSpec().size(400, 300).turned(6));
    photofixtures::writeFile(files.path() + "/notes.jpg", "not a picture at all");
    writeJpeg(files.path() + "/tiny.jpg", JpegSpec().size(40, 40));
    // A JPEG cut off two thirds of the way (an interrupted copy): it would decode with grey rows.
    writeJpeg(files.path() + "/whole.jpg", JpegSpec().size(400, 300));
    {
        QFile whole(files.path() + "/whole.jpg");
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        photofixtures::writeFile(files.path() + "/cut.jpg", bytes.left(bytes.size() * 2 / 3));
    }
    ModelManager::shared().newArt(phototest::anyTheme());
    const ModelPtr art = ModelManager::shared().model;
    Photo* photo = presentPhoto();
    QSignalSpy alerts(photo, &Photo::alertShown);
    QSignalSpy picked(photo, &Photo::picked);

    const struct {
        const char* file;
        const char* alert;
    } failures[] = {
        {"missing.jpg", "The file could not be read"},
        {"notes.jpg", "This file is not a picture"},
        {"tiny.jpg", "This photo is too small"},
        {"cut.jpg", "This picture cannot be opened"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.file);
        alerts.clear();
        photo->documentPickerDidPick({QUrl::fromLocalFile(files.path() + "/" + f.file)});
        ASSERT_TRUE(alerts.wait(5000));
        EXPECT_EQ(alerts.first().first().toString(), f.alert);
    }
    EXPECT_EQ(picked.count(), 0);
    EXPECT_FALSE(QFile::exists(library::artFilePath(art->inputName)));

    photo->documentPickerDidPick(
        {QUrl::fromLocalFile(files.path() + "/turned.jpg"), QUrl::fromLocalFile(files.path() + "/tiny.jpg")});
    // The pick may be told already while the click is handled: a wait would then wait for a second one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return picked.count() > 0; }, std::chrono::seconds(30)));
    const QImage stored(library::artFilePath(art->inputName));
    EXPECT_EQ(stored.size(), QSize(300, 400));
    EXPECT_GT(stored.pixelColor(225, 50).red(), 170) << "the marked quarter did not turn to the top right";
}
