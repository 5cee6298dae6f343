#include "screens/home/Home.h"

#include "app/screens/UX.h"

#include "app/state/NotificationNames.h"
#include "app/state/STVHome.h"
#include "library/ModelManager.h"
#include "platform/DeploymentConfig.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Widgets.h"
#include "screens/home/HomeContext.h"
#include "screens/home/HomeNavigation.h"
#include "ui/AlertView.h"
#include "ui/KitGallery.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

namespace screens {

Home::Home(QObject* parent)
    : platform::ViewController(parent) {}

QUrl Home::themePageSource() const {
    const QString qrc = QString::fromLatin1(themePageLayout);
    // Built from the showcase's layout when its room provides one.
    if (QFile::exists(QStringLiteral(":") + qrc.mid(4)))
        return QUrl(qrc);
    return QUrl();
}

platform::View* Home::stackTab() const {
    QQuickItem* root = const_cast<Home*>(this)->view();
    if (!root)
        return nullptr;
    return root->findChild<platform::View*>(QStringLiteral("stackTab"));
}

void Home::viewDidLoad() {
    QQuickItem* root = view();
    // The pages stay aligned with the screen whatever its width becomes.
    connect(root, &QQuickItem::widthChanged, this, [this] { movePages(m_page, false); });
}

void Home::viewDidAppear(bool) {
    if (m_didLoad)
        return;
    m_didLoad = true;
    const HomeContext& context = HomeContext::current();
    // Reads the index on the global queue and fills the library on the main queue: the first frame of
    // this screen never waits for it.
    context.manager->loadLibrary();
    if (context.defaults->boolForKey(QStringLiteral("showNeeded")))
        return;
    if (platform::ViewController* onboarding =
            instantiateRegistered({{QStringLiteral("OnBoarding"), QStringLiteral("onb")}}, "the onboarding"))
        present(onboarding, true);
}

void Home::movePages(int tab, bool animated) {
    m_page = tab;
    platform::View* row = stackTab();
    QQuickItem* root = view();
    if (!row || !root)
        return;
    const qreal x = -root->width() * tab;
    if (animated)
        platform::Animator::spring(0.5, [row, x] { row->setX(x); });
    else
        row->setX(x);
}

void Home::settings(QQuickItem* source) {
    const bool pad = isPad();
    QPointer<QQuickItem> from(source);
    ui::showMenu(this,
                 {QStringLiteral("Share this app"), QStringLiteral("Write a Feedback"),
                  QStringLiteral("Photo access settings")},
                 {}, pad ? 264 : 220, pad ? std::nullopt : std::optional<qreal>(10), std::nullopt, source,
                 true, platform::Button::AlignCenter, [this, from](int item) { settingsChosen(item, from); });
}

void Home::settingsChosen(int item, QQuickItem* source) {
    switch (item) {
    case 0:
        app::UX::shared().shareApp(this, source ? source : view());
        return;
    case 1:
        app::UX::shared().sendFeedback(this);
        return;
    case 2: {
        // Off the phone the photo library is a folder (the one the photo screen reads, which the settings or
        // the environment may have moved from the XDG pictures folder): its access is the folder's own.
        const QString folder = platform::PhotoLibrary::shared().root();
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
            // Without a file manager nothing would open: the person learns where the pictures come from.
            using platform::namedColor;
            ui::showAlert(this, QStringLiteral("Photo access"), namedColor(QStringLiteral("Adaptive_Black")),
                          QStringLiteral("Velumo shows the pictures of %1. Make that folder readable to pick "
                                         "photos from it.")
                              .arg(QDir::toNativeSeparators(folder)),
                          namedColor(QStringLiteral("Gray_50")),
                          {ui::StringStyle{QStringLiteral("OK"), namedColor(QStringLiteral("Purple"))}}, {});
        }
        return;
    }
    default:
        return;
    }
}

void Home::newCreation(QQuickItem* source) {
    leaveSelection();
    HomeContext::current().manager->newArt(QStringLiteral("Medieval"));
    openPhotoScreen(source ? source : view());
}

void Home::leaveSelection() {
    STVHome& home = *HomeContext::current().home;
    if (home.mode == STVHome::Mode::view)
        return;
    home.mode = STVHome::Mode::view;
    platform::NotificationCenter::defaultCenter().post(notification::homeModeChange);
}

void Home::openKitGallery() {
    if (QQuickItem* root = view())
        ui::KitGallery::open(root->window(), true);
}

} // namespace screens
