/*
 * Implements the home screen's overlays. HomeSheet is a bottom sheet laid over the owning screen's
 * root. showFrom attaches it and slides its content up after a short delay; a drag or a tap
 * outside the content closes it. close slides it down, detaches it, schedules deletion, then runs
 * its completion once. Subclasses supply contentHeight and layoutContent and act in willClose:
 * HomeAlbumAdd files arts into an album, and HomeDeleteImage removes or deletes the selected arts.
 * HomeCreateAlbum is a separate QML-made card that names and saves a new album. All of them work
 * on the library through HomeContext and announce changes by notification.
 */
#include "screens/home/HomeAlbumSheets.h"

#include "app/state/NotificationNames.h"
#include "app/state/STVHome.h"
#include "library/ModelManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Queues.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Screens.h"
#include "screens/home/HomeAlbumCollection.h"
#include "screens/home/HomeContext.h"

#include <QDebug>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace screens {

using platform::Animator;
using platform::InterfaceStyle;
using platform::NotificationCenter;

namespace {

// Returns the root view of the screen controller that owns `from`, or null when no controller owns
// it. Overlays are parented there to cover the whole screen.
QQuickItem* screenRootOf(QQuickItem* from) {
    platform::ViewController* owner = platform::owningViewController(from);
    return owner ? owner->view() : nullptr;
}

// Posts both notifications, so observers of either the art history or the album list refresh.
void postLibraryChange() {
    NotificationCenter::defaultCenter().post(notification::historyChange);
    NotificationCenter::defaultCenter().post(notification::albumChange);
}

platform::Button* sheetButton(QQuickItem* parent, const QString& title, const QString& name) {
    auto* button = new platform::Button(parent);
    button->setTitle(title);
    button->setObjectName(name);
    button->setCornerRadius(14);
    return button;
}

} // namespace

// ---- HomeSheet

HomeSheet::HomeSheet(double duration, QQuickItem* parent)
    : platform::View(parent)
    , m_duration(duration)
    , m_backDrop(new platform::View(this))
    , m_content(new platform::View(this)) {
    // The backdrop fades in with the slide and out with the close; the content sits above it at z
    // 1.
    m_backDrop->setObjectName(QStringLiteral("backDrop"));
    m_backDrop->setOpacity(0);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setCornerRadius(24);
    m_content->setZ(1);
    // The whole sheet takes a tap: outside the content it closes.
    addGestureRecognizer(new platform::TapGestureRecognizer([this](platform::GestureRecognizer* g) {
        // The tap point is mapped into the content's coordinates, so a tap on the backdrop falls
        // outside the content's rectangle.
        const QPointF p = g->locationIn(m_content);
        if (!QRectF(0, 0, m_content->width(), m_content->height()).contains(p))
            close();
    }));
    // Dragging the content follows the finger down; when the drag ends or is cancelled, the sheet
    // either closes or springs back.
    auto* pan = new platform::PanGestureRecognizer([this](platform::GestureRecognizer* g) {
        const qreal ty = static_cast<platform::PanGestureRecognizer*>(g)->translationIn(this).y();
        using State = platform::GestureRecognizer::State;
        if (g->state() == State::Changed)
            dragChanged(ty);
        else if (g->state() == State::Ended || g->state() == State::Cancelled)
            dragEnded(ty);
    });
    m_content->addGestureRecognizer(pan);
}

bool HomeSheet::dark() const {
    return InterfaceStyle::shared().isDark();
}

// Colors come from the dark or light style current at the call; nothing here restyles the label
// when the style later changes.
void HomeSheet::applyTheme(platform::Label* label, const char* face, qreal size, const char* color) {
    label->setFont(InterfaceStyle::shared().font(QString::fromLatin1(face), size));
    label->setTextColor(InterfaceStyle::shared().color(QString::fromLatin1(color), dark()));
}

// When `from` has no owning screen, returns false and does nothing, and callers then delete the
// sheet. Otherwise the sheet covers the root at z 900 and follows its size.
bool HomeSheet::showFrom(QQuickItem* from) {
    QQuickItem* root = screenRootOf(from);
    if (!root)
        return false;
    setParentItem(root);
    setPosition({0, 0});
    setSize(root->size());
    setZ(900);
    connect(root, &QQuickItem::widthChanged, this, [this, root] { setSize(root->size()); });
    connect(root, &QQuickItem::heightChanged, this, [this, root] { setSize(root->size()); });
    m_backDrop->setBackgroundColor(InterfaceStyle::shared().color(QStringLiteral("Overlay"), dark()));
    m_content->setBackgroundColor(InterfaceStyle::shared().color(QStringLiteral("Background"), dark()));
    // Starts 40 points more than the content's height below its resting place, so nothing of it
    // shows on the first frame.
    m_offset = contentHeight() + 40; // below the screen
    layoutIfNeeded();
    // In the next turn, so the sheet is drawn once below the screen before it slides in.
    const QPointer<HomeSheet> self(this);
    // The delay is 100 ms scaled by the animator's time scale. A close that starts before the
    // delay fires cancels the slide-in.
    platform::mainQueue().asyncAfter(int(100 * Animator::timeScale()), [self] {
        if (!self || self->m_closing)
            return;
        self->m_shown = true;
        Animator::spring(self->m_duration, [self] {
            self->m_offset = 0;
            self->placeContent(0);
            self->m_backDrop->setOpacity(1);
        });
    });
    return true;
}

// The content gets height contentHeight + 24 and sits 24 lower than contentHeight alone would
// place it, plus any positive offset. Example: on an 800-high sheet with content 300 and offset 0,
// the top is at 524 and the bottom at 848.
void HomeSheet::placeContent(qreal offset) {
    const qreal h = contentHeight();
    m_content->setPosition({0, height() - h + std::max<qreal>(0, offset) + 24});
    m_content->setSize({width(), h + 24}); // the rounded bottom corners stay below the screen's edge
}

void HomeSheet::layoutSubviews() {
    m_backDrop->setPosition({0, 0});
    m_backDrop->setSize(size());
    // Re-placed at the current offset, so a resize during a drag or slide keeps the content where
    // it was.
    placeContent(m_offset);
    layoutContent();
}

void HomeSheet::dragChanged(qreal translation) {
    if (m_closing)
        return;
    // Upward drags clamp the offset at 0, so the content never rises past its resting place. The
    // backdrop dims with the drag: 200 points down on an 800-high sheet gives opacity 0.75.
    m_offset = std::max<qreal>(0, translation);
    placeContent(m_offset);
    m_backDrop->setOpacity(std::clamp<qreal>(1 - translation / std::max<qreal>(1, height()), 0, 1));
}

void HomeSheet::dragEnded(qreal translation) {
    if (m_closing)
        return;
    // The close threshold is 0.35 of half the sheet's height, so 140 points on an 800-high sheet;
    // shorter drags spring back.
    if (translation > 0.35 * (height() / 2)) {
        close();
        return;
    }
    Animator::spring(m_duration, [this] {
        m_offset = 0;
        placeContent(0);
        m_backDrop->setOpacity(1);
    });
}

// Only the first call acts, and willClose runs before the slide-out. After the slide the sheet is
// detached and scheduled for deletion, then the moved-out completion runs; the object is still
// alive then because deleteLater defers deletion.
void HomeSheet::close() {
    if (m_closing)
        return;
    m_closing = true;
    willClose();
    const QPointer<HomeSheet> self(this);
    Animator::spring(
        m_duration,
        [this] {
            m_offset = contentHeight() + 40;
            placeContent(m_offset);
            m_backDrop->setOpacity(0);
        },
        [self](bool) {
            if (!self)
                return;
            const auto done = std::move(self->completion);
            self->setParentItem(nullptr);
            self->deleteLater();
            if (done)
                done();
        });
}

// ---- HomeAlbumAdd

HomeAlbumAdd::HomeAlbumAdd(QQuickItem* parent)
    : HomeSheet(0.5, parent)
    , m_title(new platform::Label(content()))
    , m_scroll(new platform::ScrollView(content())) {
    setObjectName(QStringLiteral("homeAlbumAdd"));
    m_title->setText(QStringLiteral("Add to Collection"));
    m_title->setAlignment(int(Qt::AlignCenter));
    applyTheme(m_title, "Outfit-SemiBold", 18, "Adaptive_Black");
    // Reloads when the art history changes, so counts and covers follow while the sheet is up.
    NotificationCenter::defaultCenter().addObserver(this, notification::historyChange,
                                                    [this](const auto&) { reload(); });
    reload();
}

HomeAlbumAdd* HomeAlbumAdd::show(QQuickItem* from) {
    auto* sheet = new HomeAlbumAdd();
    if (!sheet->showFrom(from)) {
        delete sheet;
        return nullptr;
    }
    return sheet;
}

// Counts the New Album cell first, then one cell per album: 3 albums give 4 items.
int HomeAlbumAdd::numberOfItems() const {
    return int(HomeContext::current().manager->history.albums.size()) + 1;
}

void HomeAlbumAdd::reload() {
    const int count = numberOfItems();
    // Cells are reused across reloads; only surplus cells are deleted or missing ones added.
    while (m_cells.size() > count)
        delete m_cells.takeLast();
    while (m_cells.size() < count) {
        auto* cell = new HomeAlbumCollectionCell();
        m_scroll->addSubview(cell);
        m_cells.append(cell);
    }
    const STVHome& home = *HomeContext::current().home;
    for (int row = 0; row < count; ++row) {
        HomeAlbumCollectionCell* cell = m_cells[row];
        cell->reset();
        cell->row = row;
        // Row 0 rings in Gray_10 and user albums in Purple; every cell here keeps a 3-point ring.
        cell->applyColors(dark(), row == 0 ? QStringLiteral("Gray_10") : QStringLiteral("Purple"));
        const QPointer<HomeAlbumAdd> self(this);
        // Row 0 is New Album. Here, as in the album row, a tap opens the create dialog, this time
        // through choose(0).
        if (row == 0) {
            cell->setObjectName(QStringLiteral("addNewAlbumCell"));
            cell->setNewAlbumLook([self] {
                if (self)
                    self->choose(0);
            });
            cell->selector()->setBorderWidth(3);
            continue;
        }
        cell->setObjectName(QStringLiteral("addAlbumCell%1").arg(row));
        const AlbumPtr album = home.albumAt(row, true);
        // Name and count show at once with no picture; a cover, if the album has any art, is
        // filled in by the later thumbnail request.
        cell->fill(album, QImage());
        cell->selector()->setBorderWidth(3);
        cell->addGestureRecognizer(new platform::TapGestureRecognizer([self, row](auto*) {
            if (self)
                self->choose(row);
        }));
        if (album && !album->models.isEmpty()) {
            const QPointer<HomeAlbumCollectionCell> target(cell);
            const QString id = album->id;
            cell->ticket = HomeArtThumbnails::shared().request(
                album->models.first(), QSize(320, 320), [target, row, id](const QImage& picture) {
                    const AlbumPtr now = HomeContext::current().home->albumAt(row, true);
                    if (target && target->row == row && now && now->id == id)
                        target->imageView()->setImage(picture);
                });
        }
    }
    setNeedsLayout();
}

void HomeAlbumAdd::choose(int row) {
    // Ignored once the sheet is closing, so a second tap during the slide-out cannot file the arts
    // twice.
    if (isClosing())
        return;
    if (row == 0) {
        // The create dialog opens above this sheet (z 950 against 900), and the sheet stays open
        // beneath it.
        HomeCreateAlbum::show(this);
        return;
    }
    const HomeContext& context = HomeContext::current();
    const AlbumPtr album = context.home->albumAt(row, true);
    if (!album)
        return;
    ModelManager& manager = *context.manager;
    if (context.home->mode == STVHome::Mode::view && manager.model) {
        // Adding the art under work (from the result screen): keep it in "All Images" first, as closing the
        // result screen would, so that removing it from this album later never deletes its files.
        const ModelList all = manager.history.bonusModels;
        // sameArt decides whether the art under work is already among the bonus models; it is
        // committed only if it is not.
        const bool kept = std::any_of(all.cbegin(), all.cend(),
                                      [&manager](const ModelPtr& a) { return sameArt(a, manager.model); });
        if (!kept)
            manager.commitArt();
    }
    context.home->addArtsToAlbum(album);
    m_added = true;
    // The album row and the gallery show the new count and cover at once.
    postLibraryChange();
    close();
}

void HomeAlbumAdd::willClose() {
    // Posted on every close, whether by a choice, a tap outside or a drag.
    NotificationCenter::defaultCenter().post(notification::homeTabYourArts);
}

qreal HomeAlbumAdd::contentHeight() const {
    // Two columns with 16-point side margins and a 24-point gap. Example, 390 wide with 3 items:
    // cellW 167, 2 rows, grid 2·213 + 24 = 450, height 64 + 450 + 32 = 546, capped at three
    // quarters of the sheet's height.
    const qreal cellW = width() / 2 - 12 - 16;
    const int rows = (numberOfItems() + 1) / 2;
    const qreal grid = rows * (cellW + 46) + std::max(0, rows - 1) * 24;
    return std::min<qreal>(height() * 0.75, 64 + grid + 32);
}

void HomeAlbumAdd::layoutContent() {
    const qreal w = width();
    m_title->setPosition({0, 20});
    m_title->setSize({w, 26});
    m_scroll->setPosition({0, 64});
    // The grid scrolls when the cap leaves it shorter than its content.
    m_scroll->setSize({w, std::max<qreal>(0, contentHeight() - 64)});
    const qreal cellW = w / 2 - 12 - 16;
    for (int i = 0; i < m_cells.size(); ++i) {
        const int column = i % 2;
        const int line = i / 2;
        // Cell i goes to column i % 2 and line i / 2. With cellW 167, the second column starts at
        // x 207 and each line is 237 lower.
        m_cells[i]->setPosition({16 + column * (cellW + 24), line * (cellW + 46 + 24)});
        m_cells[i]->setSize({cellW, cellW + 46});
    }
    const int rows = int((m_cells.size() + 1) / 2);
    // The content height adds 8 below the last line.
    m_scroll->setContentSize({w, rows * (cellW + 46 + 24) + 8});
}

// ---- HomeDeleteImage

HomeDeleteImage::HomeDeleteImage(QQuickItem* parent)
    : HomeSheet(0.25, parent)
    , m_title(new platform::Label(content()))
    , m_message(new platform::Label(content()))
    , m_remove(
          sheetButton(content(), QStringLiteral("Remove from this Collection"), QStringLiteral("remove")))
    , m_delete(sheetButton(content(), QStringLiteral("Delete Everywhere"), QStringLiteral("delete")))
    , m_cancel(sheetButton(content(), QStringLiteral("Cancel"), QStringLiteral("cancel"))) {
    setObjectName(QStringLiteral("homeDeleteImage"));
    const HomeContext& context = HomeContext::current();
    // The count is read once at construction, so the title does not follow later selection
    // changes.
    const int count = int(context.home->selectedArts(context.home->currentAlbum()).size());
    m_title->setText(count == 1 ? QStringLiteral("Delete 1 art?")
                                : QStringLiteral("Delete %1 arts?").arg(count));
    m_title->setAlignment(int(Qt::AlignCenter));
    applyTheme(m_title, "Outfit-SemiBold", 18, "Adaptive_Black");
    m_message->setText(QStringLiteral("Deleted arts cannot be brought back."));
    m_message->setAlignment(int(Qt::AlignCenter));
    applyTheme(m_message, "Outfit-Regular", 14, "Gray_50");
    const auto style = [this](platform::Button* b, const char* back, const char* ink) {
        b->setBackgroundColor(InterfaceStyle::shared().color(QString::fromLatin1(back), dark()));
        b->titleLabel()->setTextColor(InterfaceStyle::shared().color(QString::fromLatin1(ink), dark()));
        b->setFont(InterfaceStyle::shared().font(QStringLiteral("Outfit-SemiBold"), 16));
    };
    style(m_remove, "Gray_5", "Adaptive_Black");
    style(m_delete, "Sub_Red", "White");
    style(m_cancel, "Gray_5", "Gray_50");
    // From "All Images" an art can only be deleted everywhere.
    m_remove->setVisible(context.home->index != 0);
    connect(m_remove, &platform::Button::touchUpInside, this, &HomeDeleteImage::remove);
    connect(m_delete, &platform::Button::touchUpInside, this, &HomeDeleteImage::deleteEverywhere);
    // Cancel only closes; Remove and Delete act first and then close.
    connect(m_cancel, &platform::Button::touchUpInside, this, &HomeSheet::close);
}

HomeDeleteImage* HomeDeleteImage::show(QQuickItem* from) {
    auto* sheet = new HomeDeleteImage();
    if (!sheet->showFrom(from)) {
        delete sheet;
        return nullptr;
    }
    return sheet;
}

// Removes the current album's selected arts from that album. Like deleteEverywhere, it ignores
// taps once closing.
void HomeDeleteImage::remove() {
    if (isClosing())
        return;
    const HomeContext& context = HomeContext::current();
    const AlbumPtr album = context.home->currentAlbum();
    context.manager->removeArts(context.home->selectedArts(album), album);
    close();
}

void HomeDeleteImage::deleteEverywhere() {
    if (isClosing())
        return;
    const HomeContext& context = HomeContext::current();
    // Hands the current album's selected arts to removeArtsEverywhere.
    context.manager->removeArtsEverywhere(context.home->selectedArts(context.home->currentAlbum()));
    close();
}

qreal HomeDeleteImage::contentHeight() const {
    // A 102-point title block, then 64 per visible button, then 28: 322 with three buttons, 258
    // when Remove is hidden.
    return 24 + 26 + 8 + 20 + 24 + (m_remove->isVisible() ? 3 : 2) * (52 + 12) + 28;
}

void HomeDeleteImage::layoutContent() {
    const qreal w = width();
    m_title->setPosition({0, 24});
    m_title->setSize({w, 26});
    m_message->setPosition({24, 58});
    m_message->setSize({w - 48, 20});
    qreal y = 102;
    // Hidden buttons take no space, so Delete moves up to y 102 when Remove is hidden.
    for (platform::Button* b : {m_remove, m_delete, m_cancel}) {
        if (!b->isVisible())
            continue;
        b->setPosition({20, y});
        b->setSize({w - 40, 52});
        y += 64;
    }
}

// ---- HomeCreateAlbum

HomeCreateAlbum::HomeCreateAlbum(QQuickItem* parent)
    : platform::View(parent) {
    setObjectName(QStringLiteral("homeCreateAlbum"));
    // Takes left clicks so presses outside the card reach mousePressEvent, and is a focus scope so
    // the text field can hold keyboard focus.
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlag(ItemIsFocusScope, true);
}

HomeCreateAlbum* HomeCreateAlbum::show(QQuickItem* from) {
    QQuickItem* root = screenRootOf(from);
    // Uses the QML engine of the root, or the screen registry's engine when the root has none.
    QQmlEngine* engine = root ? qmlEngine(root) : nullptr;
    if (!engine)
        engine = platform::ScreenRegistry::shared().engine();
    if (!root || !engine)
        return nullptr;
    QQmlComponent component(engine,
                            QUrl(QStringLiteral("qrc:/Velumo/Screens/Home/HomeCreateAlbumDialog.qml")));
    QObject* made = component.create();
    // The QML file's root object must be a HomeCreateAlbum; otherwise the error is logged, the
    // object deleted and null returned.
    auto* dialog = qobject_cast<HomeCreateAlbum*>(made);
    if (!dialog) {
        qWarning().noquote() << "home: the new-album dialog could not be made:" << component.errorString();
        delete made;
        return nullptr;
    }
    // Covers the screen at z 950, above sheets at z 900.
    dialog->setParentItem(root);
    dialog->setPosition({0, 0});
    dialog->setSize(root->size());
    dialog->setZ(950);
    const int albums = int(HomeContext::current().manager->history.albums.size());
    // The proposed name counts the albums: with 2 albums it is "Collection 3".
    dialog->setText(QStringLiteral("Collection %1").arg(albums + 1));
    dialog->appear();
    return dialog;
}

QString HomeCreateAlbum::text() const {
    // Reads the QML text field's text property; with no field bound, returns empty.
    return m_textField ? m_textField->property("text").toString() : QString();
}

void HomeCreateAlbum::setText(const QString& text) {
    if (m_textField)
        m_textField->setProperty("text", text);
}

void HomeCreateAlbum::appear() {
    // Starts transparent with the card hidden, scaled to 0.8 and shifted up by a tenth of its
    // height (20 for a 200-high card). After the time-scaled 100 ms delay it springs to full size
    // and the overlay color. Without a card, only focus is set.
    setBackgroundColor(Qt::transparent);
    if (m_textField)
        m_textField->forceActiveFocus();
    if (!m_alert)
        return;
    const qreal h = m_alert->height();
    m_alert->setOpacity(0);
    m_alert->setViewTransform(platform::ViewTransform::scaleThenTranslate(0.8, 0, -(h - 0.8 * h) / 2));
    const QPointer<HomeCreateAlbum> self(this);
    platform::mainQueue().asyncAfter(int(100 * Animator::timeScale()), [self] {
        if (!self || self->m_closing || !self->m_alert)
            return;
        Animator::spring(0.3, [self] {
            self->m_alert->setOpacity(1);
            self->m_alert->setViewTransform(platform::ViewTransform::identity());
            self->setBackgroundColor(InterfaceStyle::shared().color(QStringLiteral("Overlay")));
        });
    });
}

void HomeCreateAlbum::create() {
    if (m_closing)
        return;
    // The name is read before closing starts. Once closing, a second press of the button or Return
    // does nothing.
    const QString name = text();
    close();
    const HomeContext& context = HomeContext::current();
    context.manager->history.createAlbum(name);
    // Kept at once: an album that exists only until the next save is lost by a crash before it.
    context.manager->saveLibrary();
    // Rows observing albumChange reload and show the new album.
    NotificationCenter::defaultCenter().post(notification::albumChange);
}

void HomeCreateAlbum::cancel() {
    close();
}

// Reverses appear: the card shrinks and fades while the background clears, then the dialog is
// detached and scheduled for deletion.
void HomeCreateAlbum::close() {
    if (m_closing)
        return;
    m_closing = true;
    const QPointer<HomeCreateAlbum> self(this);
    Animator::spring(
        0.3,
        [self] {
            if (self->m_alert) {
                const qreal h = self->m_alert->height();
                self->m_alert->setOpacity(0);
                self->m_alert->setViewTransform(
                    platform::ViewTransform::scaleThenTranslate(0.8, 0, -(h - 0.8 * h) / 2));
            }
            self->setBackgroundColor(Qt::transparent);
        },
        [self](bool) {
            if (!self)
                return;
            self->setParentItem(nullptr);
            self->deleteLater();
        });
}

void HomeCreateAlbum::mousePressEvent(QMouseEvent* event) {
    // A touch outside the card closes the dialog; inside, it is the card's.
    if (m_alert && !m_alert->contains(m_alert->mapFromItem(this, event->position()))) {
        close();
        event->ignore(); // the touch goes on to what lies below
        return;
    }
    event->ignore();
}

// Escape cancels and Return or Enter creates; other keys go to the base view.
void HomeCreateAlbum::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        create();
        return;
    }
    platform::View::keyPressEvent(event);
}

} // namespace screens
