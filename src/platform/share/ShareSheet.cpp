/*
 * Implements a sheet that slides up over a screen and offers a set of actions for picture files,
 * each reported back through one completion call. present picks a host item, and the constructor
 * pins the sheet over it, builds the card and animates it in. Each row's tap calls perform, or
 * saveCopyTo for a destination row, and both end in finish. finish sets m_closing, which blocks
 * every later action. It then animates the card out, removes the sheet once the animation ends and
 * calls the stored completion. The URL opener is a process-wide static shared by every sheet, so
 * replacing it affects every later sheet.
 */
#include "platform/share/ShareSheet.h"

#include "platform/Foundation.h"
#include "platform/Picture.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Screens.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QStandardPaths>

namespace platform {

namespace {

// Card geometry in item units. cardHeight and layoutSubviews must agree on these, or the cancel
// button falls outside the card.
constexpr qreal kHeader = 88;
constexpr qreal kRow = 52;
constexpr qreal kMargin = 8;
// Passed as the first argument to Animator::spring for opening and for closing or springing back.
constexpr double kOpen = 0.5;
constexpr double kClose = 0.25;

// A function-local static, so it exists before any setter runs. It stays empty until setUrlOpener
// stores a function.
ShareSheet::UrlOpener& urlOpener() {
    static ShareSheet::UrlOpener opener;
    return opener;
}

// The row icons, drawn as outlines in the ink colour at the size they are shown.
QImage rowIcon(const QString& name, const QColor& ink, int side) {
    // Icons are drawn on a 24-unit grid scaled to `side`. An unknown name leaves the path empty
    // and returns a fully transparent image.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 24.0, side / 24.0);
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    if (name == QLatin1String("save")) {
        path.moveTo(12, 3.5);
        path.lineTo(12, 14.5);
        path.moveTo(7.5, 10);
        path.lineTo(12, 14.5);
        path.lineTo(16.5, 10);
        path.moveTo(4, 15);
        path.lineTo(4, 19.5);
        path.lineTo(20, 19.5);
        path.lineTo(20, 15);
    } else if (name == QLatin1String("copy")) {
        path.addRoundedRect(QRectF(8, 8, 12, 12), 2.5, 2.5);
        path.moveTo(16, 5.5);
        path.lineTo(16, 5);
        path.arcTo(QRectF(11, 3, 5, 5), 0, 90);
        path.moveTo(13.5, 4);
        path.lineTo(6.5, 4);
        path.arcTo(QRectF(4, 4, 5, 5), 90, 90);
        path.lineTo(4, 13.5);
        path.arcTo(QRectF(4, 11, 5, 5), 180, 90);
        path.lineTo(5.5, 16);
    } else if (name == QLatin1String("open")) {
        path.moveTo(10, 4.5);
        path.lineTo(6.5, 4.5);
        path.arcTo(QRectF(4.5, 4.5, 4, 4), 90, 90);
        path.lineTo(4.5, 17.5);
        path.arcTo(QRectF(4.5, 15.5, 4, 4), 180, 90);
        path.lineTo(17.5, 19.5);
        path.arcTo(QRectF(15.5, 15.5, 4, 4), 270, 90);
        path.lineTo(19.5, 14);
        path.moveTo(13.5, 4.5);
        path.lineTo(19.5, 4.5);
        path.lineTo(19.5, 10.5);
        path.moveTo(19.5, 4.5);
        path.lineTo(11, 13);
    } else if (name == QLatin1String("folder")) {
        path.moveTo(3.5, 7);
        path.arcTo(QRectF(3.5, 4.5, 4, 4), 180, -90);
        path.lineTo(9.5, 4.5);
        path.lineTo(11.5, 7);
        path.lineTo(18.5, 7);
        path.arcTo(QRectF(16.5, 7, 4, 4), 90, -90);
        path.lineTo(20.5, 17.5);
        path.arcTo(QRectF(16.5, 15.5, 4, 4), 0, -90);
        path.lineTo(5.5, 19.5);
        path.arcTo(QRectF(3.5, 15.5, 4, 4), 270, -90);
        path.closeSubpath();
        path.moveTo(3.5, 10.5);
        path.lineTo(20.5, 10.5);
    } else if (name == QLatin1String("back")) {
        path.moveTo(14.5, 5.5);
        path.lineTo(8, 12);
        path.lineTo(14.5, 18.5);
    }
    p.drawPath(path);
    return image;
}

// Hides and detaches the item at once so it stops drawing and taking input. Deletion is deferred
// to the event loop because this can run from inside the item's own gesture or animation callback.
void removeFromSuperview(QQuickItem* item) {
    item->setVisible(false);
    item->setParentItem(nullptr);
    item->deleteLater();
}

// Returns the first path that is not an existing regular file, or an empty string when every file
// is present. perform uses it to fail before any activity starts.
QString missingFile(const QStringList& files) {
    for (const QString& file : files)
        if (!QFileInfo(file).isFile())
            return file;
    return {};
}

} // namespace

void ShareSheet::setUrlOpener(UrlOpener opener) {
    urlOpener() = std::move(opener);
}

bool ShareSheet::openUrl(const QUrl& url) {
    // An empty std::function tests false, so passing null to setUrlOpener falls back to
    // QDesktopServices.
    if (const auto& opener = urlOpener())
        return opener(url);
    return QDesktopServices::openUrl(url);
}

QStringList ShareSheet::destinationFolders() {
    QStringList folders;
    // The app's pictures folder first when one is set for it.
    if (const QString pictures = qEnvironmentVariable("VELUMO_PICTURES");
        !pictures.isEmpty() && QFileInfo(pictures).isDir())
        folders.append(QDir::cleanPath(pictures));
    // Candidates come in a fixed order, and only those that are non-empty and existing directories
    // are kept. The cleaned path is compared so that, for example, a pictures location equal to
    // the environment folder is listed once.
    for (auto location : {QStandardPaths::PicturesLocation, QStandardPaths::DesktopLocation,
                          QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
                          QStandardPaths::HomeLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir() && !folders.contains(QDir::cleanPath(folder)))
            folders.append(QDir::cleanPath(folder));
    }
    return folders;
}

QString ShareSheet::copyInto(const QString& file, const QString& folder) {
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    // The whole source is read into memory first, so a read failure returns empty before any file
    // is created in the folder.
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return {};
    const QFileInfo info(file);
    const QString stem = info.completeBaseName();
    // completeBaseName keeps all but the last suffix. For "a.tar.gz" the stem is "a.tar" and the
    // suffix ".gz", so the second candidate is "a.tar 2.gz".
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1; n < 10000; ++n) {
        // Candidate names run "photo.jpg", "photo 2.jpg", "photo 3.jpg" and so on. If the first
        // two exist, the third is used. After 9999 taken names the function gives up and returns
        // empty.
        const QString name = n == 1 ? stem + suffix : QStringLiteral("%1 %2%3").arg(stem).arg(n).arg(suffix);
        const QString target = QDir(folder).filePath(name);
        // Claim the name first, so that a file that appears meanwhile is never overwritten.
        QFile claim(target);
        // NewOnly fails if the name exists. An existing target moves on to the next number, while
        // any other open failure ends the attempt at once.
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(target))
                continue;
            return {}; // the folder refuses new files
        }
        claim.close();
        // The claimed empty file is replaced with the full bytes. On failure the claim is removed,
        // so no empty or partial file is left under that name.
        if (replaceFileAtomically(target, bytes, true))
            return target;
        QFile::remove(target);
        return {};
    }
    return {};
}

ShareSheet* ShareSheet::present(QQuickItem* sender, const QStringList& files, Completion completion) {
    // The host is the owning screen's view, or else the window's content item. With neither, no
    // sheet is made and the completion is never called.
    QQuickItem* host = nullptr;
    if (ViewController* screen = owningViewController(sender))
        host = screen->view();
    if (!host && sender && sender->window())
        host = sender->window()->contentItem();
    if (!host)
        return nullptr;
    auto* sheet = new ShareSheet(files, std::move(completion), host);
    return sheet;
}

ShareSheet::ShareSheet(const QStringList& files, Completion completion, QQuickItem* host)
    : View(host)
    , m_files(files)
    , m_completion(std::move(completion))
    , m_card(new View(this))
    , m_title(new Label(m_card))
    , m_subtitle(new Label(m_card))
    , m_thumbnail(new ImageView(m_card))
    , m_cancel(new View(m_card)) {
    setObjectName(QStringLiteral("shareSheet"));
    setAcceptedMouseButtons(Qt::LeftButton);
    setZ(2000);
    // Keeps the sheet covering the whole host whenever the host is resized, so taps anywhere
    // outside the card reach mousePressEvent.
    auto pin = [this, host] {
        setPosition({0, 0});
        setSize(host->size());
    };
    connect(host, &QQuickItem::widthChanged, this, pin);
    connect(host, &QQuickItem::heightChanged, this, pin);
    pin();
    build();
    // Layout must run before the transform below, because cardHeight depends on the rows that
    // build added.
    layoutIfNeeded();

    // Slide up from below the screen while the backdrop darkens.
    m_card->setViewTransform(ViewTransform::scaleThenTranslate(1, 0, cardHeight() + 2 * kMargin));
    Animator::spring(kOpen, [this] {
        m_card->setViewTransform(ViewTransform::identity());
        setBackgroundColor(namedColor(QStringLiteral("Overlay")));
    });
    setFocus(true);
    forceActiveFocus();
}

void ShareSheet::build() {
    m_card->setObjectName(QStringLiteral("shareCard"));
    m_card->setBackgroundColor(namedColor(QStringLiteral("Background")));
    m_card->setCornerRadius(18);
    m_card->setClipsToBounds(true);

    m_thumbnail->setContentMode(ImageView::ScaleAspectFill);
    m_thumbnail->setCornerRadius(10);
    m_thumbnail->setClipsToBounds(true);
    m_thumbnail->setBackgroundColor(namedColor(QStringLiteral("Gray_5")));
    // Only the first file is shown as the thumbnail, even when several are shared.
    if (!m_files.isEmpty())
        m_thumbnail->setImage(scaledPicture(pictureFromFile(m_files.first()), QSizeF(112, 112), false));

    m_title->setFont(appFont(QStringLiteral("Outfit-SemiBold"), 17));
    m_title->setTextColor(namedColor(QStringLiteral("Adaptive_Black")));
    m_subtitle->setFont(appFont(QStringLiteral("Outfit-Regular"), 13));
    m_subtitle->setTextColor(namedColor(QStringLiteral("Gray_50")));
    m_title->setText(m_files.size() == 1 ? QFileInfo(m_files.first()).fileName()
                                         : QStringLiteral("%1 pictures").arg(m_files.size()));
    m_subtitle->setText(QStringLiteral("Share"));

    m_cancel->setObjectName(QStringLiteral("shareCancel"));
    m_cancel->setBackgroundColor(namedColor(QStringLiteral("Gray_5")));
    m_cancel->setCornerRadius(12);
    m_cancel->setClipsToBounds(true);
    auto* cancelLabel = new Label(m_cancel);
    cancelLabel->setText(QStringLiteral("Cancel"));
    cancelLabel->setFont(appFont(QStringLiteral("Outfit-SemiBold"), 16));
    cancelLabel->setTextColor(namedColor(QStringLiteral("Purple")));
    cancelLabel->setAlignment(Qt::AlignCenter);
    connect(m_cancel, &QQuickItem::widthChanged, cancelLabel,
            [this, cancelLabel] { cancelLabel->setSize(m_cancel->size()); });
    // Cancel goes through finish like every other way out, so the completion still runs, reporting
    // no activity.
    m_cancel->addGestureRecognizer(new TapGestureRecognizer([this](GestureRecognizer*) { cancel(); }));

    // A drag down on the card closes it past a third of its height; less springs back.
    m_card->addGestureRecognizer(new PanGestureRecognizer([this](GestureRecognizer* g) {
        auto* pan = static_cast<PanGestureRecognizer*>(g);
        // Upward drags are clamped to 0, so the card only follows the finger downward.
        const qreal t = std::max<qreal>(0, pan->translationIn(this).y());
        switch (g->state()) {
        case GestureRecognizer::State::Began:
        case GestureRecognizer::State::Changed:
            m_card->setViewTransform(ViewTransform::scaleThenTranslate(1, 0, t));
            break;
        case GestureRecognizer::State::Ended:
        case GestureRecognizer::State::Cancelled:
            // With the four main rows, cardHeight is 372, so a drag past 124 dismisses.
            if (t > cardHeight() / 3)
                cancel();
            else
                Animator::spring(kClose, [this] { m_card->setViewTransform(ViewTransform::identity()); });
            break;
        default:
            break;
        }
    }));

    // build also serves the Back row, so the previous rows are removed before the four main rows
    // are added again.
    clearRows();
    addRow(QStringLiteral("shareSaveCopy"), QStringLiteral("save"), QStringLiteral("Save a Copy…"), {},
           [this] { perform(Activity::saveCopy); });
    addRow(QStringLiteral("shareCopy"), QStringLiteral("copy"), QStringLiteral("Copy to Clipboard"), {},
           [this] { perform(Activity::copyToClipboard); });
    addRow(QStringLiteral("shareOpen"), QStringLiteral("open"), QStringLiteral("Open with Default App"), {},
           [this] { perform(Activity::openWithDefault); });
    addRow(QStringLiteral("shareShowInFolder"), QStringLiteral("folder"), QStringLiteral("Show in Folder"),
           {}, [this] { perform(Activity::showInFolder); });
}

View* ShareSheet::addRow(const QString& objectName, const QString& icon, const QString& title,
                         const QString& detail, std::function<void()> action) {
    auto* row = new View(m_card);
    row->setObjectName(objectName);
    auto* image = new ImageView(row);
    // The icon is rendered at 48 px and shown in a 24×24 box, centred vertically in the 52-high
    // row.
    image->setImage(rowIcon(icon, namedColor(QStringLiteral("Adaptive_Black")), 48));
    image->setPosition({20, (kRow - 24) / 2});
    image->setSize({24, 24});
    auto* label = new Label(row);
    label->setText(title);
    label->setFont(appFont(QStringLiteral("Outfit-Medium"), 16));
    label->setTextColor(namedColor(QStringLiteral("Adaptive_Black")));
    auto* sub = detail.isEmpty() ? nullptr : new Label(row);
    if (sub) {
        sub->setText(detail);
        sub->setFont(appFont(QStringLiteral("Outfit-Regular"), 12));
        sub->setTextColor(namedColor(QStringLiteral("Gray_50")));
    }
    // The text starts at x = 56 past the icon and leaves 16 on the right. With a detail line, the
    // title takes y 7–29 and the detail y 28–44; without one, the title fills the row height.
    // Width is clamped at 0 for very narrow rows.
    auto place = [row, label, sub] {
        const qreal w = std::max<qreal>(0, row->width() - 56 - 16);
        label->setPosition({56, sub ? 7.0 : 0.0});
        label->setSize({w, sub ? 22.0 : kRow});
        if (sub) {
            sub->setPosition({56, 28});
            sub->setSize({w, 16});
        }
    };
    connect(row, &QQuickItem::widthChanged, row, place);
    place();
    row->addGestureRecognizer(
        new TapGestureRecognizer([action = std::move(action)](GestureRecognizer*) { action(); }));
    m_rows.append(row);
    return row;
}

void ShareSheet::clearRows() {
    for (View* row : std::as_const(m_rows))
        removeFromSuperview(row);
    m_rows.clear();
}

void ShareSheet::showDestinations() {
    clearRows();
    m_subtitle->setText(QStringLiteral("Save a copy to…"));
    // Back rebuilds the main rows and lays out again, since the card height changes with the row
    // count.
    addRow(QStringLiteral("shareBack"), QStringLiteral("back"), QStringLiteral("Back"), {}, [this] {
        build();
        layoutSubviews();
    });
    const QStringList folders = destinationFolders();
    for (int i = 0; i < folders.size(); ++i) {
        const QString folder = folders[i];
        QString name = QFileInfo(folder).fileName();
        // The home folder's own file name is the account directory name, so it is shown as "Home"
        // instead.
        if (folder == QDir::cleanPath(QDir::homePath()))
            name = QStringLiteral("Home");
        addRow(QStringLiteral("shareDestination%1").arg(i), QStringLiteral("folder"), name,
               QDir::toNativeSeparators(folder), [this, folder] { saveCopyTo(folder); });
    }
    layoutSubviews();
}

qreal ShareSheet::cardHeight() const {
    // Header, then one kRow per row, 12 of gap, the cancel button (another kRow) and 12 below. For
    // example, with 4 rows: 88 + 208 + 12 + 52 + 12 = 372.
    return kHeader + kRow * qreal(m_rows.size()) + 12 + kRow + 12;
}

void ShareSheet::layoutSubviews() {
    // The card is at most 500 wide, centred, and stands kMargin above the bottom edge.
    const qreal w = std::min<qreal>(width() - 2 * kMargin, 500);
    const qreal h = cardHeight();
    m_card->setPosition({(width() - w) / 2, height() - h - kMargin});
    m_card->setSize({w, h});
    m_thumbnail->setPosition({16, 16});
    m_thumbnail->setSize({56, 56});
    m_title->setPosition({84, 20});
    m_title->setSize({std::max<qreal>(0, w - 100), 24});
    m_subtitle->setPosition({84, 46});
    m_subtitle->setSize({std::max<qreal>(0, w - 100), 18});
    qreal y = kHeader;
    for (View* row : std::as_const(m_rows)) {
        row->setPosition({0, y});
        row->setSize({w, kRow});
        y += kRow;
    }
    // The cancel button starts 8 below the last row: y + 12 − kMargin/2. With 4 rows that is 296 +
    // 8 = 304, ending at 356 of 372.
    m_cancel->setPosition({12, y + 12 - kMargin / 2});
    m_cancel->setSize({w - 24, kRow});
}

void ShareSheet::perform(Activity activity) {
    // After finish has begun, further taps do nothing, so the completion is never reported twice.
    if (m_closing)
        return;
    Outcome outcome;
    outcome.activity = activity;
    if (activity == Activity::none) {
        cancel();
        return;
    }
    if (m_files.isEmpty()) {
        outcome.error = QStringLiteral("There is no picture to share.");
        finish(outcome);
        return;
    }
    // Every file is checked before any activity runs. A single missing file fails the whole share,
    // naming that file.
    if (const QString missing = missingFile(m_files); !missing.isEmpty()) {
        outcome.error = QStringLiteral("%1 is no longer there.").arg(QFileInfo(missing).fileName());
        finish(outcome);
        return;
    }
    switch (activity) {
    case Activity::saveCopy:
        // Returns without finishing. The sheet stays open on the destination list, and saveCopyTo
        // reports the outcome later.
        showDestinations();
        return;
    case Activity::copyToClipboard: {
        // The clipboard takes ownership of the QMimeData. Every file goes in as a URL, and a
        // single file that decodes is also added as image data.
        auto* mime = new QMimeData();
        QList<QUrl> urls;
        for (const QString& file : std::as_const(m_files))
            urls.append(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
        mime->setUrls(urls);
        if (m_files.size() == 1) {
            const QImage picture = pictureFromFile(m_files.first());
            if (!picture.isNull())
                mime->setImageData(picture);
        }
        QGuiApplication::clipboard()->setMimeData(mime);
        outcome.completed = true;
        break;
    }
    case Activity::openWithDefault:
        outcome.completed = true;
        for (const QString& file : std::as_const(m_files))
            outcome.completed =
                openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())) && outcome.completed;
        if (!outcome.completed)
            outcome.error = QStringLiteral("No application opens this picture.");
        break;
    case Activity::showInFolder: {
        QStringList folders;
        // Parent folders are deduplicated, so ten pictures in one folder open it once.
        for (const QString& file : std::as_const(m_files))
            if (const QString folder = QFileInfo(file).absolutePath(); !folders.contains(folder))
                folders.append(folder);
        outcome.completed = true;
        for (const QString& folder : std::as_const(folders))
            outcome.completed = openUrl(QUrl::fromLocalFile(folder)) && outcome.completed;
        if (!outcome.completed)
            outcome.error = QStringLiteral("The folder cannot be shown.");
        break;
    }
    case Activity::none:
        break;
    }
    finish(outcome);
}

void ShareSheet::saveCopyTo(const QString& folder) {
    if (m_closing)
        return;
    Outcome outcome;
    outcome.activity = Activity::saveCopy;
    outcome.completed = !m_files.isEmpty();
    // Copies stop at the first file that fails. Files already copied stay in the folder, and the
    // outcome reports failure.
    for (const QString& file : std::as_const(m_files)) {
        if (copyInto(file, folder).isEmpty()) {
            outcome.completed = false;
            outcome.error = QStringLiteral("Cannot write into %1.").arg(QDir::toNativeSeparators(folder));
            break;
        }
    }
    if (m_files.isEmpty())
        outcome.error = QStringLiteral("There is no picture to share.");
    finish(outcome);
}

void ShareSheet::cancel() {
    // A default Outcome means completed is false and activity is none, which is how a dismissal is
    // told apart from a failure.
    finish(Outcome{});
}

void ShareSheet::finish(const Outcome& outcome) {
    if (m_closing)
        return;
    // Set before anything else so that a re-entrant cancel or a row tap during the close animation
    // is ignored.
    m_closing = true;
    QPointer<ShareSheet> self(this);
    // The completion is moved out so it can run only once. It still runs if the sheet is gone
    // before the animation ends.
    Completion completion = std::move(m_completion);
    Animator::spring(
        kClose,
        [this] {
            m_card->setViewTransform(ViewTransform::scaleThenTranslate(1, 0, cardHeight() + 2 * kMargin));
            setBackgroundColor(Qt::transparent);
        },
        [self](bool) {
            if (self)
                removeFromSuperview(self);
        });
    // The completion runs right after the close animation starts, not when it ends.
    if (completion)
        completion(outcome);
}

// pointInside always answers true, so presses anywhere over the host arrive here. Accepting the
// event keeps it from reaching items under the sheet.
void ShareSheet::mousePressEvent(QMouseEvent* event) {
    // Outside the card: a dismissal. Inside, the card's own recognisers have the touch.
    if (!m_card->presentedFrame().contains(event->position()))
        cancel();
    event->accept();
}

void ShareSheet::keyPressEvent(QKeyEvent* event) {
    // Esc dismisses like Cancel. The constructor's forceActiveFocus is what lets the sheet receive
    // keys at all.
    if (event->key() == Qt::Key_Escape) {
        cancel();
        event->accept();
        return;
    }
    // Other keys go to the base view's handling.
    View::keyPressEvent(event);
}

} // namespace platform
