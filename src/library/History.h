// The library: user albums and the "All Images" list. Main thread only; the load builds its albums apart and
// hands them over on the main queue.
#pragma once

#include "library/Album.h"

#include <QList>

class History {
public:
    // User albums in creation (file) order.
    QList<AlbumPtr> albums;
    // The arts of "All Images", newest first.
    ModelList bonusModels;

    // Appends a new empty album; posts the history change on the main queue. Stored by the next save.
    AlbumPtr createAlbum(const QString& name);
    // addArt's rules on bonusModels.
    void addToAllImages(const ModelPtr& art, bool notify);
    // Every distinct art of the albums and of "All Images", newest first.
    ModelList allArts() const;
};
