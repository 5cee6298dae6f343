// The album row of the library page: "All Images", the user's albums in creation order, and "New Album".
// Choosing a cell makes its album the one the gallery shows; a long press on a user album enters edit mode,
// where album cells show a delete badge; a touch on the row's empty area leaves edit mode. Its cell is also
// the cell of the add-to-album sheet. Main thread only.
#pragma once

#include "library/Album.h"
#include "platform/ui/Widgets.h"
#include "screens/home/HomeArtThumbnails.h"

#include <QPointer>

#include <functional>

namespace screens {

class HomeAlbumCollectionCell : public platform::View {
    Q_OBJECT
public:
    explicit HomeAlbumCollectionCell(QQuickItem* parent = nullptr);

    platform::View* selector() const { return m_selector; }
    platform::ImageView* imageView() const { return m_imageView; }
    platform::View* empty() const { return m_empty; }
    platform::Label* albumName() const { return m_albumName; }
    platform::Label* imageNum() const { return m_imageNum; }
    platform::View* deleteB() const { return m_deleteB; }

    int row = -1;
    // Clears picture, texts and gestures.
    void reset();
    // The "New Album" look; a tap runs `onTap`.
    void setNewAlbumLook(std::function<void()> onTap);
    // An album's look: its name, its count and (later) its cover picture.
    void fill(const AlbumPtr& album, const QImage& picture);
    void setSelected(bool selected, bool animated);
    bool isSelected() const { return m_selected; }
    void setBadgeShown(bool shown, bool animated);
    void applyColors(bool dark, const QString& selectorColor);

    HomeArtThumbnails::Ticket ticket;

protected:
    void layoutSubviews() override;

private:
    platform::View* m_selector;
    platform::ImageView* m_imageView;
    platform::View* m_empty;
    platform::Label* m_plus;
    platform::Label* m_albumName;
    platform::Label* m_imageNum;
    platform::View* m_deleteB;
    bool m_selected = false;
};

class HomeAlbumCollection : public platform::ScrollView {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HomeAlbumCollection(QQuickItem* parent = nullptr);
    ~HomeAlbumCollection() override;

    // n + 2 cells: All Images, the n albums, New Album.
    const QList<HomeAlbumCollectionCell*>& cells() const { return m_cells; }
    Q_INVOKABLE void reload();
    // Row r of 0 … n: its album becomes the one shown. The New Album row refuses.
    void selectRow(int row);
    // The delete-album confirmation of a row's badge; `answer` stands in for the user's choice in tests.
    void popup(int row);
    void deleteAlbumAt(int row);

    void touchesEnded(const QList<QPointF>& scenePoints) override;

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    void fillCell(HomeAlbumCollectionCell* cell, int row);
    void settingMode(bool animated);
    void updateSelection(bool animated);
    QList<HomeAlbumCollectionCell*> m_cells;
};

} // namespace screens
