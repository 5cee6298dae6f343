#include "screens/creation/PhotoAlbum.h"

#include "app/state/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Appearance.h"
#include "screens/creation/AlbumLibrary.h"

PhotoAlbum::PhotoAlbum(QQuickItem* parent)
    : ui::TextCollection(parent)
    , m_library(&AlbumLibrary::shared()) {}

void PhotoAlbum::reloadAlbums() {
    QStringList titles;
    for (const Collection& album : std::as_const(m_library->albums))
        titles.append(album.localizedTitle);
    cellHugSpace = 16;
    // The labels take the font when they are made, so it is set first.
    font = platform::appFont(QStringLiteral("Outfit-SemiBold"), 14);
    setItems(titles, {}, {});
    // Once this row is its own delegate (from the second rebuild on), selecting chip 0 here selects album 0
    // and posts the refresh.
    setMode(CollectionMode::single, CollectionPickStyle::split, 0, {});
    setDelegate(this);
}

void PhotoAlbum::textCollectionDidSelect(int row) {
    m_library->selectAlbum(row);
    platform::NotificationCenter::defaultCenter().post(QString(notification::photoReload));
}
