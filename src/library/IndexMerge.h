// Merging what another program wrote into the library with this program's changes, on index documents (the
// JSON arrays of album objects). Albums are known by their name and, for albums of the same name, their
// position among them; arts by their "id" within each album. Any thread.
#pragma once

#include <QJsonArray>

namespace library {

// `ours` is this program's library made from `base` (the document it last knew on disk) by its own changes;
// `theirs` is the document on disk now. The result is `ours` with every change that took `base` to `theirs`:
// albums and arts another program added are added, those it removed are removed, an art it changed that this
// program left alone takes its changes. Where both changed the same art, this program's record wins. Lists
// stay newest first; "All Images" stays last.
QJsonArray mergeIndexes(const QJsonArray& base, const QJsonArray& ours, const QJsonArray& theirs);

// What took `from` to `to`, in the terms the library in memory is changed by.
struct IndexChanges {
    struct AlbumChange {
        QString name;
        int occurrence = 0;     // among the albums of that name
        bool added = false;     // the album is new (its arts are all in `addedArts`)
        bool removed = false;   // the album went
        QJsonArray addedArts;   // records, as on disk
        QStringList removedIds; // arts that left the album
        QJsonArray changedArts; // records whose content changed
    };
    QList<AlbumChange> albums; // "All Images" is named as it is in the file
    bool isEmpty() const { return albums.isEmpty(); }
};
IndexChanges indexChanges(const QJsonArray& from, const QJsonArray& to);

} // namespace library
