// The library's index as the app loads it: data.json (first part), its backup (second part) and a copy kept
// aside by an earlier launch (third part), through ModelManager's own load, then one save and a fresh read
// of what the save wrote.
//
// What must hold whatever the files say: an index that cannot be read whole is kept aside byte for byte (and
// an unreadable one no longer sits where the next launch would read it), every name the loaded records hold
// stays a plain file name inside the art folder, and the save writes an index that reads back whole with
// every loaded album and record, each encoding to the same object.
#include "FuzzSupport.h"

#include "library/ArtDependencies.h"
#include "library/DiskQueue.h"
#include "library/EncodedRecords.h"
#include "library/LibraryFolder.h"
#include "library/LibraryIndex.h"
#include "library/ModelManager.h"
#include "platform/Foundation.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

namespace {

void checkNames(const ModelList& arts) {
    for (const ModelPtr& art : arts) {
        FUZZ_CHECK(art);
        FUZZ_CHECK(library::isPlainFileName(art->inputName), art->inputName);
        FUZZ_CHECK(library::isPlainFileName(art->outputName), art->outputName);
        FUZZ_CHECK(library::isPlainFileName(art->previewName()), art->previewName());
        // The preview is written over its own name only: never over the art's photo or its output.
        FUZZ_CHECK(art->previewName() != art->inputName && art->previewName() != art->outputName,
                   art->outputName);
    }
}

void checkSame(const ModelList& loaded, const ModelList& reread) {
    FUZZ_CHECK(loaded.size() == reread.size(),
               QStringLiteral("%1 records loaded, %2 read back").arg(loaded.size()).arg(reread.size()));
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        const QJsonObject before = library::encodedObject(*loaded[i]);
        const QJsonObject after = library::encodedObject(*reread[i]);
        FUZZ_CHECK(before == after,
                   QString::fromUtf8(QJsonDocument(before).toJson(QJsonDocument::Compact) + "\n" +
                                     QJsonDocument(after).toJson(QJsonDocument::Compact)));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Status = library::IndexContents::Status;
    const QList<QByteArray> files = fuzz::parts(data, size, 3);
    platform::setDocumentsDirectory(fuzz::freshFolder(QStringLiteral("Documents")));
    const QString index = library::indexPath();
    // An empty first part stands for a library without an index (the backup's turn).
    if (!files[0].isEmpty()) {
        FUZZ_CHECK(fuzz::writeFile(index, files[0]));
    }
    if (files.size() > 1) {
        FUZZ_CHECK(fuzz::writeFile(library::backupPath(index), files[1]));
    }
    if (files.size() > 2) {
        FUZZ_CHECK(fuzz::writeFile(index + QStringLiteral(".damaged-20240101T000000Z"), files[2]));
    }
    const Model::ThemeLookup themes = library::deps::catalogueThemes;
    const Status status = library::readIndex(index, themes).status;

    {
        ModelManager manager;
        manager.loadLibrary();
        fuzz::runUntil([&] {
            library::waitForDiskWrites();
            return manager.loadState() == ModelManager::LoadState::loaded;
        });

        const QString kept = manager.keptAsidePath();
        if (status == Status::partial || status == Status::unreadable) {
            FUZZ_CHECK(!kept.isEmpty());
            FUZZ_CHECK(fuzz::readFile(kept) == files[0], kept);
            FUZZ_CHECK(!manager.sweepAllowed());
            FUZZ_CHECK(!manager.damageNotice().isEmpty());
        } else {
            FUZZ_CHECK(kept.isEmpty(), kept);
        }
        if (status == Status::unreadable) {
            FUZZ_CHECK(!QFile::exists(index));
        }
        for (const AlbumPtr& album : manager.history.albums) {
            FUZZ_CHECK(album);
            FUZZ_CHECK(album->name != library::kAllImages);
            checkNames(album->models);
        }
        checkNames(manager.history.bonusModels);

        manager.saveLibrary();
        library::waitForDiskWrites();
        const library::IndexContents reread = library::readIndex(index, themes);
        FUZZ_CHECK(reread.status == Status::whole, QString::fromUtf8(fuzz::readFile(index).left(2000)));
        FUZZ_CHECK(reread.albums.size() == manager.history.albums.size());
        for (qsizetype i = 0; i < reread.albums.size(); ++i) {
            FUZZ_CHECK(reread.albums[i]->name == manager.history.albums[i]->name);
            checkSame(manager.history.albums[i]->models, reread.albums[i]->models);
        }
        checkSame(manager.history.bonusModels, reread.allImages);
    }
    // Whatever the load and the save posted to the main queue runs before the next input.
    library::waitForDiskWrites();
    QCoreApplication::processEvents();
    return 0;
}
