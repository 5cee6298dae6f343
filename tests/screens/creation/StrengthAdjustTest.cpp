// The strength and theme screen on its real layout: the slider's arithmetic and drag, the explanation and
// its setting, the photo's fit, gender detection on the bundled model (and the busy overlay never left
// up), the theme picker, and leaving "restrength" without generating.
#include "CreationStage.h"

#include "app/state/STVState.h"
#include "catalogue/CSImageFilterCollection.h"
#include "platform/Picture.h"
#include "platform/ui/Gestures.h"
#include "screens/creation/Loader.h"
#include "screens/creation/StrengthAdjust.h"
#include "screens/creation/StrengthGender.h"
#include "screens/creation/StrengthSlider.h"
#include "screens/creation/StrengthTheme.h"
#include "ui/AlertView.h"

#include <QFile>
#include <QSignalSpy>

using creationtest::CreationStage;
using screens::StrengthAdjust;
using screens::StrengthGender;
using screens::StrengthSlider;

namespace {

StrengthAdjust* pushStrength(CreationStage& s) {
    auto* screen = s.push<StrengthAdjust>("StrengthAdjust", "strength");
    EXPECT_TRUE(testsupport::waitUntil([&] { return !screen->imageView() || screen->isPhotoLoaded(); }));
    s.stage.settle();
    return screen;
}

template <typename T> T* child(platform::ViewController* screen, const char* name) {
    return qobject_cast<T*>(uitest::Stage::findItem(screen->view(), QString::fromLatin1(name)));
}

ui::ResultAlert* alertOn(QQuickItem* root) {
    for (QQuickItem* item : root->childItems())
        if (auto* alert = qobject_cast<ui::ResultAlert*>(item))
            if (!alert->isClosing())
                return alert;
    return nullptr;
}

QString photoPath(const char* name) {
    return testsupport::sourcePath(QStringLiteral("tests/analysis/data/photos/") + QString::fromLatin1(name));
}

} // namespace

TEST(StrengthSlider, KnobPositionsAndDragSteps) {
    // A slider 300 wide with a knob 40 wide: 252 points of travel between 24 and 276, cut at 272 on the
    // right.
    struct Place {
        double strength;
        double centre;
    };
    for (const Place p : {Place{0.5, 150}, Place{1.0, 272}, Place{0.0, 24}, Place{0.2, 74.4}}) {
        SCOPED_TRACE(p.strength);
        EXPECT_NEAR(StrengthSlider::knobCentre(p.strength, 300, 40), p.centre, 1e-9);
    }
    const double travel = 252;
    struct Drag {
        const char* name;
        double from, by, value;
    };
    const Drag drags[] = {
        {"0.34 of the travel from 0.2 cuts 0.54 to 0.5", 0.2, 0.34, 0.5},
        {"exactly one step from 0.2", 0.2, 0.1, 0.3},
        {"exactly to 0.7 from 0.5", 0.5, 0.2, 0.7},
        {"past the right end", 0.5, 0.9, 1.0},
        {"past the left end", 0.5, -0.9, 0.0},
        {"a little left of a step stays below it", 0.5, -0.01, 0.4},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.name);
        const double begin = d.from * travel + 4 + 20; // the knob centre, unclamped
        EXPECT_DOUBLE_EQ(StrengthSlider::dragValue(begin, d.by * travel, 300, 40), d.value);
    }
    EXPECT_EQ(StrengthSlider::format(1.0), QStringLiteral("1.0"));
    EXPECT_EQ(StrengthSlider::format(0.0), QStringLiteral("0.0"));
}

TEST(StrengthSlider, DraggingTheKnobSetsTheArtsStrength) {
    CreationStage s;
    const ModelPtr art = CreationStage::artWithPhoto(creationtest::portraitPhoto());
    art->setGender(Model::Gender::male);
    art->_imageInput->strength = 0.5;
    auto* screen = pushStrength(s);
    auto* slider = child<StrengthSlider>(screen, "strengthSlider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->percentText(), QStringLiteral("0.5"));
    const double travel = slider->width() - 8 - slider->track()->width();
    EXPECT_NEAR(slider->knobCentreX(), 0.5 * travel + 4 + slider->track()->width() / 2, 0.5);

    const QPointF knob = creationtest::centreOf(slider->track());
    // A drag that stays within the present step changes nothing and plays no haptic.
    s.stage.drag(knob, knob + QPointF(0.04 * travel, 0));
    s.stage.settle();
    EXPECT_DOUBLE_EQ(art->_imageInput->strength, 0.5);
    EXPECT_EQ(slider->impactCount(), 0);

    // Far to the right: the strength ends at 1.0, the label shows it, the knob sits at the right limit.
    const QPointF start = creationtest::centreOf(slider->track());
    s.stage.drag(start, start + QPointF(travel, 0), 12);
    s.stage.settle();
    EXPECT_DOUBLE_EQ(art->_imageInput->strength, 1.0);
    EXPECT_EQ(slider->percentText(), QStringLiteral("1.0"));
    EXPECT_GT(slider->impactCount(), 0);
    EXPECT_NEAR(slider->knobCentreX(), slider->width() - 8 - slider->track()->width() / 2, 0.5);

    // And all the way back to 0.0.
    const QPointF right = creationtest::centreOf(slider->track());
    s.stage.drag(right, right - QPointF(2 * travel, 0), 12);
    s.stage.settle();
    EXPECT_DOUBLE_EQ(art->_imageInput->strength, 0.0);
    EXPECT_EQ(slider->percentText(), QStringLiteral("0.0"));
}

TEST(StrengthSlider, TheExplanationShowsUntilOkIsPressed) {
    CreationStage s;
    auto& settings = platform::UserDefaults::standard();
    const QString key = QString::fromLatin1(StrengthSlider::SHOW_ALERT_KEY);
    const ModelPtr art = CreationStage::artWithPhoto(creationtest::portraitPhoto());
    art->setGender(Model::Gender::female);

    // Absent, or not a Boolean: shown on its own.
    for (const QJsonValue& stored : {QJsonValue(QJsonValue::Undefined), QJsonValue(QStringLiteral("yes"))}) {
        SCOPED_TRACE(stored.isUndefined() ? "absent" : "a text");
        if (stored.isUndefined())
            settings.removeValue(key);
        else
            settings.setValue(key, stored);
        auto* screen = pushStrength(s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return alertOn(screen->view()) != nullptr; }));
        ui::ResultAlert* alert = alertOn(screen->view());
        EXPECT_EQ(alert->title()->text(), QStringLiteral("Intensity"));
        EXPECT_EQ(alert->descript()->text(),
                  QStringLiteral("Higher strength value can generate more beautiful art but will look less "
                                 "related to your photo."));
        s.stage.settle();
        if (!stored.isUndefined()) {
            s.tap(alert->stackItems()->arrangedSubviews().value(0)); // "OK"
            s.stage.settle();
            EXPECT_FALSE(settings.boolForKey(key, true));
        } else {
            alert->closeAction(); // closed without "OK": still shown next time
            s.stage.settle();
            EXPECT_TRUE(settings.boolForKey(key, true));
        }
        s.navigation->popViewController(false);
        s.stage.settle();
    }

    // After "OK" it does not come on its own, while the info button still shows it.
    auto* screen = pushStrength(s);
    s.stage.settle();
    EXPECT_EQ(alertOn(screen->view()), nullptr);
    s.tap(child<QQuickItem>(screen, "explainButton"));
    s.stage.settle();
    EXPECT_NE(alertOn(screen->view()), nullptr);
}

TEST(StrengthScreen, ThePhotoFitsTheGalleryAndAnEmptyPhotoIsNone) {
    EXPECT_EQ(StrengthAdjust::fitSize(QSizeF(4000, 3000), QSizeF(300, 400)), QSizeF(300, 225));
    EXPECT_EQ(StrengthAdjust::fitSize(QSizeF(3000, 4000), QSizeF(300, 300)), QSizeF(225, 300));
    EXPECT_TRUE(StrengthAdjust::fitSize(QSizeF(0, 0), QSizeF(300, 400)).isEmpty());
    EXPECT_TRUE(StrengthAdjust::fitSize(QSizeF(300, 0), QSizeF(300, 400)).isEmpty());

    CreationStage s;
    const ModelPtr art = CreationStage::artWithPhoto(creationtest::portraitPhoto(4000, 3000));
    art->setGender(Model::Gender::_default);
    auto* screen = pushStrength(s);
    auto* gallery = child<platform::View>(screen, "gallery");
    ASSERT_NE(screen->imageView(), nullptr);
    const QSizeF expected = StrengthAdjust::fitSize(QSizeF(4000, 3000), gallery->size());
    EXPECT_NEAR(screen->imageView()->width(), expected.width(), 0.01);
    EXPECT_NEAR(screen->imageView()->height(), expected.height(), 0.01);
    EXPECT_NEAR(screen->imageView()->x() + screen->imageView()->width() / 2, gallery->width() / 2, 0.01);

    // An art whose photo never reached the disk: no photo, no division by zero, and generate does not
    // move on to the progress screen.
    QFile::remove(library::artFilePath(art->inputName));
    s.navigation->popViewController(false);
    s.stage.settle();
    auto* empty = pushStrength(s);
    EXPECT_FALSE(empty->imageView()->isVisible());
    s.tap(child<QQuickItem>(empty, "generateButton"));
    s.stage.settle();
    EXPECT_EQ(s.top(), empty);
    EXPECT_NE(alertOn(empty->view()), nullptr);
}

// Detection on the bundled model chooses the item of its answer, sets that gender on the art, and the busy
// overlay goes whatever the answer; an art that already has a gender is shown without detecting.
TEST(StrengthScreen, GenderDetectionChoosesAnItemAndNeverLeavesTheLoaderUp) {
    struct Case {
        const char* name;
        QImage photo;
        std::optional<Model::Gender> preset;
        Model::Gender expected;
    };
    const Case cases[] = {
        {"a portrait", platform::pictureFromFile(photoPath("grace_hopper.jpg")), std::nullopt,
         Model::Gender::female},
        {"no face at all", testsupport::gradientPicture(640, 480), std::nullopt, Model::Gender::_default},
        {"a gender chosen before", testsupport::gradientPicture(640, 480), Model::Gender::male,
         Model::Gender::male},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreationStage s;
        const ModelPtr art = CreationStage::artWithPhoto(c.photo);
        art->gender = c.preset;
        // Detection may answer before the push returns, so the overlay is watched rather than looked at.
        bool overlayShown = false;
        const QObject watching; // ends the watch with this case
        QObject::connect(screens::Loader::shared(), &QQuickItem::opacityChanged, &watching,
                         [&] { overlayShown = overlayShown || screens::Loader::shared()->opacity() > 0.99; });
        auto* screen = s.push<StrengthAdjust>("StrengthAdjust", "strength");
        auto* genders = child<StrengthGender>(screen, "genderSwitch");
        ASSERT_NE(genders, nullptr);
        EXPECT_EQ(overlayShown, !c.preset.has_value()) << "the busy overlay is up exactly while detecting";
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return !genders->isDetecting(); }, std::chrono::seconds(60)));
        s.stage.settle();
        EXPECT_LT(screens::Loader::shared()->opacity(), 0.01);
        ASSERT_TRUE(art->gender.has_value());
        EXPECT_EQ(*art->gender, c.expected);
        EXPECT_EQ(genders->arrangedSubviews().value(genders->index()), genders->itemFor(c.expected));
        // The art carries the theme's parameter set for that gender.
        EXPECT_EQ(art->parameters().value(QStringLiteral("prompt")).toString(),
                  art->parametersSet(c.expected).value(QStringLiteral("prompt")).toString(art->prompt));
    }
}

TEST(StrengthScreen, TappingAGenderAppliesItsParameterSet) {
    CreationStage s;
    const ModelPtr art = CreationStage::artWithPhoto(creationtest::portraitPhoto());
    art->setGender(Model::Gender::_default);
    auto* screen = pushStrength(s);
    for (const auto& [name, gender] :
         {std::pair{"genderFemale", Model::Gender::female}, std::pair{"genderMale", Model::Gender::male},
          std::pair{"genderDefault", Model::Gender::_default}}) {
        SCOPED_TRACE(name);
        s.tap(child<QQuickItem>(screen, name));
        s.stage.settle();
        EXPECT_EQ(art->gender, std::optional<Model::Gender>(gender));
    }
    EXPECT_EQ(StrengthGender::genderForLabel(QStringLiteral("FEMALE")), Model::Gender::female);
    EXPECT_EQ(StrengthGender::genderForLabel(QStringLiteral("Robot")), Model::Gender::_default);
}

TEST(StrengthScreen, WithoutAnArtTheLoaderNeverShows) {
    CreationStage s;
    auto* screen = s.push<StrengthAdjust>("StrengthAdjust", "strength");
    auto* genders = child<StrengthGender>(screen, "genderSwitch");
    ASSERT_NE(genders, nullptr);
    EXPECT_FALSE(genders->isDetecting());
    EXPECT_LT(screens::Loader::shared()->opacity(), 0.01);
    EXPECT_EQ(screen->imageView(), nullptr);
    EXPECT_EQ(child<StrengthSlider>(screen, "strengthSlider")->percentText(), QStringLiteral("0.5"));
}

// A theme from the picker: a new art for it that keeps the photo, the gender and the strength.
TEST(StrengthScreen, APickedThemeKeepsPhotoGenderAndStrength) {
    CreationStage s;
    const ModelPtr before =
        CreationStage::artWithPhoto(creationtest::portraitPhoto(), QStringLiteral("Default"));
    before->setGender(Model::Gender::female);
    before->_imageInput->strength = 0.8;
    auto* screen = pushStrength(s);
    EXPECT_LT(screen->themePicker()->opacity(), 0.01);

    s.tap(child<QQuickItem>(screen, "themeRow"));
    s.stage.settle();
    EXPECT_GT(screen->themePicker()->opacity(), 0.99);
    auto* tiles = child<screens::StrengthTheme>(screen, "themeTiles");
    ASSERT_NE(tiles, nullptr);
    platform::View* chibi = tiles->tile(QStringLiteral("Chibi"));
    ASSERT_NE(chibi, nullptr);
    ASSERT_FALSE(chibi->gestureRecognizers().isEmpty());
    chibi->gestureRecognizers().first()->perform();
    s.stage.settle();

    const ModelPtr after = ModelManager::shared().model;
    ASSERT_NE(after, before);
    ASSERT_NE(after->theme, nullptr);
    EXPECT_EQ(after->theme->name, QStringLiteral("Chibi"));
    EXPECT_EQ(STVPopup::shared().modelName, QStringLiteral("Chibi"));
    EXPECT_EQ(after->gender, std::optional<Model::Gender>(Model::Gender::female));
    EXPECT_DOUBLE_EQ(after->_imageInput->strength, 0.8);
    EXPECT_EQ(after->_imageInput->inputPicture().size(), before->_imageInput->inputPicture().size());
    EXPECT_LT(screen->themePicker()->opacity(), 0.01);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return screen->themeName()->text() == QLatin1String("Chibi"); }));
    EXPECT_EQ(child<StrengthSlider>(screen, "strengthSlider")->percentText(), QStringLiteral("0.8"));

    // A touch outside the open picker closes it.
    s.tap(child<QQuickItem>(screen, "themeRow"));
    s.stage.settle();
    ASSERT_GT(screen->themePicker()->opacity(), 0.99);
    s.stage.click(QPointF(20, 20));
    s.stage.settle();
    EXPECT_LT(screen->themePicker()->opacity(), 0.01);
}

// "restrength" over the result screen: picking a theme and moving the strength, then closing, leaves the
// result screen's art under work as it was.
TEST(StrengthScreen, LeavingRestrengthWithoutGeneratingRestoresTheArt) {
    CreationStage s;
    const ModelPtr shown = CreationStage::artWithPhoto(creationtest::portraitPhoto());
    shown->setGender(Model::Gender::male);
    shown->_imageInput->strength = 0.6;
    const QString prompt = shown->prompt;
    auto* result = s.push<platform::ViewController>("Result", "result");
    auto* restrength = platform::ScreenRegistry::shared().instantiate(QStringLiteral("StrengthAdjust"),
                                                                      QStringLiteral("restrength"));
    result->present(restrength, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return restrength->isVisible(); }));
    s.stage.settle();
    auto* screen = qobject_cast<StrengthAdjust*>(restrength);
    ASSERT_NE(screen, nullptr);
    s.tap(child<QQuickItem>(screen, "genderFemale"));
    s.stage.settle();
    screens::StrengthTheme::pickTheme(QStringLiteral("Pirate"));
    s.stage.settle();
    ASSERT_NE(ModelManager::shared().model, shown);

    screen->close();
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->presentedViewController() == nullptr; }));
    EXPECT_EQ(ModelManager::shared().model, shown);
    EXPECT_EQ(shown->gender, std::optional<Model::Gender>(Model::Gender::male));
    EXPECT_EQ(shown->prompt, prompt);
    EXPECT_DOUBLE_EQ(shown->_imageInput->strength, 0.6);
}
