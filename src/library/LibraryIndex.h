// The index document "data.json": a JSON array of album objects {"name", "models"}, user albums first and
// "All Images" last. Reading is tolerant (malformed parts are skipped) but says how much it could read, so
// the store can protect the user's files when the document was damaged. Any thread.
//
// Beside the index live its backup "data.json.backup" (the index as it was before the last replace) and the
// copies of indexes that could not be read whole ("data.json.unreadable-<time>", "data.json.damaged-<time>").
// Those copies are never deleted by the app: they are the user's only record of the arts they held, and no
// picture they may name is ever swept.
#pragma once

#include "library/Album.h"

#include <QDateTime>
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
    // Equal records (Model::isEqual) in several lists are one object, the first one read: user albums come
    // before "All Images" in the file.
};

IndexContents readIndex(const QString& path, const Model::ThemeLookup& themes);

// "data.json.backup" beside the index.
QString backupPath(const QString& indexPath);

// Keeps the file under a new name beside it: "data.json.<reason>-<UTC time>[-n]". `move` renames it (and
// copies only when that fails); otherwise it is copied and the original stays. A copy keeps the original's
// modification time. Answers the new path, or empty when nothing worked.
QString keepAside(const QString& path, const QString& reason, bool move);

// The three picture names of every art in the lists.
QSet<QString> fileNames(const ModelList& arts);
QSet<QString> fileNames(const QList<AlbumPtr>& albums, const ModelList& allImages);

// What the kept-aside copies of damaged indexes may still name. Their text may be cut short or garbled, so
// the test is generous: a name is protected when it appears between quotes anywhere in one of them (or is
// the start of a name cut off at a copy's end), or when its file is no newer than the newest copy (an index
// can only name pictures that existed when it was written).
class KeptAsideIndexes {
public:
    // Reads every kept-aside copy beside the index at `indexPath`.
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
struct LoadOutcome {
    IndexContents contents;                                            // what the library starts with
    IndexContents::Status indexStatus = IndexContents::Status::absent; // of data.json itself
    QString keptAside;                                                 // the copy made at this load, if any
    bool fromBackup = false;                                           // contents came from the backup
    KeptAsideIndexes protectedNames; // every kept-aside copy present, this load's included
};
LoadOutcome loadIndex(const QString& indexPath, const Model::ThemeLookup& themes);

} // namespace library
