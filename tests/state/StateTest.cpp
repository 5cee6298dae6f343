/*
 * These tests drive the home screen state over a real ModelManager library stored in a temporary
 * documents folder. They also check the free storeInputPicture helper, the mode values, the shared
 * defaults and the notification name table. The fixture loads the library and waits until it
 * reports loaded. fill() then adds five arts dated 100 to 104 to All Images and creates albums A,
 * B and C, putting a1 in A. Gallery stands in for the selection delegate and returns whatever rows
 * the test sets, or no answer.
 */
#include "app/state/ArtHelpers.h"
#include "app/state/NotificationNames.h"
#include "app/state/STVHome.h"
#include "app/state/STVState.h"
#include "library/DiskQueue.h"
#include "library/LibraryFolder.h"
#include "platform/Foundation.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Gallery : public STVHomeDelegate {
public:
    // Left empty, the delegate gives no answer, which selectedArts treats like an empty selection.
    std::optional<QList<int>> rows;
    std::optional<QList<int>> indexPathsForSelectedItems() const override { return rows; }
};

// A SHA-1 of the file's bytes shows whether a later store replaced the file; an unreadable file
// gives an empty array.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1)
                                       : QByteArray();
}

class StateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        platform::setDocumentsDirectory(temp.path());
        manager.loadLibrary();
        // Loading finishes asynchronously, so tests must not start against a half-loaded library.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return manager.loadState() == ModelManager::LoadState::loaded; }));
    }
    void TearDown() override { platform::setDocumentsDirectory(QString()); }

    // Arts a0 (oldest) … a4 (newest) in "All Images"; user albums A, B, C in stored order.
    void fill() {
        for (int i = 0; i < 5; ++i) {
            ModelPtr art = Model::create();
            // Dates 100 to 104 make a4 the newest, and All Images lists arts newest first.
            art->date = 100 + i;
            arts.append(art);
            manager.history.addToAllImages(art, false);
        }
        for (const char* name : {"A", "B", "C"}) {
            manager.history.createAlbum(QLatin1String(name));
        }
        manager.history.albums.at(0)->addArt(arts.at(1), false);
    }

    QTemporaryDir temp;
    ModelManager manager;
    // Members initialise in declaration order, so manager is built before home takes it.
    STVHome home{manager};
    ModelList arts;
};

} // namespace

TEST_F(StateTest, AlbumAtGivesAFreshAllImagesOrAUserAlbumInEitherOrder) {
    fill();
    // Index 0 builds a new All Images each call, with a new id, and it is never stored among the
    // user albums.
    const AlbumPtr all1 = home.albumAt(0, false);
    const AlbumPtr all2 = home.albumAt(0, true);
    EXPECT_EQ(all1->name, QStringLiteral("All Images"));
    EXPECT_NE(all1->id, all2->id);
    EXPECT_EQ(all1->models, (ModelList{arts[4], arts[3], arts[2], arts[1], arts[0]}));
    EXPECT_FALSE(manager.history.albums.contains(all1));
    EXPECT_EQ(home.albumAt(1, false)->name, QStringLiteral("A"));
    // The second argument reverses the user albums, so index 1 gives C and index 3 gives A.
    EXPECT_EQ(home.albumAt(1, true)->name, QStringLiteral("C"));
    EXPECT_EQ(home.albumAt(2, true)->name, QStringLiteral("B"));
    EXPECT_EQ(home.albumAt(3, true)->name, QStringLiteral("A"));
    // Three user albums plus All Images make 0 to 3 valid; 4 and -1 give null.
    EXPECT_EQ(home.albumAt(4, false), nullptr);
    EXPECT_EQ(home.albumAt(-1, false), nullptr);
    home.index = 1;
    EXPECT_EQ(home.currentAlbum(), manager.history.albums.at(0));
}

TEST_F(StateTest, SelectedArtsFollowTheAlbumOrderNotTheSelectionOrder) {
    fill();
    const AlbumPtr all = home.albumAt(0, false);
    EXPECT_TRUE(home.selectedArts(all).isEmpty()); // no delegate
    {
        Gallery gallery;
        home.setSelectedDelegate(&gallery);
        EXPECT_TRUE(home.selectedArts(all).isEmpty()); // no answer
        // Rows 9 and -2 fall outside the five arts and are dropped; 3 and 1 come back in album
        // order as rows 1 then 3.
        gallery.rows = QList<int>{3, 1, 9, -2};
        EXPECT_EQ(home.selectedArts(all), (ModelList{all->models[1], all->models[3]}));
    }
    // Once the gallery is destroyed, the home reads its delegate as null rather than keeping a
    // pointer to it.
    EXPECT_EQ(home.selectedDelegate(), nullptr); // the gallery went away
}

TEST_F(StateTest, SelectArtTakesARowOfTheCurrentAlbumOnly) {
    fill();
    home.selectArt(2);
    EXPECT_EQ(manager.model, arts[2]); // row 2 of newest-first a4 a3 a2 …
    // Rows outside the current album leave the art under work unchanged.
    for (int row : {-1, 5, 100}) {
        home.selectArt(row);
        EXPECT_EQ(manager.model, arts[2]) << row;
    }
    home.index = 1;
    // Index 1 is album A, whose only row is a1.
    home.selectArt(0);
    EXPECT_EQ(manager.model, arts[1]);
    home.index = 2; // album B is empty
    home.selectArt(0);
    EXPECT_EQ(manager.model, arts[1]);
}

TEST_F(StateTest, AddArtsToAlbumTakesTheSelectionInEditModeAndTheArtUnderWorkOtherwise) {
    fill();
    Gallery gallery;
    gallery.rows = QList<int>{0, 4};
    home.setSelectedDelegate(&gallery);
    const AlbumPtr b = manager.history.albums.at(1);
    manager.model = arts[2];
    // In view mode only the art under work is added.
    home.addArtsToAlbum(b);
    EXPECT_EQ(b->models, ModelList{arts[2]});
    home.mode = STVHome::Mode::edit;
    // In edit mode the selected rows 0 and 4 of All Images, a4 and a0, join a2, and the album
    // lists a4, a2, a0.
    home.addArtsToAlbum(b);
    EXPECT_EQ(b->models, (ModelList{arts[4], arts[2], arts[0]}));
    library::waitForDiskWrites(); // saves reach the disk on the library's disk queue
    EXPECT_TRUE(QFile::exists(library::indexPath()));
}

TEST_F(StateTest, StoreInputPictureWritesOnlyPicturesWiderThanFiftyPoints) {
    const ModelPtr art = Model::create();
    art->attachInput(0.5);
    manager.model = art;
    const QString path = library::artFilePath(art->inputName);
    EXPECT_FALSE(storeInputPicture(manager, testsupport::gradientPicture(50, 80)));
    EXPECT_FALSE(QFile::exists(path));
    // The width must exceed 50: 50 is refused and 51 is written.
    EXPECT_TRUE(storeInputPicture(manager, testsupport::gradientPicture(51, 80)));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(art->_imageInput->imageInput().isNull()); // the field is not assigned
    const QByteArray good = fileHash(path);
    EXPECT_FALSE(storeInputPicture(manager, QImage()));
    // An empty picture and a narrow one are both refused, and the hash shows the stored file is
    // untouched.
    EXPECT_FALSE(storeInputPicture(manager, testsupport::gradientPicture(20, 80)));
    EXPECT_EQ(fileHash(path), good);
    storeInputPicture(manager, testsupport::gradientPicture(120, 80));
    EXPECT_NE(fileHash(path), good); // a new picture replaces the old one

    // No input, or no art under work: nothing is written.
    const ModelPtr bare = Model::create();
    manager.model = bare;
    // An art without attachInput has no input to write, so nothing reaches the disk.
    EXPECT_FALSE(storeInputPicture(manager, testsupport::gradientPicture(120, 80)));
    EXPECT_FALSE(QFile::exists(library::artFilePath(bare->inputName)));
    manager.model.reset();
    EXPECT_FALSE(storeInputPicture(manager, testsupport::gradientPicture(120, 80)));
}

TEST(StateValues, ModesConstantsAndTheNotificationVocabulary) {
    EXPECT_EQ(STVHome::modeFromRawValue(0), STVHome::Mode::view);
    EXPECT_EQ(STVHome::modeFromRawValue(1), STVHome::Mode::edit);
    // Only raw values 0 and 1 map to a mode.
    EXPECT_FALSE(STVHome::modeFromRawValue(2));
    EXPECT_EQ(STVHome::shared().index, 0);
    EXPECT_EQ(STVHome::shared().mode, STVHome::Mode::view);
    EXPECT_EQ(STVStrength::MAX_SLIDER, 1.0);
    EXPECT_EQ(STVStrength::MIN_SLIDER, 0.0);
    EXPECT_FALSE(STVLoad::shared().info);
    EXPECT_TRUE(STVPopup::shared().modelName.isEmpty());
    EXPECT_EQ(&STVPopup::shared(), &STVPopup::shared());

    QSet<QString> names;
    for (const QLatin1String name : notification::all) {
        names.insert(QString(name));
    }
    // Counting through a set shows the table has no duplicate names.
    EXPECT_EQ(names.size(), 24); // the whole table, each name once
    EXPECT_TRUE(names.contains(QStringLiteral("modelManager.album.change")));
    EXPECT_TRUE(names.contains(QStringLiteral("STV.result.ratio.set")));
    EXPECT_TRUE(names.contains(QStringLiteral("stvManager.home.tab.yourArts")));
}
