// A named group of arts. The built-in "All Images" is not an Album of the library (it is History's
// bonusModels); screens get a temporary one built from every art (STVHome::albumAt(0)). Main thread only.
#pragma once

#include "library/Model.h"

#include <QString>

#include <memory>

class Album;
using AlbumPtr = std::shared_ptr<Album>;

class Album {
public:
    explicit Album(const QString& name, const ModelList& models = {});

    // A new UUID text per album object; not stored, so every load gives new ids.
    const QString id;
    QString name;
    // Newest first.
    ModelList models;

    // Adds the art unless an equal one is in `models`, keeps `models` sorted; with `notify`, posts the
    // history change and then the album change (object: a one-element ModelList) on the main queue.
    void addArt(const ModelPtr& art, bool notify);

    // Same id, name and models (element by element, by record equality).
    bool isEqual(const Album& other) const;
};

Q_DECLARE_METATYPE(AlbumPtr)
