#include "screens/creation/Load.h"

#include "app/state/STVResult.h"
#include "generation/AnimeProcessHandle.h"
#include "generation/NetworkOpera.h"
#include "imaging/LoadImage2Handler.h"
#include "library/LibraryFolder.h"
#include "library/ModelManager.h"
#include "platform/Picture.h"
#include "platform/Queues.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ItemTree.h"
#include "screens/creation/CreationFlow.h"
#include "screens/creation/LoadImage2.h"
#include "screens/creation/Result.h"
#include "ui/AlertView.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QStorageInfo>

namespace screens {

namespace {

// Why a picture could not be written to `path`, in words the user can act on.
QString writeFailureReason(const QString& path, qint64 bytes) {
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("The folder %1 does not exist.")
            .arg(QDir::toNativeSeparators(folder.filePath()));
    if (file.isDir())
        return QStringLiteral("%1 is a folder, not a picture file.").arg(QDir::toNativeSeparators(path));
    if (!folder.isWritable())
        return QStringLiteral("The folder %1 cannot be written.")
            .arg(QDir::toNativeSeparators(folder.filePath()));
    const QStorageInfo storage(folder.absoluteFilePath());
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < bytes)
        return QStringLiteral("The disk is full.");
    return QStringLiteral("The picture could not be written to %1.").arg(QDir::toNativeSeparators(path));
}

} // namespace

GenerationServices& GenerationServices::current() {
    static GenerationServices services{
        []() -> generation::AnimeProcessHandle& { return generation::AnimeProcessHandle::shared(); },
        [] { return generation::NetworkOpera::shared().isConnected(); }};
    return services;
}

const QString Load::refusedMessage =
    QStringLiteral("The result image contains NSFW content. Please try again or edit your prompt.");
const QString Load::unknownMessage = QStringLiteral("Unknown Error");
const QString Load::offlineMessage = QStringLiteral("No internet connection.");
const QString Load::saveFailedTitle = QStringLiteral("Could not save the result");

Load::Load(QObject* parent)
    : platform::ViewController(parent) {}

Load::~Load() = default;

LoadImage2* Load::loadImage() const {
    return m_loadImage;
}

platform::View* Load::cancelButton() const {
    return m_cancel;
}

ui::ResultAlert* Load::alert() const {
    return m_alert;
}

void Load::viewDidLoad() {
    QQuickItem* root = view();
    m_content = qobject_cast<platform::View*>(platform::findNamedItem(root, QStringLiteral("content")));
    m_loadImage = qobject_cast<LoadImage2*>(platform::findNamedItem(root, QStringLiteral("loadImage")));
    m_cancel = qobject_cast<platform::View*>(platform::findNamedItem(root, QStringLiteral("cancel")));
    if (!m_loadImage || !m_cancel)
        qWarning() << "Load: the layout lacks its loadImage or cancel view";
    if (m_cancel)
        m_cancel->setOpacity(0);
}

void Load::viewDidLayoutSubviews() {
    if (m_loadImage && view())
        m_loadImage->layoutForScreen(view()->size());
}

void Load::viewDidAppear(bool animated) {
    viewDidLayoutSubviews();
    appear(animated);
}

void Load::viewDidDisappear(bool) {
    // Whatever happens next, this screen no longer waits for an answer, and the processor starts empty.
    m_waiting = false;
    imaging::LoadImage2Handler::resetShared();
}

void Load::appear(bool animated) {
    const ModelPtr art = ModelManager::shared().model;
    if (!art || !art->_imageInput)
        return;
    send(animated, false);
    if (m_cancel && m_cancel->opacity() < 1) {
        QPointer<platform::View> cancel = m_cancel;
        platform::Animator::animate(
            0.25, platform::Animator::Curve::EaseInOut,
            [cancel] {
                if (cancel)
                    cancel->setOpacity(1);
            },
            {}, CANCEL_DELAY);
    }
}

void Load::send(bool animated, bool retriedOnNewHost) {
    const ModelPtr art = ModelManager::shared().model;
    if (!art || !art->_imageInput)
        return;
    const quint64 attempt = ++m_attempt;
    m_waiting = true;
    ++m_requests;
    QPointer<Load> self(this);
    // The photo file is decoded with the rest of the preparation, off the main thread: done here it held
    // the screen's first frames for the decoding of a camera photo.
    GenerationServices::current().client().process(
        art->_imageInput->inputPictureReader(), art->parameters(),
        [self, attempt, animated, retriedOnNewHost](const QImage& picture, int status) {
            if (!self || !self->m_waiting || attempt != self->m_attempt)
                return;
            self->m_waiting = false;
            if (!picture.isNull())
                self->succeeded(picture, animated);
            else
                self->failed(status, animated, retriedOnNewHost);
        });
    Q_EMIT requestSent();
}

void Load::succeeded(const QImage& picture, bool animated) {
    const ModelPtr art = ModelManager::shared().model;
    if (!art)
        return;
    art->seed = static_cast<qint64>(QRandomGenerator::global()->bounded(1000001));
    const QString path = library::artFilePath(art->outputName);
    if (!library::writePicture(picture, path)) {
        // An index entry naming a file that is not there would show an empty art for ever: the art does not
        // go on, and the user learns why.
        qWarning() << "Load: the generated picture could not be written to" << path;
        const qint64 estimate = qint64(picture.sizeInBytes());
        showFailure(saveFailedTitle, writeFailureReason(path, estimate), QStringLiteral("Cancel"), animated);
        return;
    }
    art->imageOutput = picture;
    art->imageSize = platform::pointSize(picture);
    // The art is kept the moment its picture is on disk: closing the window, a logout's SIGTERM or a crash
    // anywhere after this must not lose a picture the user waited for (closing the result screen commits it
    // again with the framing and adjustments chosen there).
    ModelManager::shared().commitArt();
    delivered(picture, animated);
}

QQuickItem* Load::layoutItem(const QString& name) {
    return platform::findNamedItem(view(), name);
}

void Load::delivered(const QImage&, bool) {
    if (m_loadImage && view()) {
        const QRectF frame = m_loadImage->mapRectToItem(view(), QRectF(QPointF(0, 0), m_loadImage->size()));
        STVResult::shared().info = STVResult::Info{frame, m_loadImage->cornerRadius()};
    }
    STVResult::shared().revertAdjusts();
    QPointer<Load> self(this);
    const auto next = [self] {
        if (self)
            self->showResult();
        imaging::LoadImage2Handler::resetShared();
    };
    if (m_loadImage)
        m_loadImage->finish(next);
    else
        next();
}

void Load::showResult() {
    if (!Result::showResult(this))
        qWarning() << "Load: the result screen cannot be opened";
}

void Load::failed(int status, bool animated, bool retriedOnNewHost) {
    QString message;
    QString second;
    if (status == 403) {
        message = refusedMessage;
        second = QStringLiteral("Edit Prompt");
    } else if (GenerationServices::current().isConnected()) {
        message = unknownMessage;
        second = QStringLiteral("Cancel");
    } else {
        message = offlineMessage;
        second = QStringLiteral("Cancel");
    }
    qInfo() << "Load: the generation failed with status" << status;
    const quint64 attempt = m_attempt;
    m_waiting = true; // now for the host text
    QPointer<Load> self(this);
    auto& client = GenerationServices::current().client();
    client.fetchHostURL([self, attempt, animated, retriedOnNewHost, message, second](const QString& host) {
        if (!self || !self->m_waiting || attempt != self->m_attempt)
            return;
        self->m_waiting = false;
        auto& client = GenerationServices::current().client();
        if (host != client.hostURL()) {
            // The service moved: from now on every request goes to the new host. The request that failed
            // is sent there once more; should that fail too, the user hears about it.
            client.setHostURL(host);
            if (!retriedOnNewHost) {
                self->send(animated, true);
                return;
            }
        }
        self->showFailure(QStringLiteral("Error"), message, second, animated);
    });
}

void Load::showFailure(const QString& title, const QString& message, const QString& second, bool animated) {
    using platform::namedColor;
    QPointer<Load> self(this);
    m_alert = ui::showAlert(
        this, title, namedColor(QStringLiteral("Sub_Red")), message, namedColor(QStringLiteral("Gray_50")),
        {ui::StringStyle{QStringLiteral("Try Again"), namedColor(QStringLiteral("Purple"))},
         ui::StringStyle{second, namedColor(QStringLiteral("Sub_Red"))}},
        [self, animated](std::optional<int> choice) {
            if (!self || !choice)
                return;
            if (*choice == 0)
                self->appear(animated);
            else
                self->leaveToHome();
        });
    Q_EMIT alertShown();
}

void Load::leaveToHome() {
    m_waiting = false;
    if (m_loadImage)
        m_loadImage->stop();
    // A flow presented over home (or the theme's preview) is left whole: back where the person chose the
    // theme, not on the flow's own photo grid.
    if (platform::ViewController* presenter = creationFlowPresenter(this)) {
        presenter->dismiss(true);
        return;
    }
    platform::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    const auto screens = navigation->viewControllers();
    if (screens.size() <= 1)
        return;
    // Back to the first screen: the screens above it go, the last one with the animation.
    QList<platform::ViewController*> kept{screens.first(), screens.last()};
    navigation->setViewControllers(kept);
    navigation->popViewController(true);
}

void Load::cancelTapped() {
    if (m_cancel && m_cancel->opacity() <= 0.01)
        return;
    m_waiting = false;
    ++m_attempt; // whatever answer is still on its way belongs to nobody now
    if (platform::NavigationController* navigation = navigationController())
        navigation->popViewController(true);
    // Wherever the request stands (the photo still being prepared, or uploading), nothing more goes out.
    GenerationServices::current().client().cancel();
    if (m_loadImage)
        m_loadImage->stop();
}

} // namespace screens
