// Keyboard shortcuts and dropped photos on the window: the key table, "back" on the screen on top, and a
// dropped photo that starts a creation from the onboarding or goes to the photo screen.
#include "app/screens/DesktopActions.h"
#include "CreationStage.h"
#include "app/screens/AppScreens.h"
#include "app/screens/OnBoarding.h"
#include "catalogue/CSImageFilterCollection.h"
#include "platform/photos/PhotoLibrary.h"
#include "screens/creation/Photo.h"
#include "screens/creation/StrengthAdjust.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// Links the statically built creation screens' QML module into the test binary, so the photo and
// strength screens can be made from their QML types.
Q_IMPORT_QML_PLUGIN(Velumo_Screens_CreationPlugin)

using app::DesktopActions;
using creationtest::CreationStage;
using platform::NavigationController;
using platform::ScreenRegistry;
using Action = DesktopActions::Action;

namespace {

// The shared fixture holds a creation stage, a temporary pictures folder, the action handler and
// the path of a saved portrait photo. Members are built in declaration order, so `actions`
// receives `s.host` after `s` is fully constructed.
struct DesktopStage {
    CreationStage s;
    QTemporaryDir pictures;
    DesktopActions actions{&s.host};
    QString photoFile;

    DesktopStage() {
        app::registerAppScreens();
        // The shared photo library is rooted at the temporary folder, which holds the portrait and
        // the path of the "notes.txt" probe used below.
        platform::PhotoLibrary::shared().setRoot(pictures.path());
        photoFile = pictures.path() + QStringLiteral("/portrait.jpg");
        EXPECT_TRUE(creationtest::portraitPhoto().save(photoFile));
        // The handler sees the window's real key clicks and drag-and-drop events below only
        // because it is installed as an event filter on the window.
        s.stage.window->installEventFilter(&actions);
    }
    // Settles pending transitions before asking which screen is on top. It returns null when that
    // screen is not a T.
    template <typename T> T* top() {
        s.stage.settle();
        return qobject_cast<T*>(actions.topScreen());
    }
};

} // namespace

// A row whose action is nullopt means the key and modifiers must map to no action at all.
TEST(DesktopActions, KeysMapToTheirActions) {
    struct Row {
        int key;
        Qt::KeyboardModifiers mods;
        std::optional<Action> action;
    };
    const Row rows[] = {
        {Qt::Key_N, Qt::ControlModifier, Action::newCreation},
        {Qt::Key_S, Qt::ControlModifier, Action::save},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, Action::share},
        {Qt::Key_Escape, Qt::NoModifier, Action::back},
        {Qt::Key_Left, Qt::AltModifier, Action::back},
        {Qt::Key_S, Qt::NoModifier, std::nullopt},         // typing an "s" in a text field
        {Qt::Key_Escape, Qt::ShiftModifier, std::nullopt}, // not a combination anybody means as back
        {Qt::Key_N, Qt::ControlModifier | Qt::AltModifier, std::nullopt},
    };
    for (const Row& row : rows) {
        // Each row becomes a synthetic key press. `actionFor` is static, so no window or screen is
        // needed.
        const QKeyEvent event(QEvent::KeyPress, row.key, row.mods);
        // Streaming the key and modifiers names the failing row in the test output.
        EXPECT_EQ(DesktopActions::actionFor(event), row.action) << row.key << " " << row.mods;
    }
}

TEST(DesktopActions, EscapeGoesBackOneScreenButNeverLeavesTheRoot) {
    DesktopStage d;
    // Pushes a second screen so that there is one to go back from.
    d.s.push<platform::ViewController>("CreationTest", "root");
    ASSERT_EQ(d.s.navigation->viewControllers().size(), 2);
    // Escape goes through the window and the event filter rather than through `perform()`, which
    // tests the path from key to back end to end.
    QTest::keyClick(d.s.stage.window.get(), Qt::Key_Escape);
    // The pop can be animated, so the test waits for the stack to shrink to one screen rather than
    // checking at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return d.s.navigation->viewControllers().size() == 1; }));
    EXPECT_FALSE(d.actions.perform(Action::back)) << "the window's root has nowhere to go back to";
    EXPECT_FALSE(d.actions.perform(Action::save)) << "nothing to save on a screen without art";
}

TEST(DesktopActions, DroppedPhotoStartsTheCreationFromTheOnboarding) {
    DesktopStage d;
    const QList<QUrl> urls{QUrl::fromLocalFile(d.photoFile)};
    // The top screen here does not take photos, so even a readable local image is refused.
    EXPECT_FALSE(d.actions.acceptsPhotos(urls)) << "a screen that does not take photos refuses the drop";

    auto* onboarding = qobject_cast<NavigationController*>(
        ScreenRegistry::shared().instantiate(QStringLiteral("OnBoarding"), QStringLiteral("onb")));
    d.s.root->present(onboarding, false);
    ASSERT_NE(d.top<app::OnBoarding>(), nullptr);
    // Even on the onboarding, a local file that is not an image and a remote URL are both refused.
    EXPECT_FALSE(d.actions.acceptsPhotos({QUrl::fromLocalFile(d.pictures.path() + "/notes.txt")}));
    EXPECT_FALSE(d.actions.acceptsPhotos({QUrl(QStringLiteral("https://example.com/a.jpg"))}));
    ASSERT_TRUE(d.actions.acceptsPhotos(urls));

    // Dropped through the window, as the desktop delivers it.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(100, 100);
    // Enter and drop are sent as separate events, as a desktop drag delivers them, and each must
    // be accepted.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(d.s.stage.window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(d.s.stage.window.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());

    // The photo screen opens over the onboarding and takes the photo on to the strength screen.
    ASSERT_TRUE(testsupport::waitUntil([&] { return d.top<screens::StrengthAdjust>() != nullptr; }));
    // The created art lives in the shared model manager. Its input picture must have the
    // portrait's size, and its theme must be "Default".
    const ModelPtr art = ModelManager::shared().model;
    ASSERT_NE(art, nullptr);
    ASSERT_TRUE(art->_imageInput);
    EXPECT_EQ(art->_imageInput->inputPicture().size(), creationtest::portraitPhoto().size());
    EXPECT_EQ(art->theme->name, QStringLiteral("Default"));

    // Back from the strength screen returns to the photo screen, where another drop picks again.
    EXPECT_TRUE(d.actions.perform(Action::back));
    // The leading `::` selects the photo screen type in the global namespace.
    ASSERT_TRUE(testsupport::waitUntil([&] { return d.top<::Photo>() != nullptr; }));
    // Calling `openPhotos` directly with the same URLs repeats the pick without a drag.
    EXPECT_TRUE(d.actions.openPhotos(urls));
    EXPECT_TRUE(testsupport::waitUntil([&] { return d.top<screens::StrengthAdjust>() != nullptr; }));
}
