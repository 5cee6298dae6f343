// The masonry layout of the art gallery: equal-width columns, each item keeping the ratio its delegate gives
// and placed in the shortest column. Frames are computed once per layout pass and answered from the cache.
// Main thread only.
#pragma once

#include "platform/ui/Widgets.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVariantList>

namespace ui {

struct IndexPath {
    int section = 0;
    int item = 0;
    bool operator==(const IndexPath&) const = default;
};

struct LayoutAttributes {
    IndexPath indexPath;
    QRectF frame;
};

// The collection view as the layout sees it: its sections, their items and its frame's width.
class LayoutCollectionView {
public:
    virtual ~LayoutCollectionView() = default;
    virtual int numberOfSections() const = 0;
    virtual int numberOfItemsInSection(int section) const = 0;
    virtual qreal frameWidth() const = 0;
};

class ImageCollectionLayoutDelegate {
public:
    virtual ~ImageCollectionLayoutDelegate() = default;
    // The natural size of the item; only h / w matters, and w must not be 0.
    virtual QSizeF sizeForItemAt(const IndexPath& indexPath) = 0;
};

class ImageCollectionLayout : public QObject {
    Q_OBJECT
    Q_PROPERTY(int columnsCount READ columnsCount WRITE setColumnsCount FINAL)
    Q_PROPERTY(QPointF contentPadding READ contentPadding WRITE setContentPadding FINAL)
    Q_PROPERTY(QPointF cellsPadding READ cellsPadding WRITE setCellsPadding FINAL)

public:
    explicit ImageCollectionLayout(QObject* parent = nullptr);

    int columnsCount() const { return m_columnsCount; }
    void setColumnsCount(int count) { m_columnsCount = count; }
    qreal width() const { return m_width; }
    QPointF contentPadding() const { return m_contentPadding; }
    void setContentPadding(const QPointF& padding) { m_contentPadding = padding; }
    QPointF cellsPadding() const { return m_cellsPadding; }
    void setCellsPadding(const QPointF& padding) { m_cellsPadding = padding; }
    const QList<LayoutAttributes>& cachedAttributes() const { return m_cachedAttributes; }

    // Weak references: the owner keeps both alive while it uses the layout.
    void setCollectionView(LayoutCollectionView* view) { m_collectionView = view; }
    void setDelegate(ImageCollectionLayoutDelegate* delegate) { m_delegate = delegate; }

    // Recomputes every frame. A column count below 1 is a programming error and stops the program.
    void prepareLayout();
    QSizeF collectionViewContentSize() const { return m_contentSize; }
    // The cached attributes whose frame intersects `rect`, in item order.
    QList<LayoutAttributes> layoutAttributesForElementsInRect(const QRectF& rect) const;
    // The cached attributes of one item, if the last pass placed it.
    const LayoutAttributes* layoutAttributesForItemAt(const IndexPath& indexPath) const;

private:
    int m_columnsCount = 5;
    qreal m_width = 0;
    QPointF m_contentPadding;
    QPointF m_cellsPadding;
    QList<LayoutAttributes> m_cachedAttributes;
    QSizeF m_contentSize;
    LayoutCollectionView* m_collectionView = nullptr;
    ImageCollectionLayoutDelegate* m_delegate = nullptr;
};

// A scrolling masonry grid of pictures (or colour tiles) laid out by ImageCollectionLayout; it is the
// layout's collection view and delegate. `items` is a list of maps {width, height, color, source}.
class ImageCollectionView : public platform::ScrollView,
                            public LayoutCollectionView,
                            public ImageCollectionLayoutDelegate {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged FINAL)
    Q_PROPERTY(int columnsCount READ columnsCount WRITE setColumnsCount NOTIFY itemsChanged FINAL)
    Q_PROPERTY(QPointF contentPadding READ contentPadding WRITE setContentPadding NOTIFY itemsChanged FINAL)
    Q_PROPERTY(QPointF cellsPadding READ cellsPadding WRITE setCellsPadding NOTIFY itemsChanged FINAL)
    Q_PROPERTY(qreal topInset READ topInset WRITE setTopInset NOTIFY itemsChanged FINAL)
    Q_PROPERTY(qreal itemCornerRadius MEMBER m_itemCornerRadius NOTIFY itemsChanged FINAL)

public:
    explicit ImageCollectionView(QQuickItem* parent = nullptr);
    QVariantList items() const { return m_items; }
    void setItems(const QVariantList& items);
    int columnsCount() const { return m_layout.columnsCount(); }
    void setColumnsCount(int count);
    QPointF contentPadding() const { return m_layout.contentPadding(); }
    void setContentPadding(const QPointF& p);
    QPointF cellsPadding() const { return m_layout.cellsPadding(); }
    void setCellsPadding(const QPointF& p);
    qreal topInset() const { return m_topInset; }
    void setTopInset(qreal inset);
    ImageCollectionLayout& collectionViewLayout() { return m_layout; }
    // The tile views, in item order (section 0).
    const QList<platform::ImageView*>& cells() const { return m_cells; }
    int layoutPasses() const { return m_passes; }

    int numberOfSections() const override { return 1; }
    int numberOfItemsInSection(int section) const override { return section == 0 ? int(m_items.size()) : 0; }
    qreal frameWidth() const override { return width(); }
    QSizeF sizeForItemAt(const IndexPath& indexPath) override;

Q_SIGNALS:
    void itemsChanged();

protected:
    void layoutSubviews() override;

private:
    void reloadData();
    void showVisibleCells();
    ImageCollectionLayout m_layout;
    QVariantList m_items;
    QList<platform::ImageView*> m_cells;
    qreal m_topInset = 0;
    qreal m_itemCornerRadius = 8;
    qreal m_laidOutWidth = -1;
    int m_passes = 0;
};

} // namespace ui
