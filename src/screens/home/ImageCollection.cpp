/*
 * Implements a scrolling grid that keeps one reusable cell per row near the visible area. The
 * layout object gets this view both as its collection view and as its size delegate.
 * layoutSubviews prepares the layout again after any setter invalidated it or the width changed,
 * then updateVisibleCells asks it for frames around the scroll offset, pools the cells of rows
 * that left that area, and fills pooled or new cells for rows that entered it. Selection is a set
 * of row numbers changed by tapItem, and the touch handlers turn one still finger into a tap, or
 * into a long press once the hold timer fires.
 */
#include "screens/home/ImageCollection.h"

#include <QLineF>
#include <QTimer>

#include <algorithm>

namespace screens {

// ---- ImageCollectionCell

ImageCollectionCell::ImageCollectionCell(QQuickItem* parent)
    : platform::View(parent)
    , m_container(new platform::View(this))
    , m_imgV(new platform::ImageView(m_container))
    , m_stack(new platform::StackView(m_container)) {
    // The outer view and the clipped container share the 8-point radius, so the container's
    // background fills the same rounded shape.
    setCornerRadius(8);
    m_container->setCornerRadius(8);
    m_container->setClipsToBounds(true);
    m_container->setBackgroundColor(Qt::red); // until backColor is set: a cell nobody styled shows
    // With aspect fill and clipping, a picture whose ratio differs from the view's frame is
    // cropped rather than letterboxed.
    m_imgV->setContentMode(platform::ImageView::ScaleAspectFill);
    m_imgV->setClipsToBounds(true);
    m_imgV->setCornerRadius(6);
    m_stack->setAxis(platform::StackView::Vertical);
    m_stack->setDistribution(platform::StackView::Fill);
}

// Each call adds the given labels to the stack but does not remove labels added earlier. m_labels
// keeps only the latest list, and layoutSubviews sizes the stack from it.
void ImageCollectionCell::setLabels(const QList<platform::Label*>& labels) {
    m_labels = labels;
    for (platform::Label* label : labels)
        m_stack->addArrangedSubview(label);
    setNeedsLayout();
}

void ImageCollectionCell::setBackColor(const QColor& color) {
    m_container->setBackgroundColor(color);
}

// Negative insets shrink the picture view inside the cell. With the default insets (-8,-8) and
// (-8,-34), labelHeight 28 and a 150×200 cell, the picture sits at (8, 8) and is 150-8-8 = 134
// wide and 200-34-28 = 138 high.
void ImageCollectionCell::layoutSubviews() {
    const qreal w = width();
    const qreal h = height();
    m_container->setPosition({0, 0});
    m_container->setSize({w, h});
    m_imgV->setPosition({-imageHozInset.x(), -imageVezInset.x()});
    m_imgV->setSize({std::max<qreal>(0, w + imageHozInset.x() + imageHozInset.y()),
                     std::max<qreal>(0, h + imageVezInset.y() - labelHeight)});
    // The stack rises from 15 points above the bottom edge, one labelHeight per label: two labels
    // in a 200-high cell span y 129 to 185, inset 11 points on each side.
    const qreal stackHeight = labelHeight * m_labels.size();
    m_stack->setPosition({11, h - 15 - stackHeight});
    m_stack->setSize({std::max<qreal>(0, w - 22), stackHeight});
    // cover is a guarded pointer, null until someone sets it or after its view is destroyed; when
    // it is set it spans the whole cell.
    if (cover) {
        cover->setPosition({0, 0});
        cover->setSize({w, h});
    }
}

// ---- ImageCollection

ImageCollection::ImageCollection(QQuickItem* parent)
    : platform::ScrollView(parent)
    , m_holdTimer(new QTimer(this)) {
    // The layout calls back through both interfaces: it gets the item count and frame width from
    // the collection view, and item sizes from the delegate.
    m_layout.setCollectionView(this);
    m_layout.setDelegate(this);
    m_holdTimer->setSingleShot(true);
    // A single 500 ms shot: a press held still that long becomes a long press and can no longer
    // end as a tap.
    m_holdTimer->setInterval(500);
    connect(m_holdTimer, &QTimer::timeout, this, [this] {
        m_held = true;
        m_tapPossible = false;
        // The recorded scene point is mapped as the view stands now. A press between cells, or
        // outside the view's height, reports no long press.
        const int row = itemAt(mapFromScene(m_pressScene));
        if (row >= 0)
            longPressBegan(row);
    });
    // Each scroll runs the visibility pass again; the pass does nothing while a preparation is
    // pending.
    connect(this, &platform::ScrollView::scrolled, this, &ImageCollection::updateVisibleCells);
}

// The layout holds pointers back to this grid as collection view and delegate; they are cleared
// before the grid's members are torn down.
ImageCollection::~ImageCollection() {
    m_layout.setDelegate(nullptr);
    m_layout.setCollectionView(nullptr);
}

// Counts below one are ignored, so sizeForItemAt never divides by zero. An unchanged count neither
// invalidates nor signals.
void ImageCollection::setNumberOfColumn(int n) {
    if (n < 1 || n == m_numberOfColumn)
        return;
    m_numberOfColumn = n;
    invalidateLayout();
    Q_EMIT configChanged();
}

// Unlike the column count, this setter invalidates and signals on every call, even when the value
// is the same.
void ImageCollection::setTopInset(qreal inset) {
    m_topInset = inset;
    invalidateLayout();
    Q_EMIT configChanged();
}

void ImageCollection::setCellsPadding(const QPointF& p) {
    m_layout.setCellsPadding(p);
    invalidateLayout();
    Q_EMIT configChanged();
}

void ImageCollection::setContentPadding(const QPointF& p) {
    m_layout.setContentPadding(p);
    invalidateLayout();
    Q_EMIT configChanged();
}

// Negative counts become zero. Only the count and the signal change here; the layout and the cells
// are left alone until reloadData invalidates them.
void ImageCollection::setNumberOfItems(int n) {
    n = std::max(0, n);
    if (n == m_numberOfItems)
        return;
    m_numberOfItems = n;
    Q_EMIT itemsChanged();
}

QSizeF ImageCollection::sizeForItemAt(const ui::IndexPath& indexPath) {
    const int n = m_numberOfColumn;
    const qreal bounds = width();
    // The column width is the view width split by the column count, less fixed amounts: 400 points
    // over 2 columns gives 400/2 - 4 - 60 = 136.
    qreal w = bounds / n - 4 * (n - 1) - 60;
    // A grid narrower than the formula expects keeps the pictures' ratios instead of turning them over.
    if (w <= 0)
        w = 1;
    // Rows past the item count, a missing delegate, or a natural size with a zero or negative side
    // give a square item.
    if (indexPath.item < m_numberOfItems && colDelegate) {
        // The height follows the picture's ratio, adjusted by the insets. A 1000×1500 picture in a
        // 136-wide column is 204 high, and with the default insets (-34 and -8 subtracted) it
        // becomes 204+34+8 = 246.
        const QSizeF natural = colDelegate->naturalSize(indexPath.item);
        if (natural.width() > 0 && natural.height() > 0)
            return {w, w * natural.height() / natural.width() - m_imageVezInset.y() - m_imageHozInset.x()};
    }
    return {w, w};
}

// Pushes the column count to the layout and forces a preparation on the next layout pass.
void ImageCollection::firstDraw() {
    m_layout.setColumnsCount(m_numberOfColumn);
    invalidateLayout();
}

// This only marks the layout as stale. The preparation itself runs in layoutSubviews, and
// updateVisibleCells holds off until it has run.
void ImageCollection::invalidateLayout() {
    m_needsPrepare = true;
    setNeedsLayout();
}

// Every cell goes back to the pool and loses its picture, so the next visibility pass configures
// every row again. Selected rows at or past the item count are dropped.
void ImageCollection::reloadData() {
    const auto rows = m_visible.keys();
    for (int row : rows)
        recycle(row);
    m_selected.removeIf([this](int row) { return row >= m_numberOfItems; });
    invalidateLayout();
}

void ImageCollection::layoutSubviews() {
    platform::ScrollView::layoutSubviews();
    // Nothing is prepared before the view has loaded or while it has no width, because item widths
    // are derived from the width.
    if (!didLoad() || width() <= 0)
        return;
    // A preparation runs when something invalidated the layout or when the width differs from the
    // last prepared one. The content height adds topInset above the layout's own height.
    if (m_needsPrepare || !qFuzzyCompare(m_preparedWidth, width())) {
        m_needsPrepare = false;
        m_preparedWidth = width();
        m_layout.setColumnsCount(m_numberOfColumn);
        m_layout.prepareLayout();
        ++m_passes;
        const QSizeF content = m_layout.collectionViewContentSize();
        setContentSize({width(), content.height() + m_topInset});
        // A shorter content keeps no offset past its end.
        const qreal maxY = std::max<qreal>(0, contentSize().height() - height());
        if (contentOffset().y() > maxY)
            setContentOffset({contentOffset().x(), maxY});
        // Frames of cells that stay may have moved.
        const auto& attributes = m_layout.cachedAttributes();
        // Rows at or past the new attribute count (after the item count shrank) lose their cells.
        // The other rows move to their new frames, shifted down by topInset.
        const auto rows = m_visible.keys();
        for (int row : rows) {
            if (row >= attributes.size()) {
                recycle(row);
                continue;
            }
            ImageCollectionCell* cell = m_visible.value(row);
            cell->setPosition(attributes[row].frame.topLeft() + QPointF(0, m_topInset));
            cell->setSize(attributes[row].frame.size());
        }
    }
    updateVisibleCells();
}

void ImageCollection::updateVisibleCells() {
    if (m_needsPrepare || !didLoad())
        return;
    // Half a screen above and below is prepared ahead, so pictures are there when their cells scroll in.
    const qreal overscan = height() / 2;
    // The area is in layout coordinates, which start below topInset. With offset 300, topInset 50
    // and height 800, it spans y = 300-50-400 = -150 to 1450.
    const QRectF area(contentOffset().x(), contentOffset().y() - m_topInset - overscan, width(),
                      height() + 2 * overscan);
    const QList<ui::LayoutAttributes> wanted = m_layout.layoutAttributesForElementsInRect(area);
    QSet<int> rows;
    rows.reserve(wanted.size());
    for (const ui::LayoutAttributes& a : wanted)
        rows.insert(a.indexPath.item);
    const auto shown = m_visible.keys();
    // Leaving rows are pooled first, so their cells are available for the rows that enter in this
    // same pass.
    for (int row : shown)
        if (!rows.contains(row))
            recycle(row);
    for (const ui::LayoutAttributes& a : wanted) {
        const int row = a.indexPath.item;
        if (m_visible.contains(row))
            continue;
        // Pooled cells are taken from the end. A new cell is made only when the pool is empty, and
        // that is what cellsMade counts.
        ImageCollectionCell* cell = m_reuse.isEmpty() ? makeCell() : m_reuse.takeLast();
        cell->row = row;
        cell->col = this;
        // Named by its row, so scripted demos (velumo --tap artCell0) reach an art as a finger would.
        cell->setObjectName(QStringLiteral("artCell%1").arg(row));
        cell->setPosition(a.frame.topLeft() + QPointF(0, m_topInset));
        cell->setSize(a.frame.size());
        m_visible.insert(row, cell);
        // The frame is set before configureCell, because configureCell lays the cell out so that
        // the picture view has its size when the delegate is asked for the picture. The cell is
        // shown only after both hooks.
        configureCell(cell, row);
        willDisplayCell(cell, row);
        cell->setVisible(true);
    }
}

// A row without a cell is a no-op. The cell keeps its labels and parent but loses its row, name
// and picture, and then waits hidden in the pool; cells are not deleted here.
void ImageCollection::recycle(int row) {
    ImageCollectionCell* cell = m_visible.take(row);
    if (!cell)
        return;
    didEndDisplayingCell(cell, row);
    cell->row = -1;
    cell->setObjectName(QString());
    cell->setVisible(false);
    cell->imgV()->setImage(QImage());
    m_reuse.append(cell);
}

// Cells are made without a parent and added as subviews of the scroll view.
ImageCollectionCell* ImageCollection::makeCell() {
    auto* cell = new ImageCollectionCell();
    ++m_cellsMade;
    addSubview(cell);
    return cell;
}

// The grid's settings are copied onto the cell on every configuration, so a changed property
// reaches each cell the next time its row is configured.
void ImageCollection::configureCell(ImageCollectionCell* cell, int row) {
    cell->imageHozInset = m_imageHozInset;
    cell->imageVezInset = m_imageVezInset;
    cell->labelHeight = m_labelHeight;
    cell->setBackColor(m_cellColor);
    // The picture view gets its frame now: the delegate decodes the picture at that size.
    cell->layoutIfNeeded();
    if (colDelegate)
        colDelegate->setImage(row, cell);
    cell->col = this;
    const QStringList texts = colDelegate ? colDelegate->texts(row) : QStringList();
    const auto& labels = cell->labels();
    // Texts and labels pair up by index. Extra texts are dropped, and extra labels keep whatever
    // text a previous row gave them.
    for (int i = 0; i < labels.size() && i < texts.size(); ++i)
        labels[i]->setText(texts[i]);
    cell->setNeedsLayout();
}

// Empty hooks for subclasses. The first runs after configureCell when a row gets a cell; the
// second runs just before a cell is pooled.
void ImageCollection::willDisplayCell(ImageCollectionCell*, int) {}
void ImageCollection::didEndDisplayingCell(ImageCollectionCell*, int) {}

// By default, a tap may select any row.
bool ImageCollection::shouldSelectItem(int) {
    return true;
}

// The hash has no order, so the cells are sorted by row.
QList<ImageCollectionCell*> ImageCollection::visibleCells() const {
    QList<ImageCollectionCell*> cells = m_visible.values();
    std::sort(cells.begin(), cells.end(), [](auto* a, auto* b) { return a->row < b->row; });
    return cells;
}

// Converts layout coordinates into this view's: down by topInset, and up and left by the scroll
// offset. The result is empty while a preparation is pending or for rows without attributes.
QRectF ImageCollection::frameOfItem(int row) const {
    const auto& attributes = m_layout.cachedAttributes();
    if (m_needsPrepare || row < 0 || row >= attributes.size())
        return {};
    return attributes[row].frame.translated(-contentOffset().x(), m_topInset - contentOffset().y());
}

// Only rows that currently have a cell are tested, and points above or below the view never hit.
// Rows held in the overscan band outside the view are therefore not found.
int ImageCollection::itemAt(const QPointF& point) const {
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it) {
        const QRectF frame = frameOfItem(it.key());
        if (frame.contains(point) && point.y() >= 0 && point.y() <= height())
            return it.key();
    }
    return -1;
}

// A row above the top is brought down to the top with topInset extra room, and a row below is
// brought up to the bottom edge. For example, a frame top of -120 with topInset 50 moves the
// offset up by 170. The offset is then clamped to the scrollable range.
void ImageCollection::scrollToItem(int row) {
    const QRectF frame = frameOfItem(row);
    if (frame.isEmpty())
        return;
    const qreal maxY = std::max<qreal>(0, contentSize().height() - height());
    qreal y = contentOffset().y();
    if (frame.top() < 0)
        y += frame.top() - m_topInset;
    else if (frame.bottom() > height())
        y += frame.bottom() - height();
    setContentOffset({contentOffset().x(), std::clamp<qreal>(y, 0, maxY)});
}

QList<int> ImageCollection::selectedRows() const {
    // A set has no order, so the rows are copied out and sorted.
    QList<int> rows(m_selected.cbegin(), m_selected.cend());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Programmatic selection: rows out of range are ignored, no hook runs, and in single selection the
// row replaces the whole set.
void ImageCollection::selectItem(int row) {
    if (row < 0 || row >= m_numberOfItems)
        return;
    if (!allowsMultipleSelection)
        m_selected.clear();
    m_selected.insert(row);
}

void ImageCollection::deselectItem(int row) {
    m_selected.remove(row);
}

// With multiple selection, tapping a selected row deselects it. In single selection, tapping the
// selected row runs didSelectItem again without deselecting it. The veto applies only to
// selecting. Other rows' didDeselectItem hooks run while the set is already empty.
void ImageCollection::tapItem(int row) {
    if (row < 0 || row >= m_numberOfItems)
        return;
    if (m_selected.contains(row) && allowsMultipleSelection) {
        m_selected.remove(row);
        didDeselectItem(row);
        return;
    }
    if (!shouldSelectItem(row))
        return;
    if (!allowsMultipleSelection) {
        const QList<int> others = selectedRows();
        m_selected.clear();
        for (int other : others)
            if (other != row)
                didDeselectItem(other);
    }
    m_selected.insert(row);
    didSelectItem(row);
}

QPointF ImageCollection::contentPointFromScene(const QPointF& scene) const {
    return mapFromScene(scene);
}

// More than one finger cancels any tap or long press. A single finger records its scene point and
// starts the hold timer.
void ImageCollection::touchesBegan(const QList<QPointF>& scenePoints) {
    if (scenePoints.size() != 1) {
        m_tapPossible = false;
        m_holdTimer->stop();
        return;
    }
    m_pressScene = scenePoints.first();
    m_tapPossible = true;
    m_held = false;
    m_holdTimer->start();
}

void ImageCollection::touchesMoved(const QList<QPointF>& scenePoints) {
    if (scenePoints.isEmpty())
        return;
    // The platform's tap tolerance: a finger that travels farther is scrolling.
    if (QLineF(m_pressScene, scenePoints.first()).length() > 10) {
        m_tapPossible = false;
        m_holdTimer->stop();
    }
}

// A tap is reported only if the finger stayed within the tolerance and no long press fired. The
// row is looked up at the release point.
void ImageCollection::touchesEnded(const QList<QPointF>& scenePoints) {
    m_holdTimer->stop();
    if (m_tapPossible && !m_held && !scenePoints.isEmpty()) {
        m_tapPossible = false;
        const int row = itemAt(contentPointFromScene(scenePoints.first()));
        if (row >= 0)
            tapItem(row);
    }
}

// A cancelled touch ends as neither a tap nor a long press.
void ImageCollection::touchesCancelled(const QList<QPointF>&) {
    m_holdTimer->stop();
    m_tapPossible = false;
}

} // namespace screens
