/*
 * Three-way merge and two-way diff of index documents, the arrays of album objects. albumsOf turns
 * a document into keyed album records, and find pairs an album across documents by name and
 * occurrence. mergeAlbum combines one album's arts from base, ours and theirs, and newestFirst
 * re-sorts only the albums it altered. mergeIndexes walks our albums, then the albums only theirs
 * holds, and puts "All Images" after the user albums. indexChanges compares two documents album by
 * album. Every function works on its arguments alone, with no shared state.
 */
#include "library/IndexMerge.h"

#include "library/LibraryIndex.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>

#include <algorithm>

namespace library {

namespace {

// Albums of the same name pair up by position: the second "Trips" of a document is {"Trips", 1}
// whatever it holds.
struct AlbumKey {
    QString name;
    int occurrence = 0;
    bool operator==(const AlbumKey&) const = default;
};

struct AlbumRecords {
    AlbumKey key;
    QJsonObject album;                // the album object as it stands (name, models)
    QList<QString> order;             // ids in list order
    // A record without an id is in neither order nor byId, and a repeated id keeps only its first
    // record, so order holds no duplicates.
    QHash<QString, QJsonObject> byId; // the first record of each id
};

QString idOf(const QJsonValue& record) {
    return record.toObject().value(QLatin1String("id")).toString();
}

// The album objects of a document with their keys; elements that are no album object are left out.
QList<AlbumRecords> albumsOf(const QJsonArray& document) {
    QList<AlbumRecords> albums;
    QHash<QString, int> seen;
    for (const QJsonValue& element : document) {
        const QJsonObject object = element.toObject();
        const QJsonValue name = object.value(QLatin1String("name"));
        if (!name.isString() || !object.value(QLatin1String("models")).isArray()) {
            continue;
        }
        AlbumRecords album;
        // seen[name]++ hands out 0, 1, 2… per name in document order; elements skipped above take
        // no number.
        album.key = AlbumKey{name.toString(), seen[name.toString()]++};
        album.album = object;
        for (const QJsonValue& record : object.value(QLatin1String("models")).toArray()) {
            const QString id = idOf(record);
            if (id.isEmpty() || album.byId.contains(id)) {
                continue;
            }
            album.order.append(id);
            album.byId.insert(id, record.toObject());
        }
        albums.append(album);
    }
    return albums;
}

// Linear search; the pointer points into `albums` and is valid only while that list lives
// unchanged.
const AlbumRecords* find(const QList<AlbumRecords>& albums, const AlbumKey& key) {
    for (const AlbumRecords& album : albums) {
        if (album.key == key) {
            return &album;
        }
    }
    return nullptr;
}

double dateOf(const QJsonObject& record) {
    return record.value(QLatin1String("date")).toDouble();
}

// A record without a numeric "date" reads as 0 and sinks to the end; stable_sort keeps the
// incoming order among equal dates.
QJsonArray newestFirst(QList<QJsonObject> records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const QJsonObject& a, const QJsonObject& b) { return dateOf(a) > dateOf(b); });
    QJsonArray out;
    for (const QJsonObject& record : records) {
        out.append(record);
    }
    return out;
}

// `ours` with the changes from `base` to `theirs` (either may be missing: an album new on one side).
QJsonObject mergeAlbum(const AlbumRecords* base, const AlbumRecords& ours, const AlbumRecords* theirs) {
    // An empty album read in place of a missing side, so the lookups below need no null checks.
    static const AlbumRecords none;
    const AlbumRecords& b = base ? *base : none;
    const AlbumRecords& t = theirs ? *theirs : none;
    if (!theirs && !base) {
        return ours.album; // this program's own new album
    }
    QList<QJsonObject> records;
    QSet<QString> taken;
    bool changed = false;
    // An album of ours kept in every record unless it was new to us and the other program never had it.
    for (const QJsonValue& value : ours.album.value(QLatin1String("models")).toArray()) {
        const QString id = idOf(value);
        QJsonObject record = value.toObject();
        if (!id.isEmpty()) {
            if (taken.contains(id)) {
                continue;
            }
            // Removal elsewhere wins even over an edit made here: the record goes whenever base
            // had it and theirs does not.
            if (b.byId.contains(id) && !t.byId.contains(id)) {
                changed = true; // removed elsewhere
                continue;
            }
            const auto oursBase = b.byId.constFind(id);
            const auto theirsNow = t.byId.constFind(id);
            // Their record replaces ours only when ours still equals base. Example: base and ours
            // hold {id a, x 1}, theirs {id a, x 2}, so the result takes x 2; had ours also changed
            // it, ours stays.
            if (oursBase != b.byId.cend() && theirsNow != t.byId.cend() && *oursBase == record &&
                *theirsNow != *oursBase) {
                record = *theirsNow; // changed elsewhere, left alone here
                changed = true;
            }
            taken.insert(id);
        }
        records.append(record);
    }
    // Appended in their order; an id base had is never brought back, since its absence from ours
    // means this program removed it.
    for (const QString& id : t.order) {
        if (!b.byId.contains(id) && !taken.contains(id)) {
            records.append(t.byId.value(id)); // added elsewhere
            taken.insert(id);
            changed = true;
        }
    }
    if (!changed) {
        return ours.album;
    }
    QJsonObject album = ours.album;
    album.insert(QLatin1String("models"), newestFirst(records));
    return album;
}

} // namespace

QJsonArray mergeIndexes(const QJsonArray& base, const QJsonArray& ours, const QJsonArray& theirs) {
    const QList<AlbumRecords> b = albumsOf(base);
    const QList<AlbumRecords> o = albumsOf(ours);
    const QList<AlbumRecords> t = albumsOf(theirs);
    QJsonArray user;
    QJsonArray allImages;
    const auto place = [&](const AlbumKey& key, const QJsonObject& album) {
        (key.name == kAllImages ? allImages : user).append(album);
    };
    // An album this program deleted is absent from o, and the loop below skips it because base has
    // it, so the deletion stands. An album new on both sides under one key has no base, so
    // mergeAlbum keeps ours and adds every art of theirs.
    for (const AlbumRecords& album : o) {
        const AlbumRecords* inBase = find(b, album.key);
        const AlbumRecords* inTheirs = find(t, album.key);
        if (inBase && !inTheirs) {
            continue; // the other program deleted it
        }
        place(album.key, mergeAlbum(inBase, album, inTheirs));
    }
    for (const AlbumRecords& album : t) {
        if (!find(b, album.key) && !find(o, album.key)) {
            place(album.key, album.album); // the other program made it
        }
    }
    // A document with no "All Images" album still ends with an empty one.
    if (allImages.isEmpty()) {
        allImages.append(
            QJsonObject{{QLatin1String("name"), kAllImages}, {QLatin1String("models"), QJsonArray()}});
    }
    for (const QJsonValue& album : allImages) {
        user.append(album);
    }
    return user;
}

IndexChanges indexChanges(const QJsonArray& from, const QJsonArray& to) {
    IndexChanges changes;
    const QList<AlbumRecords> f = albumsOf(from);
    const QList<AlbumRecords> t = albumsOf(to);
    for (const AlbumRecords& album : f) {
        if (!find(t, album.key)) {
            changes.albums.append({album.key.name, album.key.occurrence, false, true, {}, {}, {}});
        }
    }
    for (const AlbumRecords& album : t) {
        const AlbumRecords* before = find(f, album.key);
        IndexChanges::AlbumChange change{
            album.key.name, album.key.occurrence, before == nullptr, false, {}, {}, {}};
        for (const QString& id : album.order) {
            const QJsonObject record = album.byId.value(id);
            if (!before || !before->byId.contains(id)) {
                change.addedArts.append(record);
            } else if (before->byId.value(id) != record) {
                change.changedArts.append(record);
            }
        }
        if (before) {
            for (const QString& id : before->order) {
                if (!album.byId.contains(id)) {
                    change.removedIds.append(id);
                }
            }
        }
        // A new album is reported even when empty; an album with no difference is left out.
        if (change.added || !change.addedArts.isEmpty() || !change.removedIds.isEmpty() ||
            !change.changedArts.isEmpty()) {
            changes.albums.append(change);
        }
    }
    return changes;
}

} // namespace library
