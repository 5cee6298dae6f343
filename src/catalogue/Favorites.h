// The user's favourite themes: their names under the settings key "historyData", in the order added. Every
// change is announced as "favorites.number.change" (no payload) on the notification centre.
// Main thread (settings store and notifications).
#pragma once

#include "catalogue/CSImageFilterCollection.h"

namespace platform {
class NotificationCenter;
class UserDefaults;
} // namespace platform

namespace catalogue {

class Catalogue;

inline constexpr const char* FAVORITES_KEY = "historyData";
inline constexpr const char* FAVORITES_CHANGE = "favorites.number.change";

class Favorites {
public:
    // Over Catalogue::shared(), UserDefaults::standard() and NotificationCenter::defaultCenter().
    static Favorites& shared();

    Favorites(const Catalogue& catalogue, platform::UserDefaults& defaults,
              platform::NotificationCenter& center);

    // The stored names resolved against allFilters, then featuredArts, then forYou (the first theme of a
    // name wins); names that resolve to no theme are left out. Read afresh on every call.
    CSImageFilterCollectionList favoriteThemes() const;
    // Stores the names of `themes`, in order.
    void saveFavoriteThemes(const CSImageFilterCollectionList& themes);
    // Appends the theme, saves and announces; nothing at all when a theme of that name is already a
    // favourite.
    void addFavoriteTheme(const CSImageFilterCollectionPtr& theme);
    // Drops every theme of that name, saves and announces.
    void removeFavoriteTheme(const CSImageFilterCollection& theme);
    bool isFavorite(const CSImageFilterCollection& theme) const;

private:
    const Catalogue& m_catalogue;
    platform::UserDefaults& m_defaults;
    platform::NotificationCenter& m_center;
};

} // namespace catalogue

// The favourites of the shipped catalogue in the app's settings store (catalogue::Favorites::shared()).
CSImageFilterCollectionList favoriteThemes();
void saveFavoriteThemes(const CSImageFilterCollectionList& themes);
void addFavoriteTheme(const CSImageFilterCollectionPtr& theme);
void removeFavoriteTheme(const CSImageFilterCollection& theme);
