// The album chips above the photo grid: one chip per album of the shared library, album 0 selected. It is
// its own chip-list delegate: choosing a chip selects that album and asks the photo screen to refresh.
// Main thread only.
#pragma once

#include "ui/TextCollection.h"

class AlbumLibrary;

class PhotoAlbum : public ui::TextCollection, public ui::TextCollectionDelegate {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit PhotoAlbum(QQuickItem* parent = nullptr);

    // The shared library unless a test gives another.
    AlbumLibrary* library() const { return m_library; }
    void setLibrary(AlbumLibrary* library) { m_library = library; }

    // Rebuilds the chips from the library's albums, with chip 0 selected.
    void reloadAlbums();

    void textCollectionDidSelect(int row) override;
    void textCollectionDidTapUnselectable(int) override {}
    void textCollectionDidChangeSelection(const QList<int>&) override {}

private:
    AlbumLibrary* m_library;
};
