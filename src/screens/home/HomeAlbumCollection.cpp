/*
 * Builds the library page's horizontal album row and the cell it shares with the add-to-album
 * sheet. reload sizes the cell list to the album count plus two and refills every cell. A cell's
 * name and count show at once, but its tap, long-press and badge gestures are attached only when
 * its cover thumbnail arrives, or at once for an empty album. The selected row and the edit mode
 * live in the shared home state of HomeContext; changes post notifications that each drawn row
 * observes, so rings and badges follow them. Deleting goes through a confirmation alert and the
 * library manager.
 */
#include "screens/home/HomeAlbumCollection.h"

#include "app/state/NotificationNames.h"
#include "app/state/STVHome.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "screens/home/HomeAlbumSheets.h"
#include "screens/home/HomeContext.h"
#include "ui/AlertView.h"

#include <QPainter>
#include <QQuickWindow>

namespace screens {

using platform::Animator;
using platform::NotificationCenter;

namespace {

// Row geometry in points; the thumbnail request also uses kItemWidth, scaled by the window's pixel
// ratio.
constexpr qreal kItemWidth = 80;
constexpr qreal kSpacing = 28;
constexpr qreal kLeading = 20;

// The delete badge: a red disc with a white bar.
class DeleteBadge : public platform::View {
public:
    using platform::View::View;
    // The white bar spans the middle 40% of the badge's width at half its height, drawn over the
    // red background.
    void paint(QPainter* painter) override {
        paintBackground(painter);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        const qreal m = height() / 2;
        painter->drawLine(QPointF(width() * 0.3, m), QPointF(width() * 0.7, m));
    }
};

// Writes the shared mode and posts homeModeChange, so every observing row re-runs settingMode with
// animation.
void setMode(STVHome::Mode mode) {
    HomeContext::current().home->mode = mode;
    NotificationCenter::defaultCenter().post(notification::homeModeChange);
}

// Iterates a copy of the recognizer list, so removing them from the view does not alter the
// sequence being walked.
void removeGestures(platform::View* view) {
    const auto recognizers = view->gestureRecognizers();
    for (auto* g : recognizers)
        view->removeGestureRecognizer(g);
}

} // namespace

// Worked: 1 gives "1 image", 0 gives "0 images", 12 gives "12 images".
QString albumCountText(qsizetype count) {
    return count == 1 ? QStringLiteral("1 image") : QStringLiteral("%1 images").arg(count);
}

// ---- HomeAlbumCollectionCell

HomeAlbumCollectionCell::HomeAlbumCollectionCell(QQuickItem* parent)
    : platform::View(parent)
    , m_selector(new platform::View(this))
    , m_imageView(new platform::ImageView(m_selector))
    , m_empty(new platform::View(m_selector))
    , m_plus(new platform::Label(m_empty))
    , m_albumName(new platform::Label(this))
    , m_imageNum(new platform::Label(this))
    , m_deleteB(new DeleteBadge(this)) {
    // The selector clips picture and placeholder to a 16-point rounded square; its border, zero
    // until selected, is the selection ring.
    m_selector->setCornerRadius(16);
    m_selector->setClipsToBounds(true);
    m_imageView->setContentMode(platform::ImageView::ScaleAspectFill);
    m_imageView->setClipsToBounds(true);
    m_imageView->setCornerRadius(16);
    m_empty->setCornerRadius(16);
    m_plus->setText(QStringLiteral("+"));
    m_plus->setAlignment(int(Qt::AlignCenter));
    m_albumName->setObjectName(QStringLiteral("albumName"));
    m_imageNum->setObjectName(QStringLiteral("imageNum"));
    m_deleteB->setObjectName(QStringLiteral("deleteB"));
    m_deleteB->setCornerRadius(11);
    // The badge sits above the picture and starts hidden and disabled; setBadgeShown switches both
    // together.
    m_deleteB->setZ(2);
    m_deleteB->setOpacity(0);
    m_deleteB->setEnabled(false);
    reset();
}

// Run at creation and on each style change. The ring color depends on the caller: the album row
// passes Purple, the add sheet passes Gray_10 for its New Album cell.
void HomeAlbumCollectionCell::applyColors(bool dark, const QString& selectorColor) {
    using platform::InterfaceStyle;
    const InterfaceStyle& style = InterfaceStyle::shared();
    m_selector->setBorderColor(style.color(selectorColor, dark));
    m_selector->setBackgroundColor(style.color(QStringLiteral("Gray_10"), dark));
    m_empty->setBackgroundColor(style.color(QStringLiteral("Gray_5"), dark));
    m_plus->setTextColor(style.color(QStringLiteral("Purple"), dark));
    m_plus->setFont(style.font(QStringLiteral("Outfit-Medium"), 30));
    m_albumName->setTextColor(style.color(QStringLiteral("Adaptive_Black"), dark));
    m_albumName->setFont(style.font(QStringLiteral("Outfit-Medium"), 13));
    m_imageNum->setTextColor(style.color(QStringLiteral("Gray_50"), dark));
    m_imageNum->setFont(style.font(QStringLiteral("Outfit-Regular"), 11));
    m_deleteB->setBackgroundColor(style.color(QStringLiteral("Sub_Red"), dark));
}

// Run before every refill so a reused cell keeps no stale picture, pending thumbnail or gesture;
// without removing gestures, each reload would stack another tap and long press on the same cell.
void HomeAlbumCollectionCell::reset() {
    HomeArtThumbnails::cancel(ticket);
    ticket.reset();
    m_imageView->setImage(QImage());
    m_albumName->setText(QString());
    m_imageNum->setText(QString());
    m_imageView->setOpacity(1);
    m_empty->setOpacity(0);
    m_imageNum->setVisible(true);
    m_deleteB->setOpacity(0);
    m_deleteB->setEnabled(false);
    removeGestures(this);
    removeGestures(m_deleteB);
}

// The placeholder replaces the picture and the count is hidden. This cell never gets a tap on its
// badge, so settingMode never shows the badge here.
void HomeAlbumCollectionCell::setNewAlbumLook(std::function<void()> onTap) {
    m_imageView->setOpacity(0);
    m_empty->setOpacity(1);
    m_albumName->setText(QStringLiteral("New Album"));
    m_imageNum->setVisible(false);
    m_deleteB->setOpacity(0);
    addGestureRecognizer(new platform::TapGestureRecognizer(
        [onTap = std::move(onTap)](platform::GestureRecognizer*) { onTap(); }));
}

// A null album gives an empty name and "0 images".
void HomeAlbumCollectionCell::fill(const AlbumPtr& album, const QImage& picture) {
    m_imageView->setImage(picture);
    m_albumName->setText(album ? album->name : QString());
    m_imageNum->setText(albumCountText(album ? album->models.size() : 0));
}

// The ring is 3 points when selected and 0 otherwise, springing over 0.25 s when animated.
void HomeAlbumCollectionCell::setSelected(bool selected, bool animated) {
    m_selected = selected;
    const qreal width = selected ? 3 : 0;
    if (animated)
        Animator::spring(0.25, [this, width] { m_selector->setBorderWidth(width); });
    else
        m_selector->setBorderWidth(width);
}

// Enabled changes at once even when opacity animates, so a badge fading out no longer takes taps.
void HomeAlbumCollectionCell::setBadgeShown(bool shown, bool animated) {
    const qreal alpha = shown ? 1 : 0;
    m_deleteB->setEnabled(shown);
    if (animated)
        Animator::spring(0.25, [this, alpha] { m_deleteB->setOpacity(alpha); });
    else
        m_deleteB->setOpacity(alpha);
}

// Everything derives from the cell's width. For w = 80: a square picture of 80 by 80, the name at
// y 86, the count at y 104, and the 22 by 22 badge at (54, 4).
void HomeAlbumCollectionCell::layoutSubviews() {
    const qreal w = width();
    m_selector->setPosition({0, 0});
    m_selector->setSize({w, w});
    m_imageView->setPosition({0, 0});
    m_imageView->setSize({w, w});
    m_empty->setPosition({0, 0});
    m_empty->setSize({w, w});
    m_plus->setPosition({0, 0});
    m_plus->setSize({w, w});
    // The names may reach into the gap after the cell (the row's and the sheet's gaps are wider).
    m_albumName->setPosition({2, w + 6});
    m_albumName->setSize({w + 18, 18});
    m_imageNum->setPosition({2, w + 24});
    m_imageNum->setSize({w + 18, 15});
    m_deleteB->setPosition({w - 26, 4});
    m_deleteB->setSize({22, 22});
}

// ---- HomeAlbumCollection

HomeAlbumCollection::HomeAlbumCollection(QQuickItem* parent)
    : platform::ScrollView(parent) {
    // Recolors the existing cells when the interface style changes; cells made later get their
    // colors in reload.
    connect(&platform::InterfaceStyle::shared(), &platform::InterfaceStyle::changed, this, [this] {
        for (HomeAlbumCollectionCell* cell : std::as_const(m_cells))
            cell->applyColors(platform::InterfaceStyle::shared().isDark(), QStringLiteral("Purple"));
    });
}

// Cancels each cell's pending thumbnail request so none keeps working for a row that is gone.
HomeAlbumCollection::~HomeAlbumCollection() {
    for (HomeAlbumCollectionCell* cell : std::as_const(m_cells))
        HomeArtThumbnails::cancel(cell->ticket);
}

// Observers are registered only on first draw, so a row never drawn neither reloads nor follows
// mode or index changes.
void HomeAlbumCollection::firstDraw() {
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, notification::historyChange, [this](const auto&) { reload(); });
    center.addObserver(this, notification::albumChange, [this](const auto&) { reload(); });
    center.addObserver(this, notification::homeModeChange, [this](const auto&) { settingMode(true); });
    center.addObserver(this, notification::homeIndexChange, [this](const auto&) { updateSelection(true); });
    reload();
}

void HomeAlbumCollection::reload() {
    const HomeContext& context = HomeContext::current();
    // With no art at all, the row fades out and stops taking touches, but its cells are still
    // rebuilt underneath.
    const bool noArt = context.manager->history.allArts().isEmpty();
    Animator::spring(0.25, [this, noArt] { setOpacity(noArt ? 0 : 1); });
    setEnabled(!noArt);

    const int albums = int(context.manager->history.albums.size());
    // Two extra cells: row 0 for All Images and row albums + 1 for New Album. With 3 albums there
    // are 5 cells, and New Album is row 4.
    const int count = albums + 2;
    // Surplus cells are taken from the end after their pending thumbnail is cancelled. The
    // remaining cells are reused and refilled rather than recreated.
    while (m_cells.size() > count) {
        HomeAlbumCollectionCell* cell = m_cells.takeLast();
        HomeArtThumbnails::cancel(cell->ticket);
        delete cell;
    }
    while (m_cells.size() < count) {
        auto* cell = new HomeAlbumCollectionCell();
        cell->applyColors(platform::InterfaceStyle::shared().isDark(), QStringLiteral("Purple"));
        addSubview(cell);
        m_cells.append(cell);
    }
    for (int row = 0; row < count; ++row)
        fillCell(m_cells[row], row);
    // Selection and badges are reapplied without animation, since refilling reset every cell.
    updateSelection(false);
    settingMode(false);
    setNeedsLayout();
}

void HomeAlbumCollection::fillCell(HomeAlbumCollectionCell* cell, int row) {
    // reset drops the cell's previous ticket and gestures before anything new is attached.
    cell->reset();
    cell->row = row;
    cell->setObjectName(QStringLiteral("albumCell%1").arg(row));
    const STVHome& home = *HomeContext::current().home;
    const int albums = int(HomeContext::current().manager->history.albums.size());
    if (row == albums + 1) {
        cell->setObjectName(QStringLiteral("newAlbumCell"));
        const QPointer<HomeAlbumCollectionCell> target(cell);
        cell->setNewAlbumLook([target] {
            if (target)
                HomeCreateAlbum::show(target);
        });
        return;
    }
    // A row with no album here stays blank and gets no gestures.
    const AlbumPtr album = home.albumAt(row, false);
    if (!album)
        return;
    const QPointer<HomeAlbumCollectionCell> target(cell);
    const QPointer<HomeAlbumCollection> self(this);
    const QString albumName = album->name;
    const QString albumId = album->id;
    // Runs when the cover arrives, or at once for an empty album. Only then are the cell's
    // gestures attached, so a cell waiting for its thumbnail does not respond yet.
    auto complete = [self, target, row, albumName, albumId](const QImage& picture) {
        if (!self || !target || target->row != row)
            return;
        // Filled only while the row still shows the same album: a late picture must never give a cell
        // (and its delete badge) to another album.
        const AlbumPtr now = HomeContext::current().home->albumAt(row, false);
        // Row 0 is matched by name, the other rows by album id.
        if (!now || (row == 0 ? now->name != albumName : now->id != albumId))
            return;
        target->fill(now, picture);
        // Row 0 only selects; it gets no long press and no badge tap.
        if (row == 0) {
            target->addGestureRecognizer(
                new platform::TapGestureRecognizer([self](platform::GestureRecognizer*) {
                    if (self)
                        self->selectRow(0);
                }));
            return;
        }
        target->addGestureRecognizer(new platform::TapGestureRecognizer([self, target](auto*) {
            if (self && target)
                self->selectRow(target->row);
        }));
        // Holding a user album for 0.5 s enters edit mode when the press begins, not when it ends.
        auto* hold = new platform::LongPressGestureRecognizer([](platform::GestureRecognizer* g) {
            if (g->state() == platform::GestureRecognizer::State::Began)
                setMode(STVHome::Mode::edit);
        });
        hold->minimumPressDuration = 0.5;
        target->addGestureRecognizer(hold);
        target->deleteB()->addGestureRecognizer(new platform::TapGestureRecognizer([self, target](auto*) {
            if (self && target)
                self->popup(target->row);
        }));
        // Applied here because settingMode, run in reload before the thumbnail arrived, hid this
        // badge while it had no tap recognizer.
        target->setBadgeShown(HomeContext::current().home->mode == STVHome::Mode::edit, false);
    };
    if (album->models.isEmpty()) {
        complete(QImage());
        return;
    }
    // Requests the thumbnail in device pixels: 80 points at a ratio of 2 asks for 160 by 160.
    // Without a window the ratio is taken as 1.
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (QSizeF(kItemWidth, kItemWidth) * scale).toSize();
    cell->ticket = HomeArtThumbnails::shared().request(album->models.first(), pixels, complete);
}

// Valid rows run from 0 to the album count. With 3 albums, rows 0–3 select and row 4 is refused.
// Observers of homeIndexChange, this row among them, then move the ring.
void HomeAlbumCollection::selectRow(int row) {
    const int albums = int(HomeContext::current().manager->history.albums.size());
    if (row < 0 || row > albums)
        return; // "New Album" is no album to show
    HomeContext::current().home->index = row;
    NotificationCenter::defaultCenter().post(notification::homeIndexChange);
}

// Rings the cell whose row equals the shared index and clears all others; an index naming no cell
// leaves every ring off.
void HomeAlbumCollection::updateSelection(bool animated) {
    const int index = HomeContext::current().home->index;
    for (HomeAlbumCollectionCell* cell : std::as_const(m_cells))
        cell->setSelected(cell->row == index, animated);
}

// A badge shows only in edit mode, only on user album cells (rows 1 to n), and only after the
// thumbnail callback has attached the badge's tap.
void HomeAlbumCollection::settingMode(bool animated) {
    const bool edit = HomeContext::current().home->mode == STVHome::Mode::edit;
    const int albums = int(HomeContext::current().manager->history.albums.size());
    for (HomeAlbumCollectionCell* cell : std::as_const(m_cells)) {
        const bool albumCell = cell->row >= 1 && cell->row <= albums;
        cell->setBadgeShown(edit && albumCell && !cell->deleteB()->gestureRecognizers().isEmpty(), animated);
    }
}

// Row 0 (All Images) and rows without an album get no alert. The album is carried into the answer
// by id, not by row.
void HomeAlbumCollection::popup(int row) {
    const QPointer<HomeAlbumCollection> self(this);
    const AlbumPtr album = HomeContext::current().home->albumAt(row, false);
    if (!album || row == 0)
        return;
    const QString albumId = album->id;
    using platform::namedColor;
    ui::showAlertFromView(
        this, QStringLiteral("Delete Collection ?"), namedColor(QStringLiteral("Adaptive_Black")),
        QStringLiteral("Are you sure want to delete this collection"), namedColor(QStringLiteral("Gray_50")),
        {ui::StringStyle{QStringLiteral("Cancel"), namedColor(QStringLiteral("Gray_50"))},
         ui::StringStyle{QStringLiteral("Delete"), namedColor(QStringLiteral("Sub_Red"))}},
        [self, row, albumId](std::optional<int> choice) {
            // Choice 1 is the second button, Delete. Any other answer, or none, does nothing.
            if (!self || choice != 1)
                return;
            // The album the badge was shown for, even if rows moved while the alert was up.
            const auto& albums = HomeContext::current().manager->history.albums;
            // Album i of the list is row i + 1, because row 0 is All Images. If the album is
            // already gone, nothing is deleted.
            for (int i = 0; i < albums.size(); ++i)
                if (albums[i] && albums[i]->id == albumId) {
                    self->deleteAlbumAt(i + 1);
                    return;
                }
            Q_UNUSED(row);
        });
}

void HomeAlbumCollection::deleteAlbumAt(int row) {
    const HomeContext& context = HomeContext::current();
    STVHome& home = *context.home;
    const AlbumPtr album = home.albumAt(row, false);
    if (!album || row == 0)
        return;
    // The shown album is captured before deletion because rows shift afterwards. Example: albums
    // A, B, C with C shown at index 3; deleting B leaves A, C, and C found at position 1 gives
    // index 2. Deleting C itself leaves index 0.
    const AlbumPtr shown = home.index >= 1 ? home.albumAt(home.index, false) : nullptr;
    context.manager->deleteAlbum(album);
    // The chosen album keeps being shown where it moved to; when it was the one deleted (or the index no
    // longer names an album) "All Images" is shown, before anything reads the index.
    int index = 0;
    const auto& albums = context.manager->history.albums;
    for (int i = 0; shown && i < albums.size(); ++i)
        if (albums[i] == shown)
            index = i + 1;
    home.index = index;
    NotificationCenter::defaultCenter().post(notification::homeIndexChange);
    // Rebuilds the cells for the shorter album list.
    reload();
}

// The first touch point decides. A touch ending outside every cell leaves edit mode; one ending on
// a cell is left to that cell's gestures.
void HomeAlbumCollection::touchesEnded(const QList<QPointF>& scenePoints) {
    platform::ScrollView::touchesEnded(scenePoints);
    if (scenePoints.isEmpty())
        return;
    for (HomeAlbumCollectionCell* cell : std::as_const(m_cells))
        if (cell->contains(cell->mapFromScene(scenePoints.first())))
            return;
    setMode(STVHome::Mode::view);
}

void HomeAlbumCollection::layoutSubviews() {
    const qreal h = height();
    for (int i = 0; i < m_cells.size(); ++i) {
        // Cell i starts at x = 20 + 108·i and fills the row's height.
        m_cells[i]->setPosition({kLeading + i * (kItemWidth + kSpacing), 0});
        m_cells[i]->setSize({kItemWidth, h});
    }
    // Content width is both insets plus the cells and the gaps between them. For 5 cells: 40 + 400
    // + 112 = 552.
    setContentSize(
        {kLeading * 2 + m_cells.size() * kItemWidth + std::max<qsizetype>(0, m_cells.size() - 1) * kSpacing,
         h});
    platform::ScrollView::layoutSubviews();
}

} // namespace screens
