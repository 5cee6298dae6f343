// The onboarding's progress screen against the real generation service on loopback: from the strength screen
// over the onboarding to the before/after wipe, the save that keeps the art and closes the onboarding, and a
// failure that goes back to the onboarding's first screen with nothing kept.
#include "app/screens/OnBoardingLoad.h"
#include "CreationStage.h"
#include "app/screens/AppScreens.h"
#include "app/screens/OnBoarding.h"
#include "app/screens/RatingViewController.h"
#include "app/screens/UX.h"
#include "screens/creation/BeforeAfterPreview.h"
#include "screens/creation/StrengthAdjust.h"
#include "ui/AlertView.h"

#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Velumo_Screens_CreationPlugin)

using app::OnBoardingLoad;
using creationtest::CreationStage;
using creationtest::GenerationService;
using platform::NavigationController;
using platform::ScreenRegistry;

namespace {

const QString showNeeded = QString::fromLatin1(OnBoardingLoad::showNeededKey);

// The onboarding presented over the stand-in for home, and the strength screen on a photo stack that the
// onboarding's first screen presented, as a pick from the photo screen leaves it.
struct OnboardingRoad {
    CreationStage s;
    NavigationController* onboarding = nullptr;
    screens::StrengthAdjust* strength = nullptr;

    OnboardingRoad() {
        app::registerAppScreens();
        platform::UserDefaults::standard().removeValue(showNeeded);
        platform::UserDefaults::standard().removeValue(QString::fromLatin1(app::UX::didRateKey));
        onboarding = qobject_cast<NavigationController*>(
            ScreenRegistry::shared().instantiate(QStringLiteral("OnBoarding"), QStringLiteral("onb")));
        EXPECT_NE(onboarding, nullptr);
        s.root->present(onboarding, false);
        s.stage.settle();
        // The onboarding's first screen made the art for "Default"; the photo goes into it.
        EXPECT_NE(ModelManager::shared().model, nullptr);
        storeInputPicture(creationtest::portraitPhoto());
        strength = qobject_cast<screens::StrengthAdjust*>(ScreenRegistry::shared().instantiate(
            QStringLiteral("StrengthAdjust"), QStringLiteral("strength")));
        EXPECT_NE(strength, nullptr);
        onboarding->topViewController()->present(new NavigationController(strength), false);
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return strength->imageView() && !strength->imageView()->image().isNull(); }));
        s.stage.settle();
    }
    ~OnboardingRoad() { platform::UserDefaults::standard().removeValue(showNeeded); }

    OnBoardingLoad* generate() {
        EXPECT_TRUE(creationtest::waitUntilNotBusy(s.stage));
        s.tap(uitest::Stage::findItem(strength->view(), QStringLiteral("generateButton")));
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return qobject_cast<OnBoardingLoad*>(onboarding->topViewController()) != nullptr; }));
        s.stage.settle();
        return qobject_cast<OnBoardingLoad*>(onboarding->topViewController());
    }
};

} // namespace

TEST(OnboardingProgress, ShowsTheWipeAndSavingKeepsTheArtAndEndsTheOnboarding) {
    OnboardingRoad road;
    GenerationService service;
    const ModelPtr art = ModelManager::shared().model;
    ASSERT_NE(art, nullptr);
    const qsizetype keptBefore = ModelManager::shared().history.bonusModels.size();

    OnBoardingLoad* load = road.generate();
    ASSERT_NE(load, nullptr);
    // The photo screens are gone; the progress screen sits on the onboarding's own stack.
    EXPECT_EQ(road.onboarding->presentedViewController(), nullptr);
    EXPECT_EQ(road.onboarding->viewControllers().size(), 2);
    EXPECT_DOUBLE_EQ(load->saveButton()->opacity(), 0);
    load->saveAc(); // nothing to save yet
    EXPECT_EQ(ModelManager::shared().history.bonusModels.size(), keptBefore);

    ASSERT_TRUE(testsupport::waitUntil([&] { return load->isSuccess(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return load->saveButton()->opacity() > 0.99; }));
    screens::BeforeAfterPreview* wipe = load->comparison();
    ASSERT_NE(wipe, nullptr);
    EXPECT_EQ(wipe->imageBefore().size(), art->_imageInput->inputPicture().size());
    EXPECT_EQ(wipe->imageAfter().size(), art->imageOutput.size());
    EXPECT_TRUE(wipe->isWiping());
    EXPECT_DOUBLE_EQ(load->cancelButton()->opacity(), 0);
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(showNeeded));

    QSignalSpy saved(load, &OnBoardingLoad::saved);
    road.s.tap(load->saveButton());
    ASSERT_EQ(saved.count(), 1);
    load->saveAc(); // a second tap while the onboarding closes keeps one art
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(ModelManager::shared().history.bonusModels.size(), keptBefore + 1);
    EXPECT_TRUE(ModelManager::shared().history.bonusModels.contains(art));

    // The onboarding closes; home asks for a rating and remembers that the onboarding is done.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return platform::UserDefaults::standard().boolForKey(showNeeded); }));
    EXPECT_NE(qobject_cast<app::RatingViewController*>(road.s.root->presentedViewController()), nullptr);
}

TEST(OnboardingProgress, AFailureLeavesToTheOnboardingsFirstScreenWithNothingKept) {
    OnboardingRoad road;
    GenerationService service(GenerationService::Options{{}, {}, true}); // the service refuses the signature
    const qsizetype keptBefore = ModelManager::shared().history.bonusModels.size();
    OnBoardingLoad* load = road.generate();
    ASSERT_NE(load, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return load->alert() != nullptr; }, std::chrono::seconds(60)));
    road.s.stage.settle();
    EXPECT_FALSE(load->isSuccess());
    EXPECT_DOUBLE_EQ(load->saveButton()->opacity(), 0);

    // "Cancel" goes back to the video; nothing is kept and the onboarding stays due.
    QQuickItem* second = load->alert()->stackItems()->arrangedSubviews().value(1);
    road.s.tap(second);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return qobject_cast<app::OnBoarding*>(road.onboarding->topViewController()) != nullptr; }));
    EXPECT_EQ(ModelManager::shared().history.bonusModels.size(), keptBefore);
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(showNeeded));
}

// At the animations' own speed: an art that arrives before the Cancel button's delayed fade-in keeps the
// button hidden for good, so a click on "Save" (which sits under it) saves instead of discarding the art.
TEST(OnboardingProgress, CancelStaysHiddenOnceTheArtArrivedAndSaveTakesTheClick) {
    OnboardingRoad road;
    GenerationService service;
    platform::Animator::setTimeScale(1);
    OnBoardingLoad* load = road.generate();
    ASSERT_NE(load, nullptr);
    const double shown = platform::secondsSince1970();
    ASSERT_TRUE(testsupport::waitUntil([&] { return load->isSuccess(); }, std::chrono::seconds(60)));
    if (platform::secondsSince1970() - shown >= screens::Load::CANCEL_DELAY)
        GTEST_SKIP() << "the generation took longer than the Cancel button's delay on this machine";
    // Past the moment the fade-in was due, and past its quarter second.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return platform::secondsSince1970() - shown > screens::Load::CANCEL_DELAY + 0.6; },
        std::chrono::seconds(10)));
    road.s.stage.settle();
    EXPECT_DOUBLE_EQ(load->cancelButton()->opacity(), 0);
    EXPECT_DOUBLE_EQ(load->saveButton()->opacity(), 1);
    QSignalSpy saved(load, &OnBoardingLoad::saved);
    road.s.tap(load->saveButton());
    EXPECT_EQ(saved.count(), 1);
    platform::Animator::setTimeScale(0);
}
