// The shared owner of the art library (History) and of the art under work, and the operations that load,
// save, add, group and remove arts.
//
// Threads: every operation is called on the main thread and posts its notifications there. loadLibrary reads
// and decodes the index on the global queue into albums of its own and fills `history` on the main queue.
// A save gathers the records' objects on the main thread (each record's object is kept until the record
// changes, library/EncodedRecords.h) and hands the document to the library's disk queue
// (library/DiskQueue.h), where the text is made, written and the sweep runs: saves reach the disk in the
// order they were made, and a save made while another is written follows it (saves waiting behind it
// collapse into the newest, which holds them all). Tests look at the disk after library::waitForDiskWrites.
//
// Keeping the user's arts safe on disk:
// - the index is replaced atomically, and picture files are swept only after the new index is in place, so a
//   crash at any moment leaves an index whose every file exists;
// - a save asked for before the load has finished waits for it (and starts it if nobody did), because a
//   sweep against an empty library would delete every picture;
// - before each replace the previous good index becomes the backup; an index that cannot be read is moved
//   aside and the library starts from the backup, so a damaged index costs at most the last change;
// - a partly readable index is copied aside, and its good records stay loaded and are saved again;
// - after such a load nothing is swept for the rest of the process, and in later processes no picture that
//   a kept-aside copy may name is swept (library/IndexWriter.h);
// - the files of the art under work are never swept.
//
// Several programs may use one library at once (the app and velumo-cli, say): saves take the library's lock
// and merge what another program wrote since (library/IndexWriter.h), and once loaded the manager watches the
// index, so arts and albums another program added or removed show here without a restart, announced with
// the usual history and album changes.
#pragma once

#include "library/History.h"

#include <QJsonArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace library {
class IndexWriter;
}

class ModelManager {
public:
    static ModelManager& shared();

    ModelManager();
    ~ModelManager();
    ModelManager(const ModelManager&) = delete;
    ModelManager& operator=(const ModelManager&) = delete;

    History history;
    // The art under work: being created, generated or shown on the result screen.
    ModelPtr model;

    enum class LoadState { notStarted, loading, loaded };
    LoadState loadState() const { return m_loadState; }
    // False after the index existed but could not be read whole: pictures are then never swept.
    bool sweepAllowed() const;
    // Where an index that could not be read whole was kept aside by this load, if one was.
    QString keptAsidePath() const { return m_keptAside; }
    // After a load that found the index damaged (or had to start from the backup): a sentence for the user,
    // "Some arts could not be read; a copy of the library was kept". Empty otherwise.
    QString damageNotice() const { return m_damageNotice; }

    // Reads the index into `history` once per process; later calls do nothing. Ends on the main queue with
    // the history change and the album change (no object), then runs a save that was waiting for it.
    void loadLibrary();
    // Rewrites the index and removes picture files no art refers to. `current` is the art whose preview file
    // is refreshed while it is written. Before the load has finished the save is held until it has.
    // `saved`, when given, is called on the main queue with whether the index reached the disk.
    void saveLibrary(const ModelPtr& current = nullptr, std::function<void(bool)> saved = {});
    // Keeps the art under work in "All Images", saves, refreshes its preview and posts the album change
    // with the art as object. `saved` as for saveLibrary.
    void commitArt(std::function<void(bool)> saved = {});
    // Makes a new art under work for the catalogue theme of that name; an unknown name leaves no art under
    // work.
    void newArt(const QString& themeName);

    void removeArts(const ModelList& selected, const AlbumPtr& album);
    void removeArtsEverywhere(const ModelList& selected);
    // In the home screen's edit mode pass the selected arts of the album shown; otherwise none, and the art
    // under work is added.
    void addArtsToAlbum(const AlbumPtr& album, const std::optional<ModelList>& selectedInEditMode);
    void deleteAlbum(const AlbumPtr& album);

private:
    struct LoadResult;
    void finishLoad(LoadResult result);
    void writeLibrary(const ModelList& currents, QList<std::function<void(bool)>> done);
    // Takes into `history` what another program changed on disk (from `relativeTo` to `document`), unless
    // a save was made since `sequence` (that save merges them and reports again).
    void applyDiskChange(const QJsonArray& document, const QJsonArray& relativeTo, quint64 sequence);
    void watchIndex();

    LoadState m_loadState = LoadState::notStarted;
    std::unique_ptr<library::IndexWriter> m_writer;
    QString m_keptAside;
    QString m_damageNotice;
    bool m_savePending = false;
    ModelList m_pendingCurrents;
    QList<std::function<void(bool)>> m_pendingDone;
    // What `history` was made from on disk, and the number of the last save submitted.
    QJsonArray m_base;
    quint64 m_sequence = 0;
    std::unique_ptr<QObject> m_watcher;
    bool m_previewWritten = false; // by the last save, for commitArt
    std::shared_ptr<ModelManager*> m_alive;
};
