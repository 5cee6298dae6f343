// The creation screens on a real stage: an offscreen window whose navigation stack starts at a plain root
// screen (standing for home), the library in a temporary documents folder, the real screen registry, and
// (where a generation runs) the real generation service on loopback with a fresh signing key.
#pragma once

#include "UiStage.h"
#include "app/state/ArtHelpers.h"
#include "generation/AnimeProcessHandle.h"
#include "imaging/LoadImage2Handler.h"
#include "library/LibraryFolder.h"
#include "library/ModelManager.h"
#include "platform/Foundation.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screens.h"
#include "screens/creation/CreationScreens.h"
#include "screens/creation/Load.h"
#include "screens/creation/Loader.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace creationtest {

// The busy overlay (over the strength screen while faces are detected) takes every tap until it goes: a
// test taps after it, as a user does.
inline bool waitUntilNotBusy(uitest::Stage& stage) {
    return testsupport::waitUntil(
        [&] {
            stage.settle();
            const screens::Loader* busy = screens::Loader::shared();
            return !busy->isVisible() || busy->opacity() <= 0.01;
        },
        std::chrono::seconds(60));
}

inline QPointF centreOf(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

struct CreationStage {
    uitest::Stage stage;
    QTemporaryDir temp;
    platform::WindowHost host{stage.window.get()};
    platform::ViewController* root = nullptr;
    platform::NavigationController* navigation = nullptr;

    CreationStage() {
        EXPECT_TRUE(temp.isValid());
        platform::setDocumentsDirectory(temp.path() + QStringLiteral("/Documents"));
        auto& registry = platform::ScreenRegistry::shared();
        screens::registerCreationScreens();
        registry.registerScreen(QStringLiteral("CreationTest"), QStringLiteral("root"), QUrl());
        // The result screen is another room's; until it is registered, a plain screen stands in for it, so
        // that what is tested here is that the progress screen opens "Result"/"result" by name.
        if (!registry.contains(QStringLiteral("Result"), QStringLiteral("result")))
            registry.registerScreen(QStringLiteral("Result"), QStringLiteral("result"), QUrl());
        platform::UserDefaults::standard().setBool(QStringLiteral("strengthShowAlert"), false);
        ModelManager::shared().model = nullptr;
        imaging::LoadImage2Handler::resetShared();
        root = registry.instantiate(QStringLiteral("CreationTest"), QStringLiteral("root"));
        navigation = new platform::NavigationController(root, &host);
        host.setRootViewController(navigation);
        stage.settle();
    }
    ~CreationStage() {
        platform::Animator::setTimeScale(0);
        host.setRootViewController(nullptr);
        delete navigation;
        ModelManager::shared().model = nullptr;
        imaging::LoadImage2Handler::resetShared();
        QCoreApplication::processEvents();
        platform::setDocumentsDirectory(QString());
    }

    // A new art under work for a theme of the catalogue, with `photo` stored as its input picture.
    static ModelPtr artWithPhoto(const QImage& photo, const QString& theme = QStringLiteral("Default")) {
        ModelManager::shared().newArt(theme);
        const ModelPtr art = ModelManager::shared().model;
        EXPECT_NE(art, nullptr);
        storeInputPicture(photo);
        return art;
    }

    platform::ViewController* top() const { return navigation->topViewController(); }

    // Pushes a screen by its registry names, as the flow's screens do, and lets it appear.
    template <typename T> T* push(const char* layout, const char* identifier) {
        auto* screen = platform::ScreenRegistry::shared().instantiate(QString::fromLatin1(layout),
                                                                      QString::fromLatin1(identifier));
        auto* typed = qobject_cast<T*>(screen);
        EXPECT_NE(typed, nullptr);
        navigation->pushViewController(screen, false);
        EXPECT_TRUE(testsupport::waitUntil([&] { return screen->isVisible(); }));
        stage.settle();
        return typed;
    }

    void tap(const QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        stage.click(centreOf(item));
    }
};

// A photo with something to detect and draw: a gradient with a face-coloured oval.
QImage portraitPhoto(int width = 600, int height = 800);

// The generation service on loopback with a fresh key, and the screens' client pointed at it.
class GenerationService {
public:
    struct Options {
        std::vector<std::string> refusedWords;
        std::string generationHostURL; // what the directory answers; empty: the service itself
        bool wrongKey = false;         // the service checks another key than the app signs with
    };
    explicit GenerationService(const Options& options);
    GenerationService();
    ~GenerationService();

    std::string url() const;
    generation::AnimeProcessHandle& client() { return *m_client; }
    bool connected = true;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    std::unique_ptr<generation::AnimeProcessHandle> m_client;
    screens::GenerationServices m_saved;
};

} // namespace creationtest
