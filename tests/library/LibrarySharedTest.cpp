// Several programs on one library: child processes (this binary again) commit, group and remove arts at the
// same moment, many times over. Whatever each one kept must be in the index afterwards with every file it
// names, and what each one removed must be gone; a program that is open while another one writes sees the
// new arts without a restart, and its own next save keeps them.
#include "LibraryFixture.h"

#include "library/LibraryNotifications.h"
#include "platform/NotificationCenter.h"

#include <QProcess>
#include <QSet>

#include <iostream>

namespace {

constexpr const char* kChildVariable = "VELUMO_SHARED_CHILD";

QJsonArray indexAt(const QString& root) {
    QFile file(root + QStringLiteral("/data.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray();
}

// id → names of albums holding it, and every picture name the index holds.
struct IndexView {
    QHash<QString, QSet<QString>> albumsOf;
    QSet<QString> pictures;
};

IndexView view(const QJsonArray& document) {
    IndexView v;
    for (const QJsonValue& album : document) {
        const QString name = album[QStringLiteral("name")].toString();
        for (const QJsonValue& record : album[QStringLiteral("models")].toArray()) {
            v.albumsOf[record[QStringLiteral("id")].toString()].insert(name);
            for (const char* key : {"inputName", "outputName", "outputPreview"}) {
                v.pictures.insert(record[QLatin1String(key)].toString());
            }
        }
    }
    return v;
}

QProcess* startChild(const QString& documents, const QString& tag, int arts) {
    auto* child = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), tag);
    environment.insert(QStringLiteral("VELUMO_SHARED_ARTS"), QString::number(arts));
    environment.insert(QStringLiteral("VELUMO_DOCUMENTS"), documents);
    child->setProcessEnvironment(environment);
    child->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_also_run_disabled_tests"),
                  QStringLiteral("--gtest_filter=LibrarySharedChild.DISABLED_Run")});
    return child;
}

// What a child says it did: "kept ID", "removed ID", "album NAME".
struct ChildReport {
    QStringList kept, removed, albums;
};

ChildReport report(QProcess& child) {
    ChildReport r;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1String("kept "))) {
            r.kept.append(text.mid(5));
        } else if (text.startsWith(QLatin1String("removed "))) {
            r.removed.append(text.mid(8));
        } else if (text.startsWith(QLatin1String("album "))) {
            r.albums.append(text.mid(6));
        }
    }
    return r;
}

} // namespace

// The child: loads the library, then keeps VELUMO_SHARED_ARTS arts one after the other (each written as the
// app writes it: input, output, commit), files every third into an album of its own, removes every fourth
// again, and says what it did. Run only by the tests below.
TEST(LibrarySharedChild, DISABLED_Run) {
    const QString tag = qEnvironmentVariable(kChildVariable);
    if (tag.isEmpty()) {
        GTEST_SKIP();
    }
    const int arts = qEnvironmentVariableIntValue("VELUMO_SHARED_ARTS");
    ModelManager manager;
    manager.loadLibrary();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return manager.loadState() == ModelManager::LoadState::loaded; }));
    for (int step = 0; step < arts; ++step) {
        const ModelPtr art = Model::create();
        art->prompt = tag;
        manager.model = art;
        art->attachInput(0.5)->setImageInput(testsupport::gradientPicture(64, 64));
        art->imageOutput = testsupport::gradientPicture(48, 64);
        ASSERT_TRUE(library::writePicture(art->imageOutput, library::artFilePath(art->outputName)));
        std::optional<bool> saved;
        manager.commitArt([&saved](bool ok) { saved = ok; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return saved.has_value(); }));
        ASSERT_TRUE(*saved);
        std::cout << "kept " << art->id.toStdString() << std::endl;
        if (step % 3 == 0) {
            const QString name = tag + QStringLiteral(" album %1").arg(step);
            manager.addArtsToAlbum(manager.history.createAlbum(name), std::nullopt);
            std::cout << "album " << name.toStdString() << std::endl;
        }
        if (step % 4 == 3) {
            manager.model.reset();
            manager.removeArtsEverywhere({art});
            std::cout << "removed " << art->id.toStdString() << std::endl;
        }
        QCoreApplication::processEvents();
    }
    manager.model.reset();
    library::waitForDiskWrites();
}

using LibraryShared = LibraryFixture;

TEST_F(LibraryShared, TwoProgramsWritingAtOnceLoseNothing) {
    const QString documents = temp.path() + QStringLiteral("/Documents");
    const QString root = documents + QStringLiteral("/Velumo");
    // A library holding one art before the programs start.
    {
        ModelManager manager;
        load(manager);
        manager.model = artWithFiles(1000);
        manager.commitArt();
        library::waitForDiskWrites();
    }
    const QSet<QString> first(view(indexAt(root)).albumsOf.keyBegin(), view(indexAt(root)).albumsOf.keyEnd());
    ASSERT_EQ(first.size(), 1);

    QStringList kept(first.cbegin(), first.cend());
    QStringList removed;
    QStringList albums;
    constexpr int kRounds = 6;
    constexpr int kArts = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::unique_ptr<QProcess> a(startChild(documents, QStringLiteral("A%1").arg(round), kArts));
        std::unique_ptr<QProcess> b(startChild(documents, QStringLiteral("B%1").arg(round), kArts));
        for (QProcess* child : {a.get(), b.get()}) {
            ASSERT_TRUE(child->waitForFinished(60000));
            ASSERT_EQ(child->exitCode(), 0) << child->readAllStandardError().toStdString();
            const ChildReport r = report(*child);
            ASSERT_EQ(r.kept.size(), kArts);
            kept += r.kept;
            removed += r.removed;
            albums += r.albums;
        }
        const IndexView now = view(indexAt(root));
        for (const QString& id : kept) {
            const bool gone = removed.contains(id);
            EXPECT_EQ(now.albumsOf.contains(id), !gone) << id.toStdString() << (gone ? " removed" : " kept");
        }
        EXPECT_EQ(now.albumsOf.size(), kept.size() - removed.size());
        for (const QString& name : now.pictures) {
            EXPECT_TRUE(QFile::exists(root + QStringLiteral("/ArtImages/") + name)) << name.toStdString();
        }
        QSet<QString> albumNames;
        for (const QJsonValue& album : indexAt(root)) {
            albumNames.insert(album[QStringLiteral("name")].toString());
        }
        for (const QString& album : albums) {
            EXPECT_TRUE(albumNames.contains(album)) << album.toStdString();
        }
    }
    std::cout << "[          ] " << kRounds << " rounds of two programs, " << kept.size() << " arts kept, "
              << removed.size() << " removed" << std::endl;
}

TEST_F(LibraryShared, AnOpenProgramShowsAnotherProgramsArtsAndItsNextSaveKeepsThem) {
    const QString documents = temp.path() + QStringLiteral("/Documents");
    const QString root = documents + QStringLiteral("/Velumo");
    ModelManager manager;
    load(manager);
    manager.model = artWithFiles(1000);
    manager.commitArt();
    library::waitForDiskWrites();
    int changes = 0;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, notification::historyChange, [&changes](const platform::Notification&) { ++changes; });

    // Another program keeps two arts while this one is open.
    std::unique_ptr<QProcess> other(startChild(documents, QStringLiteral("other"), 2));
    ASSERT_TRUE(other->waitForFinished(60000));
    ASSERT_EQ(other->exitCode(), 0) << other->readAllStandardError().toStdString();
    const ChildReport r = report(*other);
    ASSERT_EQ(r.kept.size(), 2);
    const auto holds = [&](const QString& id) {
        return std::any_of(manager.history.bonusModels.cbegin(), manager.history.bonusModels.cend(),
                           [&](const ModelPtr& art) { return art->id == id; });
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return holds(r.kept[0]) && holds(r.kept[1]); },
                                       std::chrono::seconds(10)))
        << "the arts of the other program never showed";
    EXPECT_GT(changes, 0) << "the screens were not told";
    EXPECT_EQ(manager.history.albums.size(), 1) << "the other program's album";
    platform::NotificationCenter::defaultCenter().removeObservers(&observer);

    // This program's next save keeps them, with their files.
    manager.model = artWithFiles(3000);
    manager.commitArt();
    const IndexView now = view(readIndexArray());
    EXPECT_TRUE(now.albumsOf.contains(r.kept[0]));
    EXPECT_TRUE(now.albumsOf.contains(r.kept[1]));
    EXPECT_EQ(now.albumsOf.size(), 4);
    for (const QString& name : now.pictures) {
        EXPECT_TRUE(QFile::exists(root + QStringLiteral("/ArtImages/") + name)) << name.toStdString();
    }
}

TEST_F(LibraryShared, AnotherProgramsArtUnderWorkIsNeverSwept) {
    const QString documents = temp.path() + QStringLiteral("/Documents");
    ModelManager manager;
    load(manager);
    // Another program (say velumo-cli waiting for the service) has written its art's photo, not yet kept.
    // Its claim is what protects it: a file of a running process (this test's parent, pid 1 stands in for
    // "alive and not us").
    const QString claimed = QStringLiteral("ELSEWHERE_input.jpeg");
    ASSERT_TRUE(platform::writeJpeg(testsupport::gradientPicture(64, 64), library::artFilePath(claimed)));
    QFile photo(library::artFilePath(claimed));
    ASSERT_TRUE(photo.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        photo.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    photo.close();
    {
        QFile claims(library::rootFolder() + QStringLiteral("/data.json.claims-1"));
        ASSERT_TRUE(claims.open(QIODevice::WriteOnly));
        claims.write(claimed.toUtf8() + '\n');
    }
    manager.model = artWithFiles(1000);
    manager.commitArt();
    EXPECT_TRUE(artFileExists(claimed)) << "swept while the other program was still working on it";

    // A claim of a program that is gone protects nothing.
    QFile::rename(library::rootFolder() + QStringLiteral("/data.json.claims-1"),
                  library::rootFolder() + QStringLiteral("/data.json.claims-999999999"));
    manager.saveLibrary();
    EXPECT_FALSE(artFileExists(claimed));
    EXPECT_FALSE(QFile::exists(library::rootFolder() + QStringLiteral("/data.json.claims-999999999")));
}

// A program killed between making the lock file and writing its name into it leaves a lock that names
// nobody: the next program takes it over instead of waiting for it to age.
TEST_F(LibraryShared, ALockFileNamingNobodyIsTakenOver) {
    library::rootFolder();
    {
        QFile lock(library::indexPath() + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        ASSERT_TRUE(
            lock.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime));
    }
    ModelManager manager;
    load(manager);
    manager.model = artWithFiles(1000);
    std::optional<bool> saved;
    manager.commitArt([&saved](bool ok) { saved = ok; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return saved.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(*saved);
    EXPECT_FALSE(QFile::exists(library::indexPath() + QStringLiteral(".lock")));
}
