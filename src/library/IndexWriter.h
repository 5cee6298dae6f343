// The library's hand on the disk once it is loaded: replaces the index, keeping the previous good index as
// the backup, then removes the picture files that nothing names any more. It works on the index document
// and names only (no art records), so it runs on the library's disk queue, one save after the other.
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
    };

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

    // The picture names a document's records hold.
    static QSet<QString> namesIn(const QJsonArray& document);

    bool sweepAllowed() const { return m_sweepAllowed; }
    bool indexWritable() const { return m_indexWritable; }

private:
    bool rotateBackup(const QString& indexPath);
    void sweep(const Save& save, const QSet<QString>& named);

public:
    // The clock file modification times are taken from, in nanoseconds.
    static qint64 fileClockNs();

    std::atomic<bool> m_indexWritable = true;
    std::atomic<bool> m_sweepAllowed = true;
    // data.json on disk is one this process read whole or wrote: only such an index becomes the backup.
    bool m_indexGood = false;
    KeptAsideIndexes m_keptAside;
    // The newest save not yet taken by the disk queue.
    std::mutex m_queuedMutex;
    std::optional<Save> m_queued;
};

} // namespace library
