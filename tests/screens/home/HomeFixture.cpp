/*
 * Sets up and drives each home-screen test. Every test gets a temporary documents folder, a fresh
 * library manager, a home state and a settings store, and these are installed as the home context
 * before any screen is built. writeLibrary saves a library to disk through a separate manager, so
 * the fixture's own manager reads it from disk when openHome builds Home from the registry under a
 * navigation controller in an offscreen stage. TearDown detaches the screen, drops the stage and
 * waits for thumbnail work before it restores the shared context.
 */
#include "HomeFixture.h"

#include "library/LibraryFolder.h"
#include "platform/Foundation.h"
#include "platform/Picture.h"
#include "screens/home/HomeArtThumbnails.h"
#include "screens/home/HomeContext.h"
#include "screens/home/HomeScreens.h"
#include "support/TestSupport.h"

#include <QHash>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// Imports the home QML module's static plugin so that Home.qml and its types can be resolved when
// the screen loads its view.
Q_IMPORT_QML_PLUGIN(Velumo_Screens_HomePlugin)

namespace hometest {

// The counts live in a function-local static map, so they persist across tests in one process.
// Tests compare them with a value read before they act, not with zero. Reading an unknown key
// inserts and returns 0.
int& StandIn::made(const QString& key) {
    static QHash<QString, int> counts;
    return counts[key];
}

void registerStandIn(const QString& layout, const QString& identifier) {
    auto& registry = platform::ScreenRegistry::shared();
    // Skips the pair if it is already registered, whether by a real screen or by an earlier call,
    // so calling this in several tests is harmless.
    if (registry.contains(layout, identifier))
        return;
    const QString key = layout + QLatin1Char('/') + identifier;
    registry.registerScreen(layout, identifier, QUrl(), [key] { return new StandIn(key); });
}

void HomeFixture::SetUp() {
    ASSERT_TRUE(temp.isValid());
    platform::setDocumentsDirectory(temp.path() + QStringLiteral("/Documents"));
    manager = std::make_unique<ModelManager>();
    state = std::make_unique<STVHome>(*manager);
    defaults = std::make_unique<platform::UserDefaults>(temp.path() + QStringLiteral("/settings.json"));
    // Runs before openHome so the screens pick up this test's objects.
    screens::HomeContext::replace(manager.get(), state.get(), defaults.get());
    screens::HomeArtThumbnails::shared().clear();
    // Some tests clear the gallery's first-show flag, so each test starts with it set again.
    screens::galleryFirstShow() = true;
}

void HomeFixture::TearDown() {
    // Detaches the root screen while the stage's window still exists, and only then destroys the
    // stage.
    if (host)
        host->setRootViewController(nullptr);
    host = nullptr;
    stage.reset();
    screens::HomeArtThumbnails::shared().waitForDone();
    QCoreApplication::processEvents();
    screens::HomeContext::restoreShared();
    platform::setDocumentsDirectory(QString());
}

ModelList HomeFixture::makeArts(int count, const QSize& size) {
    ModelList arts;
    for (int i = 0; i < count; ++i) {
        ModelPtr art = Model::create();
        // The arts are one minute apart, newest first: row 0 gets 1'700'000'000 and row 1 gets
        // 1'699'999'940.
        art->date = 1'700'000'000.0 - i * 60;
        art->prompt = QStringLiteral("art %1").arg(i);
        art->attachInput(0.5)->setImageInput(testsupport::gradientPicture(64, 48));
        const QImage output = testsupport::gradientPicture(size.width(), size.height());
        // The output and the preview are the same picture at the requested size. A failed write is
        // reported without stopping the test.
        EXPECT_TRUE(platform::writeJpeg(output, library::artFilePath(art->outputName)));
        EXPECT_TRUE(platform::writeJpeg(output, library::artFilePath(art->previewName())));
        art->imageSize = QSizeF(size);
        arts << art;
    }
    return arts;
}

void HomeFixture::writeLibrary(const ModelList& arts, const QList<QPair<QString, QList<int>>>& albums) {
    // Uses a separate manager, so the fixture's manager is still notStarted when openHome begins
    // the real load.
    ModelManager writer;
    writer.loadLibrary();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return writer.loadState() == ModelManager::LoadState::loaded; }));
    for (const ModelPtr& art : arts)
        writer.history.addToAllImages(art, false);
    for (const auto& [name, rows] : albums) {
        AlbumPtr album = writer.history.createAlbum(name);
        for (int row : rows)
            album->addArt(arts.at(row), false);
    }
    writer.saveLibrary();
    QCoreApplication::processEvents();
}

void HomeFixture::openHome(bool waitForLoad) {
    stage = std::make_unique<uitest::Stage>();
    screens::registerHomeScreens();
    host = new platform::WindowHost(stage->window.get(), stage->window.get());
    auto* screen = platform::ScreenRegistry::shared().instantiate(
        QString::fromLatin1(screens::Home::layoutName), QString::fromLatin1(screens::Home::identifier));
    home = qobject_cast<screens::Home*>(screen);
    ASSERT_NE(home, nullptr);
    ASSERT_NE(home->view(), nullptr) << "Home.qml did not load";
    host->setRootViewController(new platform::NavigationController(home, host));
    stage->settle();
    // Passing false lets a test inspect the screen before the background load ends.
    if (waitForLoad) {
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return manager->loadState() == ModelManager::LoadState::loaded; }));
    }
    stage->settle();
}

void HomeFixture::showLibraryPage() {
    auto* tabs = find<screens::HomeTabSegment>("tabSegment");
    ASSERT_NE(tabs, nullptr);
    click(item("artsTab"));
    stage->settle();
    ASSERT_EQ(tabs->selectedTab(), 1);
}

bool HomeFixture::longPress(const QPointF& p, const std::function<bool()>& until) {
    QTest::mousePress(stage->window.get(), Qt::LeftButton, {}, p.toPoint());
    // The result records whether the condition held within 3 s, before the release, which is sent
    // 5 ms later.
    const bool reached = testsupport::waitUntil(until, std::chrono::seconds(3));
    QTest::mouseRelease(stage->window.get(), Qt::LeftButton, {}, p.toPoint(), 5);
    QCoreApplication::processEvents();
    stage->settle();
    return reached;
}

bool HomeFixture::waitForPictures() {
    auto* g = gallery();
    return testsupport::waitUntil([g] {
        const auto cells = g->visibleCells();
        // Needs at least one visible cell. An empty gallery therefore waits out the timeout and
        // returns false.
        return !cells.isEmpty() && std::all_of(cells.cbegin(), cells.cend(),
                                               [](auto* c) { return !c->imgV()->image().isNull(); });
    });
}

} // namespace hometest
