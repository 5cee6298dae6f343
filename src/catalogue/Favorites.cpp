/*
 * Keeps the user's favourite themes as a list of theme names in the settings store and turns them
 * back into catalogue themes on each read. Each change reads the stored list, edits the resolved
 * themes and writes all the names back. A stored name that no longer resolves to a theme is
 * therefore lost at the next add or remove. The free functions at the end run the same operations
 * on the shared instance.
 */
#include "catalogue/Favorites.h"

#include "catalogue/Defaults.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace catalogue {

Favorites& Favorites::shared() {
    // Built on first call and never deleted, so references to it stay valid for the rest of the
    // process.
    static Favorites* favorites = new Favorites(Catalogue::shared(), platform::UserDefaults::standard(),
                                                platform::NotificationCenter::defaultCenter());
    return *favorites;
}

Favorites::Favorites(const Catalogue& catalogue, platform::UserDefaults& defaults,
                     platform::NotificationCenter& center)
    : m_catalogue(catalogue)
    , m_defaults(defaults)
    , m_center(center) {}

CSImageFilterCollectionList Favorites::favoriteThemes() const {
    const QStringList names = m_defaults.stringListForKey(QString::fromLatin1(FAVORITES_KEY));
    if (names.isEmpty()) {
        return {};
    }
    // Concatenation order sets the precedence: a name in both allFilters and forYou resolves to
    // the allFilters object.
    const CSImageFilterCollectionList combined =
        m_catalogue.allFilters() + m_catalogue.featuredArts() + m_catalogue.forYou();
    CSImageFilterCollectionList themes;
    // Stored order is kept, and a name stored twice yields its theme twice.
    for (const QString& name : names) {
        for (const CSImageFilterCollectionPtr& theme : combined) {
            if (theme->name == name) {
                themes.append(theme);
                break;
            }
        }
    }
    return themes;
}

void Favorites::saveFavoriteThemes(const CSImageFilterCollectionList& themes) {
    QStringList names;
    names.reserve(themes.size());
    for (const CSImageFilterCollectionPtr& theme : themes) {
        // Null entries are skipped, so a list with holes still stores only real names.
        if (theme) {
            names.append(theme->name);
        }
    }
    m_defaults.setStringList(QString::fromLatin1(FAVORITES_KEY), names);
}

bool Favorites::isFavorite(const CSImageFilterCollection& theme) const {
    // Resolves the stored names afresh, so a stored name with no theme in the catalogue never
    // counts as a favourite.
    const CSImageFilterCollectionList favorites = favoriteThemes();
    return std::any_of(favorites.begin(), favorites.end(),
                       [&](const CSImageFilterCollectionPtr& f) { return f->name == theme.name; });
}

void Favorites::addFavoriteTheme(const CSImageFilterCollectionPtr& theme) {
    if (!theme) {
        return;
    }
    CSImageFilterCollectionList favorites = favoriteThemes();
    if (std::any_of(favorites.begin(), favorites.end(),
                    [&](const CSImageFilterCollectionPtr& f) { return f->name == theme->name; })) {
        return;
    }
    favorites.append(theme);
    saveFavoriteThemes(favorites);
    m_center.post(QString::fromLatin1(FAVORITES_CHANGE));
}

void Favorites::removeFavoriteTheme(const CSImageFilterCollection& theme) {
    CSImageFilterCollectionList favorites = favoriteThemes();
    // Runs even when no entry matches, so the store is rewritten and the change is posted either
    // way.
    favorites.removeIf([&](const CSImageFilterCollectionPtr& f) { return f->name == theme.name; });
    saveFavoriteThemes(favorites);
    m_center.post(QString::fromLatin1(FAVORITES_CHANGE));
}

} // namespace catalogue

CSImageFilterCollectionList favoriteThemes() {
    return catalogue::Favorites::shared().favoriteThemes();
}
void saveFavoriteThemes(const CSImageFilterCollectionList& themes) {
    catalogue::Favorites::shared().saveFavoriteThemes(themes);
}
void addFavoriteTheme(const CSImageFilterCollectionPtr& theme) {
    catalogue::Favorites::shared().addFavoriteTheme(theme);
}
void removeFavoriteTheme(const CSImageFilterCollection& theme) {
    catalogue::Favorites::shared().removeFavoriteTheme(theme);
}
