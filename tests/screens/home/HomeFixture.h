// The home screen as the app builds it (from the registry, at the root of a navigation stack, in an
// offscreen window) over a real library in a temporary documents folder, with its own library, home state
// and settings store.
#pragma once

#include "UiStage.h"
#include "app/state/STVHome.h"
#include "library/ModelManager.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Screens.h"
#include "screens/home/Home.h"
#include "screens/home/HomeImageCollection.h"
#include "screens/home/HomeScreens.h"
#include "screens/home/HomeTabSegment.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace hometest {

// A screen that stands for another room's screen in these tests: counts how often it was made.
class StandIn : public platform::ViewController {
public:
    static int& made(const QString& key);
    explicit StandIn(const QString& key) { ++made(key); }

protected:
    QQuickItem* loadView() override { return new QQuickItem(); }
};
// Registers a stand-in under the pair unless a real screen is registered there.
void registerStandIn(const QString& layout, const QString& identifier);

class HomeFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Arts with real files (output, preview, input), dated so the first is the newest.
    ModelList makeArts(int count, const QSize& size = QSize(60, 90));
    // Writes a library of these arts and albums (name → rows of `arts`) into the documents folder, the way
    // an earlier run of the app left it.
    void writeLibrary(const ModelList& arts, const QList<QPair<QString, QList<int>>>& albums = {});

    // Home from the registry at the root of a navigation stack; waits for the library load.
    void openHome(bool waitForLoad = true);
    void showLibraryPage();
    template <typename T> T* find(const QString& name) const {
        return qobject_cast<T*>(uitest::Stage::findItem(home->view(), name));
    }
    QQuickItem* item(const QString& name) const { return uitest::Stage::findItem(home->view(), name); }
    QPointF centre(QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }
    void click(QQuickItem* target) { stage->click(centre(target)); }
    // Presses and holds until `until` holds (at most 3 s), then releases.
    bool longPress(const QPointF& scenePoint, const std::function<bool()>& until);
    screens::HomeImageCollection* gallery() const { return find<screens::HomeImageCollection>("gallery"); }
    bool waitForPictures();

    QTemporaryDir temp;
    std::unique_ptr<ModelManager> manager;
    std::unique_ptr<STVHome> state;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<uitest::Stage> stage;
    platform::WindowHost* host = nullptr; // the window's child, as in the app
    screens::Home* home = nullptr;
};

} // namespace hometest
