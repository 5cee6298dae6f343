// The index document "data.json": a JSON array of album objects {"name", "models"}, user albums first and
// "All Images" last. Reading is tolerant (malformed parts are skipped) but says how much it could read, so
// the store can protect the user's files when the document was damaged. Any thread.
//
// Beside the index live its backup "data.json.backup" (the index as it was before the last replace) and the
// copies of indexes that could not be read whole ("data.json.unreadable-<time>", "data.json.damaged-<time>",
// "data.json.backup.unreadable-<time>", …, and "data.json.unnamed-<time>": the pictures found with no index).
// Those copies are never deleted by the app: they are the user's only record of the arts they held, and no
// picture they may name is ever swept.
#pragma once

#include "library/Album.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QString>
#include <QStringList>

namespace library {

inline constexpr QLatin1String kAllImages{"All Images"};

struct IndexContents {
    enum class Status {
        absent,     // no index yet: an empty library
        whole,      // read completely
        partial,    // a JSON array, but some elements or records were malformed and skipped
        unreadable, // exists but cannot be read, is not JSON or not an array: nothing was read
    };
    Status status = Status::absent;
    QList<AlbumPtr> albums; // user albums in file order, with their arts deduplicated and sorted
    ModelList allImages;    // every record of every "All Images" object, deduplicated and sorted
    QJsonArray document;    // the array as read (when it was one), for merging with later changes on disk
    // Equal records (Model::isEqual) in several lists are one object, the first one read: user albums come
    // before "All Images" in the file.
};

IndexContents readIndex(const QString& path, const Model::ThemeLookup& themes);

// "data.json.backup" beside the index.
QString backupPath(const QString& indexPath);

// Keeps the file under a new name beside it: "data.json.<reason>-<UTC time>[-n]". `move` renames it (and
// copies only when that fails); otherwise it is copied and the original stays. A copy keeps the original's
// modification time. When a copy kept aside earlier holds the same bytes, no second one is made: that copy's
// path is answered (and a file to be moved is removed, its bytes being kept there). Answers the new path, or
// empty when nothing worked.
QString keepAside(const QString& path, const QString& reason, bool move);

// What a file on disk is right now (device, inode, size, modification time), to tell whether anyone replaced
// it since it was last read or written.
struct FileStamp {
    bool exists = false;
    quint64 device = 0, inode = 0;
    qint64 size = 0, modifiedNs = 0;
    static FileStamp of(const QString& path);
    bool operator==(const FileStamp&) const = default;
};

// The three picture names of every art in the lists.
QSet<QString> fileNames(const ModelList& arts);
QSet<QString> fileNames(const QList<AlbumPtr>& albums, const ModelList& allImages);

// What the kept-aside copies of damaged indexes may still name. Their text may be cut short or garbled, so
// the test is generous: a name is protected when it appears between quotes anywhere in one of them (or is
// the start of a name cut off at a copy's end), or when its file is no newer than the newest copy (an index
// can only name pictures that existed when it was written).
class KeptAsideIndexes {
public:
    // Every kept-aside copy beside the index at `indexPath` (copies of the index and of its backup). What
    // each copy may name is read once and remembered beside them ("data.json.kept-names"), so a large copy
    // costs its reading at one launch only; a copy whose size or time changed is read again.
    static KeptAsideIndexes scan(const QString& indexPath);

    bool isEmpty() const { return m_count == 0; }
    qsizetype count() const { return m_count; }
    bool protects(const QString& name, const QDateTime& modified) const;

private:
    qsizetype m_count = 0;
    QSet<QString> m_texts;
    QStringList m_cutNames;
    QDateTime m_newest;
};

// The whole start of a library, off the main thread: removes temporary files of interrupted writes, reads
// the index, keeps a damaged one aside (a partly readable index is copied, an unreadable one moved) and,
// when the index cannot be read, starts from the backup instead.
//
// The backup is read when the index cannot be: an unreadable backup is kept aside like an unreadable index
// (moved, so no later save rotates a good index over its bytes) and a partly readable one copied. With no
// readable index nor backup while the art folder holds pictures, those pictures may belong to arts nobody
// can name any more: nothing is swept for that process (`picturesWithoutIndex`), and their names are kept
// aside ("data.json.unnamed-<time>", protecting them like a damaged index's copy). Runs under the library's
// lock (library/LibraryLock.h).
struct LoadOutcome {
    IndexContents contents;                                             // what the library starts with
    IndexContents::Status indexStatus = IndexContents::Status::absent;  // of data.json itself
    IndexContents::Status backupStatus = IndexContents::Status::absent; // when the backup was read
    QString keptAside;       // the copy of the index made at this load, if any
    QString backupKeptAside; // the copy of the backup made at this load, if any
    bool fromBackup = false; // contents came from the backup
    bool picturesWithoutIndex = false;
    FileStamp indexStamp;            // data.json as read, when it was read whole
    KeptAsideIndexes protectedNames; // every kept-aside copy present, this load's included
};
LoadOutcome loadIndex(const QString& indexPath, const Model::ThemeLookup& themes);

} // namespace library
