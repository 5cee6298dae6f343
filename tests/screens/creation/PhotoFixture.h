// The photo screens' stage: a pictures folder and a library in temporary folders, the shared photo library
// moved there, the creation screens registered, and a window whose root screen presents the photo screen.
#pragma once

#include "PhotoFixtures.h"
#include "UiStage.h"
#include "catalogue/CSImageFilterCollection.h"
#include "catalogue/Defaults.h"
#include "library/ModelManager.h"
#include "platform/Foundation.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/Screens.h"
#include "screens/creation/AlbumLibrary.h"
#include "screens/creation/CreationScreens.h"
#include "screens/creation/Photo.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace phototest {

// The first theme of the catalogue, for a new art under work.
inline QString anyTheme() {
    const auto& themes = Defaults::allFilters();
    return themes.isEmpty() ? QString() : themes.first()->name;
}

class PhotoScreenTest : public ::testing::Test {
protected:
    QTemporaryDir pictures;
    QTemporaryDir documents;
    std::unique_ptr<uitest::Stage> stage;
    std::unique_ptr<platform::WindowHost> host;
    platform::ViewController* root = nullptr;
    platform::NavigationController* rootNav = nullptr;

    void SetUp() override {
        platform::setDocumentsDirectory(documents.path());
        platform::PhotoLibrary::shared().setRoot(pictures.path());
        AlbumLibrary::shared().index = 0;
        AlbumLibrary::shared().albums.clear();
        AlbumLibrary::shared().album.clear();
        ModelManager::shared().model.reset();
        ModelManager::shared().history = History();
        stage = std::make_unique<uitest::Stage>();
        screens::registerCreationScreens();
        // Until the strength screen is registered by its own room, a stand-in answers its registry name.
        auto& registry = platform::ScreenRegistry::shared();
        if (!registry.contains(QStringLiteral("StrengthAdjust"), QStringLiteral("strength")))
            registry.registerScreen(QStringLiteral("StrengthAdjust"), QStringLiteral("strength"), {});
        host = std::make_unique<platform::WindowHost>(stage->window.get());
        root = new platform::ViewController();
        rootNav = new platform::NavigationController(root, host.get());
        host->setRootViewController(rootNav);
        stage->settle();
    }
    void TearDown() override {
        host->setRootViewController(nullptr);
        stage->settle();
        host.reset();
        stage.reset();
        ModelManager::shared().model.reset();
        ModelManager::shared().history = History();
        platform::setDocumentsDirectory(QString());
    }

    // Presents the registry's photo screen from `from` and waits until its grid shows the library.
    Photo* presentPhoto(platform::ViewController* from = nullptr) {
        auto* navigation =
            platform::ScreenRegistry::shared().instantiate(QStringLiteral("Photo"), QStringLiteral("photo"));
        auto* nav = qobject_cast<platform::NavigationController*>(navigation);
        EXPECT_NE(nav, nullptr) << "\"photo\" is the picking screen in its navigation stack";
        if (!nav)
            return nullptr;
        auto* photo = qobject_cast<Photo*>(nav->topViewController());
        EXPECT_NE(photo, nullptr);
        bool loaded = false;
        const QMetaObject::Connection watch =
            QObject::connect(photo, &Photo::gridReloaded, photo, [&loaded] { loaded = true; });
        (from ? from : root)->present(nav, false);
        stage->settle();
        const bool denied = platform::PhotoLibrary::shared().authorizationStatus() ==
                            platform::PhotoAuthorizationStatus::denied;
        if (!denied) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return loaded; }));
        }
        QObject::disconnect(watch);
        stage->settle();
        return photo;
    }

    QString picture(const QString& relative) const { return pictures.path() + QLatin1Char('/') + relative; }

    QPointF centre(QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }
};

} // namespace phototest
