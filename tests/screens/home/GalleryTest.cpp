#include "HomeFixture.h"
#include "app/state/NotificationNames.h"
#include "imaging/ModelAdjustManager.h"
#include "library/LibraryFolder.h"
#include "platform/NotificationCenter.h"
#include "platform/Picture.h"
#include "platform/share/ShareSheet.h"
#include "screens/home/HomeArtThumbnails.h"
#include "screens/home/HomeShare.h"
#include "support/TestSupport.h"
#include "ui/AlertView.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QQuickWindow>
#include <QSet>

using hometest::HomeFixture;
using screens::HomeImageCollection;

namespace {
void post(QLatin1String name, const QVariant& object = {}) {
    platform::NotificationCenter::defaultCenter().post(name, object);
}
} // namespace

// The gallery on a phone: three columns, the arts of "All Images" newest first, each at its own ratio in
// the shortest column, below the top inset; pictures decoded at the size of their cells.
TEST_F(HomeFixture, GalleryLaysArtsOutInAMasonryOfThreeColumns) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    const QList<QSize> sizes{{300, 300}, {300, 600}, {300, 300}, {300, 300}};
    ModelList arts;
    for (const QSize& size : sizes)
        arts << makeArts(1, size);
    for (int i = 0; i < arts.size(); ++i)
        arts[i]->date = 1'700'000'000.0 - i;
    writeLibrary(arts);
    openHome();
    showLibraryPage();
    HomeImageCollection* g = gallery();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->numberOfColumn(), 3);
    EXPECT_EQ(g->numberOfItems(), 4);
    // The natural width the grid reports at 390 points: 390 / 3 - 8 - 60.
    EXPECT_DOUBLE_EQ(g->width(), 390.0);
    EXPECT_DOUBLE_EQ(g->sizeForItemAt({0, 0}).width(), 62.0);

    const qreal w = (390 - 2 * 16 - 2 * 8) / 3.0;
    const auto& frames = g->collectionViewLayout().cachedAttributes();
    ASSERT_EQ(frames.size(), 4);
    const QList<QRectF> expected{
        {16, 0, w, w}, {16 + w + 8, 0, w, 2 * w}, {16 + 2 * (w + 8), 0, w, w}, {16, w + 8, w, w}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(frames[i].frame.x(), expected[i].x(), 1e-6);
        EXPECT_NEAR(frames[i].frame.y(), expected[i].y(), 1e-6);
        EXPECT_NEAR(frames[i].frame.height(), expected[i].height(), 1e-6);
        // On screen below the 32-point top inset.
        EXPECT_NEAR(g->frameOfItem(i).y(), expected[i].y() + 32, 1e-6);
    }
    ASSERT_TRUE(waitForPictures());
    for (auto* cell : g->visibleCells()) {
        const QImage picture = cell->imgV()->image();
        // Decoded to cover the cell, never the whole 300-pixel file for a 114-point cell.
        EXPECT_GE(picture.width(), int(cell->imgV()->width()));
        EXPECT_LE(picture.width(), int(cell->imgV()->width()) + 2);
    }
}

// Long press: edit mode with exactly the pressed art selected; a second long press selects only the new
// one; taps toggle; a tap between cells returns to view mode and clears the selection.
TEST_F(HomeFixture, LongPressEntersEditModeAndEmptySpaceLeavesIt) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    writeLibrary(makeArts(5));
    openHome();
    showLibraryPage();
    HomeImageCollection* g = gallery();
    int selectPosts = 0;
    QObject owner;
    platform::NotificationCenter::defaultCenter().addObserver(&owner, notification::homeImageSelect,
                                                              [&](const auto&) { ++selectPosts; });

    ASSERT_TRUE(longPress(centre(g->cellForItem(2)), [&] { return state->mode == STVHome::Mode::edit; }));
    EXPECT_EQ(g->selectedRows(), QList<int>{2});
    EXPECT_GE(selectPosts, 1);
    EXPECT_DOUBLE_EQ(g->cellForItem(2)->cover->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(item("toolContent")->opacity(), 1.0);

    ASSERT_TRUE(longPress(centre(g->cellForItem(0)), [&] { return g->isSelected(0); }));
    EXPECT_EQ(g->selectedRows(), QList<int>{0});
    EXPECT_DOUBLE_EQ(g->cellForItem(2)->cover->opacity(), 0.0);

    click(g->cellForItem(3));
    stage->settle();
    EXPECT_EQ(g->selectedRows(), (QList<int>{0, 3}));
    click(g->cellForItem(0));
    stage->settle();
    EXPECT_EQ(g->selectedRows(), QList<int>{3});
    ASSERT_NE(state->selectedDelegate(), nullptr);
    EXPECT_EQ(*state->selectedDelegate()->indexPathsForSelectedItems(), QList<int>{3});

    // Below the last row: empty space.
    stage->click(g->mapToScene(QPointF(g->width() / 2, g->height() - 10)));
    stage->settle();
    EXPECT_EQ(state->mode, STVHome::Mode::view);
    EXPECT_TRUE(g->selectedRows().isEmpty());
    EXPECT_DOUBLE_EQ(item("toolContent")->opacity(), 0.0);
}

// In view mode a tap makes the art the art under work and opens it on the result screen, pushed on the
// navigation stack.
TEST_F(HomeFixture, TapInViewModeOpensTheArtOnTheResultScreen) {
    hometest::registerStandIn(QStringLiteral("Result"), QStringLiteral("result"));
    defaults->setBool(QStringLiteral("showNeeded"), true);
    writeLibrary(makeArts(3));
    openHome();
    showLibraryPage();
    HomeImageCollection* g = gallery();
    const ModelPtr expected = g->album()->models.at(1);
    click(g->cellForItem(1));
    stage->settle();
    EXPECT_TRUE(sameArt(manager->model, expected));
    EXPECT_TRUE(g->selectedRows().isEmpty());
    auto* navigation = home->navigationController();
    ASSERT_NE(navigation, nullptr);
    EXPECT_EQ(navigation->viewControllers().size(), 2);
}

// Deleting the last art while in edit mode returns to view mode and the empty panel.
TEST_F(HomeFixture, DeletingTheLastArtReturnsToViewMode) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    writeLibrary(makeArts(1));
    openHome();
    showLibraryPage();
    HomeImageCollection* g = gallery();
    ASSERT_TRUE(longPress(centre(g->cellForItem(0)), [&] { return g->isSelected(0); }));
    click(item("deleteButton"));
    stage->settle();
    auto* sheet = stage->find<platform::View>(QStringLiteral("homeDeleteImage"));
    ASSERT_NE(sheet, nullptr);
    click(uitest::Stage::findItem(sheet, QStringLiteral("delete")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager->history.allArts().isEmpty(); }));
    stage->settle();
    EXPECT_EQ(state->mode, STVHome::Mode::view);
    EXPECT_DOUBLE_EQ(item("emptyLibrary")->opacity(), 1.0);
    EXPECT_EQ(g->numberOfItems(), 0);
}

// Reloads follow the album-change object: a list of arts none of which is shown updates only the count;
// after the result screen closed (first-show flag cleared) one object-less reload is skipped.
TEST_F(HomeFixture, ReloadsFollowTheAlbumChangeObject) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    ModelList arts = makeArts(3);
    writeLibrary(arts, {{QStringLiteral("A"), {0}}});
    openHome();
    showLibraryPage();
    HomeImageCollection* g = gallery();
    state->index = 1; // album A
    post(notification::homeIndexChange);
    stage->settle();
    EXPECT_EQ(g->numberOfItems(), 1);
    const int passes = g->layoutPasses();

    post(notification::albumChange, QVariant::fromValue(ModelList{manager->history.bonusModels.at(2)}));
    stage->settle();
    EXPECT_EQ(g->layoutPasses(), passes);

    post(notification::albumChange,
         QVariant::fromValue(ModelList{manager->history.albums.at(0)->models.at(0)}));
    stage->settle();
    EXPECT_EQ(g->layoutPasses(), passes + 1);

    screens::galleryFirstShow() = false;
    post(notification::albumChange);
    stage->settle();
    EXPECT_EQ(g->layoutPasses(), passes + 1);
    EXPECT_TRUE(screens::galleryFirstShow());
}

// Keeping an art again after new adjustments (the result screen's close) rewrites its preview file: its cell
// shows the new picture at once, not the old one from the cache until the next launch.
TEST_F(HomeFixture, AKeptArtsNewAdjustmentsReachItsCell) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    writeLibrary(makeArts(2, QSize(300, 300)));
    openHome();
    showLibraryPage();
    HomeImageCollection* g = gallery();
    ASSERT_TRUE(waitForPictures());
    const ModelPtr art = manager->history.bonusModels.at(0);
    const auto cellOf = [&]() -> screens::ImageCollectionCell* {
        for (auto* cell : g->visibleCells())
            if (cell->row == 0)
                return cell;
        return nullptr;
    };
    ASSERT_NE(cellOf(), nullptr);
    const int before = qGray(cellOf()->imgV()->image().pixel(5, 5));

    art->loadPictures();
    imaging::ModelAdjust& exposure = art->adjusts().adjust(imaging::ModelAdjustType::exposure);
    exposure.setNormalized(1); // brightest, kept
    exposure.setHistory(exposure.current());
    manager->model = art;
    manager->commitArt();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        stage->settle();
        const screens::ImageCollectionCell* cell = cellOf();
        return cell && !cell->imgV()->image().isNull() &&
               qGray(cell->imgV()->image().pixel(5, 5)) > before + 20;
    })) << "before: "
        << before;
    manager->model = nullptr;
}

// Sharing writes one file per art with a picture, distinct names, in album order; one art is "Sample.jpeg".
// The pictures are each art's own export, not the art under work's.
TEST_F(HomeFixture, SharingArtsWritesDistinctFilesOfEachArt) {
    const QList<QSize> sizes{{40, 60}, {60, 40}, {50, 50}};
    ModelList arts;
    for (const QSize& size : sizes)
        arts << makeArts(1, size);
    for (const ModelPtr& art : arts)
        art->unloadPictures();
    ModelPtr broken = Model::create(); // no files at all: skipped
    const QString folder = temp.path() + QStringLiteral("/share");
    QDir().mkpath(folder);

    const QStringList files = screens::writeSharedPictures({arts[0], broken, arts[1], arts[2]}, folder);
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(QSet<QString>(files.cbegin(), files.cend()).size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(QFileInfo::exists(files[i]));
        EXPECT_EQ(QImageReader(files[i]).size(), sizes[i]);
        EXPECT_FALSE(arts[i]->didLoad) << "the record keeps its pictures unloaded";
    }
    const QStringList one = screens::writeSharedPictures({arts[1]}, folder);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(QFileInfo(one[0]).fileName(), QStringLiteral("Sample.jpeg"));
    EXPECT_TRUE(screens::writeSharedPictures({}, folder).isEmpty());
    // A folder that cannot be written lists nothing.
    EXPECT_TRUE(
        screens::writeSharedPictures({arts[0]}, folder + QStringLiteral("/missing/deeper")).isEmpty());
}

// The toolbar's share of three selected arts in the app writes three distinct files in the library root.
TEST_F(HomeFixture, ShareFromTheToolbarWritesTheSelectedArts) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    writeLibrary(makeArts(4));
    openHome();
    showLibraryPage();
    HomeImageCollection* g = gallery();
    ASSERT_TRUE(longPress(centre(g->cellForItem(0)), [&] { return g->isSelected(0); }));
    click(g->cellForItem(1));
    click(g->cellForItem(3));
    stage->settle();
    ASSERT_EQ(g->selectedRows(), (QList<int>{0, 1, 3}));
    click(item("shareButton"));
    stage->settle();
    const QDir root(library::rootFolder());
    EXPECT_EQ(root.entryList({QStringLiteral("Sample*.jpeg")}, QDir::Files).size(), 3);
    // The share sheet has the three files; dismissing it shows no alert (nothing failed).
    const auto overlays = [this] {
        QList<QQuickItem*> found;
        for (QQuickItem* child : home->view()->childItems())
            if (qobject_cast<platform::ShareSheet*>(child) || qobject_cast<ui::ResultAlert*>(child))
                found << child;
        return found;
    };
    ASSERT_EQ(overlays().size(), 1);
    auto* sheet = qobject_cast<platform::ShareSheet*>(overlays().first());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->files().size(), 3);
    sheet->cancel();
    stage->settle();
    EXPECT_TRUE(testsupport::waitUntil([&] { return overlays().isEmpty(); }));
}

// Scrolling far keeps a bounded number of cells and drops the pictures of cells that scrolled away.
TEST_F(HomeFixture, ScrollingReusesCellsAndKeepsThePictureCacheBounded) {
    defaults->setBool(QStringLiteral("showNeeded"), true);
    writeLibrary(makeArts(120));
    openHome();
    showLibraryPage();
    HomeImageCollection* g = gallery();
    ASSERT_TRUE(waitForPictures());
    const int madeAtTop = g->cellsMade();
    const qreal end = g->contentSize().height() - g->height();
    for (qreal y = 0; y <= end; y += 200) {
        g->setContentOffset({0, y});
        QCoreApplication::processEvents();
    }
    stage->settle();
    ASSERT_TRUE(waitForPictures());
    EXPECT_LE(g->cellsMade(), madeAtTop + 12);
    EXPECT_LT(g->cellsMade(), 60);
    // The cells now hold the last rows; the first ones are gone.
    EXPECT_EQ(g->cellForItem(0), nullptr);
    EXPECT_NE(g->cellForItem(119), nullptr);
}
