// A reusable scrolling grid of pictures on the kit's masonry layout (ImageCollectionLayout). It asks its
// delegate for each row's picture, texts and natural size, keeps cells only for the rows near the visible
// part (cells of rows that scroll away are reused), and keeps a selection of rows. Taps select, a press held
// for half a second is a long press, a drag scrolls.
//
// Main thread only. The grid owns its cells; a cell's row is -1 while it waits for reuse.
#pragma once

#include "platform/ui/Widgets.h"
#include "ui/ImageCollectionLayout.h"

#include <QHash>
#include <QPointer>
#include <QSet>

class QTimer;

namespace screens {

class ImageCollection;

class ImageCollectionCell : public platform::View {
    Q_OBJECT
public:
    explicit ImageCollectionCell(QQuickItem* parent = nullptr);

    platform::View* container() const { return m_container; }
    platform::ImageView* imgV() const { return m_imgV; }
    platform::StackView* stack() const { return m_stack; }
    const QList<platform::Label*>& labels() const { return m_labels; }
    void setLabels(const QList<platform::Label*>& labels);

    QPointF imageHozInset{-8, -8};
    QPointF imageVezInset{-8, -34};
    qreal labelHeight = 28;
    void setBackColor(const QColor& color);

    // The row shown, or -1 while the cell waits for reuse.
    int row = -1;
    QPointer<ImageCollection> col;

    // The extra view a subclass or owner hangs on the cell (the gallery's selection cover), if any.
    QPointer<platform::View> cover;

protected:
    void layoutSubviews() override;

private:
    platform::View* m_container;
    platform::ImageView* m_imgV;
    platform::StackView* m_stack;
    QList<platform::Label*> m_labels;
};

// What the grid asks about its rows.
class ImageCollectionDelegate {
public:
    virtual ~ImageCollectionDelegate() = default;
    // Puts the row's picture into the cell's picture view (possibly later).
    virtual void setImage(int row, ImageCollectionCell* cell) = 0;
    // One text per label of the cell; none by default.
    virtual QStringList texts(int row) {
        Q_UNUSED(row);
        return {};
    }
    // The natural size of the row's picture; only its ratio counts.
    virtual QSizeF naturalSize(int row) = 0;
};

class ImageCollection : public platform::ScrollView,
                        public ui::LayoutCollectionView,
                        public ui::ImageCollectionLayoutDelegate {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int numberOfColumn READ numberOfColumn WRITE setNumberOfColumn NOTIFY configChanged FINAL)
    Q_PROPERTY(qreal topInset READ topInset WRITE setTopInset NOTIFY configChanged FINAL)
    Q_PROPERTY(qreal labelHeight MEMBER m_labelHeight NOTIFY configChanged FINAL)
    Q_PROPERTY(QPointF imageHozInset MEMBER m_imageHozInset NOTIFY configChanged FINAL)
    Q_PROPERTY(QPointF imageVezInset MEMBER m_imageVezInset NOTIFY configChanged FINAL)
    Q_PROPERTY(QPointF cellsPadding READ cellsPadding WRITE setCellsPadding NOTIFY configChanged FINAL)
    Q_PROPERTY(QPointF contentPadding READ contentPadding WRITE setContentPadding NOTIFY configChanged FINAL)
    Q_PROPERTY(QColor cellColor MEMBER m_cellColor NOTIFY configChanged FINAL)
    Q_PROPERTY(int numberOfItems READ numberOfItems NOTIFY itemsChanged FINAL)

public:
    explicit ImageCollection(QQuickItem* parent = nullptr);
    ~ImageCollection() override;

    ImageCollectionDelegate* colDelegate = nullptr;
    bool allowsMultipleSelection = false;

    int numberOfColumn() const { return m_numberOfColumn; }
    void setNumberOfColumn(int n);
    qreal topInset() const { return m_topInset; }
    void setTopInset(qreal inset);
    QPointF cellsPadding() const { return m_layout.cellsPadding(); }
    void setCellsPadding(const QPointF& p);
    QPointF contentPadding() const { return m_layout.contentPadding(); }
    void setContentPadding(const QPointF& p);
    int numberOfItems() const { return m_numberOfItems; }
    void setNumberOfItems(int n);

    ui::ImageCollectionLayout& collectionViewLayout() { return m_layout; }

    // Forgets every cell's content and lays the grid out again on the next pass.
    void reloadData();
    // The cells on screen (and just around it), by row.
    QList<ImageCollectionCell*> visibleCells() const;
    ImageCollectionCell* cellForItem(int row) const { return m_visible.value(row); }
    // The row under a point of this view, or -1.
    int itemAt(const QPointF& point) const;
    // The frame of a row in this view's coordinates (as scrolled now); empty when not laid out.
    QRectF frameOfItem(int row) const;
    // Scrolls so that the row is in view.
    void scrollToItem(int row);

    QList<int> selectedRows() const;
    bool isSelected(int row) const { return m_selected.contains(row); }
    void selectItem(int row);
    void deselectItem(int row);
    // Runs the tap on a row as a finger would.
    void tapItem(int row);

    // Counters for tests and benchmarks.
    int cellsMade() const { return m_cellsMade; }
    int layoutPasses() const { return m_passes; }

    int numberOfSections() const override { return 1; }
    int numberOfItemsInSection(int section) const override { return section == 0 ? m_numberOfItems : 0; }
    qreal frameWidth() const override { return width(); }
    QSizeF sizeForItemAt(const ui::IndexPath& indexPath) override;

    void touchesBegan(const QList<QPointF>& scenePoints) override;
    void touchesMoved(const QList<QPointF>& scenePoints) override;
    void touchesEnded(const QList<QPointF>& scenePoints) override;
    void touchesCancelled(const QList<QPointF>& scenePoints) override;

Q_SIGNALS:
    void configChanged();
    void itemsChanged();

protected:
    void firstDraw() override;
    void layoutSubviews() override;

    virtual ImageCollectionCell* makeCell();
    // Fills a cell for a row (the grid's own step: picture, labels, texts).
    virtual void configureCell(ImageCollectionCell* cell, int row);
    virtual void willDisplayCell(ImageCollectionCell* cell, int row);
    virtual void didEndDisplayingCell(ImageCollectionCell* cell, int row);
    virtual bool shouldSelectItem(int row);
    virtual void didSelectItem(int row) { Q_UNUSED(row); }
    virtual void didDeselectItem(int row) { Q_UNUSED(row); }
    virtual void longPressBegan(int row) { Q_UNUSED(row); }

private:
    void invalidateLayout();
    void updateVisibleCells();
    void recycle(int row);
    QPointF contentPointFromScene(const QPointF& scene) const;

    ui::ImageCollectionLayout m_layout;
    int m_numberOfColumn = 2;
    qreal m_topInset = 0;
    qreal m_labelHeight = 28;
    QPointF m_imageHozInset{-8, -8};
    QPointF m_imageVezInset{-8, -34};
    QColor m_cellColor = Qt::transparent;
    int m_numberOfItems = 0;
    bool m_needsPrepare = true;
    qreal m_preparedWidth = -1;
    QHash<int, ImageCollectionCell*> m_visible;
    QList<ImageCollectionCell*> m_reuse;
    QSet<int> m_selected;
    int m_cellsMade = 0;
    int m_passes = 0;

    // The touch in progress: a tap until it moves, a long press once held.
    QTimer* m_holdTimer;
    QPointF m_pressScene;
    bool m_tapPossible = false;
    bool m_held = false;
};

} // namespace screens
