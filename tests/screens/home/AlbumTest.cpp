#include "HomeFixture.h"
#include "app/state/NotificationNames.h"
#include "library/DiskQueue.h"
#include "library/LibraryFolder.h"
#include "platform/NotificationCenter.h"
#include "screens/home/HomeAlbumAddScreen.h"
#include "screens/home/HomeAlbumCollection.h"
#include "screens/home/HomeAlbumSheets.h"
#include "screens/home/HomeArtThumbnails.h"
#include "support/TestSupport.h"
#include "ui/AlertView.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using hometest::HomeFixture;
using screens::HomeAlbumCollection;
using screens::HomeAlbumCollectionCell;

namespace {

QStringList names(const QList<HomeAlbumCollectionCell*>& cells) {
    QStringList out;
    for (auto* cell : cells)
        out << cell->albumName()->text();
    return out;
}

QStringList storedAlbumNames() {
    library::waitForDiskWrites(); // the index is written on the library's disk queue
    QFile file(library::indexPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array())
        out << v.toObject().value(QStringLiteral("name")).toString();
    return out;
}

// The library page with arts: the first and third selected (a long press, then a tap), the add sheet open.
class AlbumFixture : public HomeFixture {
protected:
    screens::HomeAlbumAdd* selectFirstAndThirdAndOpenTheAddSheet() {
        auto* g = gallery();
        EXPECT_TRUE(longPress(centre(g->cellForItem(0)), [&] { return g->isSelected(0); }));
        click(g->cellForItem(2));
        stage->settle();
        click(item("addButton"));
        stage->settle();
        auto* sheet = stage->find<screens::HomeAlbumAdd>(QStringLiteral("homeAlbumAdd"));
        EXPECT_NE(sheet, nullptr);
        return sheet;
    }
};

} // namespace

TEST(AlbumCountText, OneImageElseImages) {
    const struct {
        qsizetype count;
        const char* text;
    } cases[] = {
        {0, "0 images"}, {1, "1 image"}, {2, "2 images"}, {11, "11 images"}, {10000, "10000 images"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(screens::albumCountText(c.count), QString::fromLatin1(c.text));
    }
}

// Albums A (created first) and B: the row shows All Images, A, B, New Album with their counts; the add
// sheet shows New Album, B, A.
TEST_F(HomeFixture, AlbumRowAndAddSheetOrder) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    writeLibrary(makeArts(3), {{QStringLiteral("A"), {0}}, {QStringLiteral("B"), {0, 1}}});
    openHome();
    showLibraryPage();
    auto* row = find<HomeAlbumCollection>("albumRow");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return row->cells().value(2)->imageNum()->text() == "2 images"; }));
    EXPECT_EQ(names(row->cells()), (QStringList{"All Images", "A", "B", "New Album"}));
    EXPECT_EQ(row->cells()[0]->imageNum()->text(), QStringLiteral("3 images"));
    EXPECT_EQ(row->cells()[1]->imageNum()->text(), QStringLiteral("1 image"));
    EXPECT_TRUE(row->cells()[0]->isSelected());

    auto* sheet = screens::HomeAlbumAdd::show(row);
    ASSERT_NE(sheet, nullptr);
    stage->settle();
    EXPECT_EQ(names(sheet->cells()), (QStringList{"New Album", "B", "A"}));
    EXPECT_EQ(sheet->cells()[1]->imageNum()->text(), QStringLiteral("2 images"));
    // Dragging down a little springs back; far enough closes.
    sheet->dragChanged(10);
    sheet->dragEnded(10);
    stage->settle();
    EXPECT_FALSE(sheet->isClosing());
    sheet->dragEnded(0.36 * sheet->height() / 2);
    EXPECT_TRUE(sheet->isClosing());
}

// With no art the row is transparent but still holds All Images and New Album.
TEST_F(HomeFixture, AlbumRowIsTransparentWithoutArts) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    openHome();
    showLibraryPage();
    auto* row = find<HomeAlbumCollection>("albumRow");
    EXPECT_DOUBLE_EQ(row->opacity(), 0.0);
    EXPECT_EQ(row->cells().size(), 2);
    EXPECT_EQ(row->cells()[1]->albumName()->text(), QStringLiteral("New Album"));
}

// "New Album" cannot be chosen; it opens the dialog prefilled "Collection N" (N = albums + 1); creating
// keeps the album on disk at once and the row shows it.
TEST_F(HomeFixture, NewAlbumIsPrefilledAndSavedAtOnce) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    writeLibrary(makeArts(2), {{QStringLiteral("A"), {0}}, {QStringLiteral("B"), {1}}});
    openHome();
    showLibraryPage();
    auto* row = find<HomeAlbumCollection>("albumRow");
    row->selectRow(3);
    EXPECT_EQ(state->index, 0);

    click(item("newAlbumCell"));
    stage->settle();
    auto* dialog = stage->find<screens::HomeCreateAlbum>(QStringLiteral("homeCreateAlbum"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QStringLiteral("Collection 3"));
    dialog->setText(QStringLiteral("Holidays"));
    click(uitest::Stage::findItem(dialog, QStringLiteral("createAlbumCreate")));
    stage->settle();
    EXPECT_EQ(storedAlbumNames(), (QStringList{"A", "B", "Holidays", "All Images"}));
    EXPECT_EQ(names(row->cells()), (QStringList{"All Images", "A", "B", "Holidays", "New Album"}));
}

// Adding the selection to an album through the sheet: the album gets the arts, the row shows the new count
// at once, the sheet closes and the library tab is shown.
TEST_F(AlbumFixture, AddingArtsUpdatesTheAlbumRow) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    writeLibrary(makeArts(3), {{QStringLiteral("A"), {}}});
    openHome();
    showLibraryPage();
    screens::HomeAlbumAdd* sheet = selectFirstAndThirdAndOpenTheAddSheet();
    ASSERT_NE(sheet, nullptr);
    click(sheet->cells().at(1)); // album A
    stage->settle();
    ASSERT_EQ(manager->history.albums.at(0)->models.size(), 2);
    auto* row = find<HomeAlbumCollection>("albumRow");
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return row->cells().value(1)->imageNum()->text() == "2 images"; }));
    EXPECT_EQ(stage->find<screens::HomeAlbumAdd>(QStringLiteral("homeAlbumAdd")), nullptr);
    EXPECT_EQ(storedAlbumNames().size(), 2);
}

// A new album made from the add sheet takes the arts selected for it: making it changes the library (the
// album row reloads) but not the arts the gallery's rows stand for, so the selection stays. Switching to
// another album still clears it.
TEST_F(AlbumFixture, ANewAlbumMadeFromTheAddSheetTakesTheSelection) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    writeLibrary(makeArts(3), {});
    openHome();
    showLibraryPage();
    auto* g = gallery();
    screens::HomeAlbumAdd* sheet = selectFirstAndThirdAndOpenTheAddSheet();
    ASSERT_NE(sheet, nullptr);
    click(sheet->cells().at(0)); // New Album
    stage->settle();
    auto* dialog = stage->find<screens::HomeCreateAlbum>(QStringLiteral("homeCreateAlbum"));
    ASSERT_NE(dialog, nullptr);
    click(uitest::Stage::findItem(dialog, QStringLiteral("createAlbumCreate")));
    stage->settle();
    ASSERT_EQ(manager->history.albums.size(), 1);
    EXPECT_TRUE(g->isSelected(0));
    EXPECT_TRUE(g->isSelected(2));
    ASSERT_EQ(sheet->cells().size(), 2);
    click(sheet->cells().at(1));
    stage->settle();
    EXPECT_EQ(manager->history.albums.at(0)->models.size(), 2);

    // Back in edit mode on "All Images" with a selection, then the album row's new album: other arts.
    ASSERT_TRUE(longPress(centre(g->cellForItem(1)), [&] { return g->isSelected(1); }));
    find<HomeAlbumCollection>("albumRow")->selectRow(1);
    stage->settle();
    EXPECT_TRUE(g->selectedRows().isEmpty());
}

// The delete sheet: from "All Images" only delete-everywhere; from an album, remove keeps the art elsewhere
// and delete-everywhere takes it out of every album and "All Images".
TEST_F(HomeFixture, DeleteFromAlbumVersusEverywhere) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    const ModelList arts = makeArts(3);
    writeLibrary(arts, {{QStringLiteral("A"), {0, 1}}, {QStringLiteral("B"), {0}}});
    openHome();
    showLibraryPage();
    auto* g = gallery();

    ASSERT_TRUE(longPress(centre(g->cellForItem(0)), [&] { return g->isSelected(0); }));
    auto* sheet = screens::HomeDeleteImage::show(g);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->removeButton()->isVisible());
    sheet->close();
    stage->settle();

    state->index = 1; // album A: arts 0 and 1
    platform::NotificationCenter::defaultCenter().post(notification::homeIndexChange);
    stage->settle();
    ASSERT_TRUE(longPress(centre(g->cellForItem(0)), [&] { return g->isSelected(0); }));
    sheet = screens::HomeDeleteImage::show(g);
    EXPECT_TRUE(sheet->removeButton()->isVisible());
    sheet->remove();
    stage->settle();
    EXPECT_EQ(manager->history.albums.at(0)->models.size(), 1);
    EXPECT_EQ(manager->history.albums.at(1)->models.size(), 1) << "still in B";
    EXPECT_EQ(manager->history.allArts().size(), 3);

    ASSERT_TRUE(longPress(centre(g->cellForItem(0)), [&] { return g->isSelected(0); }));
    const ModelPtr doomed = g->album()->models.at(0);
    sheet = screens::HomeDeleteImage::show(g);
    sheet->deleteEverywhere();
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager->history.allArts().size() == 2; }));
    for (const ModelPtr& art : manager->history.allArts())
        EXPECT_FALSE(sameArt(art, doomed));
    library::waitForDiskWrites(); // the sweep runs on the library's disk queue
    EXPECT_FALSE(QFile::exists(library::artFilePath(doomed->outputName)));
}

// Deleting an album: the badge shows in edit mode on user albums only; after the deletion the album shown
// keeps being shown where it moved, and an index left past the end falls back to "All Images".
TEST_F(HomeFixture, DeletingAnAlbumKeepsTheIndexInRange) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    writeLibrary(makeArts(3),
                 {{QStringLiteral("A"), {0}}, {QStringLiteral("B"), {1}}, {QStringLiteral("C"), {2}}});
    openHome();
    showLibraryPage();
    auto* row = find<HomeAlbumCollection>("albumRow");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !row->cells().value(3)->deleteB()->gestureRecognizers().isEmpty(); }));

    // A long press on "All Images" does nothing; on a user album it enters edit mode.
    EXPECT_FALSE(longPress(centre(row->cells()[0]), [&] { return state->mode == STVHome::Mode::edit; }));
    ASSERT_TRUE(longPress(centre(row->cells()[1]), [&] { return state->mode == STVHome::Mode::edit; }));
    EXPECT_DOUBLE_EQ(row->cells()[0]->deleteB()->opacity(), 0.0);
    EXPECT_DOUBLE_EQ(row->cells()[1]->deleteB()->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(row->cells()[4]->deleteB()->opacity(), 0.0);

    row->selectRow(2); // B
    stage->settle();
    row->deleteAlbumAt(1); // A goes; B moves to position 1
    stage->settle();
    EXPECT_EQ(state->index, 1);
    EXPECT_EQ(gallery()->album()->name, QStringLiteral("B"));

    row->selectRow(2); // C, the last
    row->deleteAlbumAt(2);
    stage->settle();
    EXPECT_EQ(state->index, 0);
    EXPECT_EQ(gallery()->album()->name, QStringLiteral("All Images"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return names(row->cells()) == QStringList{"All Images", "B", "New Album"};
    }));
}

// The badge's confirmation alert deletes the album it was shown for.
TEST_F(HomeFixture, DeleteBadgeAsksBeforeDeletingTheAlbum) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    writeLibrary(makeArts(2), {{QStringLiteral("A"), {0}}, {QStringLiteral("B"), {1}}});
    openHome();
    showLibraryPage();
    auto* row = find<HomeAlbumCollection>("albumRow");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !row->cells().value(2)->deleteB()->gestureRecognizers().isEmpty(); }));
    state->mode = STVHome::Mode::edit;
    platform::NotificationCenter::defaultCenter().post(notification::homeModeChange);
    stage->settle();
    click(row->cells()[2]->deleteB());
    stage->settle();
    ui::ResultAlert* alert = nullptr;
    for (QQuickItem* child : home->view()->childItems())
        if (auto* a = qobject_cast<ui::ResultAlert*>(child))
            alert = a;
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title()->text(), QStringLiteral("Delete Collection ?"));
    alert->closeAlert(1);
    stage->settle();
    ASSERT_EQ(manager->history.albums.size(), 1);
    EXPECT_EQ(manager->history.albums.at(0)->name, QStringLiteral("A"));
}

// An album cell is filled only while its row still shows the same album: a cover that arrives after the
// albums moved (and before the row reloads) never names a deleted album nor gives its badge to another row.
TEST_F(HomeFixture, LateAlbumCoversAreDroppedWhenTheRowChanged) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    writeLibrary(makeArts(2), {{QStringLiteral("A"), {0}}, {QStringLiteral("B"), {1}}});
    openHome();
    showLibraryPage();
    auto* row = find<HomeAlbumCollection>("albumRow");
    auto& thumbnails = screens::HomeArtThumbnails::shared();
    thumbnails.clear();
    row->reload(); // covers requested again; their answers are queued once decoded
    thumbnails.waitForDone();
    // The albums change under the row before those answers are delivered (no notification yet).
    manager->history.albums.removeFirst();
    ASSERT_TRUE(testsupport::waitUntil([&] { return thumbnails.cachedCount() >= 2; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(row->cells().size(), 4);
    EXPECT_NE(row->cells()[1]->albumName()->text(), QStringLiteral("A"));
    EXPECT_TRUE(row->cells()[1]->deleteB()->gestureRecognizers().isEmpty());
    EXPECT_TRUE(row->cells()[2]->deleteB()->gestureRecognizers().isEmpty()) << "row 2 names no album now";
}

// Other rooms (the result screen) reach the add sheet by its registry name, for the art under work. Chosen:
// the art is kept in "All Images" and in the album, the screen goes, and then it says the art was filed.
// Closed without a choice: nothing is added and nothing is said.
TEST_F(HomeFixture, TheAddSheetByItsRegistryNameFilesTheArtUnderWork) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    const ModelList arts = makeArts(3);
    writeLibrary(ModelList{arts.at(0), arts.at(1)}, {{QStringLiteral("A"), {0}}});
    openHome();
    const ModelPtr fresh = arts.at(2); // under work, not in the library yet
    const struct {
        const char* name;
        bool choose;
    } cases[] = {{"closed by a tap outside", false}, {"album A chosen", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->model = fresh;
        auto& registry = platform::ScreenRegistry::shared();
        ASSERT_TRUE(registry.contains(QStringLiteral("HomeAlbumAdd"), QStringLiteral("HomeAlbumAdd")));
        platform::ViewController* screen =
            registry.instantiate(QStringLiteral("HomeAlbumAdd"), QStringLiteral("HomeAlbumAdd"));
        ASSERT_NE(screen, nullptr);
        QSignalSpy added(screen, SIGNAL(addedToAlbum()));
        platform::ViewController* presenter = host->rootViewController();
        presenter->present(screen, true);
        stage->settle();
        auto* sheet = stage->find<screens::HomeAlbumAdd>(QStringLiteral("homeAlbumAdd"));
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(names(sheet->cells()), (QStringList{"New Album", "A"}));
        if (c.choose)
            click(sheet->cells().at(1));
        else
            stage->click(QPointF(stage->window->width() / 2, 40));
        ASSERT_TRUE(testsupport::waitUntil([&] { return presenter->presentedViewController() == nullptr; }));
        stage->settle();
        EXPECT_EQ(stage->find<screens::HomeAlbumAdd>(QStringLiteral("homeAlbumAdd")), nullptr);
        EXPECT_EQ(added.size(), c.choose ? 1 : 0);
        const ModelList album = manager->history.albums.at(0)->models;
        const bool inAlbum =
            std::any_of(album.cbegin(), album.cend(), [&](const ModelPtr& a) { return a == fresh; });
        const bool kept =
            std::any_of(manager->history.bonusModels.cbegin(), manager->history.bonusModels.cend(),
                        [&](const ModelPtr& a) { return a == fresh; });
        EXPECT_EQ(inAlbum, c.choose);
        EXPECT_EQ(kept, c.choose) << "filed arts are kept in All Images too";
    }
}
