// A square cell of the photo grid: the thumbnail of one row of the selected album. A cell that the grid
// reuses for another row before its thumbnail arrives ignores that thumbnail. Main thread only.
#pragma once

#include "platform/ui/Widgets.h"

class AlbumLibrary;

class PhotoCell : public platform::ImageView {
    Q_OBJECT
    QML_ELEMENT
    // The grid row this cell shows; setting it configures the cell. -1: none.
    Q_PROPERTY(int row READ row WRITE configure NOTIFY rowChanged FINAL)

public:
    // Thumbnails are asked for at this size: sharp at 3 pixels a point on the phone grid.
    static constexpr int thumbnailSide = 400;

    explicit PhotoCell(QQuickItem* parent = nullptr);
    ~PhotoCell() override;

    void setLibrary(AlbumLibrary* library) { m_library = library; }
    int row() const { return m_row; }
    // Clears the picture and asks for the thumbnail of that row of the library's album; a row outside the
    // album (the album changed before the grid reloaded) shows nothing.
    void configure(int row);

Q_SIGNALS:
    void rowChanged();
    // A thumbnail was put into the cell (tests).
    void thumbnailShown();

private:
    AlbumLibrary* m_library;
    int m_row = -1;
    int m_request = 0;
};
