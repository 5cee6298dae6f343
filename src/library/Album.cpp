/*
 * Implements Album and the album members of History. It adds arts to lists kept newest first
 * without duplicates, announces changes on the main queue, and gathers every art from the albums
 * and bonusModels.
 */
#include "library/Album.h"

#include "library/ArtList.h"
#include "library/History.h"
#include "library/LibraryNotifications.h"
#include "platform/Foundation.h"
#include "platform/NotificationCenter.h"
#include "platform/Queues.h"

namespace {

void postAdded(const ModelPtr& art) {
    // The lambda holds its own ModelPtr, so the art stays alive until the notifications are
    // posted. The history change goes out before the album change.
    platform::mainQueue().async([art] {
        auto& center = platform::NotificationCenter::defaultCenter();
        center.post(notification::historyChange);
        center.post(notification::albumChange, QVariant::fromValue(ModelList{art}));
    });
}

} // namespace

Album::Album(const QString& name_, const ModelList& models_)
    : id(platform::uuidString())
    , name(name_)
    , models(models_) {}

void Album::addArt(const ModelPtr& art, bool notify) {
    library::insertArt(models, art);
    if (notify) {
        postAdded(art);
    }
}

bool Album::isEqual(const Album& other) const {
    // The cheap fields are compared first. The models must match in order, not just as a set.
    if (id != other.id || name != other.name || models.size() != other.models.size()) {
        return false;
    }
    for (qsizetype i = 0; i < models.size(); ++i) {
        if (!sameArt(models.at(i), other.models.at(i))) {
            return false;
        }
    }
    return true;
}

AlbumPtr History::createAlbum(const QString& name) {
    auto album = std::make_shared<Album>(name);
    albums.append(album);
    // The album is appended before the notification is queued, so observers find it in albums.
    platform::mainQueue().async(
        [] { platform::NotificationCenter::defaultCenter().post(notification::historyChange); });
    return album;
}

void History::addToAllImages(const ModelPtr& art, bool notify) {
    library::insertArt(bonusModels, art);
    if (notify) {
        postAdded(art);
    }
}

ModelList History::allArts() const {
    library::ArtSet taken;
    ModelList all;
    // Keeps the first occurrence of each art by record equality; ArtSet::insert also rejects null
    // arts.
    const auto take = [&](const ModelList& list) {
        for (const ModelPtr& art : list) {
            if (taken.insert(art)) {
                all.append(art);
            }
        }
    };
    for (const AlbumPtr& album : albums) {
        if (album) {
            take(album->models);
        }
    }
    // Albums are taken before bonusModels, so among equal arts the album's object is kept. The
    // stable sort then keeps this order among arts of equal date.
    take(bonusModels);
    library::sortNewestFirst(all);
    return all;
}
