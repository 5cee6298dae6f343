// The index document "data.json": a JSON array of album objects {"name", "models"}, user albums first and
// "All Images" last. Reading is tolerant (malformed parts are skipped) but says how much it could read, so
// the store can protect the user's files when the document was damaged. Any thread.
#pragma once

#include "library/Album.h"

#include <QJsonDocument>
#include <QString>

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
};

IndexContents readIndex(const QString& path, const Model::ThemeLookup& themes);

// Moves (or, failing that, copies) the file to a new name beside it: "data.json.<reason>-<UTC time>[-n]".
// Answers the new path, or empty when neither worked.
QString keepAside(const QString& path, const QString& reason);

} // namespace library
