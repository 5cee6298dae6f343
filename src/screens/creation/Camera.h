// The camera screen: one still picture with the front or back camera, handed to its delegate and given as
// the screen's outcome (a null picture when the user left without one). Portrait only. Made with
// `new Camera` or by the registry ("Camera"/"camera"; its own layout) and presented full screen. Main thread
// only.
#pragma once

#include "platform/ui/Screens.h"
#include "platform/ui/Widgets.h"
#include "screens/creation/CameraCapture.h"

#include <QImage>
#include <QPointer>

class CameraDelegate {
public:
    virtual ~CameraDelegate() = default;
    // After the camera screen has gone: the picture taken, or null when the user left without one.
    virtual void cameraDidFinish(const QImage& picture) = 0;
};

class Camera : public platform::ViewController, public CameraCaptureDelegate {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++")

public:
    static constexpr const char* layoutName = "Camera";
    static constexpr const char* identifier = "camera";
    static constexpr const char* permissionTitle = "Camera permission required";
    static constexpr const char* permissionMessage = "Please enable camera permission in Settings";
    static constexpr const char* noCameraTitle = "No camera found";
    static constexpr const char* noCameraMessage =
        "Connect a camera and try again, or choose a photo from your pictures instead.";

    explicit Camera(QObject* parent = nullptr);

    // `owner` is the delegate's object; a delegate that has died is not called.
    void setDelegate(CameraDelegate* delegate, QObject* owner);

    Q_INVOKABLE void record();
    Q_INVOKABLE void swap();
    Q_INVOKABLE void again();
    Q_INVOKABLE void done();
    Q_INVOKABLE void close();
    // The right-hand label: "Flip" swaps before a shot, "Done" hands the picture over after it.
    Q_INVOKABLE void flipOrDoneTapped();

    void captureDidProduce(const QImage& picture) override;

    CameraCapture* media() const { return m_media; }
    platform::View* toolShoot() const { return m_toolShoot; }
    platform::View* toolUnShoot() const { return m_toolUnShoot; }
    platform::Label* flipOrDone() const { return m_flipOrDone; }
    platform::View* snapBlack() const { return m_snapBlack; }
    platform::ImageView* imageCapture() const { return m_imageCapture; }
    bool hasShot() const { return m_shot; }

Q_SIGNALS:
    // The alert shown (tests).
    void alertShown(const QString& title);

protected:
    QQuickItem* loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void askAccessAndStart();
    void showPermissionAlert();
    void showNoCameraAlert();
    void finish(const QImage& picture);

    CameraDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateOwner;
    QPointer<CameraCapture> m_media;
    QPointer<platform::View> m_toolShoot;
    QPointer<platform::View> m_toolUnShoot;
    QPointer<platform::Label> m_flipOrDone;
    QPointer<platform::View> m_snapBlack;
    QPointer<platform::ImageView> m_imageCapture;
    bool m_shot = false;
    bool m_finishing = false;
};
