/*
 * Maps desktop input onto the app's screens. An event filter on the window turns key presses into
 * Actions through actionFor and runs them through perform, and it turns drags and drops of local
 * picture files into openPhotos. Each action first finds the screen on top with topScreen, then
 * does what that screen's type supports. An action that fits no screen answers false, so the key
 * falls through.
 */
#include "app/screens/DesktopActions.h"

#include "app/screens/OnBoarding.h"
#include "app/screens/OnBoardingLoad.h"
#include "library/ModelManager.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screens.h"
#include "screens/creation/Load.h"
#include "screens/creation/Photo.h"
#include "screens/creation/Result.h"
#include "screens/creation/ResultSaveImage.h"
#include "screens/home/Home.h"

#include <QDebug>
#include <QDropEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QQuickItem>

namespace app {

namespace {

using platform::NavigationController;
using platform::ViewController;

template <typename T> T* as(ViewController* screen) {
    return qobject_cast<T*>(screen);
}

// The save sheet open over the result screen, if any.
screens::ResultSaveImage* openSheet(ViewController* screen) {
    if (!screen || !screen->view())
        return nullptr;
    // A sheet that is already closing is passed over, and the first one still open is answered.
    const auto sheets = screen->view()->findChildren<screens::ResultSaveImage*>();
    for (screens::ResultSaveImage* sheet : sheets)
        if (!sheet->isClosing())
            return sheet;
    return nullptr;
}

// The photo screen at the root of the stack `presenter` has just presented.
::Photo* presentedPhotoScreen(const ViewController* presenter) {
    ViewController* shown = presenter ? presenter->presentedViewController() : nullptr;
    // A presented stack is searched for its root screen, a presented Photo is answered as it is,
    // and anything else gives null.
    if (auto* stack = as<NavigationController>(shown))
        return stack->viewControllers().isEmpty() ? nullptr : as<::Photo>(stack->viewControllers().first());
    return as<::Photo>(shown);
}

} // namespace

DesktopActions::DesktopActions(platform::WindowHost* host, QObject* parent)
    : QObject(parent)
    , m_host(host) {}

std::optional<DesktopActions::Action> DesktopActions::actionFor(const QKeyEvent& event) {
    // Only these four modifiers count, so keypad or group-switch flags don't stop a match. Shift
    // stays in the mask, which keeps Ctrl+Shift+S apart from Ctrl+S.
    const Qt::KeyboardModifiers mods =
        event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event.key();
    if (mods == Qt::ControlModifier && key == Qt::Key_N)
        return Action::newCreation;
    if (mods == Qt::ControlModifier && key == Qt::Key_S)
        return Action::save;
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_S)
        return Action::share;
    // Key_Back matches whatever modifiers are held, unlike the other keys.
    if ((mods == Qt::NoModifier && key == Qt::Key_Escape) ||
        (mods == Qt::AltModifier && key == Qt::Key_Left) || key == Qt::Key_Back)
        return Action::back;
    return std::nullopt;
}

ViewController* DesktopActions::topScreen() const {
    // Presentations may start from any screen inside a stack, so both ways up are followed: what a screen
    // presented, and a stack's top screen.
    ViewController* screen = m_host ? m_host->rootViewController() : nullptr;
    // For example, a root stack topped by Home, with Home presenting a stack [P, Q], walks root,
    // Home, the presented stack, then Q. Q presents nothing and is no stack, so Q is answered. A
    // stack that is empty, or whose top is itself, also ends the walk.
    while (screen) {
        if (ViewController* presented = screen->presentedViewController()) {
            screen = presented;
            continue;
        }
        auto* stack = as<NavigationController>(screen);
        ViewController* top = stack ? stack->topViewController() : nullptr;
        if (!top || top == screen)
            break;
        screen = top;
    }
    return screen;
}

bool DesktopActions::perform(Action action) {
    ViewController* top = topScreen();
    if (!top)
        return false;
    switch (action) {
    case Action::newCreation:
        if (auto* home = as<screens::Home>(top)) {
            home->newCreation(nullptr);
            return true;
        }
        return false;
    case Action::save:
        if (auto* result = as<screens::Result>(top)) {
            // A sheet that is already open takes the save itself through saveLib; otherwise the
            // result screen's saveImage runs.
            if (screens::ResultSaveImage* sheet = openSheet(result))
                sheet->saveLib();
            else
                result->saveImage();
            return true;
        }
        if (auto* onboarding = as<OnBoardingLoad>(top)) {
            // Until the onboarding's art has succeeded there is nothing to save, so the key falls
            // through.
            if (!onboarding->isSuccess())
                return false;
            onboarding->saveAc();
            return true;
        }
        return false;
    case Action::share:
        if (auto* result = as<screens::Result>(top)) {
            screens::ResultSaveImage* sheet = openSheet(result);
            // Sharing needs the sheet: an open one is reused, otherwise one is shown over the
            // result's view, and its share item drives the share.
            if (!sheet)
                sheet = screens::ResultSaveImage::showSaveSheet(result->view());
            if (!sheet)
                return false;
            sheet->share(sheet->shareB());
            return true;
        }
        return false;
    case Action::back: {
        // The top-most alert, menu or sheet goes first; the screen under it stays.
        if (m_host && platform::dismissTopOverlay(m_host->window()))
            return true;
        if (screens::ResultSaveImage* sheet = openSheet(top)) {
            sheet->close();
            return true;
        }
        // Leaving the progress screen is its cancel button, with the same five-second rule.
        if (auto* load = as<screens::Load>(top)) {
            load->cancelTapped();
            return true;
        }
        // Screens with a close action of their own (the photo screen, the result screen…) know what
        // leaving means for them.
        if (top->metaObject()->indexOfMethod("close()") >= 0)
            return QMetaObject::invokeMethod(top, "close");
        NavigationController* stack = top->navigationController();
        if (stack && stack->viewControllers().size() > 1) {
            stack->popViewController(true);
            return true;
        }
        // The onboarding's start stays until the first art is saved; home is the window's root.
        if (as<OnBoarding>(top) || as<screens::Home>(top))
            return false;
        // What gets dismissed is the stack when there is one, otherwise the screen itself. Without
        // a presenter it is a root, so it stays.
        ViewController* presented = stack ? static_cast<ViewController*>(stack) : top;
        if (!presented->presentingViewController())
            return false;
        presented->dismiss(true);
        return true;
    }
    }
    return false;
}

QList<QUrl> DesktopActions::photoFiles(const QList<QUrl>& urls) {
    // The format list is fetched once and then reused. Suffixes are lower-cased, so photo.JPG
    // matches jpg. Remote URLs and folders are dropped.
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    QList<QUrl> photos;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo file(url.toLocalFile());
        if (file.isFile() && formats.contains(file.suffix().toLower().toLatin1()))
            photos.append(url);
    }
    return photos;
}

bool DesktopActions::acceptsPhotos(const QList<QUrl>& urls) const {
    if (photoFiles(urls).isEmpty())
        return false;
    ViewController* top = topScreen();
    return as<::Photo>(top) || as<screens::Home>(top) || as<OnBoarding>(top);
}

bool DesktopActions::openPhotos(const QList<QUrl>& urls) {
    const QList<QUrl> photos = photoFiles(urls);
    if (photos.isEmpty() || !acceptsPhotos(photos))
        return false;
    ViewController* top = topScreen();
    if (auto* photo = as<::Photo>(top)) {
        photo->documentPickerDidPick(photos);
        return true;
    }
    // Home and the onboarding's start open the photo screen first; it takes the file once it is shown, so
    // the strength screen it pushes lands on a stack that is in place.
    if (auto* home = as<screens::Home>(top)) {
        home->leaveSelection();
        ModelManager& manager = ModelManager::shared();
        const ModelPtr before = manager.model;
        manager.newArt(QLatin1String(dropThemeName));
        // The new art is judged by whether model changed. A null or unchanged model means there is
        // no theme of that name, and nothing is presented.
        if (!manager.model || manager.model == before) {
            qWarning() << "desktop: no theme named" << dropThemeName << "to start a creation with";
            return false;
        }
        ViewController* photo = platform::ScreenRegistry::shared().instantiate(
            QString::fromLatin1(::Photo::layoutName), QString::fromLatin1(::Photo::identifier));
        if (!photo)
            return false;
        QPointer<ViewController> presenter(home);
        // The files are handed over in the presentation's completion, found again through home. If
        // home is gone by then, the photos are dropped without a message.
        home->present(photo, true, [presenter, photos] {
            if (::Photo* shown = presenter ? presentedPhotoScreen(presenter) : nullptr)
                shown->documentPickerDidPick(photos);
        });
        return true;
    }
    if (auto* onboarding = as<OnBoarding>(top)) {
        onboarding->tryPhotos();
        // The photo screen has to be presented already when tryPhotos returns; otherwise the drop
        // is refused.
        if (::Photo* shown = presentedPhotoScreen(onboarding)) {
            QPointer<::Photo> target(shown);
            // After the presentation's animation, as from home.
            QMetaObject::invokeMethod(
                this,
                [target, photos] {
                    // This runs on a later turn of the event loop, and the QPointer skips the
                    // hand-over if the screen has gone by then.
                    if (target)
                        target->documentPickerDidPick(photos);
                },
                Qt::QueuedConnection);
            return true;
        }
    }
    return false;
}

bool DesktopActions::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key acts only once: repeats skip perform and go on to the window's items like
        // keys that match nothing.
        if (const std::optional<Action> action = actionFor(*key); action && !key->isAutoRepeat())
            if (perform(*action))
                return true;
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        // Each move checks the screen on top again, so the pointer shows whether a drop would be
        // taken now.
        if (drag->mimeData()->hasUrls() && acceptsPhotos(drag->mimeData()->urls())) {
            drag->acceptProposedAction();
            return true;
        }
        // A refused drag is still consumed, so no item beneath the window can accept it.
        drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData()->hasUrls() && openPhotos(drop->mimeData()->urls()))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace app
