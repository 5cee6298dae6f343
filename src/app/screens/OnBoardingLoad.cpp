#include "app/screens/OnBoardingLoad.h"

#include "app/screens/UX.h"
#include "imaging/ModelAdjustManager.h"
#include "library/ModelManager.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Widgets.h"
#include "screens/creation/BeforeAfterPreview.h"

#include <QDebug>

namespace app {

OnBoardingLoad::OnBoardingLoad(QObject* parent)
    : screens::Load(parent) {}

void OnBoardingLoad::viewDidLoad() {
    screens::Load::viewDidLoad();
    m_imageBack = qobject_cast<platform::ImageView*>(layoutItem(QStringLiteral("imageBack")));
    m_imageView = qobject_cast<screens::BeforeAfterPreview*>(layoutItem(QStringLiteral("imageView")));
    m_loader = qobject_cast<platform::View*>(layoutItem(QStringLiteral("loader")));
    m_save = qobject_cast<platform::View*>(layoutItem(QStringLiteral("save")));
    if (!m_imageView || !m_save || !m_loader)
        qWarning() << "OnBoardingLoad: the layout lacks its imageView, loader or save view";
    const ModelPtr art = ModelManager::shared().model;
    if (m_imageBack && art && art->_imageInput)
        m_imageBack->setImage(art->_imageInput->inputPicture());
    if (m_save)
        m_save->setOpacity(0);
}

void OnBoardingLoad::viewDidAppear(bool animated) {
    // Coming back to this screen means waiting for a new picture: the old one is not saved by a stray tap.
    m_success = false;
    screens::Load::viewDidAppear(animated);
}

void OnBoardingLoad::delivered(const QImage& picture, bool) {
    m_success = true;
    const ModelPtr art = ModelManager::shared().model;
    if (m_imageView && art) {
        m_imageView->setImageBefore(art->_imageInput ? art->_imageInput->inputPicture() : QImage());
        const QImage adjusted = art->adjusts().renderImage(picture);
        m_imageView->setImageAfter(adjusted.isNull() ? picture : adjusted);
    }
    QPointer<platform::View> save = m_save;
    QPointer<platform::View> loader = m_loader;
    QPointer<platform::View> cancel = cancelButton();
    // The waiting texts leave before the art's caption and Save come in: they sit on the same lines, and
    // faded across each other they were unreadable for a moment.
    platform::Animator::spring(
        0.2,
        [loader, cancel] {
            if (loader)
                loader->setOpacity(0);
            if (cancel)
                cancel->setOpacity(0);
        },
        [save](bool) {
            platform::Animator::spring(0.25, [save] {
                if (save)
                    save->setOpacity(1);
            });
        });
    if (m_imageView)
        m_imageView->startWipe();
}

void OnBoardingLoad::backAc() {
    if (!m_success || m_saving)
        return;
    m_success = false;
    if (platform::NavigationController* stack = navigationController())
        stack->popViewController(true);
}

void OnBoardingLoad::saveAc() {
    // The button is transparent, and so not there for the user, until the art has arrived; a second tap
    // while the onboarding closes must not store the art twice.
    if (!m_success || m_saving)
        return;
    m_saving = true;
    ModelManager::shared().commitArt();
    Q_EMIT saved();
    platform::NavigationController* stack = navigationController();
    platform::ViewController* presenter =
        stack ? stack->presentingViewController() : presentingViewController();
    if (!presenter)
        return;
    QPointer<platform::ViewController> home(presenter);
    platform::ViewController* presented = stack ? static_cast<platform::ViewController*>(stack) : this;
    presented->dismiss(true, [home] {
        if (!home)
            return;
        UX::shared().askForReview(home);
        platform::UserDefaults::standard().setBool(QLatin1String(showNeededKey), true);
    });
}

} // namespace app
