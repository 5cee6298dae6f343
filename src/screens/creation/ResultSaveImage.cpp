/*
 * A bottom sheet that composes the final art, writes it to a fixed JPEG, shows a preview, and
 * offers "Save to Photos" (a copy into a "Velumo" album folder) or "Share". showSaveSheet places
 * the sheet over the owning screen; open() springs it up and writes the export, saveLib copies
 * that export, and share writes it again before presenting the share sheet. Each result is
 * reported by an alert and the outcomeShown signal. Once close() starts, m_closing makes every
 * action a no-op; the sheet then slides down, emits closed and deletes itself. A downward drag on
 * the content moves the sheet with the finger and closes it past a threshold.
 */
#include "screens/creation/ResultSaveImage.h"

#include "app/state/STVResult.h"
#include "library/LibraryFolder.h"
#include "platform/Foundation.h"
#include "platform/Picture.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/share/ShareSheet.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screens.h"
#include "screens/creation/ResultIcon.h"
#include "ui/AlertView.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QUrl>

namespace screens {

using platform::Animator;
using platform::namedColor;
using platform::View;

// ---- the photo library

namespace photolibrary {

// The environment variable takes precedence, then the photo library's root, then "Pictures" in the
// home folder.
QString picturesFolder() {
    const QString set = qEnvironmentVariable("VELUMO_PICTURES");
    if (!set.isEmpty())
        return QDir::cleanPath(set);
    // The folder the photo screen shows (its setting included), so a saved art appears there, in the
    // "Velumo" album.
    QString pictures = platform::PhotoLibrary::shared().root();
    if (pictures.isEmpty())
        pictures = QDir::home().filePath(QStringLiteral("Pictures"));
    return QDir::cleanPath(pictures);
}

QString albumFolder() {
    return QDir(picturesFolder()).filePath(QStringLiteral("Velumo"));
}

AddResult addPhoto(const QString& file) {
    AddResult result;
    const QString folder = albumFolder();
    // mkpath can succeed on an existing path, so the isDir check makes sure the album is really a
    // folder.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return result;
    const QString stem = QStringLiteral("Velumo ") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    QString target;
    // Names are "<stem>.jpeg", then "<stem> 2.jpeg", "<stem> 3.jpeg" and so on up to 999; NewOnly
    // fails on an existing file, and that only moves on to the next number.
    for (int n = 1; n < 1000 && target.isEmpty(); ++n) {
        const QString name =
            n == 1 ? stem + QStringLiteral(".jpeg") : QStringLiteral("%1 %2.jpeg").arg(stem).arg(n);
        const QString path = QDir(folder).filePath(name);
        // Claiming the name is the access check: a folder that takes no new file is no access at all.
        QFile claim(path);
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            claim.close();
            target = path;
        } else if (!QFileInfo::exists(path)) {
            // Opening failed although no such file exists, so the folder refuses writes; both
            // flags stay false.
            return result;
        }
    }
    // When every numbered name is taken, the result is returned with authorized and saved both
    // false.
    if (target.isEmpty())
        return result;
    // From here on, access is granted, and any failure counts as a failed save rather than a
    // permission problem.
    result.authorized = true;
    QFile source(file);
    const QByteArray bytes = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
    // On an empty source or a failed write, the empty placeholder that claimed the name is removed
    // so it does not stay behind in the album.
    if (bytes.isEmpty() || !platform::replaceFileAtomically(target, bytes, true)) {
        QFile::remove(target);
        return result;
    }
    result.saved = true;
    result.path = target;
    return result;
}

} // namespace photolibrary

// ---- ResultSaveImage

namespace {

constexpr double kControl = 0.25;

View* makeAction(View* parent, const QString& objectName, const QString& icon, const QString& title,
                 bool primary) {
    auto* button = new View(parent);
    button->setObjectName(objectName);
    button->setCornerRadius(14);
    button->setClipsToBounds(true);
    button->setBackgroundColor(namedColor(primary ? QStringLiteral("Purple") : QStringLiteral("Gray_5")));
    const QColor ink =
        primary ? namedColor(QStringLiteral("White")) : namedColor(QStringLiteral("Adaptive_Black"));
    auto* picture = new ResultIcon(button);
    picture->setName(icon);
    picture->setTintColor(ink);
    picture->setLineWidth(2);
    auto* label = new platform::Label(button);
    label->setText(title);
    label->setFont(platform::appFont(QStringLiteral("Outfit-SemiBold"), 16));
    label->setTextColor(ink);
    // The icon (22) and the label, with a 10-point gap, are centred as one group; a 300-wide
    // button with 100-wide text gives a total of 132, the icon at x = 84 and the label at 116.
    auto place = [button, picture, label] {
        const QSizeF text = label->sizeThatFits();
        const qreal total = 22 + 10 + text.width();
        const qreal x = (button->width() - total) / 2;
        picture->setPosition({x, (button->height() - 22) / 2});
        picture->setSize({22, 22});
        label->setPosition({x + 32, 0});
        label->setSize({text.width() + 2, button->height()});
    };
    // The button's size is only set later by layoutSubviews, so placement runs again on each size
    // change.
    QObject::connect(button, &QQuickItem::widthChanged, button, place);
    QObject::connect(button, &QQuickItem::heightChanged, button, place);
    return button;
}

void removeFromSuperview(QQuickItem* item) {
    item->setVisible(false);
    item->setParentItem(nullptr);
    item->deleteLater();
}

} // namespace

// One fixed file in the library root; each export replaces it.
QString ResultSaveImage::exportPath() {
    return QDir(library::rootFolder()).filePath(QStringLiteral("Sample.jpeg"));
}

// Returns nullptr when the view has no owning screen. The overlay's dismissal callback holds a
// QPointer because the sheet deletes itself after closing.
ResultSaveImage* ResultSaveImage::showSaveSheet(QQuickItem* view) {
    platform::ViewController* screen = platform::owningViewController(view);
    if (!screen || !screen->view())
        return nullptr;
    auto* sheet = new ResultSaveImage(screen->view());
    sheet->open();
    QPointer<ResultSaveImage> shown(sheet);
    platform::markOverlay(sheet, [shown] {
        if (shown)
            shown->close();
    });
    return sheet;
}

ResultSaveImage::ResultSaveImage(QQuickItem* parent)
    : View(parent)
    , m_backDrop(new View(this))
    , m_content(new View(this))
    , m_handle(new View(m_content))
    , m_title(new platform::Label(m_content))
    , m_subtitle(new platform::Label(m_content))
    , m_preview(new platform::ImageView(m_content))
    , m_saveB(makeAction(m_content, QStringLiteral("sheetSaveB"), QStringLiteral("Save"),
                         QStringLiteral("Save to Photos"), true))
    , m_shareB(makeAction(m_content, QStringLiteral("sheetShareB"), QStringLiteral("Share"),
                          QStringLiteral("Share"), false))
    , m_closeB(new View(m_content)) {
    setObjectName(QStringLiteral("resultSaveImage"));
    setAcceptedMouseButtons(Qt::LeftButton);
    setZ(900);
    // The sheet always covers the whole parent, following its size.
    auto pin = [this, parent] {
        setPosition({0, 0});
        setSize(parent->size());
    };
    connect(parent, &QQuickItem::widthChanged, this, pin);
    connect(parent, &QQuickItem::heightChanged, this, pin);
    pin();

    m_backDrop->setObjectName(QStringLiteral("backDrop"));
    m_backDrop->setBackgroundColor(namedColor(QStringLiteral("Overlay")));
    m_content->setObjectName(QStringLiteral("saveContent"));
    m_content->setBackgroundColor(namedColor(QStringLiteral("Background")));
    m_content->setCornerRadius(24);
    m_content->setClipsToBounds(true);
    m_handle->setBackgroundColor(namedColor(QStringLiteral("Gray_30")));
    m_handle->setCornerRadius(2.5);
    m_title->setText(QStringLiteral("Save your art"));
    m_title->setFont(platform::appFont(QStringLiteral("Outfit-SemiBold"), 20));
    m_title->setTextColor(namedColor(QStringLiteral("Adaptive_Black")));
    m_subtitle->setText(QStringLiteral("Exactly as framed, at four times the frame's size"));
    m_subtitle->setFont(platform::appFont(QStringLiteral("Outfit-Regular"), 13));
    m_subtitle->setTextColor(namedColor(QStringLiteral("Gray_50")));
    m_preview->setContentMode(platform::ImageView::ScaleAspectFit);
    m_closeB->setObjectName(QStringLiteral("saveClose"));
    m_closeB->setBackgroundColor(namedColor(QStringLiteral("Gray_5")));
    m_closeB->setCornerRadius(16);
    auto* x = new ResultIcon(m_closeB);
    x->setName(QStringLiteral("Close"));
    x->setTintColor(namedColor(QStringLiteral("Adaptive_Black")));
    x->setPosition({8, 8});
    x->setSize({16, 16});
    x->setLineWidth(2.2);

    m_closeB->addGestureRecognizer(
        new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) { close(); }));
    platform::accessibility::setName(m_closeB, QStringLiteral("Close"));
    m_saveB->addGestureRecognizer(
        new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) { saveLib(); }));
    m_shareB->addGestureRecognizer(
        new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) { share(m_shareB); }));
    m_content->addGestureRecognizer(
        new platform::PanGestureRecognizer([this](platform::GestureRecognizer* g) {
            // The vertical translation is positive downwards; Began and Changed move the sheet,
            // while Ended and Cancelled decide whether to close it or settle.
            const qreal t = static_cast<platform::PanGestureRecognizer*>(g)->translationIn(this).y();
            using State = platform::GestureRecognizer::State;
            if (g->state() == State::Began || g->state() == State::Changed)
                dragChanged(t);
            else if (g->state() == State::Ended || g->state() == State::Cancelled)
                dragEnded(t);
        }));
}

qreal ResultSaveImage::contentHeight() const {
    // Matches the layout: the share button ends at 338 + 52 = 390, which leaves a 20-point bottom
    // margin.
    return 410;
}

// `bottom` is how far the sheet's bottom edge sits above the screen's bottom edge; on an 800-high
// screen, 0 gives y = 390, and -410 gives y = 800, fully hidden.
void ResultSaveImage::setBottom(qreal bottom) {
    m_bottom = bottom;
    m_content->setY(height() - contentHeight() - bottom);
}

void ResultSaveImage::layoutSubviews() {
    // The content is at most 520 wide and is centred.
    const qreal w = std::min<qreal>(width(), 520);
    const qreal h = contentHeight();
    m_backDrop->setPosition({0, 0});
    m_backDrop->setSize(size());
    m_content->setX((width() - w) / 2);
    m_content->setSize({w, h + 30}); // the lower corners stay below the screen's edge
    // While closing or during any running animation, y is left alone so a layout pass does not
    // snap the sheet out of its slide.
    if (!m_closing && !Animator::runningCount())
        m_content->setY(height() - h - m_bottom);
    m_handle->setPosition({(w - 36) / 2, 8});
    m_handle->setSize({36, 5});
    m_title->setPosition({24, 28});
    m_title->setSize({w - 88, 26});
    m_subtitle->setPosition({24, 56});
    m_subtitle->setSize({w - 48, 18});
    m_closeB->setPosition({w - 24 - 32, 26});
    m_closeB->setSize({32, 32});
    m_preview->setPosition({24, 88});
    m_preview->setSize({w - 48, 172});
    m_saveB->setPosition({24, 276});
    m_saveB->setSize({w - 48, 52});
    m_shareB->setPosition({24, 338});
    m_shareB->setSize({w - 48, 52});
}

void ResultSaveImage::open() {
    // open() only acts on its first call.
    if (m_didLoad)
        return;
    m_didLoad = true;
    // Below the screen first, then up.
    layoutIfNeeded();
    m_backDrop->setOpacity(0);
    setBottom(-contentHeight());
    QPointer<ResultSaveImage> self(this);
    Animator::spring(
        kControl,
        [this] {
            setBottom(0);
            m_backDrop->setOpacity(1);
        },
        {}, 0.1);
    // The export is written once as the sheet rises; saveLib relies on this flag and does not
    // write again.
    m_exportReady = writeExport();
}

bool ResultSaveImage::writeExport() {
    const QString path = exportPath();
    const QImage picture = STVResult::shared().composeFinal();
    // An earlier export must never pass for this art's picture.
    QFile::remove(path);
    if (picture.isNull())
        return false;
    if (!platform::writeJpeg(picture, path))
        return false;
    m_preview->setImage(platform::scaledPicture(picture, QSizeF(344, 344), false));
    return true;
}

void ResultSaveImage::saveLib() {
    if (m_closing)
        return;
    if (!m_exportReady) {
        showOutcome(false);
        return;
    }
    // addPhoto copies the export file. A refused folder shows the permission alert instead of an
    // error outcome.
    const photolibrary::AddResult added = photolibrary::addPhoto(exportPath());
    if (!added.authorized) {
        showPermissionAlert();
        return;
    }
    showOutcome(added.saved);
}

void ResultSaveImage::share(QQuickItem* sender) {
    if (m_closing)
        return;
    // Each share writes the export again from the current art.
    m_exportReady = writeExport();
    if (!m_exportReady) {
        showOutcome(false);
        return;
    }
    QPointer<ResultSaveImage> self(this);
    platform::ShareSheet::present(sender ? sender : this, {exportPath()},
                                  [self](const platform::ShareSheet::Outcome& outcome) {
                                      // A dismissed share sheet is no failure: the save sheet simply stays.
                                      if (self && outcome.activity != platform::ShareSheet::Activity::none)
                                          self->showOutcome(outcome.completed);
                                  });
}

void ResultSaveImage::showOutcome(bool success) {
    QPointer<ResultSaveImage> self(this);
    const QString title = success ? QStringLiteral("Saved") : QStringLiteral("Error");
    const QString message =
        success ? QStringLiteral("Image is saved to your destination") : QStringLiteral("Cannot save image");
    ui::showAlertFromView(this, title, namedColor(QStringLiteral("Adaptive_Black")), message,
                          namedColor(QStringLiteral("Gray_50")),
                          {ui::StringStyle{QStringLiteral("OK"), namedColor(QStringLiteral("Purple"))}},
                          [self, success](std::optional<int> choice) {
                              // Choice 0 is the only button, "OK"; the sheet closes only after a
                              // successful save.
                              if (self && success && choice == 0)
                                  self->close();
                          });
    // Emitted as soon as the alert is shown, not when it is dismissed.
    Q_EMIT outcomeShown(success);
}

void ResultSaveImage::showPermissionAlert() {
    ui::showAlertFromView(
        this, QStringLiteral("Access Permission Required"), namedColor(QStringLiteral("Adaptive_Black")),
        QStringLiteral("Please change the photo access permission in Settings to Add Photo Only"),
        namedColor(QStringLiteral("Gray_50")),
        {ui::StringStyle{QStringLiteral("Cancel"), namedColor(QStringLiteral("Gray_50"))},
         ui::StringStyle{QStringLiteral("Change Permission"), namedColor(QStringLiteral("Purple"))}},
        [](std::optional<int> choice) {
            // Index 1 is "Change Permission".
            if (choice == 1) {
                // The desktop's "settings page" for this access is the folder's place in the file manager.
                QString folder = photolibrary::albumFolder();
                // Walks up to the nearest existing folder so there is always something to open,
                // and stops at the root.
                while (!folder.isEmpty() && !QFileInfo(folder).isDir() && folder != QDir::rootPath())
                    folder = QFileInfo(folder).absolutePath();
                platform::ShareSheet::openUrl(QUrl::fromLocalFile(folder));
            }
        });
    Q_EMIT outcomeShown(false);
}

void ResultSaveImage::dragChanged(qreal t) {
    if (m_closing)
        return;
    setBottom(-t);
    // The backdrop fades with the drag distance over the full height; on an 800-high screen, t =
    // 200 gives 0.75, and an upward drag clamps to 1.
    m_backDrop->setOpacity(std::clamp(1 - t / std::max<qreal>(1, height()), 0.0, 1.0));
}

void ResultSaveImage::dragEnded(qreal t) {
    if (m_closing)
        return;
    // The threshold is 35% of half the height, so an 800-high screen closes the sheet past a
    // 140-point drag.
    if (t > 0.35 * (height() / 2)) {
        close();
        return;
    }
    Animator::spring(kControl, [this] {
        setBottom(0);
        m_backDrop->setOpacity(1);
    });
}

void ResultSaveImage::close() {
    // A second call while closing does nothing; the overlay is unmarked at once so its dismissal
    // cannot call close again.
    if (m_closing)
        return;
    m_closing = true;
    platform::unmarkOverlay(this);
    QPointer<ResultSaveImage> self(this);
    Animator::spring(
        kControl,
        [this] {
            setBottom(-contentHeight());
            m_backDrop->setOpacity(0);
        },
        [self](bool) {
            // The completion can run after the sheet is already gone, hence the QPointer check
            // before emitting closed and removing it.
            if (!self)
                return;
            Q_EMIT self->closed();
            removeFromSuperview(self);
        });
}

void ResultSaveImage::mousePressEvent(QMouseEvent* event) {
    // A tap outside the sheet closes it; inside, the sheet's own controls have the touch.
    if (!m_content->mapRectToItem(this, m_content->boundingRect()).contains(event->position()))
        close();
    // Every press is accepted, so no press reaches the screen beneath the sheet.
    event->accept();
}

} // namespace screens
