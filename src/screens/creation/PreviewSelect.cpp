/*
 * Lays the current album's arts out in a horizontal scroll strip and keeps cells only near its
 * visible part. reloadData reads the album and the art under work. layoutItems fills m_itemX with
 * each row's left edge and sets the content size, and showVisibleCells makes or drops cells from
 * those edges on every scroll. select widens the chosen item under a spring and swaps which art
 * has its pictures loaded. scrollToSelected centres the selected item and sets m_didLoad.
 */
#include "screens/creation/PreviewSelect.h"

#include "app/state/NotificationNames.h"
#include "app/state/STVHome.h"
#include "platform/NotificationCenter.h"
#include "platform/Picture.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Gestures.h"

#include <algorithm>

namespace screens {

using platform::Animator;

PreviewSelectCell::PreviewSelectCell(QQuickItem* parent)
    : View(parent)
    , m_imgV(new platform::ImageView(this)) {
    m_imgV->setContentMode(platform::ImageView::ScaleAspectFill);
    m_imgV->setCornerRadius(8);
    m_imgV->setClipsToBounds(true);
    m_imgV->setUserInteractionEnabled(false);
    m_imgV->setBackgroundColor(QColor(128, 128, 128, 40));
}

void PreviewSelectCell::layoutSubviews() {
    m_imgV->setPosition({0, 0});
    m_imgV->setSize(size());
}

void PreviewSelectCell::show(const ModelPtr& art) {
    m_art = art;
    // Cleared first, so a cell given another art never keeps the old picture while the new one is
    // on its way.
    m_imgV->setImage(QImage());
    if (!art)
        return;
    if (!art->imageOutput.isNull()) {
        const QSizeF size = platform::pointSize(art->imageOutput);
        // Scaled to 300 wide at the output's aspect: a 1000 × 500 point output becomes 300 × 150.
        m_imgV->setImage(
            platform::stretchTo(art->imageOutput, QSizeF(300, 300 * size.height() / size.width())));
        return;
    }
    // An art of the album whose pictures are not loaded shows its preview picture.
    QPointer<PreviewSelectCell> self(this);
    // Held weakly, so a pending preview load does not keep the art alive; the reply is dropped
    // once the art is gone.
    std::weak_ptr<Model> shown = art;
    art->loadPreview([self, shown](const QImage& preview) {
        // A cell that shows another art by now ignores the late picture.
        if (self && !shown.expired() && self->m_art.lock() == shown.lock())
            self->m_imgV->setImage(preview);
    });
}

PreviewSelect::PreviewSelect(QQuickItem* parent)
    : View(parent)
    , m_col(new platform::ScrollView()) {
    m_col->setParent(this);
    connect(m_col, &platform::ScrollView::scrolled, this, &PreviewSelect::showVisibleCells);
}

QSizeF PreviewSelect::itemSize(const Model& art, bool selected) {
    if (!selected)
        return QSizeF(NARROW_WIDTH, ITEM_HEIGHT);
    const QSizeF output = art.imageOutput.isNull() ? art.imageSize : platform::pointSize(art.imageOutput);
    // Written as !(x > 0) so a NaN size falls back to narrow, as zero or negative ones do.
    // Example: a 1000 × 500 output gives 1000 × 48 / 500 + 24 = 120 wide.
    if (!(output.width() > 0) || !(output.height() > 0))
        return QSizeF(NARROW_WIDTH, ITEM_HEIGHT);
    return QSizeF(output.width() * ITEM_HEIGHT / output.height() + 24, ITEM_HEIGHT);
}

// Loaded on creation rather than on the first drawing: the layout shows the strip only when it holds arts.
void PreviewSelect::componentComplete() {
    View::componentComplete();
    m_col->setParentItem(this);
    platform::NotificationCenter::defaultCenter().addObserver(this, notification::albumChange,
                                                              [this](const auto&) { reloadData(); });
    reloadData();
}

void PreviewSelect::reloadData() {
    // Old cells belong to rows of the previous list (their tap closures capture the row), so all
    // are deleted before the arts change.
    qDeleteAll(m_cells);
    m_cells.clear();
    const AlbumPtr album = STVHome::shared().currentAlbum();
    m_arts = album ? album->models : ModelList{};
    const ModelPtr current = ModelManager::shared().model;
    // indexOf gives -1 when the art under work is not in this album, leaving nothing selected.
    m_selected = current ? int(m_arts.indexOf(current)) : -1;
    layoutItems();
    showVisibleCells();
    Q_EMIT selectionChanged();
    // With no width yet the strip cannot be centred; layoutSubviews does it later while m_didLoad
    // is still false.
    if (width() > 0)
        scrollToSelected(false);
}

QRectF PreviewSelect::itemFrame(int row) const {
    const QSizeF size = itemSize(*m_arts[row], row == m_selected);
    return QRectF(QPointF(m_itemX.value(row), (height() - ITEM_HEIGHT) / 2), size);
}

void PreviewSelect::showVisibleCells() {
    // A strip's width of margin on either side: a flick shows pictures already there.
    const double left = m_col->contentOffset().x() - width();
    const double right = m_col->contentOffset().x() + 2 * width();
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        const QRectF frame = itemFrame(it.key());
        // Cells are dropped only two widths beyond the visible part, farther out than the band in
        // which they are made, so a small scroll back and forth does not rebuild them.
        if (frame.right() < left - width() || frame.left() > right + width()) {
            delete it.value();
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
    // m_itemX rises with row, so upper_bound finds the first item starting right of left. The row
    // before it may still reach across left, hence the -1, clamped to 0.
    const auto first = std::upper_bound(m_itemX.begin(), m_itemX.end(), left);
    for (int row = std::max(0, int(first - m_itemX.begin()) - 1); row < m_arts.size(); ++row) {
        const QRectF frame = itemFrame(row);
        if (frame.left() > right)
            break;
        if (m_cells.contains(row))
            continue;
        auto* c = new PreviewSelectCell(m_col->contentView());
        c->setObjectName(QStringLiteral("previewCell%1").arg(row));
        c->addGestureRecognizer(
            new platform::TapGestureRecognizer([this, row](platform::GestureRecognizer*) { select(row); }));
        platform::accessibility::setName(c, QStringLiteral("Art %1 of %2").arg(row + 1).arg(m_arts.size()));
        c->setPosition(frame.topLeft());
        c->setSize(frame.size());
        c->show(m_arts[row]);
        m_cells.insert(row, c);
    }
}

void PreviewSelect::layoutSubviews() {
    m_col->setPosition({0, 0});
    m_col->setSize(size());
    layoutItems();
    showVisibleCells();
    if (!m_didLoad)
        scrollToSelected(false);
}

void PreviewSelect::layoutItems() {
    // Side insets of half the strip, so the first and last item can sit in its middle.
    m_itemX.resize(m_arts.size());
    // Example: a 300-wide strip with three arts and row 1 selected at 120 wide gives edges 150,
    // 188 and 314, and a content width of 314 + 32 + 150 = 496.
    double x = width() / 2;
    for (int row = 0; row < m_arts.size(); ++row) {
        m_itemX[row] = x;
        x += itemSize(*m_arts[row], row == m_selected).width() + SPACING;
    }
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        const QRectF frame = itemFrame(it.key());
        it.value()->setPosition(frame.topLeft());
        it.value()->setSize(frame.size());
    }
    m_col->setContentSize(QSizeF(m_arts.isEmpty() ? 0 : x - SPACING + width() / 2, height()));
}

void PreviewSelect::scrollToSelected(bool animated) {
    const int row = m_selected >= 0 ? m_selected : 0;
    if (row >= m_arts.size() || width() <= 0)
        return;
    const QRectF frame = itemFrame(row);
    // Puts the item's centre in the strip's middle, never below 0: an item spanning 188 to 308 in
    // a 300-wide strip gives 248 − 150 = 98.
    const double offset = std::max(0.0, frame.center().x() - width() / 2);
    const auto apply = [this, offset] { m_col->setContentOffset(QPointF(offset, 0)); };
    if (animated)
        Animator::spring(0.5, apply);
    else
        apply();
    // Once set, layoutSubviews and the end of a select animation stop re-centring.
    m_didLoad = true;
    Q_EMIT centred();
}

void PreviewSelect::select(int row) {
    if (row < 0 || row >= m_arts.size())
        return;
    // Read before and after selectArt so that the art left behind can be told apart from the
    // chosen one.
    const ModelPtr previous = ModelManager::shared().model;
    m_selected = row;
    // The new selection grows and the old one narrows, so every edge is laid out again inside the
    // spring.
    Animator::spring(
        0.5, [this] { layoutItems(); },
        [this](bool) {
            if (!m_didLoad)
                scrollToSelected(true);
        });
    // Cells that the wider item brings into the strip appear at their place, outside the animation.
    showVisibleCells();
    STVHome::shared().selectArt(row);
    const ModelPtr chosen = ModelManager::shared().model;
    // The result screen shows the chosen art's pictures: they are loaded now, and the art left behind
    // gives its memory back.
    if (previous && previous != chosen)
        previous->unloadPictures();
    if (chosen)
        chosen->loadPictures();
    if (PreviewSelectCell* c = m_cells.value(row))
        c->show(chosen);
    Q_EMIT selectionChanged();
    platform::NotificationCenter::defaultCenter().post(notification::resultModelSet);
}

} // namespace screens
