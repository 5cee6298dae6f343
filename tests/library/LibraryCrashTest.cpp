// Saves run in a child process that is killed with SIGKILL at a random moment, again and again. After every
// kill the index on disk must parse and every picture file it names must exist.
#include "LibraryFixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <iostream>

namespace {

constexpr const char* kChildVariable = "VELUMO_CRASH_CHILD";

// What a kill must never leave behind: an index (or backup) that does not parse, or an index that names a
// missing file.
// Answers a description of the first fault, or empty.
QString checkLibrary(const QString& root) {
    const QString art = root + QStringLiteral("/ArtImages/");
    // The backup, when there is one, is a whole index too: the library can always start from it.
    QFile backup(root + QStringLiteral("/data.json.backup"));
    if (backup.exists() &&
        (!backup.open(QIODevice::ReadOnly) || !QJsonDocument::fromJson(backup.readAll()).isArray())) {
        return QStringLiteral("backup does not parse");
    }
    QFile index(root + QStringLiteral("/data.json"));
    if (!index.exists()) {
        return QString(); // killed before the first save finished
    }
    if (!index.open(QIODevice::ReadOnly)) {
        return QStringLiteral("index unreadable");
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(index.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return QStringLiteral("index does not parse: ") + error.errorString();
    }
    for (const QJsonValue& albumValue : document.array()) {
        const QJsonObject albumObject = albumValue.toObject();
        if (!albumObject.value(QStringLiteral("name")).isString() ||
            !albumObject.value(QStringLiteral("models")).isArray()) {
            return QStringLiteral("malformed album object");
        }
        for (const QJsonValue& recordValue : albumObject.value(QStringLiteral("models")).toArray()) {
            const QJsonObject o = recordValue.toObject();
            const QStringList names = {
                o.value(QStringLiteral("output")).toString(),
                o.value(QStringLiteral("input")).toObject().value(QStringLiteral("image")).toString(),
                o.value(QStringLiteral("outputPreview")).toString()};
            for (const QString& name : names) {
                if (name.isEmpty() || !QFile::exists(art + name)) {
                    return QStringLiteral("missing file ") + name;
                }
            }
        }
    }
    return QString();
}

} // namespace

// The child: loads the library in VELUMO_DOCUMENTS, says "ready", then creates, groups and removes arts
// without end. Run only by the test below.
TEST(LibraryCrashChild, DISABLED_Run) {
    if (qEnvironmentVariableIsEmpty(kChildVariable)) {
        GTEST_SKIP();
    }
    ModelManager manager;
    manager.loadLibrary();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return manager.loadState() == ModelManager::LoadState::loaded; }));
    std::cout << "ready" << std::endl;
    const QImage input = testsupport::gradientPicture(64, 64);
    const QImage output = testsupport::gradientPicture(48, 64);
    for (int step = 0;; ++step) {
        const ModelPtr art = Model::create();
        manager.model = art;
        art->attachInput(0.5)->setImageInput(input);
        art->imageOutput = output;
        platform::writeJpeg(output, library::artFilePath(art->outputName));
        std::cout << "saving" << std::endl; // the parent times its kill from these
        manager.commitArt();
        if (step % 3 == 0) {
            manager.addArtsToAlbum(manager.history.createAlbum(QStringLiteral("Album %1").arg(step)),
                                   std::nullopt);
        }
        if (step % 5 == 4 && manager.history.albums.size() > 2) {
            manager.deleteAlbum(manager.history.albums.first());
        }
        ModelList all = manager.history.allArts();
        if (all.size() > 10) {
            manager.removeArtsEverywhere(all.mid(all.size() - 3));
        } else if (step % 4 == 1 && !all.isEmpty()) {
            auto allImages = std::make_shared<Album>(QStringLiteral("All Images"), all);
            manager.removeArts({all.last()}, allImages);
        }
        QCoreApplication::processEvents();
    }
}

using LibraryCrash = LibraryFixture;

TEST_F(LibraryCrash, KilledAtRandomMomentsTheLibraryStaysWhole) {
    const int kills = qEnvironmentVariableIntValue("VELUMO_CRASH_KILLS") > 0
                          ? qEnvironmentVariableIntValue("VELUMO_CRASH_KILLS")
                          : 200;
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "random seed " << seed);
    QRandomGenerator random(seed);
    const QString documents = temp.path() + QStringLiteral("/Documents");
    const QString root = documents + QStringLiteral("/Velumo");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("VELUMO_DOCUMENTS"), documents);
    int indexChanges = 0;
    QByteArray lastIndex;
    for (int kill = 0; kill < kills; ++kill) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=LibraryCrashChild.DISABLED_Run")});
        ASSERT_TRUE(child.waitForStarted(10000));
        // The moment of the kill: within or just after one of the child's first few saves.
        const int saves = 1 + static_cast<int>(random.bounded(2));
        QByteArray output;
        while (output.count("saving") < saves) {
            ASSERT_TRUE(child.waitForReadyRead(20000))
                << "child stopped: " << child.readAllStandardError().toStdString();
            output += child.readAllStandardOutput();
        }
        QThread::usleep(random.bounded(40000));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

        const QString fault = checkLibrary(root);
        ASSERT_TRUE(fault.isEmpty()) << "after kill " << kill + 1 << ": " << fault.toStdString();
        const QStringList aside = QDir(root).entryList(
            {QStringLiteral("data.json.unreadable-*"), QStringLiteral("data.json.damaged-*")}, QDir::Files);
        ASSERT_TRUE(aside.isEmpty()) << "an index was kept aside after kill " << kill + 1 << ": "
                                     << aside.join(QLatin1Char(' ')).toStdString() << " "
                                     << child.readAllStandardError().toStdString();
        QFile index(root + QStringLiteral("/data.json"));
        const QByteArray now = index.open(QIODevice::ReadOnly) ? index.readAll() : QByteArray();
        indexChanges += now != lastIndex;
        lastIndex = now;
    }
    // The kills must have landed among saves, not only before the first one of each child.
    EXPECT_GT(indexChanges, kills / 4);
    std::cout << "[          ] " << kills << " kills, index changed between " << indexChanges << " of them"
              << std::endl;
}
