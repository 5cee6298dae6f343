/*
 * Drives the home gallery grid from the home state's current album. firstDraw sizes the grid,
 * registers the gallery as the selection delegate and subscribes to album, index and mode
 * notifications; reload then keeps the row count and the list of shown arts in step with the
 * album. Cell pictures arrive asynchronously from HomeArtThumbnails, with at most one pending
 * ticket per cell in m_tickets, cancelled when the cell is reused, scrolls off or the gallery is
 * destroyed. Each cell gets a SelectionCover whose opacity follows the selection. In view mode a
 * tap opens the result screen instead of selecting.
 */
#include "screens/home/HomeImageCollection.h"

#include "app/state/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screens.h"
#include "screens/home/HomeContext.h"
#include "screens/home/HomeNavigation.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

namespace screens {

using platform::Animator;
using platform::NotificationCenter;

// Returns the flag by reference, so reload can both read the one stored in STVHome and set it.
bool& galleryFirstShow() {
    return STVHome::galleryFirstShow();
}

namespace {

// The mark of a selected art: a purple disc with a white tick.
class DoneBadge : public platform::View {
public:
    using platform::View::View;
    // The tick is placed in fractions of the width, so it scales with the badge: for the 24-point
    // badge it starts at (6.72, 12.48) and the stroke is 2.4 wide. It is drawn in the tint colour,
    // or white when none is set.
    void paint(QPainter* painter) override {
        paintBackground(painter);
        QPainterPath tick;
        const qreal s = width();
        tick.moveTo(s * 0.28, s * 0.52);
        tick.lineTo(s * 0.44, s * 0.67);
        tick.lineTo(s * 0.73, s * 0.36);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(tintColor().isValid() ? tintColor() : QColor(Qt::white), s * 0.1, Qt::SolidLine,
                             Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(tick);
    }
};

// The selection cover: the overlay colour over the whole cell and the badge at its bottom-right corner.
class SelectionCover : public platform::View {
public:
    // Starts hidden (opacity 0) and above the cell's picture (z 5); updateCover fades it to 1 for
    // a selected row. The badge is a 24-point disc, since its corner radius of 12 is half its
    // side.
    explicit SelectionCover(QQuickItem* parent)
        : platform::View(parent)
        , badge(new DoneBadge(this)) {
        setObjectName(QStringLiteral("backDrop"));
        setCornerRadius(8);
        setZ(5);
        setOpacity(0);
        badge->setSize({24, 24});
        badge->setCornerRadius(12);
        badge->setTintColor(Qt::white);
    }
    DoneBadge* badge;

protected:
    // Keeps the badge 6 points in from the right and bottom edges; for a 120 by 160 cell it sits
    // at (90, 130).
    void layoutSubviews() override { badge->setPosition({width() - 6 - 24, height() - 6 - 24}); }
};

void post(QLatin1String name) {
    NotificationCenter::defaultCenter().post(name);
}

} // namespace

HomeImageCollection::HomeImageCollection(QQuickItem* parent)
    : ImageCollection(parent) {}

// Cancels each thumbnail request still pending, of which there is at most one per cell.
HomeImageCollection::~HomeImageCollection() {
    for (const auto& ticket : std::as_const(m_tickets))
        HomeArtThumbnails::cancel(ticket);
}

// The selected rows of this grid; HomeLibraryTool reads them through the home state to decide
// whether to show the toolbar.
std::optional<QList<int>> HomeImageCollection::indexPathsForSelectedItems() const {
    return selectedRows();
}

void HomeImageCollection::firstDraw() {
    ImageCollection::firstDraw();
    const platform::ViewController* owner = platform::owningViewController(this);
    // Six columns on a pad and three otherwise. With no owning screen, the window width is
    // compared with the pad width instead.
    const bool pad =
        owner ? owner->isPad() : (window() && window()->width() >= platform::WindowHost::padWidth);
    setNumberOfColumn(pad ? 6 : 3);
    colDelegate = this;
    setTopInset(32);
    allowsMultipleSelection = true;
    HomeContext::current().home->setSelectedDelegate(this);

    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, notification::albumChange,
                       [this](const platform::Notification& n) { reload(n); });
    center.addObserver(this, notification::homeIndexChange,
                       [this](const platform::Notification& n) { reload(n); });
    center.addObserver(this, notification::homeModeChange,
                       [this](const platform::Notification&) { settingSelection(); });
    // The album is resolved before the first count, so m_shown starts as the rows first drawn;
    // reload compares against it to decide whether to clear the selection.
    refreshAlbum();
    m_shown = m_album ? m_album->models : ModelList{};
    setNumberOfItems(int(m_shown.size()));
    reloadData();
}

void HomeImageCollection::refreshAlbum() {
    STVHome& home = *HomeContext::current().home;
    AlbumPtr album = home.currentAlbum();
    if (!album) {
        // The chosen album went away (deleted): the gallery falls back to "All Images".
        home.index = 0;
        album = home.currentAlbum();
    }
    m_album = album;
}

// Null for a row outside the album or when no album is shown; callers then leave the cell blank or
// use the default size.
ModelPtr HomeImageCollection::artAt(int row) const {
    if (!m_album || row < 0 || row >= m_album->models.size())
        return nullptr;
    return m_album->models.at(row);
}

// The notification's object may carry one art whose picture was rewritten, or a list of changed
// arts. With a list, the grid is redrawn only when one of those arts is in the album shown. With
// neither, the grid is redrawn unless galleryFirstShow is false; in that case only the count
// changes and the flag is set again.
void HomeImageCollection::reload(const platform::Notification& notification) {
    refreshAlbum();
    if (notification.object.metaType() == QMetaType::fromType<ModelPtr>())
        refreshPicture(notification.object.value<ModelPtr>());
    // A selection is rows of the arts shown; it goes when they change (another album, arts added or
    // removed; "All Images" is made afresh on every ask, so arts are compared). A change elsewhere in the
    // library (an album made from the add sheet while arts are selected for it) leaves the rows meaning the
    // same arts, and clearing them then would leave the new album nothing to take.
    const ModelList now = m_album ? m_album->models : ModelList{};
    if (now != m_shown)
        settingSelection();
    m_shown = now;
    // The count is set even when no redraw follows, so the number of rows always matches the
    // album.
    setNumberOfItems(int(now.size()));
    if (notification.object.metaType() == QMetaType::fromType<ModelList>()) {
        const ModelList arts = notification.object.value<ModelList>();
        for (const ModelPtr& art : arts) {
            const bool inAlbum =
                m_album && std::any_of(m_album->models.cbegin(), m_album->models.cend(),
                                       [&art](const ModelPtr& a) { return sameArt(a, art); });
            if (inAlbum) {
                reloadData();
                return;
            }
        }
        return;
    }
    // Example: after the result screen closes the flag is false, so the next plain reload only
    // sets the count and the flag, and the reload after that redraws.
    if (galleryFirstShow()) {
        reloadData();
    } else {
        galleryFirstShow() = true;
    }
}

void HomeImageCollection::refreshPicture(const ModelPtr& art) {
    // A kept art's preview file has just been written anew (the adjustments chosen on the result screen):
    // the small picture cached from the old file would show until the next launch.
    HomeArtThumbnails::shared().forget(art);
    // Only cells on screen are redrawn now; other rows fetch the new picture when they next
    // appear, because the cached entry was dropped.
    for (int row = 0; row < int(m_shown.size()); ++row)
        if (sameArt(m_shown.at(row), art))
            if (ImageCollectionCell* cell = cellForItem(row))
                setImage(row, cell);
}

// Clears the whole selection and fades out each visible cover; rows off screen get their cover set
// when they are next displayed.
void HomeImageCollection::settingSelection() {
    const QList<int> rows = selectedRows();
    for (int row : rows) {
        deselectItem(row);
        if (ImageCollectionCell* cell = cellForItem(row))
            updateCover(cell, true);
    }
}

void HomeImageCollection::setImage(int row, ImageCollectionCell* cell) {
    // A reused cell first drops its earlier request and shows blank until the new picture arrives,
    // so it never shows the previous row's art.
    HomeArtThumbnails::cancel(m_tickets.take(cell));
    cell->imgV()->setImage(QImage());
    const ModelPtr art = artAt(row);
    if (!art)
        return;
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The request is in device pixels, at least 1 by 1: a 100 by 150 image view at ratio 3 asks
    // for 300 by 450.
    const QSize pixels = (cell->imgV()->size() * scale).toSize().expandedTo(QSize(1, 1));
    const QPointer<ImageCollectionCell> target(cell);
    const QString albumId = m_album ? m_album->id : QString();
    // The row and album id are captured so that the callback can check the cell still shows the
    // same row of the same album.
    const QPointer<HomeImageCollection> self(this);
    m_tickets.insert(
        cell,
        HomeArtThumbnails::shared().request(art, pixels, [self, target, row, albumId](const QImage& picture) {
            // A cell reused for another row (or another album) drops a late picture.
            if (!self || !target || target->row != row || !self->m_album || self->m_album->id != albumId)
                return;
            target->imgV()->setImage(picture);
        }));
}

QSizeF HomeImageCollection::naturalSize(int row) {
    const ModelPtr art = artAt(row);
    // Gives 100 by 100 for a row with no art, so the layout still has a shape to place.
    return art ? art->imageSize : QSizeF(100, 100);
}

void HomeImageCollection::configureCell(ImageCollectionCell* cell, int row) {
    ImageCollection::configureCell(cell, row);
    ensureCover(cell);
}

void HomeImageCollection::willDisplayCell(ImageCollectionCell* cell, int row) {
    ImageCollection::willDisplayCell(cell, row);
    // On display the cover is set without animation, so a recycled cell shows its new row's
    // selection at once.
    ensureCover(cell);
    updateCover(cell, false);
}

void HomeImageCollection::didEndDisplayingCell(ImageCollectionCell* cell, int row) {
    ImageCollection::didEndDisplayingCell(cell, row);
    // Stops the picture load of a cell that leaves the screen.
    HomeArtThumbnails::cancel(m_tickets.take(cell));
}

// Creates the cover once per cell and marks the cell for layout so the cover gets sized. The
// colours are applied on every call, so a new coverColor or badgeColor reaches cells that already
// exist.
void HomeImageCollection::ensureCover(ImageCollectionCell* cell) {
    if (!cell->cover) {
        auto* cover = new SelectionCover(cell);
        cell->cover = cover;
        cell->setNeedsLayout();
    }
    auto* cover = static_cast<SelectionCover*>(cell->cover.data());
    cover->setBackgroundColor(m_coverColor);
    cover->badge->setBackgroundColor(m_badgeColor);
}

void HomeImageCollection::updateCover(ImageCollectionCell* cell, bool animated) {
    if (!cell->cover)
        return;
    // Opacity is 1 for a selected row and 0 otherwise, animated with a 0.25 spring after a tap or
    // a clear.
    const qreal alpha = isSelected(cell->row) ? 1 : 0;
    platform::View* cover = cell->cover;
    if (animated)
        Animator::spring(0.25, [cover, alpha] { cover->setOpacity(alpha); });
    else
        cover->setOpacity(alpha);
}

// In edit mode a tap toggles the selection. In view mode the art is chosen in the home state, the
// result screen opens, and returning false stops the grid from selecting the row.
bool HomeImageCollection::shouldSelectItem(int row) {
    STVHome& home = *HomeContext::current().home;
    if (home.mode == STVHome::Mode::edit)
        return true;
    home.selectArt(row);
    openResultScreen(this);
    return false;
}

void HomeImageCollection::didSelectItem(int row) {
    ImageCollectionCell* cell = cellForItem(row);
    // Rows without a visible cell or cover are skipped, and then homeImageSelect is not posted.
    if (!cell || !cell->cover)
        return;
    updateCover(cell, true);
    cell->layoutIfNeeded();
    // Tells the toolbar to check again whether any row is selected.
    post(notification::homeImageSelect);
}

void HomeImageCollection::didDeselectItem(int row) {
    didSelectItem(row); // the cover follows the selection either way
}

void HomeImageCollection::setMode(STVHome::Mode mode) {
    HomeContext::current().home->mode = mode;
    post(notification::homeModeChange);
}

// The order matters: the mode change clears any selection through settingSelection, then the
// pressed row is selected and its cover shown at once, and only after that is the select
// notification posted inside a 0.25 spring.
void HomeImageCollection::longPressBegan(int row) {
    setMode(STVHome::Mode::edit); // clears any selection
    selectItem(row);
    if (ImageCollectionCell* cell = cellForItem(row))
        updateCover(cell, false);
    Animator::spring(0.25, [] { post(notification::homeImageSelect); });
}

void HomeImageCollection::touchesEnded(const QList<QPointF>& scenePoints) {
    ImageCollection::touchesEnded(scenePoints);
    if (scenePoints.isEmpty())
        return;
    // A touch that ends off every cell (itemAt below zero) leaves edit mode; only the first point
    // is tested.
    if (itemAt(mapFromScene(scenePoints.first())) < 0)
        setMode(STVHome::Mode::view);
}

} // namespace screens
