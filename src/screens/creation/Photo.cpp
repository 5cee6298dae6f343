/*
 * Lets the user pick the photo for the art under work from the photo library's grid, the camera or
 * a file; each route ends in completePick, which checks the picture, makes sure there is an art to
 * take it, stores it and moves on to a strength screen. PhotoGridModel serves the grid from the
 * shared AlbumLibrary, its row count changing only on reload while each row is read live. refresh
 * asks for library access, shows or hides the access banner through allowMargin and reloads the
 * grid on appearance, on activation and on the photo-reload notification.
 */
#include "screens/creation/Photo.h"

#include "app/state/ArtHelpers.h"
#include "app/state/NotificationNames.h"
#include "app/state/STVPreview.h"
#include "catalogue/CSImageFilterCollection.h"
#include "library/ModelManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Queues.h"
#include "platform/documents/DocumentPicker.h"
#include "platform/photos/PictureInfo.h"
#include "platform/ui/Appearance.h"
#include "screens/creation/AlbumLibrary.h"
#include "screens/creation/PhotoAlbum.h"
#include "ui/AlertView.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

using platform::PhotoAuthorizationStatus;

// ---- PhotoGridModel

PhotoGridModel::PhotoGridModel(AlbumLibrary* library, QObject* parent)
    : QAbstractListModel(parent)
    , m_library(library) {}

int PhotoGridModel::rowCount(const QModelIndex& parent) const {
    // The count is the one taken at the last reload, not the album's present size; child indexes
    // have no rows.
    return parent.isValid() ? 0 : m_count;
}

QVariant PhotoGridModel::data(const QModelIndex& index, int role) const {
    // Rows are read at the moment of asking: the album may have changed since the last reload.
    if (role != Qt::UserRole || index.row() < 0 || index.row() >= m_library->album.size())
        return {};
    // Only the user role answers, with the photo's identifier; the grid's delegate reads it as
    // "identifier" (see roleNames).
    return m_library->album.at(index.row())->localIdentifier;
}

QHash<int, QByteArray> PhotoGridModel::roleNames() const {
    return {{Qt::UserRole, "identifier"}};
}

// A reset makes every attached view ask for all rows again, under the new count.
void PhotoGridModel::reload() {
    beginResetModel();
    m_count = int(m_library->album.size());
    endResetModel();
}

// ---- Photo

double Photo::cellSideFor(double width, bool pad, Orientation orientation) {
    // A phone shows 3 columns: 20 points are taken off, the rest shared, and 0.2 more taken so the
    // cells fit; width 390 gives 370 / 3 − 0.2 ≈ 123.13. A pad shows 5 columns in portrait and 7
    // otherwise, matching columns().
    if (!pad)
        return (width - 20) / 3 - 0.2;
    if (orientation == Orientation::portrait || orientation == Orientation::portraitUpsideDown)
        return (width - 40) / 5 - 0.2;
    return (width - 60) / 7 - 0.2;
}

Photo::Photo(QObject* parent)
    : platform::ViewController(parent)
    , m_library(&AlbumLibrary::shared())
    , m_model(new PhotoGridModel(m_library, this)) {}

Photo::~Photo() = default;

// Keeps the grid model and the album row on the same library as this screen.
void Photo::setLibrary(AlbumLibrary* library) {
    m_library = library;
    m_model->setLibrary(library);
    if (m_photoAlbum)
        m_photoAlbum->setLibrary(library);
}

void Photo::attachAlbumRow(PhotoAlbum* row) {
    m_photoAlbum = row;
    if (row)
        row->setLibrary(m_library);
}

void Photo::setGridWidth(double width) {
    // A width equal to the present one emits nothing, so repeated layouts do not redraw the grid.
    if (qFuzzyCompare(width, m_gridWidth))
        return;
    m_gridWidth = width;
    Q_EMIT cellSideChanged();
}

namespace {

Photo::Orientation windowOrientation(const platform::ViewController* screen) {
    // A desktop window has no device orientation; its shape stands in for it.
    const platform::WindowHost* host = screen->host();
    if (!host || !host->window())
        return Photo::Orientation::unknown;
    const QSize size = host->window()->size();
    return size.height() >= size.width() ? Photo::Orientation::portrait : Photo::Orientation::landscapeLeft;
}

} // namespace

double Photo::cellSide() const {
    // Clamped at 0: a phone grid narrower than 20 points would give a negative side.
    return std::max(0.0, cellSideFor(m_gridWidth, isPad(), windowOrientation(this)));
}

int Photo::columns() const {
    if (!isPad())
        return 3;
    const Orientation o = windowOrientation(this);
    return o == Orientation::portrait || o == Orientation::portraitUpsideDown ? 5 : 7;
}

bool Photo::isEmpty() const {
    // Reads the model's count, so the screen reports empty until the first reload after access is
    // granted.
    return m_model->rowCount() == 0;
}

void Photo::viewDidLoad() {
    QPointer<Photo> self(this);
    platform::NotificationCenter::defaultCenter().addObserver(
        this, QString(notification::photoReload),
        [this](const platform::Notification&) { refresh(Trigger::reload); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refresh(Trigger::becameActive);
    });
    // A change of idiom switches between the phone and pad column counts, so the side is read
    // again.
    connect(this, &platform::ViewController::idiomChanged, this, &Photo::cellSideChanged);
}

void Photo::viewDidAppear(bool) {
    refresh(Trigger::appearance);
}

void Photo::viewDidLayoutSubviews() {
    Q_EMIT cellSideChanged();
}

void Photo::setAllowMargin(double margin) {
    if (margin == m_allowMargin)
        return;
    m_allowMargin = margin;
    Q_EMIT allowMarginChanged();
}

void Photo::refresh(Trigger trigger) {
    // Restricted or denied access shows the banner at once without asking; any other status asks
    // and loads, and the answer sets the margin again, shown unless access was authorized or
    // limited.
    const PhotoAuthorizationStatus status = m_library->photoLibrary().authorizationStatus();
    const bool banner =
        status == PhotoAuthorizationStatus::restricted || status == PhotoAuthorizationStatus::denied;
    if (!banner) {
        QPointer<Photo> self(this);
        m_library->authorizeAndLoad([self, trigger](PhotoAuthorizationStatus answer) {
            if (!self)
                return;
            const bool allowed =
                answer == PhotoAuthorizationStatus::authorized || answer == PhotoAuthorizationStatus::limited;
            self->setAllowMargin(allowed ? bannerHidden : bannerShown);
            if (!allowed)
                return;
            AlbumLibrary& library = *self->m_library;
            // Each appearance goes back to the first album; activation and the reload notification
            // keep the album chosen.
            library.selectAlbum(trigger == Trigger::appearance ? 0 : library.index);
            self->m_model->reload();
            Q_EMIT self->gridReloaded();
            // The reload notification refreshes only the grid; appearance and activation also
            // reload the album row.
            if (trigger != Trigger::reload && self->m_photoAlbum)
                self->m_photoAlbum->reloadAlbums();
        });
    }
    setAllowMargin(banner ? bannerShown : bannerHidden);
}

void Photo::didSelectItem(int row) {
    // The album may have changed while the grid still shows the old one: only rows of the current album
    // count.
    if (m_picking || row < 0 || row >= m_library->album.size())
        return;
    m_picking = true;
    QPointer<Photo> self(this);
    m_library->requestImage(
        m_library->album.at(row), AlbumLibrary::DeliveryMode::highQualityFormat,
        AlbumLibrary::ResizeMode::exact, -1, -1,
        [self](const QImage& picture) {
            if (!self)
                return;
            self->m_picking = false;
            self->completePick(picture);
        },
        [self] {
            if (!self)
                return;
            self->m_picking = false;
            self->showAlert(QStringLiteral("This photo cannot be opened"),
                            QStringLiteral("The picture file is damaged or in a format Velumo cannot read. "
                                           "Choose another photo."));
        });
}

// True when an art is ready to take a new photo. With no art, one is made from the theme last
// previewed, and false results when there is none. An art not yet in the library is used as it is.
bool Photo::prepareArt() {
    ModelManager& manager = ModelManager::shared();
    const ModelPtr art = manager.model;
    if (!art) {
        // Reached without a theme chosen: the theme last previewed, when there is one.
        const QString previewed = STVPreview::shared().modelName;
        if (!previewed.isEmpty())
            manager.newArt(previewed);
        return manager.model != nullptr;
    }
    // A new photo for an art the library already keeps would overwrite that art's photo on disk: it starts
    // a fresh art of the same theme instead.
    const ModelList kept = manager.history.allArts();
    const bool inLibrary =
        std::any_of(kept.begin(), kept.end(), [&](const ModelPtr& a) { return a && a->id == art->id; });
    if (!inLibrary)
        return true;
    // A theme-less art passes an empty name; success needs a new art that differs from the old
    // one.
    manager.newArt(art->theme ? art->theme->name : QString());
    return manager.model && manager.model != art;
}

void Photo::completePick(const QImage& picture) {
    // A null or zero-sized picture stops here, before any art is made or changed.
    if (picture.isNull() || picture.width() == 0 || picture.height() == 0) {
        showAlert(QStringLiteral("This photo cannot be opened"),
                  QStringLiteral("The picture is empty. Choose another photo."));
        return;
    }
    if (!prepareArt()) {
        showAlert(QStringLiteral("Choose a theme first"),
                  QStringLiteral("Pick a theme on the home screen, then choose your photo."));
        return;
    }
    // Move on only with a stored photo: the next screens divide by its size.
    if (!storeInputPicture(picture)) {
        // The failure is laid to size by width alone: a 40-pixel-wide photo gets "too small",
        // while a 51-pixel-wide one gets the disk message.
        if (picture.width() <= 50)
            showAlert(QStringLiteral("This photo is too small"),
                      QStringLiteral("Choose a photo more than 50 pixels wide."));
        else
            showAlert(
                QStringLiteral("The photo could not be saved"),
                QStringLiteral("Velumo could not write the photo into its library. Check the free space "
                               "on the disk and try again."));
        return;
    }
    // The screen takes no input for 500 ms while the move begins; the later re-enable is skipped
    // if the item is gone.
    if (QQuickItem* root = view()) {
        root->setEnabled(false);
        QPointer<QQuickItem> item(root);
        platform::mainQueue().asyncAfter(500, [item] {
            if (item)
                item->setEnabled(true);
        });
    }
    navigate();
}

// Inside a navigation controller the presenter is the one that presented that controller.
platform::ViewController* Photo::presenter() const {
    platform::NavigationController* nav = navigationController();
    return nav ? nav->presentingViewController() : presentingViewController();
}

// What a dismissal takes away: the whole navigation stack when there is one, otherwise this
// screen.
platform::ViewController* Photo::presentedRoot() {
    platform::NavigationController* nav = navigationController();
    return nav ? static_cast<platform::ViewController*>(nav) : this;
}

void Photo::navigate() {
    const auto isStrength = [](const platform::ViewController* c) {
        return c && c->layoutName() == QLatin1String("StrengthAdjust");
    };
    platform::ViewController* from = presenter();
    auto* fromNav = qobject_cast<platform::NavigationController*>(from);
    // The strength screen may be the presenter itself or the top of a presenting navigation
    // controller. Its art's gender is cleared and the notification posted before the dismissal, so
    // that screen detects the gender anew.
    if ((fromNav && isStrength(fromNav->topViewController())) || isStrength(from)) {
        // Back to the strength screen that asked for a new photo: the gender is detected again there.
        if (const ModelPtr art = ModelManager::shared().model)
            art->setGender(std::nullopt);
        platform::NotificationCenter::defaultCenter().post(QString(notification::strengthGenderChange));
        presentedRoot()->dismiss(true);
        Q_EMIT picked();
        return;
    }
    platform::NavigationController* own = navigationController();
    // With no own navigation controller, or when the strength screen cannot be made, nothing moves
    // and picked is not emitted.
    if (!own)
        return;
    platform::ViewController* strength = platform::ScreenRegistry::shared().instantiate(
        QStringLiteral("StrengthAdjust"), QStringLiteral("strength"));
    if (!strength)
        return;
    own->pushViewController(strength, true);
    Q_EMIT picked();
}

void Photo::openCamera() {
    auto* camera = new Camera();
    camera->setDelegate(this, this);
    present(camera, true);
}

void Photo::cameraDidFinish(const QImage& picture) {
    // A null picture from the camera ends without an alert.
    if (picture.isNull())
        return;
    // The same as a pick from the grid: the art the caller prepared, and the way back to a strength screen
    // that asked for a new photo.
    completePick(picture);
}

void Photo::openFile() {
    // One picker is made on first use and kept for later opens.
    if (!m_picker)
        m_picker = new platform::DocumentPicker(this);
    QQuickItem* root = view();
    QString problem;
    QPointer<Photo> self(this);
    const bool shown = m_picker->presentForImages(
        platform::ScreenRegistry::shared().engine(), root ? root->window() : nullptr,
        QUrl::fromLocalFile(m_library->photoLibrary().root()),
        [self](const QList<QUrl>& urls) {
            if (self)
                self->documentPickerDidPick(urls);
        },
        &problem);
    // When the picker cannot be shown it fills `problem`, and that text becomes the alert's
    // message.
    if (!shown)
        showAlert(QStringLiteral("Files cannot be opened"), problem);
}

void Photo::documentPickerDidPick(const QList<QUrl>& urls) {
    // Only the first chosen file is used.
    if (urls.isEmpty())
        return;
    const QUrl url = urls.first();
    const QString path = url.toLocalFile();
    const QString name = url.fileName();
    QPointer<Photo> self(this);
    // Reading and decoding run off the main thread; the outcome returns to the main queue, where a
    // screen gone by then is skipped.
    platform::globalQueue().async([self, path, name] {
        QString error;
        QImage picture;
        QFile file(path);
        // A URL that is not a local file gives an empty path, reported by name.
        if (path.isEmpty())
            error = QStringLiteral("%1 is not a file on this computer.").arg(name);
        else if (!file.open(QIODevice::ReadOnly))
            error = QStringLiteral("%1 could not be read: %2.").arg(name, file.errorString());
        else
            // Decoded with its orientation turned into the pixels, reduced only past the decoding limit.
            picture = platform::decodePicture(path, {}, false);
        // Why not, in words: a JPEG cut short or a picture too large is no "not a picture".
        bool notAPicture = true;
        // The problem is asked for only when the file opened but did not decode; it also sets
        // notAPicture, which otherwise stays true unused.
        const QString problem = error.isEmpty() && picture.isNull()
                                    ? platform::pictureProblem(path, name, &notAPicture)
                                    : QString();
        platform::mainQueue().async([self, error, picture, name, problem, notAPicture] {
            if (!self)
                return;
            // A read error comes first, then a file that is not a picture at all, then a picture
            // that failed for a reason given in words, and only a decoded picture reaches
            // completePick.
            if (!error.isEmpty())
                self->showAlert(QStringLiteral("The file could not be read"), error);
            else if (picture.isNull() && notAPicture)
                self->showAlert(
                    QStringLiteral("This file is not a picture"),
                    QStringLiteral("%1 could not be decoded. Velumo opens JPEG, PNG, WebP and HEIF "
                                   "pictures.")
                        .arg(name));
            else if (picture.isNull())
                self->showAlert(QStringLiteral("This picture cannot be opened"), problem);
            else
                self->completePick(picture);
        });
    });
}

void Photo::allowAccess() {
    QPointer<Photo> self(this);
    // The grid reloads when the settings round trip answers, only while this screen exists.
    m_library->openSettingsAndReload([self] {
        if (!self)
            return;
        self->m_model->reload();
        Q_EMIT self->gridReloaded();
    });
    // Coming back to the app refreshes as well; a desktop window may never lose focus, so refresh now.
    refresh(Trigger::becameActive);
}

void Photo::close() {
    presentedRoot()->dismiss(true);
}

void Photo::showAlert(const QString& title, const QString& message) {
    // alertShown carries the title and is emitted before the alert is put up.
    Q_EMIT alertShown(title);
    ui::showAlert(this, title, platform::namedColor(QStringLiteral("Adaptive_Black")), message,
                  platform::namedColor(QStringLiteral("Gray_50")),
                  {ui::StringStyle{QStringLiteral("OK"), platform::namedColor(QStringLiteral("Purple"))}},
                  {});
}
