// The library's hand on the disk once it is loaded: replaces the index, keeping the previous good index as
// the backup, then removes the picture files that nothing names any more. It works on names only (no art
// records), so one save can be handed to another thread whole.
//
// A picture is kept when the new index, the caller (the art under work) or a kept-aside copy of a damaged
// index may name it. The backup protects the index's text, not the pictures: an art removed by the last
// change comes back from it without its pictures. After a load that found the index damaged, or started from
// the backup, nothing is swept for the rest of the process.
#pragma once

#include "library/LibraryIndex.h"

#include <QByteArray>
#include <QSet>
#include <QString>

namespace library {

class IndexWriter {
public:
    struct Save {
        QString indexPath;
        QString artFolder;
        QByteArray document;
        QSet<QString> indexNames; // the pictures the document names
        QSet<QString> alsoKeep;   // pictures named by nothing on disk yet (the art under work)
    };

    // Takes over what the load found on disk.
    void adopt(const LoadOutcome& outcome);
    // Writes one save; answers whether the index was replaced. A failed write leaves the previous index,
    // the backup and every picture as they were.
    bool write(const Save& save);

    bool sweepAllowed() const { return m_sweepAllowed; }
    bool indexWritable() const { return m_indexWritable; }

private:
    bool rotateBackup(const QString& indexPath);
    void sweep(const Save& save);

    bool m_indexWritable = true;
    bool m_sweepAllowed = true;
    // data.json on disk is one this process read whole or wrote: only such an index becomes the backup.
    bool m_indexGood = false;
    KeptAsideIndexes m_keptAside;
};

} // namespace library
