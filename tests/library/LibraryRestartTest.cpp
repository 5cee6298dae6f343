// The library across launches: each launch is a fresh manager on the same folder, as a new process would
// be. Whatever damage the index suffered and whatever the next launches do, no picture an old art names may
// disappear, and a damaged index costs at most the last change.
#include "LibraryFixture.h"

#include "library/LibraryIndex.h"

#include <QDateTime>

#include <functional>

namespace {

QByteArray fileBytes(const QString& path) {
    library::waitForDiskWrites();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList keptAside() {
    library::waitForDiskWrites();
    return QDir(library::rootFolder())
        .entryList({QStringLiteral("data.json.unreadable-*"), QStringLiteral("data.json.damaged-*")},
                   QDir::Files);
}

QStringList namesOf(const ModelPtr& art) {
    return {art->inputName, art->outputName, art->previewName()};
}

QStringList ids(const ModelList& arts) {
    QStringList out;
    for (const ModelPtr& a : arts) {
        out.append(a->id);
    }
    return out;
}

} // namespace

class LibraryRestart : public LibraryFixture {
protected:
    // One launch: load, let `work` act, quit.
    struct Launch {
        QString notice;
        bool sweepAllowed = true;
        QStringList ids;
    };
    Launch launch(const std::function<void(ModelManager&)>& work = {}) {
        ModelManager manager;
        load(manager);
        Launch seen{manager.damageNotice(), manager.sweepAllowed(), ids(manager.history.allArts())};
        if (work) {
            work(manager);
        }
        drainMainQueue();
        return seen;
    }
    static void commit(ModelManager& manager, const ModelPtr& art) {
        manager.model = art;
        manager.commitArt();
        manager.model.reset();
    }
};

TEST_F(LibraryRestart, NoSequenceOfLaunchesAfterADamagedIndexLosesAnOldPicture) {
    // Where the damage is, in the index of two old arts; `cut` answers the damaged bytes.
    struct Case {
        const char* name;
        std::function<QByteArray(const QByteArray& index, const QStringList& names)> damage;
        bool partlyReadable; // the old arts' records still load from the index itself
        bool namesSurvive;   // the damaged bytes still hold every old picture's name (at least its start)
    };
    const auto editJson = [](const QByteArray& index, const std::function<void(QJsonArray&)>& edit) {
        QJsonArray albums = QJsonDocument::fromJson(index).array();
        edit(albums);
        return QJsonDocument(albums).toJson();
    };
    const Case cases[] = {
        {"a record that is not an object",
         [&](const QByteArray& index, const QStringList&) {
             return editJson(index, [](QJsonArray& albums) {
                 QJsonObject all = albums.last().toObject();
                 QJsonArray models = all.value(QStringLiteral("models")).toArray();
                 models.append(7);
                 all.insert(QStringLiteral("models"), models);
                 albums.replace(albums.size() - 1, all);
             });
         },
         true, true},
        {"an album that is not an object",
         [&](const QByteArray& index, const QStringList&) {
             return editJson(index, [](QJsonArray& albums) { albums.prepend(QStringLiteral("junk")); });
         },
         true, true},
        {"cut off after the last name",
         [](const QByteArray& index, const QStringList& names) {
             qsizetype end = 0;
             for (const QString& n : names) {
                 end = std::max(end, index.indexOf(n.toUtf8()) + n.size() + 1);
             }
             return index.left(end + 3);
         },
         false, true},
        {"cut off inside the last name",
         [](const QByteArray& index, const QStringList& names) {
             qsizetype last = 0;
             for (const QString& n : names) {
                 last = std::max(last, index.indexOf(n.toUtf8()));
             }
             return index.left(last + 12);
         },
         false, true},
        {"not JSON at all",
         [](const QByteArray&, const QStringList&) { return QByteArray("\x01\x02garbage"); }, false, false},
        {"emptied", [](const QByteArray&, const QStringList&) { return QByteArray(); }, false, false},
    };

    for (const auto& tc : cases) {
        for (const bool withBackup : {true, false}) {
            SCOPED_TRACE(testing::Message() << tc.name << (withBackup ? ", with a backup" : ", no backup"));
            QDir(temp.path()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(temp.path()));

            // The library before the damage: two arts, saved one after the other.
            ModelPtr first;
            ModelPtr second;
            launch([&](ModelManager& m) {
                first = artWithFiles(1);
                commit(m, first);
                // Saves waiting behind one another collapse into the newest: the first one reaches the
                // disk on its own, so that the second one's backup is the first art's index.
                library::waitForDiskWrites();
                second = artWithFiles(2);
                commit(m, second);
            });
            const QString backup = library::backupPath(library::indexPath());
            ASSERT_TRUE(QFile::exists(backup)); // the index of the first art alone
            if (!withBackup) {
                ASSERT_TRUE(QFile::remove(backup));
            }
            QStringList oldPictures = namesOf(first) + namesOf(second);
            for (const QString& n : oldPictures) {
                ASSERT_TRUE(artFileExists(n)) << n.toStdString();
            }
            writeIndex(tc.damage(readIndexBytes(), oldPictures));
            if (tc.namesSurvive) {
                // Only the names can protect the pictures now, not their age.
                const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3600);
                for (const QString& n : oldPictures) {
                    QFile f(library::artFilePath(n));
                    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                    ASSERT_TRUE(f.setFileTime(later, QFileDevice::FileModificationTime));
                }
            }
            const auto everyOldPictureIsThere = [&](const char* when) {
                for (const QString& n : oldPictures) {
                    EXPECT_TRUE(artFileExists(n)) << when << ": " << n.toStdString();
                }
            };

            // Launch 1: load, no save, quit. The user is told.
            const Launch one = launch();
            EXPECT_EQ(one.notice,
                      QStringLiteral("Some arts could not be read; a copy of the library was kept"));
            EXPECT_FALSE(one.sweepAllowed);
            EXPECT_FALSE(keptAside().isEmpty());
            if (tc.partlyReadable) {
                EXPECT_EQ(one.ids, (QStringList{second->id, first->id}));
            } else if (withBackup) {
                EXPECT_EQ(one.ids, QStringList{first->id}); // one change lost, not the library
            } else {
                EXPECT_TRUE(one.ids.isEmpty());
            }
            everyOldPictureIsThere("after a launch that only loaded");

            // Launch 2: a new art is committed (save, sweep).
            const ModelPtr made = artWithFiles(10);
            launch([&](ModelManager& m) { commit(m, made); });
            everyOldPictureIsThere("after the next launch saved");

            // Launch 3: the index is whole again, so sweeping works again, but never on the old pictures.
            const Launch three = launch([&](ModelManager& m) {
                commit(m, artWithFiles(11));
                m.removeArtsEverywhere({made});
            });
            EXPECT_TRUE(three.sweepAllowed);
            EXPECT_TRUE(three.notice.isEmpty());
            EXPECT_TRUE(three.ids.contains(made->id));
            if (tc.partlyReadable) {
                EXPECT_TRUE(three.ids.contains(first->id) && three.ids.contains(second->id));
            } else if (withBackup) {
                EXPECT_TRUE(three.ids.contains(first->id));
            }
            EXPECT_FALSE(artFileExists(made->outputName)); // removed by the user: swept as usual
            everyOldPictureIsThere("after a launch that swept");

            // Launch 4: nothing left to say.
            const Launch four = launch([](ModelManager& m) { m.saveLibrary(); });
            EXPECT_TRUE(four.notice.isEmpty());
            everyOldPictureIsThere("after a fourth launch");
        }
    }
}

TEST_F(LibraryRestart, EachReplaceKeepsThePreviousGoodIndexAsTheBackup) {
    const QString backup = library::backupPath(library::indexPath());
    QByteArray previous;
    launch([&](ModelManager& m) {
        m.saveLibrary();
        EXPECT_FALSE(QFile::exists(backup)); // there was no index before
        previous = readIndexBytes();
        for (double date : {1.0, 2.0, 3.0}) {
            commit(m, artWithFiles(date));
            EXPECT_EQ(fileBytes(backup), previous);
            EXPECT_NE(readIndexBytes(), previous);
            previous = readIndexBytes();
        }
    });
    const QByteArray twoArts = fileBytes(backup);

    // A partly damaged index is saved again whole, but never becomes the backup.
    QJsonArray albums = readIndexArray();
    albums.prepend(QStringLiteral("junk"));
    writeIndex(albums);
    const Launch damaged = launch([](ModelManager& m) { m.saveLibrary(); });
    EXPECT_EQ(damaged.ids.size(), 3);
    EXPECT_EQ(fileBytes(backup), twoArts);
    const QByteArray repaired = readIndexBytes();
    EXPECT_EQ(readIndexArray().size(), 1);

    // The next good save moves on as usual.
    launch([](ModelManager& m) { m.saveLibrary(); });
    EXPECT_EQ(fileBytes(backup), repaired);
    // No temporary name is left behind by any of it.
    EXPECT_TRUE(QDir(library::rootFolder()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files).isEmpty());
}

TEST_F(LibraryRestart, OpeningAnArtReadsItsPicturesAndNeverWritesThem) {
    const QImage picture = testsupport::gradientPicture(480, 360);
    const QByteArray whole = testsupport::jpegBytes(picture, 40);
    const struct {
        const char* name;
        QByteArray bytes;
        bool decodes;
    } cases[] = {
        {"a JPEG of another quality", whole, true},
        {"a JPEG cut short", whole.left(whole.size() * 2 / 3), true},
        {"not a picture", QByteArray("not a jpeg"), false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const ModelPtr art = Model::create();
        art->attachInput(0.5);
        writeBytes(library::artFilePath(art->inputName), tc.bytes);
        writeBytes(library::artFilePath(art->outputName), tc.bytes);
        const QDateTime stamp = QDateTime::currentDateTimeUtc().addSecs(-600);
        for (const QString& n : {art->inputName, art->outputName}) {
            QFile f(library::artFilePath(n));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        const ModelPtr opened = Model::decode(art->encode(false), {});
        opened->loadPictures();
        EXPECT_EQ(!opened->imageOutput.isNull(), tc.decodes);
        EXPECT_EQ(!opened->_imageInput->imageInput().isNull(), tc.decodes);
        opened->unloadPictures();
        opened->loadPictures();
        for (const QString& n : {art->inputName, art->outputName}) {
            EXPECT_EQ(fileBytes(library::artFilePath(n)), tc.bytes) << n.toStdString();
            EXPECT_EQ(QFileInfo(library::artFilePath(n)).lastModified(), stamp);
        }
    }
}
