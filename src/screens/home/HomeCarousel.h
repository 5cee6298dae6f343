// The preview's endless carousel of themes: 1000 items over the preview's theme list (item t shows theme
// t mod n), opened near item 500 centred on the previewed theme. Cards are h = 0.75 × height wide; a card
// shrinks with its distance d from the centre (scale 0.7 + 0.3 × (1 − min(d ÷ h, 0.7))); the card within
// half a card of the centre makes its theme the previewed one ("home.preview.col.change", once per change).
// A released drag comes to rest with a card centred. Only the cards on screen exist (reused).
// Main thread only.
#pragma once

#include "app/state/STVPreview.h"
#include "platform/ui/View.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>

class QVariantAnimation;

namespace screens {

class HomeCarouselCell;

class HomeCarousel : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal contentOffsetX READ contentOffsetX WRITE setContentOffsetX NOTIFY scrolled FINAL)
    Q_PROPERTY(qreal minimumInteritemSpacing MEMBER m_spacing NOTIFY scrolled FINAL)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentChanged FINAL)

public:
    static constexpr int itemCount = 1000;

    explicit HomeCarousel(QQuickItem* parent = nullptr);
    ~HomeCarousel() override;

    const QList<STVPreview::CollectionPtr>& cols() const { return m_cols; }
    int currentIndex() const { return m_currentIndex; }

    qreal cardWidth() const { return 0.75 * height(); }
    qreal spacing() const { return m_spacing; }
    // Left edge of item t in content coordinates.
    qreal itemX(int t) const;
    qreal contentOffsetX() const { return m_offset; }
    void setContentOffsetX(qreal x);
    // The item the carousel opens on: round(500 ÷ n) × n + currentIndex.
    int startItem() const;
    // Centres item t (animated or at once).
    void scrollToItem(int t, bool animated);
    // The resting offset for a proposed one: a card centred.
    qreal restingOffset(qreal proposed) const;
    // The item whose card is nearest the centre.
    int centredItem() const;

    // The card showing item t, when it is on screen.
    HomeCarouselCell* cardForItem(int t) const;
    QList<HomeCarouselCell*> visibleCards() const;
    // Re-configures the cards on screen (after the chosen sample set changed).
    Q_INVOKABLE void reloadData();
    // Moves one card forward or back (keys).
    Q_INVOKABLE void step(int direction);
    // Runs the card update (scales, current theme) now.
    void updateCards();
    // The carousel only holds its cards.
    bool drawsContent() const override { return false; }

Q_SIGNALS:
    void scrolled();
    void currentChanged();

protected:
    void firstDraw() override;
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void wheelEvent(QWheelEvent* event) override;
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;

private:
    void tile();
    void configure(HomeCarouselCell* cell, int t);
    void endDrag();
    void animateTo(qreal x);

    QList<STVPreview::CollectionPtr> m_cols;
    int m_currentIndex = 0;
    qreal m_offset = 0;
    qreal m_spacing = 14;
    QHash<int, HomeCarouselCell*> m_visible;
    QList<HomeCarouselCell*> m_pool;
    // Dragging.
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressScene;
    qreal m_pressOffset = 0;
    qreal m_velocity = 0; // points per second, content moving left positive
    QElapsedTimer m_moveTimer;
    QList<std::pair<qint64, qreal>> m_samples; // (ns since the press, scene x) of the last moves
    qreal m_lastX = 0;
    QVariantAnimation* m_animation = nullptr;
    qreal m_wheel = 0;
};

} // namespace screens
