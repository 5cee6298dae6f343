#include "LibraryFixture.h"

#include "library/ArtList.h"
#include "library/LibraryNotifications.h"
#include "platform/NotificationCenter.h"

#include <QDateTime>

namespace {

// Records the names (and objects) posted while it lives, in order.
struct PostLog {
    explicit PostLog(std::initializer_list<QLatin1String> names) {
        for (const QLatin1String name : names) {
            platform::NotificationCenter::defaultCenter().addObserver(
                &owner, name, [this](const platform::Notification& n) {
                    EXPECT_TRUE(platform::isMainThread());
                    posts.append(n.name);
                    objects.append(n.object);
                });
        }
    }
    QObject owner;
    QStringList posts;
    QVariantList objects;
};

QJsonObject record(const QString& id, double date, const QString& prompt = QStringLiteral("p")) {
    ModelPtr m = Model::create();
    m->id = id;
    m->date = date;
    m->prompt = prompt;
    return m->encode(false);
}

QStringList ids(const ModelList& arts) {
    QStringList out;
    for (const ModelPtr& a : arts) {
        out.append(a->id);
    }
    return out;
}

} // namespace

using LibraryStore = LibraryFixture;

TEST_F(LibraryStore, NoIndexGivesAnEmptyLibraryAndBothNotifications) {
    PostLog log{notification::historyChange, notification::albumChange};
    ModelManager manager;
    load(manager);
    EXPECT_TRUE(manager.history.albums.isEmpty());
    EXPECT_TRUE(manager.history.bonusModels.isEmpty());
    EXPECT_EQ(log.posts, (QStringList{notification::historyChange, notification::albumChange}));
    EXPECT_TRUE(log.objects.at(1).isNull());
    EXPECT_TRUE(manager.sweepAllowed());
}

TEST_F(LibraryStore, LoadsAlbumsAndAllImagesWhereverItStands) {
    struct Case {
        const char* name;
        QJsonArray document;
        QStringList albums;
        QStringList allImages;
        QList<QStringList> albumIds;
    };
    const QJsonObject a = record(QStringLiteral("A"), 100);
    const QJsonObject b = record(QStringLiteral("B"), 300);
    const QJsonObject c = record(QStringLiteral("C"), 200);
    const Case cases[] = {
        {"only All Images, newest first", {album(QStringLiteral("All Images"), {a, b})}, {}, {"B", "A"}, {}},
        {"empty user album",
         {album(QStringLiteral("Trips"), {}), album(QStringLiteral("All Images"), {a})},
         {"Trips"},
         {"A"},
         {{}}},
        {"All Images first and twice, no duplicates",
         {album(QStringLiteral("All Images"), {a, c}), album(QStringLiteral("Mine"), {c, c, b}),
          album(QStringLiteral("All Images"), {b, a})},
         {"Mine"},
         {"B", "C", "A"},
         {{"B", "C"}}},
        {"malformed album objects are skipped",
         {QJsonValue(3), QJsonObject{{QStringLiteral("name"), 4}, {QStringLiteral("models"), QJsonArray{}}},
          QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}},
          album(QStringLiteral("All Images"), {c})},
         {},
         {"C"},
         {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        writeIndex(tc.document);
        ModelManager manager;
        load(manager);
        QStringList names;
        for (const AlbumPtr& al : manager.history.albums) {
            names.append(al->name);
        }
        EXPECT_EQ(names, tc.albums);
        EXPECT_EQ(ids(manager.history.bonusModels), tc.allImages);
        for (qsizetype i = 0; i < tc.albumIds.size(); ++i) {
            EXPECT_EQ(ids(manager.history.albums.at(i)->models), tc.albumIds.at(i));
        }
        QFile::remove(library::indexPath());
    }
}

TEST_F(LibraryStore, ListsStayNewestFirstAndStable) {
    Album album(QStringLiteral("x"));
    const ModelPtr old1 = Model::create();
    const ModelPtr old2 = Model::create();
    const ModelPtr fresh = Model::create();
    old1->date = old2->date = 5;
    fresh->date = 9;
    album.addArt(old1, false);
    album.addArt(fresh, false);
    album.addArt(old2, false);
    album.addArt(old1, false); // already there
    EXPECT_EQ(album.models, (ModelList{fresh, old1, old2}));
    // A record equal by id, prompt, ratio and preview is the same art.
    const ModelPtr twin = Model::decode(old1->encode(false), {});
    album.addArt(twin, false);
    EXPECT_EQ(album.models.size(), 3);
    twin->ratio = STVResultValues::Ratio::square;
    album.addArt(twin, false);
    EXPECT_EQ(album.models.size(), 4);
    EXPECT_EQ(album.models.at(2), old2); // equal dates keep their order: twin after old2
    // A list changed by hand out of order is sorted by the next addArt even when it adds nothing.
    album.models = {old1, fresh};
    album.addArt(nullptr, false);
    EXPECT_EQ(album.models, (ModelList{fresh, old1}));
}

TEST_F(LibraryStore, AddArtNotifiesWithTheArtOnTheMainQueue) {
    PostLog log{notification::historyChange, notification::albumChange};
    Album album(QStringLiteral("x"));
    const ModelPtr art = Model::create();
    album.addArt(art, true);
    EXPECT_TRUE(log.posts.isEmpty()); // later, not in the caller's turn
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.posts.size() == 2; }));
    EXPECT_EQ(log.posts, (QStringList{notification::historyChange, notification::albumChange}));
    EXPECT_EQ(log.objects.at(1).value<ModelList>(), ModelList{art});
}

TEST_F(LibraryStore, AllArtsIsDistinctAndNewestFirst) {
    History history;
    const ModelPtr a = artWithFiles(1);
    const ModelPtr b = artWithFiles(2);
    const ModelPtr c = artWithFiles(3);
    history.createAlbum(QStringLiteral("one"))->addArt(a, false);
    history.albums.at(0)->addArt(c, false);
    history.addToAllImages(b, false);
    history.addToAllImages(a, false);
    history.addToAllImages(Model::decode(c->encode(false), {}), false); // an equal second object
    EXPECT_EQ(ids(history.allArts()), (QStringList{c->id, b->id, a->id}));
}

TEST_F(LibraryStore, CommitPutsTheArtFirstAndKeepsEveryArtsFiles) {
    ModelManager manager;
    load(manager);
    const ModelPtr older = artWithFiles(1000);
    manager.model = older;
    manager.commitArt();
    const ModelPtr newer = artWithFiles(2000);
    manager.model = newer;
    PostLog log{notification::albumChange};
    manager.commitArt();

    const QJsonArray index = readIndexArray();
    ASSERT_EQ(index.size(), 1);
    const QJsonObject last = index.last().toObject();
    EXPECT_EQ(last.value(QStringLiteral("name")).toString(), QStringLiteral("All Images"));
    const QJsonArray models = last.value(QStringLiteral("models")).toArray();
    ASSERT_EQ(models.size(), 2);
    EXPECT_EQ(models.at(0).toObject().value(QStringLiteral("id")).toString(), newer->id);
    EXPECT_TRUE(allFilesExist(*older));
    EXPECT_TRUE(allFilesExist(*newer));
    EXPECT_EQ(newer->imageOutputPreview.size(), QSize(8, 12));
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.posts.size() >= 2; }));
    EXPECT_EQ(log.objects.last().value<ModelPtr>(), newer); // commit's own post carries the art

    // An orphan picture goes with the next save; the three files of every art stay.
    QFile orphan(library::artFilePath(QStringLiteral("stray.jpeg")));
    ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
    // Left by an earlier run: a file written after a save was issued is never that save's to sweep, and
    // the clock's tick may make one written just now look that way.
    ASSERT_TRUE(
        orphan.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    orphan.close();
    manager.model.reset();
    manager.saveLibrary();
    library::waitForDiskWrites();
    EXPECT_FALSE(orphan.exists());
    EXPECT_TRUE(allFilesExist(*older));
    EXPECT_TRUE(allFilesExist(*newer));

    // What was saved loads back.
    ModelManager again;
    load(again);
    EXPECT_EQ(ids(again.history.bonusModels), (QStringList{newer->id, older->id}));
}

TEST_F(LibraryStore, RemovingFromAllImagesAnArtStillInAnAlbumKeepsItAndItsFiles) {
    ModelManager manager;
    load(manager);
    const ModelPtr shared = artWithFiles(1);
    manager.model = shared;
    manager.commitArt();
    const ModelPtr lonely = artWithFiles(2);
    manager.model = lonely;
    manager.commitArt();
    ASSERT_TRUE(allFilesExist(*lonely));
    const AlbumPtr trips = manager.history.createAlbum(QStringLiteral("Trips"));
    manager.model = shared;
    manager.addArtsToAlbum(trips, std::nullopt);
    manager.model.reset();
    drainMainQueue();

    PostLog log{notification::historyChange, notification::albumChange};
    auto allImages = std::make_shared<Album>(QStringLiteral("All Images"), manager.history.allArts());
    manager.removeArts({shared, lonely}, allImages);
    EXPECT_EQ(log.posts.size(), 2); // synchronous pair; the second pair follows on the main queue
    drainMainQueue();
    EXPECT_EQ(log.posts.size(), 4);
    EXPECT_TRUE(manager.history.bonusModels.isEmpty());
    EXPECT_EQ(manager.history.allArts(), ModelList{shared});
    EXPECT_TRUE(allFilesExist(*shared));
    EXPECT_FALSE(artFileExists(lonely->outputName));
    EXPECT_FALSE(artFileExists(lonely->inputName));

    // Removing from the user album only ungroups; removing everywhere takes the files.
    manager.removeArtsEverywhere({shared});
    EXPECT_TRUE(manager.history.allArts().isEmpty());
    EXPECT_FALSE(artFileExists(shared->outputName));
    EXPECT_EQ(readIndexArray().size(), 2); // the empty album is still stored
}

TEST_F(LibraryStore, AlbumsAreAddedToDeletedAndOnlyStoredBySaves) {
    ModelManager manager;
    load(manager);
    const ModelPtr a = artWithFiles(1);
    manager.model = a;
    manager.commitArt();
    const ModelPtr b = artWithFiles(2);
    manager.model = b;
    manager.commitArt();
    ASSERT_TRUE(allFilesExist(*a) && allFilesExist(*b));
    const AlbumPtr first = manager.history.createAlbum(QStringLiteral("First"));
    manager.addArtsToAlbum(first, ModelList{b, a}); // edit mode: the selected arts
    EXPECT_EQ(first->models, (ModelList{b, a}));
    manager.history.createAlbum(QStringLiteral("Never saved"));
    {
        ModelManager reader;
        load(reader);
        ASSERT_EQ(reader.history.albums.size(), 1);
        EXPECT_EQ(reader.history.albums.at(0)->name, QStringLiteral("First"));
        EXPECT_NE(reader.history.albums.at(0)->id, first->id); // ids are not stored
    }
    manager.history.bonusModels.clear(); // the album now holds the only reference to a and b
    manager.model.reset();
    manager.deleteAlbum(first);
    ASSERT_EQ(manager.history.albums.size(), 1);
    EXPECT_FALSE(artFileExists(a->outputName));
    EXPECT_FALSE(artFileExists(b->inputName));
}

// An art in a user album and in "All Images" is written twice; after a relaunch it must still be one art:
// changing its ratio through the album and keeping it (as the result screen's close does) adds no second
// copy, and deleting it everywhere leaves nothing behind.
TEST_F(LibraryStore, AnArtInAnAlbumAndInAllImagesLoadsAsOneArt) {
    ModelPtr art;
    {
        ModelManager first;
        load(first);
        art = artWithFiles(10);
        first.model = art;
        first.commitArt();
        first.model = artWithFiles(20);
        first.commitArt();
        first.model = art;
        first.addArtsToAlbum(first.history.createAlbum(QStringLiteral("Trips")), std::nullopt);
        first.model.reset();
        drainMainQueue();
    }

    ModelManager again;
    load(again);
    ASSERT_EQ(again.history.albums.size(), 1);
    ASSERT_EQ(again.history.albums.at(0)->models.size(), 1);
    const ModelPtr fromAlbum = again.history.albums.at(0)->models.at(0);
    ASSERT_EQ(again.history.bonusModels.size(), 2);
    EXPECT_EQ(fromAlbum.get(), again.history.bonusModels.at(1).get());
    EXPECT_EQ(again.history.allArts().size(), 2);

    fromAlbum->ratio = STVResultValues::Ratio::square;
    again.model = fromAlbum;
    again.commitArt();
    again.model.reset();
    drainMainQueue();
    EXPECT_EQ(again.history.bonusModels.size(), 2);
    EXPECT_EQ(again.history.allArts().size(), 2);

    // On disk too "All Images" names it once.
    const QJsonArray index = readIndexArray();
    ASSERT_EQ(index.size(), 2);
    EXPECT_EQ(index.last().toObject().value(QStringLiteral("models")).toArray().size(), 2);

    again.removeArtsEverywhere({fromAlbum});
    EXPECT_EQ(again.history.allArts().size(), 1);
    EXPECT_TRUE(again.history.albums.at(0)->models.isEmpty());
    EXPECT_FALSE(artFileExists(art->outputName));
    EXPECT_FALSE(artFileExists(art->inputName));
}
