// The library never loses the user's arts: each case here is a way the straightforward store would have.
#include "LibraryFixture.h"

#include <QCryptographicHash>
#include <QDirIterator>

#include <csignal>
#include <sys/resource.h>

namespace {

// Waiting for pending disk writes first keeps a save that is still queued from racing this read. A
// file that cannot be opened reads as empty, so a missing file and an empty one compare the same.
QByteArray fileBytes(const QString& path) {
    library::waitForDiskWrites();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below `root` with its content hash: to show that nothing there changed.
QMap<QString, QByteArray> snapshot(const QString& root) {
    // Walks `root` recursively, including hidden and system files, and maps each path to the SHA-1
    // of its bytes. Comparing two snapshots shows any file added, removed or changed in between.
    library::waitForDiskWrites();
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha1));
    }
    return files;
}

// Lists only the library root and only the two kept-aside name patterns. The tests that load a
// broken index expect exactly one match.
QStringList keptAside() {
    library::waitForDiskWrites();
    return QDir(library::rootFolder())
        .entryList({QStringLiteral("data.json.unreadable-*"), QStringLiteral("data.json.damaged-*")},
                   QDir::Files);
}

// Writes fail beyond `bytes` while it lives, for root as for anyone (file-size limit, SIGXFSZ ignored).
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit is lowered, so a write past `bytes` fails with an error
    // instead of killing the test process. Only the soft limit is changed; the saved hard limit
    // stays in place.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The old limit comes back before the old handler, so no write made in between can hit the
    // small limit while the signal's previous action is in force.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // Holds both the soft and hard values, so the destructor restores them exactly as they were.
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

using LibraryMends = LibraryFixture;

// Two committed arts make an index far larger than the 64-byte limit, so the rewrite that follows
// the removal cannot be written while the limit holds.
TEST_F(LibraryMends, AFailedIndexWriteLeavesThePreviousIndexAndEveryFile) {
    ModelManager manager;
    load(manager);
    const ModelPtr kept = artWithFiles(1);
    manager.model = kept;
    manager.commitArt();
    const ModelPtr removed = artWithFiles(2);
    manager.model = removed;
    manager.commitArt();
    // Clearing the model means neither art is under work, so any file kept for `removed` is kept
    // only because the old index still names it.
    manager.model.reset();
    const QByteArray before = readIndexBytes();
    ASSERT_GT(before.size(), 200);
    {
        FileSizeLimit limit(64);
        manager.removeArtsEverywhere({removed});
        library::waitForDiskWrites(); // the write happens while the limit holds
    }
    EXPECT_EQ(readIndexBytes(), before);
    // The old index still names the removed art, so its files must still be there.
    EXPECT_TRUE(artFileExists(removed->inputName));
    EXPECT_TRUE(artFileExists(removed->outputName));
    EXPECT_TRUE(artFileExists(removed->previewName()));
    EXPECT_TRUE(allFilesExist(*kept));
    // The next save that does get through finishes the job.
    manager.saveLibrary();
    EXPECT_FALSE(artFileExists(removed->outputName));
    EXPECT_TRUE(allFilesExist(*kept));
}

// The caller learns whether a save reached the disk (velumo-cli exits non-zero on it and removes the art).
TEST_F(LibraryMends, ASaveTellsWhetherTheIndexWasWritten) {
    // The first commit has no limit and reports true; its index bytes become the reference for the
    // failed save below.
    ModelManager manager;
    load(manager);
    manager.model = artWithFiles(1);
    std::optional<bool> saved;
    manager.commitArt([&saved](bool ok) { saved = ok; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return saved.has_value(); }));
    EXPECT_TRUE(*saved);
    const QByteArray before = readIndexBytes();

    manager.model = artWithFiles(2);
    saved.reset();
    std::optional<bool> alsoSaved;
    {
        FileSizeLimit limit(64);
        manager.commitArt([&saved](bool ok) { saved = ok; });
        manager.saveLibrary({}, [&alsoSaved](bool ok) { alsoSaved = ok; }); // taken over by the same write
        library::waitForDiskWrites();
    }
    // Both callbacks are awaited after the limit is lifted, since they may arrive later than the
    // write itself; both must report false.
    ASSERT_TRUE(testsupport::waitUntil([&] { return saved.has_value() && alsoSaved.has_value(); }));
    EXPECT_FALSE(*saved);
    EXPECT_FALSE(*alsoSaved);
    EXPECT_EQ(readIndexBytes(), before);
}

// Each case holds bytes that cannot load as an index, including nesting 100000 levels deep and a
// zero-length file. After loading, nothing may be swept, and the bytes must be kept aside
// unchanged even after a new save.
TEST_F(LibraryMends, AnUnreadableIndexIsKeptAsideAndNothingIsSwept) {
    const QByteArray validStart = "[{\"name\": \"All Images\", \"models\": [{\"id\": \"";
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not JSON", "this is not json"},
        {"truncated", validStart},
        {"an object, not an array", "{\"name\": \"All Images\", \"models\": []}"},
        {"invalid UTF-8", validStart + "\xff\xfe\xc3\x28\"}]}]"},
        {"deeply nested", QByteArray(100000, '[') + QByteArray(100000, ']')},
        {"empty file", ""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The documents folder lies inside `temp`, so wiping it gives each case an empty library
        // and no kept-aside copy left over from the previous case.
        QDir(temp.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(temp.path()));
        // Pictures of arts the broken index would have named.
        const ModelPtr lost = artWithFiles(1);
        writeIndex(tc.bytes);
        // The snapshot is taken before loading, so it lists the pictures the broken index might
        // have named; each of them must survive the save below.
        const auto files = snapshot(library::artFolder());

        ModelManager manager;
        load(manager);
        EXPECT_FALSE(manager.sweepAllowed());
        EXPECT_TRUE(manager.history.allArts().isEmpty());
        ASSERT_EQ(keptAside().size(), 1);
        EXPECT_EQ(fileBytes(manager.keptAsidePath()), tc.bytes);

        const ModelPtr fresh = artWithFiles(5);
        manager.model = fresh;
        manager.commitArt();
        manager.model.reset();
        manager.saveLibrary();
        EXPECT_EQ(readIndexArray().size(), 1); // the new index has the new art
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            EXPECT_TRUE(QFile::exists(it.key())) << it.key().toStdString();
        }
        EXPECT_EQ(fileBytes(manager.keptAsidePath()), tc.bytes);
    }
}

// The index holds one good record, a string in place of a record, and the number 7 in place of an
// album. Only the good record loads, and the damage alone is enough to disable sweeping and keep a
// copy.
TEST_F(LibraryMends, APartlyDamagedIndexLoadsTheRestKeepsACopyAndSweepsNothing) {
    const ModelPtr good = artWithFiles(2);
    const ModelPtr other = artWithFiles(1);
    writeIndex(QJsonArray{album(QStringLiteral("All Images"), {good->encode(false), QStringLiteral("junk")}),
                          QJsonValue(7)});
    ModelManager manager;
    load(manager);
    ASSERT_EQ(manager.history.bonusModels.size(), 1);
    EXPECT_EQ(manager.history.bonusModels.at(0)->id, good->id);
    EXPECT_FALSE(manager.sweepAllowed());
    EXPECT_EQ(keptAside().size(), 1);
    manager.saveLibrary();
    EXPECT_TRUE(artFileExists(good->outputName) && artFileExists(good->inputName));
    // `other`'s files are named by no record that was read, yet they survive because sweeping
    // stays off after damage.
    EXPECT_TRUE(artFileExists(other->outputName)); // not named by what was read, still kept
}

TEST_F(LibraryMends, ASaveBeforeTheLoadWaitsForIt) {
    // A library of two arts on disk.
    {
        ModelManager writer;
        load(writer);
        for (double date : {1.0, 2.0}) {
            writer.model = artWithFiles(date);
            writer.commitArt();
        }
    }
    const auto files = snapshot(library::artFolder());
    ASSERT_EQ(files.size(), 6);

    // When `loadLibrary` is never called, the wait below can only succeed if `commitArt` starts
    // the load itself. The expected counts grow by one in the second pass: 2 old arts plus pass
    // one's early art plus pass two's early art makes 4.
    for (const bool loadStartedFirst : {false, true}) {
        SCOPED_TRACE(loadStartedFirst ? "load started, not finished" : "load never started");
        ModelManager manager;
        if (loadStartedFirst) {
            manager.loadLibrary();
        }
        // An art committed during start-up, before the library is in memory.
        const ModelPtr early = artWithFiles(3 + loadStartedFirst);
        manager.model = early;
        manager.commitArt();
        // The commit has returned but the library is not yet in memory. An index of `early` alone
        // written now would let the old pictures be swept, so they must all still exist.
        EXPECT_NE(manager.loadState(), ModelManager::LoadState::loaded);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            EXPECT_TRUE(QFile::exists(it.key())) << it.key().toStdString();
        }
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return manager.loadState() == ModelManager::LoadState::loaded; }));
        EXPECT_EQ(manager.history.bonusModels.size(), 3 + loadStartedFirst);
        EXPECT_EQ(manager.history.bonusModels.at(0)->id, early->id);
        EXPECT_EQ(readIndexArray().at(0).toObject().value(QStringLiteral("models")).toArray().size(),
                  3 + loadStartedFirst);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            EXPECT_TRUE(QFile::exists(it.key())) << it.key().toStdString();
        }
        EXPECT_TRUE(allFilesExist(*early));
    }
}

// The art is never committed, so no album names it. Its files must survive both the save and the
// album deletion only because it is `manager.model`.
TEST_F(LibraryMends, TheSweepNeverTakesTheArtUnderWork) {
    ModelManager manager;
    load(manager);
    const ModelPtr working = artWithFiles(1);
    working->previewPicture();
    manager.model = working;
    manager.saveLibrary();
    EXPECT_TRUE(allFilesExist(*working));
    manager.deleteAlbum(manager.history.createAlbum(QStringLiteral("x")));
    EXPECT_TRUE(allFilesExist(*working));
}

TEST_F(LibraryMends, HostileFileNamesNeitherReadNorDeleteAnythingElsewhere) {
    // Files the index must not reach: beside the library, in the library root, and at an absolute path.
    const QString outside = temp.path() + QStringLiteral("/outside.jpeg");
    ASSERT_TRUE(platform::writeJpeg(testsupport::gradientPicture(80, 80), outside));
    const QString secret = temp.path() + QStringLiteral("/secret.txt");
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const QStringList hostile = {QStringLiteral("../../outside.jpeg"),
                                 QStringLiteral("../data.json"),
                                 outside,
                                 QStringLiteral(".."),
                                 QStringLiteral("."),
                                 QStringLiteral(""),
                                 QStringLiteral("sub/x.jpeg"),
                                 QStringLiteral("..\\..\\secret.txt"),
                                 QStringLiteral("a\nb.jpeg"),
                                 QString::fromUtf8("\xef\xbf\xbf") + QString(300, QLatin1Char('x'))};
    // Record `i` takes hostile name `i` as its output and name `size-1-i` as its input, so each
    // name is tried in both fields. For example, record 0 has output `../../outside.jpeg` and an
    // input made of U+FFFF followed by 300 x's.
    QJsonArray models;
    for (qsizetype i = 0; i < hostile.size(); ++i) {
        ModelPtr m = Model::create();
        m->date = double(i);
        QJsonObject o = m->encode(false);
        o.insert(QStringLiteral("output"), hostile.at(i));
        o.insert(QStringLiteral("input"),
                 QJsonObject{{QStringLiteral("image"), hostile.at(hostile.size() - 1 - i)},
                             {QStringLiteral("strength"), QStringLiteral("high")}});
        models.append(o);
    }
    // Wrong types everywhere, and a huge array of non-objects.
    models.append(QJsonObject{{QStringLiteral("id"), 5},
                              {QStringLiteral("output"), QJsonArray{1, 2}},
                              {QStringLiteral("input"), QStringLiteral("x")},
                              {QStringLiteral("date"), QStringLiteral("yesterday")},
                              {QStringLiteral("imageSize"), QJsonObject{}},
                              {QStringLiteral("Exposure"), QStringLiteral("bright")}});
    // 200000 non-objects that alternate between `..` and integers test that a huge malformed album
    // neither reaches the disk nor stalls the load.
    QJsonArray huge;
    for (int i = 0; i < 200000; ++i) {
        huge.append(i % 2 ? QJsonValue(i) : QJsonValue(QStringLiteral("..")));
    }
    writeIndex(QJsonArray{album(QStringLiteral("Trips"), huge), album(QStringLiteral("All Images"), models)});
    const auto before = snapshot(temp.path() + QStringLiteral("/"));

    ModelManager manager;
    load(manager);
    // 10 hostile records plus the wrong-typed one make 11. Each is kept, but its names are
    // replaced by plain names outside the hostile list.
    ASSERT_EQ(manager.history.bonusModels.size(), hostile.size() + 1);
    for (const ModelPtr& art : manager.history.bonusModels) {
        EXPECT_TRUE(library::isPlainFileName(art->outputName)) << art->outputName.toStdString();
        EXPECT_TRUE(library::isPlainFileName(art->inputName)) << art->inputName.toStdString();
        EXPECT_FALSE(hostile.contains(art->outputName));
        EXPECT_FALSE(hostile.contains(art->inputName));
        art->loadPictures();
        EXPECT_TRUE(art->imageOutput.isNull()); // nothing was read from elsewhere
        EXPECT_TRUE(art->_imageInput == nullptr || art->_imageInput->inputPicture().isNull());
    }
    manager.saveLibrary();
    // Removing every art and saving gives the sweep its widest chance to delete what the hostile
    // names pointed at.
    manager.removeArtsEverywhere(manager.history.allArts());
    EXPECT_EQ(snapshot(temp.path()).value(outside), before.value(outside));
    EXPECT_EQ(fileBytes(secret), QByteArray("keep me"));
}

TEST_F(LibraryMends, EmptyOrUnreadablePicturesNeverOverwriteAGoodFile) {
    const ModelPtr art = artWithFiles(1);
    art->previewPicture();
    const QByteArray input = fileBytes(library::artFilePath(art->inputName));
    const QByteArray preview = fileBytes(library::artFilePath(art->previewName()));

    // A null picture and a 200x0 picture both count as empty; neither may rewrite the input file
    // on disk.
    art->_imageInput->setImageInput(QImage());
    art->_imageInput->setImageInput(QImage(200, 0, QImage::Format_RGB32));
    EXPECT_EQ(fileBytes(library::artFilePath(art->inputName)), input);

    // A damaged output file is left as it is rather than replaced by whatever decoding made of it.
    const QByteArray garbage("not a jpeg at all");
    {
        QFile f(library::artFilePath(art->outputName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(garbage);
    }
    // Decoding the encoded record gives an art with no pictures in memory, so `loadPictures` must
    // read the damaged file from disk.
    const ModelPtr stored = Model::decode(art->encode(false), {});
    stored->loadPictures();
    EXPECT_TRUE(stored->imageOutput.isNull());
    EXPECT_EQ(fileBytes(library::artFilePath(art->outputName)), garbage);

    // Committing an art whose output did not load keeps its preview file.
    ModelManager manager;
    load(manager);
    // Committing an art whose output failed to load must leave the existing preview file byte for
    // byte.
    manager.model = stored;
    manager.commitArt();
    EXPECT_EQ(fileBytes(library::artFilePath(art->previewName())), preview);
}
