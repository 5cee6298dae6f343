// The strip of the user's favourite themes on the theme page. Hidden while there is none; follows
// "favorites.number.change" (one observer for its whole life, so one reload per post). Selecting a
// favourite opens the preview on the favourites, centred on it. Its width is the strip's content width
// (implicitWidth); the layout scrolls it. Main thread only.
#pragma once

#include "catalogue/CSImageFilterCollection.h"
#include "platform/ui/View.h"

namespace screens {

class FavoritePinCell;

class FavoritePin : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged FINAL)
    Q_PROPERTY(qreal spacing MEMBER m_spacing NOTIFY shownChanged FINAL)
    Q_PROPERTY(int reloadCount READ reloadCount NOTIFY reloaded FINAL)

public:
    explicit FavoritePin(QQuickItem* parent = nullptr);
    ~FavoritePin() override;

    bool isShown() const { return m_shown; }
    int reloadCount() const { return m_reloads; }
    const QList<FavoritePinCell*>& cells() const { return m_cells; }
    // Item size: 13/16 of the strip's height wide, the strip's height high.
    QSizeF itemSize() const;

    // Re-reads the favourites: hides or shows the strip and rebuilds its cells.
    Q_INVOKABLE void reloadCol();
    // What a tap on item r does: the preview opens on the favourites, centred on favourite r.
    void didSelectItem(int r);

Q_SIGNALS:
    void shownChanged();
    void reloaded();

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    CSImageFilterCollectionList m_themes;
    QList<FavoritePinCell*> m_cells;
    qreal m_spacing = 10;
    bool m_shown = false;
    int m_reloads = 0;
};

} // namespace screens
