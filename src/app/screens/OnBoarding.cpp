/*
 * Plays a looping video from the app resources into the layout's "video" image view and starts a
 * new art for the "Default" theme when the view loads. The video is played again each time the
 * application turns active, and tryPhotos presents the photo screen.
 */
#include "app/screens/OnBoarding.h"

#include "library/ModelManager.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Widgets.h"

#include <QDebug>
#include <QGuiApplication>
#include <QQuickItem>

namespace app {

OnBoarding::OnBoarding(QObject* parent)
    : platform::ViewController(parent) {}

void OnBoarding::viewDidLoad() {
    // Without an item named "video" the video still plays, but nothing shows its frames.
    if (auto* picture = view()->findChild<platform::ImageView*>(QStringLiteral("video")))
        connect(&m_video, &platform::LoopingVideo::frameChanged, picture, &platform::ImageView::setImage);
    ModelManager::shared().newArt(QLatin1String(themeName));
    playVideo();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            back();
    });
}

void OnBoarding::playVideo() {
    const QString file = platform::Resources::shared().pathForResource(QLatin1String(videoResource));
    // An empty path means the resource is missing: it is logged, and nothing is played.
    if (file.isEmpty()) {
        qWarning().noquote() << "onboarding: the video" << videoResource << "is missing from the resources";
        return;
    }
    m_video.play(file);
}

void OnBoarding::back() {
    playVideo();
}

void OnBoarding::tryPhotos() {
    auto* photos =
        platform::ScreenRegistry::shared().instantiate(QStringLiteral("Photo"), QStringLiteral("photo"));
    // instantiate can return null; nothing is presented then.
    if (!photos)
        return;
    present(photos, true);
}

} // namespace app
