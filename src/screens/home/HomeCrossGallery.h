// The slanted panorama of the story themes on the theme page: n strips leaning by `angle` degrees, `space`
// points apart, the first and last running out to the edges, with a coloured band behind the highlighted
// strip. A pan moves the highlight; a tap opens the story viewer at the tapped story.
//
// The strips are composited into one picture at the window's pixel scale, once per size (and again only
// when a story picture arrives or the scale changes), never per frame; the highlight is a separate path.
// Main thread only.
#pragma once

#include "catalogue/CSImageFilterCollection.h"
#include "platform/ui/View.h"

#include <QImage>
#include <QPainterPath>

namespace screens {

class HomeCrossGallery : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double angle READ angle WRITE setAngle NOTIFY geometrySettingsChanged FINAL)
    Q_PROPERTY(double space READ space WRITE setSpace NOTIFY geometrySettingsChanged FINAL)
    Q_PROPERTY(
        int highlightIndex READ highlightIndex WRITE setHighlightIndex NOTIFY geometrySettingsChanged FINAL)
    Q_PROPERTY(
        QColor highlightColor READ highlightColor WRITE setHighlightColor NOTIFY highlightChanged FINAL)
    Q_PROPERTY(int highlighted READ highlighted NOTIFY highlightChanged FINAL)
    Q_PROPERTY(int compositeCount READ compositeCount NOTIFY composited FINAL)

public:
    // How far the highlight band shows above and below the strips, in points: the strips fill the view's
    // bounds less this much at the top and at the bottom.
    static constexpr qreal bandOverhang = 4;

    explicit HomeCrossGallery(QQuickItem* parent = nullptr);
    // Over another story list (tests).
    HomeCrossGallery(const CSImageFilterCollectionList& stories, QQuickItem* parent = nullptr);

    double angle() const { return m_angle; }
    void setAngle(double degrees);
    double space() const { return m_space; }
    void setSpace(double points);
    int highlightIndex() const { return m_highlightIndex; }
    void setHighlightIndex(int index);
    QColor highlightColor() const;
    void setHighlightColor(const QColor& color);

    const CSImageFilterCollectionList& images() const { return m_images; }
    // Where the strips lie: the bounds less the band's overhang above and below (W × H below).
    QRectF imageRect() const;
    // Strip width a = (W − space × (n − 1)) ÷ n and slant b = H × tan(angle).
    qreal panelWidth() const;
    qreal slant() const;
    // Strip e's outline in view coordinates; empty for a story without picture (it cannot be hit).
    QPainterPath pathImage(int e) const { return m_pathImages.value(e); }
    // The strip under a point, or −1.
    int panelAt(const QPointF& point) const;
    // The strip the band is on, and the band's outline.
    int highlighted() const { return m_highlighted; }
    QPainterPath highlightPath() const { return m_path; }
    // Puts the band on strip i.
    void setHighlight(int i);

    // The composited strips (at the window's pixel scale) and how many times they were composited.
    QImage composite() const { return m_composite; }
    int compositeCount() const { return m_compositeCount; }

    // What a pan at a point does (any state): the band moves to the strip there.
    void hoverAt(const QPointF& point);
    // What a tap does: the band moves to the strip there, the story position is set to it and the story
    // viewer opens; outside every strip nothing happens. Answers whether a strip was hit.
    bool openAt(const QPointF& point);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void geometrySettingsChanged();
    void highlightChanged();
    void composited();

protected:
    void layoutSubviews() override;

private:
    void requestPictures();
    void buildPaths();
    void render();
    qreal pixelScale() const;

    double m_angle = 20;
    double m_space = 5;
    int m_highlightIndex = 2;
    QColor m_highlightColor;
    CSImageFilterCollectionList m_images;
    QList<QImage> m_pictures;
    QList<QPainterPath> m_pathImages;
    QPainterPath m_path;
    int m_highlighted = -1;
    QImage m_composite;
    QSizeF m_compositeSize;
    qreal m_compositeScale = 0;
    bool m_dirty = true;
    int m_compositeCount = 0;
    int m_pending = 0; // story pictures asked for and not yet in
};

} // namespace screens
