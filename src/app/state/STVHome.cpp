/*
 * Keeps the home screen's album index, mode and selection delegate, and derives from the
 * ModelManager's history which album and arts the gallery operations act on. A static list of
 * every living STVHome lets a destroyed delegate clear itself from each, so the raw delegate
 * pointer is reset before it can dangle.
 */
#include "app/state/STVHome.h"

#include "library/LibraryIndex.h"

#include <QSet>

namespace {
// Every living home state, so a delegate that dies can unregister from each.
QList<STVHome*>& homes() {
    static QList<STVHome*> list;
    return list;
}
} // namespace

// Any home still pointing at this delegate is reset to null, so selectedArts then answers empty.
STVHomeDelegate::~STVHomeDelegate() {
    for (STVHome* home : homes()) {
        if (home->selectedDelegate() == this) {
            home->setSelectedDelegate(nullptr);
        }
    }
}

// Raw values follow the enum: 0 is view, 1 is edit, and anything else gives nullopt.
std::optional<STVHome::Mode> STVHome::modeFromRawValue(int raw) {
    switch (raw) {
    case 0:
        return Mode::view;
    case 1:
        return Mode::edit;
    default:
        return std::nullopt;
    }
}

STVHome& STVHome::shared() {
    // Never deleted, so it stays in homes() for delegates destroyed late in the process.
    static STVHome* home = new STVHome(ModelManager::shared()); // lives for the whole process
    return *home;
}

bool& STVHome::galleryFirstShow() {
    static bool flag = true;
    return flag;
}

STVHome::STVHome(ModelManager& manager)
    : m_manager(manager) {
    homes().append(this);
}

STVHome::~STVHome() {
    homes().removeAll(this);
}

AlbumPtr STVHome::albumAt(int i, bool reversed) const {
    // Index 0 builds a fresh album on each call rather than returning a stored one.
    if (i == 0) {
        return std::make_shared<Album>(QString(library::kAllImages), m_manager.history.allArts());
    }
    const QList<AlbumPtr>& albums = m_manager.history.albums;
    if (i < 1 || i > albums.size()) {
        return nullptr;
    }
    // Example: with 3 albums, i = 1 gives albums[0], or albums[2] when reversed; i = 3 gives
    // albums[2], or albums[0] when reversed.
    return reversed ? albums.at(albums.size() - i) : albums.at(i - 1);
}

ModelList STVHome::selectedArts(const AlbumPtr& album) const {
    if (!m_selectedDelegate || !album) {
        return {};
    }
    const std::optional<QList<int>> rows = m_selectedDelegate->indexPathsForSelectedItems();
    if (!rows) {
        return {};
    }
    // The set is used only for lookup; the result follows album order, not selection order, and
    // rows past the album's end are ignored.
    const QSet<int> selected(rows->cbegin(), rows->cend());
    ModelList arts;
    for (qsizetype row = 0; row < album->models.size(); ++row) {
        if (selected.contains(static_cast<int>(row))) {
            arts.append(album->models.at(row));
        }
    }
    return arts;
}

void STVHome::selectArt(int row) {
    const AlbumPtr album = currentAlbum();
    // A null album or a row outside 0 to size − 1 leaves the art under work unchanged.
    if (album && row >= 0 && row < album->models.size()) {
        m_manager.model = album->models.at(row);
    }
}

void STVHome::addArtsToAlbum(const AlbumPtr& album) {
    // In edit mode the selected arts of the shown album are passed, possibly none; view mode
    // passes nullopt and leaves the choice of arts to the manager.
    if (mode == Mode::edit) {
        m_manager.addArtsToAlbum(album, selectedArts(currentAlbum()));
    } else {
        m_manager.addArtsToAlbum(album, std::nullopt);
    }
}
