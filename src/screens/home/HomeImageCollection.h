// The home screen's art gallery: the arts of the current album (STVHome::currentAlbum) in the masonry grid.
// In view mode a tap opens the art on the result screen; a long press enters edit mode with the pressed art
// selected; in edit mode taps toggle the selection that the toolbar acts on; a touch that ends outside every
// cell returns to view mode. Follows the library and the home state through the named notifications.
//
// Main thread only. The gallery registers itself as the home state's selection delegate while it lives.
#pragma once

#include "app/state/STVHome.h"
#include "screens/home/HomeArtThumbnails.h"
#include "screens/home/ImageCollection.h"

#include <QHash>

namespace platform {
struct Notification;
}

namespace screens {

// STVHome::galleryFirstShow: the result screen's close clears it, so the next reload that carries no list
// of arts only updates the count, then sets it again.
bool& galleryFirstShow();

class HomeImageCollection : public ImageCollection, public ImageCollectionDelegate, public STVHomeDelegate {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor coverColor MEMBER m_coverColor NOTIFY configChanged FINAL)
    Q_PROPERTY(QColor badgeColor MEMBER m_badgeColor NOTIFY configChanged FINAL)

public:
    explicit HomeImageCollection(QQuickItem* parent = nullptr);
    ~HomeImageCollection() override;

    // STVHomeDelegate
    std::optional<QList<int>> indexPathsForSelectedItems() const override;

    // ImageCollectionDelegate
    void setImage(int row, ImageCollectionCell* cell) override;
    QSizeF naturalSize(int row) override;

    // The album shown (as of the last reload).
    AlbumPtr album() const { return m_album; }

    // Notification handlers (public so the screen's tests can drive them as the centre would).
    void reload(const platform::Notification& notification);
    void settingSelection();
    void refreshPicture(const ModelPtr& art);

protected:
    void firstDraw() override;
    void configureCell(ImageCollectionCell* cell, int row) override;
    void willDisplayCell(ImageCollectionCell* cell, int row) override;
    void didEndDisplayingCell(ImageCollectionCell* cell, int row) override;
    bool shouldSelectItem(int row) override;
    void didSelectItem(int row) override;
    void didDeselectItem(int row) override;
    void longPressBegan(int row) override;
    void touchesEnded(const QList<QPointF>& scenePoints) override;

private:
    void refreshAlbum();
    void ensureCover(ImageCollectionCell* cell);
    void updateCover(ImageCollectionCell* cell, bool animated);
    void setMode(STVHome::Mode mode);
    ModelPtr artAt(int row) const;

    AlbumPtr m_album;
    ModelList m_shown; // the arts the rows stand for since the last reload
    QHash<ImageCollectionCell*, HomeArtThumbnails::Ticket> m_tickets;
    QColor m_coverColor = QColor(0, 0, 0, 0x66);
    QColor m_badgeColor = QColor(0x7B, 0x4D, 0xFF);
};

} // namespace screens
