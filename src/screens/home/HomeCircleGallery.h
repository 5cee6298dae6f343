// The row of round theme tiles of the theme page (the catalogue's "aiVelumo" section), built on the first
// drawing in the look of the strength screen's theme tiles. A tap starts a creation for the tile's theme and
// opens photo picking. Its width is the row's content width (implicitWidth).
#pragma once

#include "catalogue/CSImageFilterCollection.h"
#include "platform/ui/View.h"

namespace screens {

class HomeCircleGallery : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing MEMBER m_spacing NOTIFY arrangementChanged FINAL)
    Q_PROPERTY(qreal tileWidth MEMBER m_tileWidth NOTIFY arrangementChanged FINAL)

public:
    explicit HomeCircleGallery(QQuickItem* parent = nullptr);

    const QList<platform::View*>& tiles() const { return m_tiles; }
    // The theme a tile starts: the name of the theme's first sample set when the catalogue holds a theme of
    // that name, else the theme's own name (never a name newArt cannot use).
    static QString tileThemeName(const CSImageFilterCollection& theme);
    // What a tap on a tile does (the tile's objectName is the theme name it starts).
    void popup(const QQuickItem* tile);

Q_SIGNALS:
    void arrangementChanged();

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    QList<platform::View*> m_tiles;
    qreal m_spacing = 14;
    qreal m_tileWidth = 84;
};

} // namespace screens
