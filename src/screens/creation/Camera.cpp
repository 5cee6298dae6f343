/*
 * Drives the camera screen: it loads its own QML layout with itself as "screen", takes its named
 * items in viewDidLoad, and starts capture each time the view appears and access is granted. A
 * shot arrives through captureDidProduce, which shows the picture, swaps the shoot tools for the
 * after-shot tools and turns the right-hand label into "Done"; again() undoes all of that. Every
 * way out goes through finish, which dismisses the screen once and then calls the delegate, if its
 * owner still exists, and emits the outcome. Asynchronous callbacks hold a QPointer to the screen
 * and do nothing once it has been destroyed.
 */
#include "screens/creation/Camera.h"

#include "platform/camera/CaptureDevice.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Widgets.h"
#include "screens/creation/CameraCapture.h"
#include "ui/AlertView.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

using platform::Animator;
using platform::CaptureAccess;
using platform::CaptureDevice;

namespace {

// Finds a layout item by object name, testing the root itself first, since findChild searches only
// its descendants. A null root gives null, and so does an item that has the name but not the type
// T.
template <typename T> T* outlet(QQuickItem* root, const char* name) {
    if (!root)
        return nullptr;
    if (root->objectName() == QLatin1String(name))
        return qobject_cast<T*>(root);
    return root->findChild<T*>(QLatin1String(name));
}

} // namespace

Camera::Camera(QObject* parent)
    : platform::ViewController(parent) {}

void Camera::setDelegate(CameraDelegate* delegate, QObject* owner) {
    m_delegate = delegate;
    m_delegateOwner = owner;
}

QQuickItem* Camera::loadView() {
    // Made with `new`, not by the registry: the screen names its own layout.
    QQmlEngine* engine = platform::ScreenRegistry::shared().engine();
    // Without an engine the QML cannot be built, so the base controller's view is used.
    if (!engine)
        return platform::ViewController::loadView();
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Velumo/Screens/Creation/Camera.qml")));
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(this)}});
    // A failed creation, which gives null, or a root that is not a QQuickItem is deleted, and the
    // base view is used in its place.
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        qWarning().noquote() << "camera: layout did not load:" << component.errorString();
        delete made;
        return platform::ViewController::loadView();
    }
    return item;
}

void Camera::viewDidLoad() {
    QQuickItem* root = view();
    m_media = outlet<CameraCapture>(root, "media");
    m_toolShoot = outlet<platform::View>(root, "toolShoot");
    m_toolUnShoot = outlet<platform::View>(root, "toolUnShoot");
    m_flipOrDone = outlet<platform::Label>(root, "flipOrDone");
    m_snapBlack = outlet<platform::View>(root, "snapBlack");
    m_imageCapture = outlet<platform::ImageView>(root, "imageCapture");
    // The after-shot tools, the captured picture and the black flash start hidden. again() returns
    // them to exactly this state.
    if (m_toolUnShoot)
        m_toolUnShoot->setOpacity(0);
    if (m_imageCapture)
        m_imageCapture->setOpacity(0);
    if (m_snapBlack)
        m_snapBlack->setOpacity(0);
    if (m_flipOrDone)
        m_flipOrDone->setText(QStringLiteral("Flip"));
}

void Camera::viewDidAppear(bool) {
    // From here on the capture view reports photos to this screen. Each appearance asks for access
    // again, and startCapture only restarts a session that already has an input.
    if (m_media)
        m_media->delegate = this;
    askAccessAndStart();
}

void Camera::viewWillDisappear(bool) {
    if (m_media)
        m_media->session().stopRunning();
}

void Camera::askAccessAndStart() {
    QPointer<Camera> self(this);
    // The answer may come after the screen is gone, hence the QPointer. When access is granted but
    // startCapture fails (no camera, or no usable input), the user sees the no-camera alert.
    CaptureDevice::requestAccess([self](CaptureAccess access) {
        if (!self)
            return;
        switch (access) {
        case CaptureAccess::granted:
            if (self->m_media && !self->m_media->startCapture())
                self->showNoCameraAlert();
            break;
        case CaptureAccess::denied:
            self->showPermissionAlert();
            break;
        case CaptureAccess::noCamera:
            self->showNoCameraAlert();
            break;
        }
    });
}

void Camera::record() {
    if (!m_media)
        return;
    // An empty session means capture never got an input, because access was refused or no camera
    // was present. A tap therefore asks for access again instead of shooting.
    if (m_media->session().inputs().isEmpty()) {
        askAccessAndStart();
        return;
    }
    m_media->capturePhoto();
}

void Camera::swap() {
    if (!m_media)
        return;
    if (m_media->session().inputs().isEmpty()) {
        askAccessAndStart();
        return;
    }
    // Where there is no camera at the other position, the current one stays.
    m_media->switchCamera();
}

void Camera::captureDidProduce(const QImage& picture) {
    if (m_imageCapture)
        m_imageCapture->setImage(picture);
    // The flag is set before the animation runs, so a tap on the label while it plays already
    // means "Done".
    m_shot = true;
    QPointer<Camera> self(this);
    Animator::keyframes(0.3, {{0, 0.5,
                               [self] {
                                   if (self && self->m_snapBlack)
                                       self->m_snapBlack->setOpacity(1);
                               }},
                              {0.5, 0.5,
                               [self] {
                                   if (!self)
                                       return;
                                   if (self->m_snapBlack)
                                       self->m_snapBlack->setOpacity(0);
                                   if (self->m_imageCapture)
                                       self->m_imageCapture->setOpacity(1);
                               }},
                              {0, 1.0, [self] {
                                   if (!self)
                                       return;
                                   if (self->m_toolUnShoot)
                                       self->m_toolUnShoot->setOpacity(1);
                                   if (self->m_toolShoot)
                                       self->m_toolShoot->setOpacity(0);
                                   if (self->m_flipOrDone)
                                       self->m_flipOrDone->setText(QStringLiteral("Done"));
                               }}});
}

void Camera::again() {
    // The flag is cleared at once, so the label means "Flip" again even before the spring
    // animation has hidden the shot.
    m_shot = false;
    QPointer<Camera> self(this);
    Animator::spring(0.25, [self] {
        if (!self)
            return;
        // Raw pointers are taken from the QPointers. An item that is missing from the layout, or
        // already destroyed, is null and is skipped.
        for (platform::View* v :
             {self->m_snapBlack.data(), static_cast<platform::View*>(self->m_imageCapture.data()),
              self->m_toolUnShoot.data()})
            if (v)
                v->setOpacity(0);
        if (self->m_toolShoot)
            self->m_toolShoot->setOpacity(1);
        if (self->m_flipOrDone)
            self->m_flipOrDone->setText(QStringLiteral("Flip"));
    });
}

void Camera::flipOrDoneTapped() {
    if (m_shot)
        done();
    else
        swap();
}

void Camera::done() {
    // Without a capture image view this hands over a null picture, the same as close().
    finish(m_imageCapture ? m_imageCapture->image() : QImage());
}

void Camera::close() {
    finish({});
}

void Camera::finish(const QImage& picture) {
    // A second finish, for example a tap during the dismiss animation, is ignored. The flag is
    // never cleared, so a screen finishes once.
    if (m_finishing)
        return;
    m_finishing = true;
    QPointer<Camera> self(this);
    // The delegate and its owner are copied out so that the completion does not need the screen.
    // The delegate is called only while its owner lives, and the outcome is emitted only while the
    // screen lives.
    CameraDelegate* delegate = m_delegate;
    QPointer<QObject> owner = m_delegateOwner;
    dismiss(true, [self, delegate, owner, picture] {
        if (delegate && owner)
            delegate->cameraDidFinish(picture);
        if (self)
            Q_EMIT self->outcome(QVariant::fromValue(picture));
    });
}

void Camera::showPermissionAlert() {
    // The signal goes out before the alert is built, so a listener learns the title even though
    // the alert waits for a choice.
    Q_EMIT alertShown(QString::fromLatin1(permissionTitle));
    QPointer<Camera> self(this);
    ui::showAlert(this, QString::fromLatin1(permissionTitle),
                  platform::namedColor(QStringLiteral("Adaptive_Black")),
                  QString::fromLatin1(permissionMessage), platform::namedColor(QStringLiteral("Gray_50")),
                  {ui::StringStyle{QStringLiteral("Later"), platform::namedColor(QStringLiteral("Gray_50"))},
                   ui::StringStyle{QStringLiteral("Allow"), platform::namedColor(QStringLiteral("Purple"))}},
                  [self](std::optional<int> choice) {
                      // "Allow": the desktop has no settings page for cameras; ask again, which finds a
                      // camera whose permissions were changed meanwhile.
                      if (self && choice == 1)
                          self->askAccessAndStart();
                  });
}

void Camera::showNoCameraAlert() {
    Q_EMIT alertShown(QString::fromLatin1(noCameraTitle));
    // This alert has a single "OK" and an empty handler: dismissing it does nothing more.
    ui::showAlert(
        this, QString::fromLatin1(noCameraTitle), platform::namedColor(QStringLiteral("Adaptive_Black")),
        QString::fromLatin1(noCameraMessage), platform::namedColor(QStringLiteral("Gray_50")),
        {ui::StringStyle{QStringLiteral("OK"), platform::namedColor(QStringLiteral("Purple"))}}, {});
}
