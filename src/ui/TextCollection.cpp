/*
 * Builds a horizontal row of text chips that can be picked one at a time, with a marker view
 * sliding under the chosen chip, or shown as plain labels. TextCollection keeps the texts, icons
 * and fonts given by setItems, and reloadData rebuilds one TextCollectionCell per item inside a
 * TextCollectionView scroll view, placed left to right and sized from its text. In single mode
 * each cell gets a tap recognizer; a tap restyles the old and new cells, stores the index, tells
 * the delegate and moves the marker. A cell stacks an optional left icon, a spacer, the label, a
 * spacer and an optional right icon, centred in its big view. reloadData does nothing until the
 * view has loaded, so firstDraw places the views and then reloads.
 */
#include "ui/TextCollection.h"

#include "platform/Queues.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace ui {

using platform::Animator;
using platform::View;

QImage checkImage(int size) {
    QImage image(size * 2, size * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, size * 0.28, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal s = size * 2;
    QPainterPath path;
    path.moveTo(s * 0.2, s * 0.52);
    path.lineTo(s * 0.42, s * 0.74);
    path.lineTo(s * 0.8, s * 0.28);
    p.drawPath(path);
    return image;
}

// ---- TextCollectionCell

TextCollectionCell::TextCollectionCell(QQuickItem* parent)
    : View(parent)
    , m_bigView(new View(this))
    , m_stackView(new platform::StackView())
    , m_removeButton(new View(this))
    , m_leftIcon(new platform::ImageView())
    , m_rightIcon(new platform::ImageView())
    , m_spaceLeftIcon(new View())
    , m_spaceRightIcon(new View()) {
    // The remove button stays hidden and takes no touches; styleCell hides it again on every
    // restyle.
    m_removeButton->setVisible(false);
    m_removeButton->setUserInteractionEnabled(false);
    // Template images draw in the tint colour set by setIconColor; they start invisible, and
    // showIcons fades them in.
    for (platform::ImageView* icon : {m_leftIcon, m_rightIcon}) {
        icon->setTemplate(true);
        icon->setOpacity(0);
    }
    // These children are owned through the QObject parent only, so they live as long as the cell
    // while outside the visual tree; setLabel puts them into the stack.
    m_stackView->setParent(this);
    for (QQuickItem* i :
         {static_cast<QQuickItem*>(m_leftIcon), static_cast<QQuickItem*>(m_rightIcon),
          static_cast<QQuickItem*>(m_spaceLeftIcon), static_cast<QQuickItem*>(m_spaceRightIcon)})
        i->setParent(this);
}

// Setting the same label again does nothing. Otherwise the stack is emptied and refilled in a
// fixed order, left icon, spacer, label, spacer, right icon, and the icon sizes are recomputed
// because they follow the label's height.
void TextCollectionCell::setLabel(platform::Label* label) {
    if (m_label == label)
        return;
    m_label = label;
    m_stackView->setParentItem(m_bigView);
    // Detaches every arranged item, the previous label included; that label stays owned by the
    // collection.
    for (QQuickItem* i : m_stackView->childItems())
        i->setParentItem(nullptr);
    m_leftIcon->setParentItem(m_stackView);
    m_spaceLeftIcon->setParentItem(m_stackView);
    label->setParentItem(m_stackView);
    m_spaceRightIcon->setParentItem(m_stackView);
    m_rightIcon->setParentItem(m_stackView);
    applyIconWidths();
    setNeedsLayout();
    platform::accessibility::contentTextChanged(label); // the chip is named by its label
}

void TextCollectionCell::setIcon(const QImage& icon) {
    m_leftIcon->setImage(icon);
    m_rightIcon->setImage(icon);
}

void TextCollectionCell::setIconColor(const QColor& color) {
    m_leftIcon->setTintColor(color);
    m_rightIcon->setTintColor(color);
}

// Shown icons are squares as high as the label, hidden ones have zero width, and spacers are 5 or
// 0. A 15 high label with only the left icon adds 15 + 5 = 20, the same h + 5 that layoutSubviews
// counts.
void TextCollectionCell::applyIconWidths() {
    const qreal h = m_label ? m_label->implicitHeight() : 0;
    m_leftIcon->setImplicitWidth(m_leftShown ? h : 0);
    m_leftIcon->setImplicitHeight(h);
    m_rightIcon->setImplicitWidth(m_rightShown ? h : 0);
    m_rightIcon->setImplicitHeight(h);
    m_spaceLeftIcon->setImplicitWidth(m_leftShown ? 5 : 0);
    m_spaceRightIcon->setImplicitWidth(m_rightShown ? 5 : 0);
    // (An empty implicit width must still count as none for the stack.)
    for (QQuickItem* i :
         {static_cast<QQuickItem*>(m_leftIcon), static_cast<QQuickItem*>(m_rightIcon),
          static_cast<QQuickItem*>(m_spaceLeftIcon), static_cast<QQuickItem*>(m_spaceRightIcon)})
        if (i->implicitWidth() == 0)
            i->setWidth(0);
}

void TextCollectionCell::showIcons(bool left, bool right, bool animated) {
    m_leftShown = left;
    m_rightShown = right;
    if (!animated) {
        applyIconWidths();
        layoutIfNeeded();
        m_leftIcon->setOpacity(left ? 1 : 0);
        m_rightIcon->setOpacity(right ? 1 : 0);
        return;
    }
    Animator::spring(0.25, [this] {
        applyIconWidths();
        layoutIfNeeded();
    });
    Animator::animate(
        0.15, Animator::Curve::EaseInOut,
        [this, left, right] {
            m_leftIcon->setOpacity(left ? 1 : 0);
            m_rightIcon->setOpacity(right ? 1 : 0);
        },
        {}, 0.1);
}

// The big view fills the cell; the stack is as wide as the label plus h + 5 for each shown icon,
// and centred. A 100×32 cell with a 50×15 label and both icons gives a 90×15 stack at (5, 8.5).
void TextCollectionCell::layoutSubviews() {
    m_bigView->setPosition({0, 0});
    m_bigView->setSize(size());
    if (!m_label)
        return;
    const qreal h = m_label->implicitHeight();
    qreal w = m_label->implicitWidth();
    if (m_leftShown)
        w += h + 5;
    if (m_rightShown)
        w += h + 5;
    m_stackView->setSize({w, h});
    m_stackView->setPosition({(width() - w) / 2, (height() - h) / 2});
    m_stackView->layoutIfNeeded();
}

// ---- TextCollectionView

bool TextCollectionView::pointInside(const QPointF& point) const {
    // Each chip is tested in its own coordinates, so a touch on a chip drawn outside the scroll
    // view's bounds (clipping is off) still lands; otherwise the scroll view's own test decides.
    for (const QQuickItem* chip : contentView()->childItems())
        if (platform::subviewContains(chip, mapToItem(chip, point)))
            return true;
    return platform::ScrollView::pointInside(point);
}

// ---- TextCollection

TextCollection::TextCollection(QQuickItem* parent)
    : View(parent)
    , m_collectionView(new TextCollectionView())
    , m_selecterView(new View()) {
    // QObject ownership only; both views join the visual tree in firstDraw.
    m_collectionView->setParent(this);
    m_selecterView->setParent(this);
    setImplicitHeight(m_height); // a layout that sets no height gets the row's
    // Items without their own font in setItems use this 12 px bold font.
    font = QFont();
    font.setPixelSize(12);
    font.setBold(true);
    // The positive colours are chosen against the appearance once, here; this code does not change
    // them on later style changes.
    const bool dark = platform::InterfaceStyle::shared().isDark();
    itemColorPositive = dark ? Qt::black : Qt::white;
    strokeColorPositive = itemColorPositive;
    // Colours set by a layout follow the appearance: restyle once the layout's bindings have been updated.
    connect(&platform::InterfaceStyle::shared(), &platform::InterfaceStyle::changed, this, [this] {
        // The queued block holds a guarded pointer, so it does nothing if the collection is gone
        // before it runs; only single mode is restyled.
        QPointer<TextCollection> self(this);
        platform::mainQueue().async([self] {
            if (self && self->m_mode == CollectionMode::single)
                for (int row = 0; row < self->m_cells.size(); ++row)
                    self->styleCell(row, row == self->m_singleIndex, false);
        });
    });
    // Drag start records the marker's x and the content offset; didScroll shifts the marker by the
    // offset's change. Marker 40 at offset 0, then offset 30: marker at 10.
    m_collectionView->willBeginDragging = [this](platform::ScrollView* sv) {
        m_beginLead = m_selecterView->x();
        m_beginOffsetX = sv->contentOffset().x();
    };
    m_collectionView->didScroll = [this](platform::ScrollView* sv) {
        // The selection moves with the chips while they are dragged and while they glide on.
        if (sv->isDragging() || sv->isDecelerating())
            m_selecterView->setX(m_beginLead - (sv->contentOffset().x() - m_beginOffsetX));
    };
}

// Hiding and detaching take the item off the screen at once, while deleteLater postpones freeing
// it until control returns to the event loop.
void TextCollection::retire(QQuickItem* item) {
    item->setVisible(false);
    item->setParentItem(nullptr);
    item->deleteLater();
}

// The row height is also the implicit height, and every change rebuilds the chips.
void TextCollection::setRowHeight(double h) {
    m_height = h;
    setImplicitHeight(h);
    reloadData();
}

void TextCollection::setInsetTL(const QPointF& inset) {
    m_insetTL = inset;
    m_insetLeft = inset.x();
    m_insetRight = inset.y();
    reloadData();
}

void TextCollection::setInsetRB(const QPointF& inset) {
    m_insetRB = inset;
    m_insetRight = inset.x();
    reloadData();
}

// Old labels are retired and one new label is made per text, using fonts[i] when present and set,
// else the collection font.
void TextCollection::setItems(const QStringList& texts, const QList<QImage>& icons,
                              const QList<std::optional<QFont>>& fonts) {
    m_items = texts;
    m_iconItems = icons;
    m_fontItems = fonts;
    for (platform::Label* label : std::as_const(m_labelItems))
        retire(label);
    m_labelItems.clear();
    for (int i = 0; i < texts.size(); ++i) {
        auto* label = new platform::Label();
        label->setParent(this);
        label->setText(texts[i]);
        label->setFont(i < fonts.size() && fonts[i] ? *fonts[i] : font);
        m_labelItems.append(label);
    }
    const QImage check = checkImage(12);
    // Pads the icons with a check mark so every label has one; styleCell sets the label and icon
    // only for rows both lists cover.
    while (m_iconItems.size() < m_labelItems.size())
        m_iconItems.append(check);
    reloadData();
    Q_EMIT itemsChanged();
}

void TextCollection::setMode(CollectionMode mode, CollectionPickStyle style, int single,
                             const QList<int>& multiple) {
    m_mode = mode;
    m_style = style;
    setSingleIndex(single);
    m_multipleIndex = multiple;
    // The delegate hears of the multiple selection only when it is non-empty, while setSingleIndex
    // always reports the single index.
    if (m_delegate && !multiple.isEmpty())
        m_delegate->textCollectionDidChangeSelection(multiple);
    reloadData();
}

// Notifies the delegate and emits selectionChanged even when the row is unchanged or -1.
void TextCollection::setSingleIndex(int row) {
    m_singleIndex = row;
    if (m_delegate)
        m_delegate->textCollectionDidSelect(row);
    Q_EMIT selectionChanged();
}

// A positive cellWidth wins; rows without a label get 80. Otherwise the text width rounded up,
// plus cellHugSpace on both sides, plus text height + 5 per icon flag: width 40.3, hug 10, height
// 14.2 and a left icon give 41 + 20 + 20 = 81.
QSizeF TextCollection::sizeForItem(int row) const {
    if (cellWidth > 0)
        return {cellWidth, m_height};
    if (row >= m_labelItems.size())
        return {80, m_height};
    const platform::Label* label = m_labelItems[row];
    const QFontMetricsF metrics(label->font());
    const qreal textHeight = std::ceil(metrics.height());
    qreal w = std::ceil(metrics.horizontalAdvance(label->text())) + 2 * cellHugSpace;
    if (hasLeftIcon)
        w += textHeight + 5;
    if (hasRightIcon)
        w += textHeight + 5;
    return {w, m_height};
}

// Uses the tint colour when it is valid; otherwise white in dark style, black in light.
QColor TextCollection::labelColor(bool selected) const {
    const QColor c = selected ? tintColorPositive : tintColorNegative;
    if (c.isValid())
        return c;
    return platform::InterfaceStyle::shared().isDark() ? Qt::white : Qt::black;
}

// With clipping off, chips and the marker can draw past the scroll view's bounds. The marker is
// added first, so at equal z it is drawn beneath the chips.
void TextCollection::firstDraw() {
    m_collectionView->setClipsToBounds(false);
    m_selecterView->setParentItem(this);
    m_collectionView->setParentItem(this);
    reloadData();
}

void TextCollection::reloadData() {
    if (!didLoad())
        return;
    // What the row count answer does besides counting.
    setBackgroundColor(m_style == CollectionPickStyle::highlight ? itemColorNegative
                                                                 : QColor(Qt::transparent));
    m_collectionView->setBackgroundColor(Qt::transparent);
    setHeight(m_height);
    // The 2 point inset matches the one moveMarker keeps around the chosen chip.
    m_selecterView->setPosition(m_collectionView->position() + QPointF(2, 2));

    // A reload may come from inside a chip's own tap (a delegate rebuilding the chips in answer to a
    // selection): the old cells leave the screen now and are freed once that event has been handled.
    for (TextCollectionCell* cell : std::as_const(m_cells))
        retire(cell);
    m_cells.clear();
    // Chips run from the left inset, separated by minimumLineSpacing; the last spacing is taken
    // off before the right inset. Inset 10, chips 60 and 80, spacing 8: x goes 10, 78, 166, then
    // 158.
    qreal x = m_insetLeft;
    for (int row = 0; row < m_items.size(); ++row) {
        auto* cell = new TextCollectionCell();
        const QSizeF size = sizeForItem(row);
        cell->setPosition({x, 0});
        cell->setSize(size);
        m_collectionView->addSubview(cell);
        m_cells.append(cell);
        x += size.width() + minimumLineSpacing;
        // In single mode styleCell sets the label; in the other mode the cell gets its label only,
        // with no tap or styling.
        if (m_mode == CollectionMode::single) {
            cell->addGestureRecognizer(new platform::TapGestureRecognizer(
                [this](platform::GestureRecognizer* g) { selectSingleCellWithG(g); }));
            styleCell(row, row == m_singleIndex, false);
        } else if (row < m_labelItems.size()) {
            cell->setLabel(m_labelItems[row]);
        }
    }
    if (!m_items.isEmpty())
        x -= minimumLineSpacing;
    m_collectionView->setContentSize({x + m_insetRight, m_height});
    setNeedsLayout();
    // A selection index outside the rows, such as -1, leaves the marker where it is.
    if (m_singleIndex >= 0 && m_singleIndex < m_cells.size())
        moveMarker(m_singleIndex);
}

void TextCollection::styleCell(int row, bool selected, bool animated) {
    // Rows with no cell, such as a previous index of -1, are ignored.
    TextCollectionCell* cell = m_cells.value(row);
    if (!cell)
        return;
    if (row < m_labelItems.size() && row < m_iconItems.size()) {
        cell->setLabel(m_labelItems[row]);
        cell->setIcon(m_iconItems[row]);
    }
    cell->removeButton()->setVisible(false);
    platform::accessibility::setSelected(cell, selected);
    const QColor c = labelColor(selected);
    if (cell->label())
        cell->label()->setTextColor(c);
    cell->setIconColor(c);
    // Split fills the chip, stroke outlines it, and highlight styles neither because the marker
    // view carries the colour.
    if (m_style == CollectionPickStyle::split) {
        cell->bigView()->setBackgroundColor(selected ? itemColorPositive : itemColorNegative);
        cell->bigView()->setCornerRadius(cornerRadius());
    } else if (m_style == CollectionPickStyle::stroke) {
        cell->bigView()->setBorderWidth(strokeWidth);
        cell->bigView()->setBorderColor(selected ? strokeColorPositive : strokeColorNegative);
        cell->bigView()->setCornerRadius(cornerRadius());
    }
    // With hasIconPositiveOnly set, icons show only on the selected chip.
    const bool show = !hasIconPositiveOnly || selected;
    cell->showIcons(hasLeftIcon && show, hasRightIcon && show, animated);
}

void TextCollection::selectSingleCellWithG(platform::GestureRecognizer* g) {
    if (!g || !g->view())
        return;
    // The tapped view is looked up among the current cells; a tap on a cell that is no longer
    // listed, or while canSelect is off, is ignored.
    const int row = int(m_cells.indexOf(static_cast<TextCollectionCell*>(g->view())));
    if (row < 0 || !canSelect)
        return;
    Animator::spring(0.25, [this, row] {
        if (row == m_singleIndex)
            return;
        const int previous = m_singleIndex;
        // The new chip is styled before the old one, then the index is stored and reported before
        // the marker moves.
        styleCell(row, true, true);
        styleCell(previous, false, true);
        setSingleIndex(row);
        moveMarker(row);
    });
}

void TextCollection::moveMarker(int row) {
    TextCollectionCell* cell = m_cells.value(row);
    if (!cell)
        return;
    Animator::spring(0.25, [this, cell] {
        // Converts the cell's content x to the collection's coordinates: cell x 120, offset 50 and
        // list x 0 put the marker at 72.
        m_selecterView->setX(cell->x() - m_collectionView->contentOffset().x() + 2 + m_collectionView->x());
        m_selecterView->setWidth(cell->width() - 4);
        m_selecterView->setHeight(m_height - 4);
        m_selecterView->setBackgroundColor(
            m_style == CollectionPickStyle::highlight ? itemColorPositive : QColor(Qt::transparent));
        // Without a set radius the marker is a pill: a 36 high row gives a 32 high marker with
        // radius 16.
        m_selecterView->setCornerRadius(cellCornerRadius > 0 ? cellCornerRadius : m_height / 2 - 2);
    });
}

void TextCollection::layoutSubviews() {
    // Leading and trailing pinned to the list, `height` high, centred vertically.
    m_collectionView->setPosition({0, (height() - m_height) / 2});
    m_collectionView->setSize({width(), m_height});
}

} // namespace ui
