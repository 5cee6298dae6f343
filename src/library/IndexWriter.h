// The library's hand on the disk once it is loaded: replaces the index, keeping the previous good index as
// the backup, then removes the picture files that nothing names any more. It works on the index document
// and names only (no art records), so it runs on the library's disk queue, one save after the other.
//
// Several programs may share the library. Each save takes the library's lock (library/LibraryLock.h), reads
// the index on disk and, when another program wrote it since this one last did, merges that program's
// changes into its own (library/IndexMerge.h) before writing; the merged document is handed back
// (`onDiskChanged`) so the library in memory shows them too. The sweep runs under the same lock and spares
// every picture the index now on disk names, and the pictures other running programs claim (their arts under
// work, library/LibraryFolder.h).
//
// A picture is kept when the new index, the caller (the art under work) or a kept-aside copy of a damaged
// index may name it, or when it was written after the save was issued. The backup protects the index's
// text, not the pictures: an art removed by the last change comes back from it without its pictures. After
// a load that found the index damaged, or started from the backup, nothing is swept for the rest of the
// process.
#pragma once

#include "library/LibraryIndex.h"

#include <QByteArray>
#include <QJsonArray>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace library {

class IndexWriter {
public:
    struct Save {
        QString indexPath;
        QString artFolder;
        QJsonArray document;    // the album objects, "All Images" last
        QSet<QString> alsoKeep; // pictures named by nothing on disk yet (the art under work)
        quint64 stamp = 0;      // library::writeStamp() when the save was issued
        qint64 issuedNs = 0;    // the file-time clock (coarse real time) when the save was issued
        // The document the library in memory was made from (what it last knew on disk): what differs
        // between it and `document` are this program's changes.
        QJsonArray base;
        quint64 sequence = 0; // rises with every save submitted
        // Called on the main queue with whether the index was written (for this save or a newer one that
        // took it over).
        QList<std::function<void(bool)>> done;
    };
    // On the disk queue, when the index on disk holds more than the library in memory: `document` is what
    // is on disk now, `relativeTo` what the library in memory was made from, `sequence` the last save it
    // includes.
    std::function<void(const QJsonArray& document, const QJsonArray& relativeTo, quint64 sequence)>
        onDiskChanged;

    // Waits for this writer's saves still queued.
    ~IndexWriter();

    // Takes over what the load found on disk. Before any write.
    void adopt(const LoadOutcome& outcome);
    // Queues the save on the library's disk queue (library/DiskQueue.h) and returns at once. Saves are
    // written in the order they were submitted; saves still waiting when a newer one comes collapse into the
    // newest (each holds the whole library). Main thread.
    void submit(Save save);
    // Writes one save; answers whether the index was replaced. A failed write leaves the previous index,
    // the backup and every picture as they were. One thread at a time.
    bool write(const Save& save);
    // On the disk queue: reads the index when another program replaced it and reports what it holds through
    // onDiskChanged. `relativeTo` and `sequence` as there.
    void checkDisk(const QString& indexPath, const QJsonArray& relativeTo, quint64 sequence);

    // The picture names a document's records hold (under either of each name's keys).
    static QSet<QString> namesIn(const QJsonArray& document);
    // Whether every element is an album object whose arts are all objects (what the load reads whole).
    static bool isWhole(const QJsonArray& document);

    bool sweepAllowed() const { return m_sweepAllowed; }
    bool indexWritable() const { return m_indexWritable; }

private:
    bool rotateBackup(const QString& indexPath);
    void checkBackupOnce(const QString& indexPath);
    void sweep(const Save& save, const QSet<QString>& named);
    // Keeps a damaged index (or backup) aside and stops sweeping for this process.
    void keepDamagedAside(const QString& path, const QString& indexPath, bool unreadable);

public:
    // The clock file modification times are taken from, in nanoseconds.
    static qint64 fileClockNs();

    std::atomic<bool> m_indexWritable = true;
    std::atomic<bool> m_sweepAllowed = true;
    bool m_backupChecked = false;
    // The backup could not be read nor kept aside: rotating over it would destroy the only copy.
    bool m_backupWritable = true;
    KeptAsideIndexes m_keptAside;
    // What the index on disk held when this process last read or wrote it, and the file it was then.
    FileStamp m_diskStamp;
    QJsonArray m_diskDocument;
    // The base of a save that failed: the next save still carries its changes.
    std::optional<QJsonArray> m_carriedBase;
    // The newest save not yet taken by the disk queue.
    std::mutex m_queuedMutex;
    std::optional<Save> m_queued;
};

} // namespace library
