/*
 * Sets the onboarding stack as the window root and checks that its first screen loads and that the
 * shared art for the "Default" theme is created. It also checks that the bundled video yields
 * frames, and that after `back()` a new player restarts from frame zero. The video resource must
 * be packaged, and decoded frames get up to 20 seconds to arrive.
 */
#include "app/screens/OnBoarding.h"
#include "UiStage.h"
#include "app/screens/AppScreens.h"
#include "catalogue/CSImageFilterCollection.h"
#include "library/ModelManager.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Screens.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using app::OnBoarding;
using platform::NavigationController;
using platform::ScreenRegistry;

// "OnBoarding"/"onb" is a navigation stack whose first screen plays the bundled video in a loop, makes the
// art under work for "Default", and starts the video again when the app comes back.
TEST(OnBoarding, StackPlaysTheVideoAndPreparesTheDefaultArt) {
    ASSERT_FALSE(platform::Resources::shared().pathForResource(QStringLiteral("Onb.mp4")).isEmpty())
        << "the onboarding video is a packaging fault when missing";
    uitest::Stage stage;
    app::registerAppScreens();
    auto& host = *new platform::WindowHost(stage.window.get(), stage.window.get());
    // Clearing the shared model first shows that the art comes from the onboarding screen and not
    // from an earlier test.
    ModelManager::shared().model.reset();

    auto* stack = qobject_cast<NavigationController*>(
        ScreenRegistry::shared().instantiate(QStringLiteral("OnBoarding"), QStringLiteral("onb")));
    ASSERT_NE(stack, nullptr);
    host.setRootViewController(stack);
    stage.settle();
    auto* first = qobject_cast<OnBoarding*>(stack->topViewController());
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isViewLoaded());

    const auto& art = ModelManager::shared().model;
    ASSERT_NE(art, nullptr);
    ASSERT_NE(art->theme, nullptr);
    EXPECT_EQ(art->theme->name, QStringLiteral("Default"));

    EXPECT_TRUE(testsupport::waitUntil([first] { return first->video().frameCount() >= 3; },
                                       std::chrono::seconds(20)))
        << "no frames from the video";
    const QImage frame = first->video().currentFrame();
    EXPECT_GT(frame.width(), 0);

    // `back()` starts a new player, so the frame count drops to 0 at once and then grows again
    // from the start of the video.
    first->back();
    EXPECT_EQ(first->video().frameCount(), 0) << "a new player starts from the beginning";
    EXPECT_TRUE(testsupport::waitUntil([first] { return first->video().frameCount() >= 1; },
                                       std::chrono::seconds(20)));
    // Clearing the root detaches the stack from the host before the stage is torn down.
    host.setRootViewController(nullptr);
}
