// The backup and the kept-aside copies: a damaged backup is kept like a damaged index, no launch sweeps
// pictures nobody can name any more, the same damage is copied aside once, and saving through a link writes
// the file it points to.
#include "LibraryFixture.h"

#include "library/LibraryIndex.h"

#include <QFileInfo>

namespace {

QStringList keptAside() {
    library::waitForDiskWrites();
    return QDir(library::rootFolder())
        .entryList({QStringLiteral("data.json.*unreadable-*"), QStringLiteral("data.json.*damaged-*")},
                   QDir::Files);
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList artFolderFiles() {
    library::waitForDiskWrites();
    return QDir(library::artFolder()).entryList(QDir::Files);
}

} // namespace

using LibraryBackup = LibraryFixture;

// Five arts in the art folder, no index, and a backup cut in half (or missing, or unreadable): a creation
// must not sweep their fifteen pictures, and the next launch must not rotate the new index over the damaged
// backup's bytes.
TEST_F(LibraryBackup, NoReadableIndexNorBackupSweepsNothingAndADamagedBackupIsKept) {
    const struct {
        const char* name;
        bool backup;
        bool halfOnly; // else garbage
    } cases[] = {
        {"backup cut in half", true, true},
        {"backup not JSON", true, false},
        {"no backup at all", false, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        QDir(temp.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(temp.path()));
        QJsonArray records;
        for (int i = 0; i < 5; ++i) {
            const ModelPtr art = artWithFiles(100 + i);
            art->encode(true); // its preview too: three pictures each
            records.append(art->encode(false));
        }
        const QStringList old = artFolderFiles();
        ASSERT_EQ(old.size(), 15);
        // Pictures of a library made long ago.
        for (const QString& name : old) {
            QFile f(library::artFilePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                f.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        }
        QByteArray damaged;
        if (tc.backup) {
            const QByteArray whole =
                QJsonDocument(QJsonArray{album(QStringLiteral("All Images"), records)}).toJson();
            damaged = tc.halfOnly ? whole.left(whole.size() / 2) : QByteArray("not an index");
            QFile backup(library::indexPath() + QStringLiteral(".backup"));
            ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
            backup.write(damaged);
        }
        {
            ModelManager manager;
            load(manager);
            EXPECT_FALSE(manager.sweepAllowed());
            manager.model = artWithFiles(500);
            manager.commitArt();
            manager.model.reset();
            manager.saveLibrary();
            library::waitForDiskWrites();
        }
        for (const QString& name : old) {
            EXPECT_TRUE(QFile::exists(library::artFilePath(name))) << name.toStdString() << " was swept";
        }
        if (tc.backup) {
            ASSERT_EQ(keptAside().size(), 1) << keptAside().join(' ').toStdString();
            EXPECT_EQ(bytesOf(library::rootFolder() + '/' + keptAside().first()), damaged);
        } else {
            // The names of the pictures found with nothing to name them are what keeps them now.
            const QStringList lists =
                QDir(library::rootFolder()).entryList({QStringLiteral("data.json.unnamed-*")}, QDir::Files);
            ASSERT_EQ(lists.size(), 1);
            EXPECT_EQ(
                QJsonDocument::fromJson(bytesOf(library::rootFolder() + '/' + lists.first())).array().size(),
                15);
        }
        // The second launch: a good index now; its saves rotate it into the backup, and the damaged bytes
        // stay kept aside, with every picture they may name.
        {
            ModelManager manager;
            load(manager);
            manager.model = artWithFiles(600);
            manager.commitArt();
            manager.model.reset();
            manager.saveLibrary();
            library::waitForDiskWrites();
        }
        for (const QString& name : old) {
            EXPECT_TRUE(QFile::exists(library::artFilePath(name))) << name.toStdString() << " was swept";
        }
        if (tc.backup) {
            ASSERT_EQ(keptAside().size(), 1);
            EXPECT_EQ(bytesOf(library::rootFolder() + '/' + keptAside().first()), damaged);
        }
        EXPECT_TRUE(QJsonDocument::fromJson(bytesOf(library::indexPath() + ".backup")).isArray());
    }
}

// A backup damaged while the index is good: the first save would rotate the index over it.
TEST_F(LibraryBackup, ABackupDamagedBesideAGoodIndexIsKeptAsideBeforeTheFirstRotation) {
    {
        ModelManager manager;
        load(manager);
        manager.model = artWithFiles(1);
        manager.commitArt();
        library::waitForDiskWrites();
    }
    const QByteArray damaged = "[{\"name\": \"All Images\", \"models\": [{\"id\": \"cut";
    {
        QFile backup(library::indexPath() + QStringLiteral(".backup"));
        ASSERT_TRUE(backup.open(QIODevice::WriteOnly | QIODevice::Truncate));
        backup.write(damaged);
    }
    ModelManager manager;
    load(manager);
    EXPECT_TRUE(manager.sweepAllowed()); // nothing looked damaged at the launch
    manager.model = artWithFiles(2);
    manager.commitArt();
    library::waitForDiskWrites();
    ASSERT_EQ(keptAside().size(), 1);
    EXPECT_EQ(bytesOf(library::rootFolder() + '/' + keptAside().first()), damaged);
    EXPECT_FALSE(manager.sweepAllowed());
}

// A partly readable index that no save replaces (the user only looks) is found at every launch: one copy.
TEST_F(LibraryBackup, TheSameDamageIsCopiedAsideOnce) {
    const ModelPtr good = artWithFiles(2);
    writeIndex(
        QJsonArray{album(QStringLiteral("All Images"), {good->encode(false), QStringLiteral("junk")})});
    for (int launch = 0; launch < 3; ++launch) {
        ModelManager manager;
        load(manager);
        EXPECT_EQ(manager.history.bonusModels.size(), 1);
        EXPECT_FALSE(manager.keptAsidePath().isEmpty());
    }
    EXPECT_EQ(keptAside().size(), 1) << keptAside().join(' ').toStdString();
    // Damage of another kind is another copy.
    writeIndex(QJsonArray{album(QStringLiteral("All Images"), {good->encode(false), 7})});
    ModelManager manager;
    load(manager);
    EXPECT_EQ(keptAside().size(), 2);
}

// What a kept-aside copy may name is read once: a later launch takes it from what was remembered, unless the
// copy itself changed.
TEST_F(LibraryBackup, TheNamesAKeptCopyProtectsAreReadOnce) {
    const QString copy = library::indexPath() + QStringLiteral(".damaged-20240101T000000Z");
    const QByteArray text = "[{\"name\": \"All Images\", \"models\": [{\"output\": \"ABC_output.jpeg\"";
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const QDateTime old = QDateTime::currentDateTime().addDays(-30);
    const auto setTime = [&] {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    };
    setTime();
    const QDateTime newer = QDateTime::currentDateTime();
    const library::KeptAsideIndexes first = library::KeptAsideIndexes::scan(library::indexPath());
    EXPECT_TRUE(first.protects(QStringLiteral("ABC_output.jpeg"), newer));
    EXPECT_FALSE(first.protects(QStringLiteral("XYZ_output.jpeg"), newer));
    ASSERT_TRUE(QFile::exists(library::indexPath() + QStringLiteral(".kept-names")));

    // Same size and time, other bytes: a launch that read the copy again would see XYZ.
    QByteArray other = text;
    other.replace("ABC", "XYZ");
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(other);
    }
    setTime();
    const library::KeptAsideIndexes second = library::KeptAsideIndexes::scan(library::indexPath());
    EXPECT_TRUE(second.protects(QStringLiteral("ABC_output.jpeg"), newer)) << "the copy was read again";
    EXPECT_FALSE(second.protects(QStringLiteral("XYZ_output.jpeg"), newer));

    // A copy that changed is read again.
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(" ");
    }
    setTime();
    const library::KeptAsideIndexes third = library::KeptAsideIndexes::scan(library::indexPath());
    EXPECT_TRUE(third.protects(QStringLiteral("XYZ_output.jpeg"), newer));
}

// A data.json that is a link to a file elsewhere (a library kept in a synced folder): saves write that
// file and the link stays; the backup is a copy of the index, not a second link.
TEST_F(LibraryBackup, SavingThroughALinkedIndexWritesTheFileItPointsTo) {
    const QString elsewhere = temp.path() + QStringLiteral("/synced/data.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[]");
    }
    library::rootFolder();
    ASSERT_TRUE(QFile::link(QStringLiteral("../../synced/data.json"), library::indexPath()));
    ModelManager manager;
    load(manager);
    manager.model = artWithFiles(1);
    manager.commitArt();
    library::waitForDiskWrites();
    const QString first = manager.model->id;
    EXPECT_TRUE(QFileInfo(library::indexPath()).isSymLink()) << "the link was replaced by a plain file";
    EXPECT_TRUE(bytesOf(elsewhere).contains(first.toUtf8()));
    manager.model = artWithFiles(2);
    manager.commitArt();
    library::waitForDiskWrites();
    EXPECT_TRUE(QFileInfo(library::indexPath()).isSymLink());
    EXPECT_TRUE(bytesOf(elsewhere).contains(manager.model->id.toUtf8()));
    const QByteArray backup = bytesOf(library::indexPath() + QStringLiteral(".backup"));
    EXPECT_TRUE(backup.contains(first.toUtf8()));
    EXPECT_FALSE(backup.contains(manager.model->id.toUtf8())) << "the backup follows the index";
}
