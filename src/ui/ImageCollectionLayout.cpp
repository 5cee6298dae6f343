/*
 * Computes masonry frames for a grid of pictures and drives the scroll view that shows them.
 * ImageCollectionLayout::prepareLayout asks its collection view for section and item counts and
 * its delegate for each item's natural size. It places each item in the leftmost shortest column
 * at the shared column width, then caches the frames and a content size. The rect and item queries
 * only scan that cache. ImageCollectionView is both data source and delegate: its setters rebuild
 * one cell per item, and layoutSubviews reruns the pass only when the width changed, then shifts
 * cells down by the top inset and shows just the visible ones.
 */
#include "ui/ImageCollectionLayout.h"

#include <QtGlobal>

#include <algorithm>

namespace ui {

ImageCollectionLayout::ImageCollectionLayout(QObject* parent)
    : QObject(parent) {}

void ImageCollectionLayout::prepareLayout() {
    // The cache is emptied before any early return, so without a collection view or delegate the
    // layout answers no frames rather than stale ones; m_contentSize keeps its old value in that
    // case.
    m_cachedAttributes.clear();
    if (m_columnsCount < 1)
        qFatal("Value must be greater than zero");
    if (!m_collectionView || !m_delegate)
        return;

    const qreal W = m_collectionView->frameWidth();
    m_contentSize.setWidth(W);
    // Width of every column: the frame width minus both side paddings and the gaps between
    // columns, shared equally. With W = 375, contentPadding.x = 16, cellsPadding.x = 8 and 3
    // columns: (375 − 32 − 16) / 3 = 109.
    m_width = (W - 2 * m_contentPadding.x() - (m_columnsCount - 1) * m_cellsPadding.x()) / m_columnsCount;

    // Running bottom edge of each column in content coordinates; columns start at y 0, so
    // contentPadding.y is not added at the top.
    QList<qreal> heights(m_columnsCount, 0);
    const int sections = m_collectionView->numberOfSections();
    for (int section = 0; section < sections; ++section) {
        const int count = m_collectionView->numberOfItemsInSection(section);
        for (int item = 0; item < count; ++item) {
            const IndexPath path{section, item};
            // The delegate is asked twice: the height from its first answer, the width from its second.
            const qreal h0 = m_delegate->sizeForItemAt(path).height();
            const qreal w0 = m_delegate->sizeForItemAt(path).width();
            // Leftmost of the shortest columns.
            const int column = int(std::min_element(heights.cbegin(), heights.cend()) - heights.cbegin());
            // The height keeps the delegate's ratio at the column width: a 300×200 item in a
            // 109-wide column gets 109 × 200 / 300 ≈ 72.7. A zero width gives a zero-height frame
            // instead of a division by zero.
            const qreal h = w0 != 0 ? m_width * h0 / w0 : 0;
            // x steps one column width plus one gap per column index; y is that column's current
            // bottom.
            const QRectF frame(m_contentPadding.x() + (m_width + m_cellsPadding.x()) * column,
                               heights[column], m_width, h);
            m_cachedAttributes.append({path, frame});
            // Every item is followed by one vertical gap, which the final content height subtracts
            // once.
            heights[column] += h + m_cellsPadding.y();
        }
        // After a non-empty section every column is raised to the tallest, so the next section
        // starts on a common line below all of it; empty sections leave the columns untouched.
        if (count > 0) {
            const qreal tallest = *std::max_element(heights.cbegin(), heights.cend());
            std::fill(heights.begin(), heights.end(), tallest);
        }
    }
    // heights is never empty because the column count was checked to be at least 1, so
    // dereferencing max_element is valid. With no items the height comes out as contentPadding.y −
    // cellsPadding.y.
    const qreal tallest = *std::max_element(heights.cbegin(), heights.cend());
    m_contentSize.setHeight(tallest + m_contentPadding.y() - m_cellsPadding.y());
}

// Linear scan of the cache; matches keep the cached order, which is section then item order.
QList<LayoutAttributes> ImageCollectionLayout::layoutAttributesForElementsInRect(const QRectF& rect) const {
    QList<LayoutAttributes> found;
    for (const LayoutAttributes& a : m_cachedAttributes)
        if (a.frame.intersects(rect))
            found.append(a);
    return found;
}

// The pointer points into m_cachedAttributes and is only valid until the next prepareLayout clears
// or appends to it; nullptr when the last pass did not place that path.
const LayoutAttributes* ImageCollectionLayout::layoutAttributesForItemAt(const IndexPath& indexPath) const {
    for (const LayoutAttributes& a : m_cachedAttributes)
        if (a.indexPath == indexPath)
            return &a;
    return nullptr;
}

// ---- ImageCollectionView

ImageCollectionView::ImageCollectionView(QQuickItem* parent)
    : platform::ScrollView(parent) {
    // The view is its own data source and delegate. The layout holds plain pointers to it, and
    // because m_layout is a member it is destroyed with the view. The count of 3 replaces the
    // layout's default of 5.
    m_layout.setCollectionView(this);
    m_layout.setDelegate(this);
    m_layout.setColumnsCount(3);
    // Scrolling only changes which cached frames are visible, so it reruns visibility without a
    // layout pass.
    connect(this, &platform::ScrollView::scrolled, this, &ImageCollectionView::showVisibleCells);
}

// This setter and those below rebuild every cell through reloadData and emit itemsChanged, the
// notifier shared by all the view's properties.
void ImageCollectionView::setItems(const QVariantList& items) {
    m_items = items;
    reloadData();
    Q_EMIT itemsChanged();
}

void ImageCollectionView::setColumnsCount(int count) {
    if (count < 1 || count == m_layout.columnsCount())
        return; // a layout can never hold fewer than one column; the owner's wish is ignored
    m_layout.setColumnsCount(count);
    reloadData();
    Q_EMIT itemsChanged();
}

void ImageCollectionView::setContentPadding(const QPointF& p) {
    m_layout.setContentPadding(p);
    reloadData();
    Q_EMIT itemsChanged();
}

void ImageCollectionView::setCellsPadding(const QPointF& p) {
    m_layout.setCellsPadding(p);
    reloadData();
    Q_EMIT itemsChanged();
}

void ImageCollectionView::setTopInset(qreal inset) {
    m_topInset = inset;
    reloadData();
    Q_EMIT itemsChanged();
}

QSizeF ImageCollectionView::sizeForItemAt(const IndexPath& indexPath) {
    // Only section 0 has items; any other section, or an item index past the list, answers a 1×1
    // square. Missing width or height keys default to 1.
    if (indexPath.section != 0 || indexPath.item >= m_items.size())
        return {1, 1};
    const QVariantMap m = m_items[indexPath.item].toMap();
    const qreal w = m.value(QStringLiteral("width"), 1).toReal();
    const qreal h = m.value(QStringLiteral("height"), 1).toReal();
    // A zero width has no ratio: such an item is shown square rather than breaking the pass.
    return w > 0 ? QSizeF(w, h) : QSizeF(1, 1);
}

// Deletes all old cells and makes one ImageView per item in list order, so m_cells[i] matches item
// i of section 0; layoutSubviews and showVisibleCells index cells that way.
void ImageCollectionView::reloadData() {
    qDeleteAll(m_cells);
    m_cells.clear();
    for (const QVariant& v : std::as_const(m_items)) {
        const QVariantMap m = v.toMap();
        auto* cell = new platform::ImageView();
        // The colour falls back to light grey when the map has no color key.
        cell->setBackgroundColor(m.value(QStringLiteral("color"), QColor(Qt::lightGray)).value<QColor>());
        cell->setCornerRadius(m_itemCornerRadius);
        cell->setContentMode(platform::ImageView::ScaleAspectFill);
        if (m.contains(QStringLiteral("source")))
            cell->setSource(m.value(QStringLiteral("source")).toUrl());
        addSubview(cell);
        m_cells.append(cell);
    }
    // -1 never equals a real width, so the next layoutSubviews runs a full pass even when the
    // width did not change.
    m_laidOutWidth = -1;
    setNeedsLayout();
}

void ImageCollectionView::layoutSubviews() {
    platform::ScrollView::layoutSubviews();
    // A pass runs only when the width differs from the one last laid out; a height change alone
    // reuses the cached frames.
    if (!qFuzzyCompare(m_laidOutWidth, width())) {
        m_laidOutWidth = width();
        m_layout.prepareLayout();
        ++m_passes;
        const QSizeF content = m_layout.collectionViewContentSize();
        // The top inset is added to the content height and to each cell position, but the layout
        // itself never sees it.
        setContentSize(QSizeF(content.width(), content.height() + m_topInset));
        const auto& attributes = m_layout.cachedAttributes();
        // Cells are matched to attributes by index, and both loops stop at the shorter list, so a
        // count mismatch reads past neither.
        for (int i = 0; i < attributes.size() && i < m_cells.size(); ++i)
            m_cells[i]->setPosition(attributes[i].frame.topLeft() + QPointF(0, m_topInset));
        for (int i = 0; i < attributes.size() && i < m_cells.size(); ++i)
            m_cells[i]->setSize(attributes[i].frame.size());
    }
    showVisibleCells();
}

void ImageCollectionView::showVisibleCells() {
    // Only the cells in the visible part are drawn, answered from the cached frames.
    const QRectF visible(contentOffset() - QPointF(0, m_topInset), size());
    // All cells are hidden first; only those whose cached frames meet the visible rect are shown
    // again.
    for (platform::ImageView* cell : std::as_const(m_cells))
        cell->setVisible(false);
    for (const LayoutAttributes& a : m_layout.layoutAttributesForElementsInRect(visible))
        if (a.indexPath.item < m_cells.size())
            m_cells[a.indexPath.item]->setVisible(true);
}

} // namespace ui
