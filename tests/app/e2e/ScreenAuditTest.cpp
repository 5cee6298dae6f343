// Every screen of a user's road, reached through the app's own navigation in the window the app builds,
// checked as a screen reader and a reader of the screen meet it: each control reached from the window with
// a role and a name, each label's text inside its box. In both appearances, at the normal text size and at
// 1.25×. On the way the keyboard does what a person without a pointer does: Esc closes the menu, the
// "Intensity" explanation and the save sheet, each time leaving the screen under it in place; Tab reaches
// the strength slider and the arrows step it by 0.1. Each stop's screenshot goes to the shots folder
// (audit-<look>-<stop>.png). The road ends in the library with the new art, in edit mode.
#include "Audit.h"
#include "CreationStage.h"
#include "E2eSupport.h"
#include "app/screens/AppWindow.h"
#include "app/screens/DesktopActions.h"
#include "app/screens/OnBoarding.h"
#include "app/screens/OnBoardingLoad.h"
#include "app/screens/UX.h"
#include "catalogue/Defaults.h"
#include "library/ModelManager.h"
#include "platform/UserDefaults.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screens.h"
#include "screens/creation/Photo.h"
#include "screens/creation/PhotoCell.h"
#include "screens/creation/Result.h"
#include "screens/creation/ResultSaveImage.h"
#include "screens/creation/StrengthAdjust.h"
#include "screens/creation/StrengthSlider.h"
#include "screens/home/Home.h"
#include "ui/AlertView.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

using creationtest::GenerationService;
using std::chrono::seconds;

namespace {

using e2e::lastItemOf;
using e2e::shotsFolder;

struct Look {
    const char* name;
    bool dark;
    double textScale;
};

// One user's folders and settings, one look, and the app's window.
struct Walk {
    QTemporaryDir documents;
    QTemporaryDir pictures;
    GenerationService service;
    std::optional<uitest::Stage> stage;
    app::AppWindow app;
    Look look;
    QStringList faults;

    Walk(const Look& l, bool firstLaunch)
        : look(l) {
        platform::setDocumentsDirectory(documents.path());
        platform::PhotoLibrary::shared().setRoot(pictures.path());
        qunsetenv("VELUMO_PICTURES");
        EXPECT_TRUE(
            creationtest::portraitPhoto(900, 1200).save(pictures.path() + QStringLiteral("/portrait.jpg")));
        auto& defaults = platform::UserDefaults::standard();
        const QString showNeeded = QString::fromLatin1(app::OnBoardingLoad::showNeededKey);
        if (firstLaunch)
            defaults.removeValue(showNeeded);
        else
            defaults.setBool(showNeeded, true);
        defaults.setBool(QString::fromLatin1(app::UX::didRateKey), true);
        defaults.removeValue(QString::fromLatin1(screens::StrengthSlider::SHOW_ALERT_KEY));
        ModelManager::shared().model = nullptr;
        platform::InterfaceStyle::shared().setOverride(look.dark);
        platform::InterfaceStyle::shared().setTextScale(look.textScale);
        stage.emplace();
        app = app::AppWindow::open(stage->engine, *stage->window);
        EXPECT_NE(app.home, nullptr);
        stage->settle();
    }
    ~Walk() {
        platform::Animator::setTimeScale(0);
        if (app.host)
            app.host->closeScreens();
        QCoreApplication::processEvents();
        stage.reset();
        platform::InterfaceStyle::shared().setOverride(std::nullopt);
        platform::InterfaceStyle::shared().setTextScale(1);
        platform::setDocumentsDirectory(QString());
        auto& defaults = platform::UserDefaults::standard();
        defaults.removeValue(QString::fromLatin1(app::OnBoardingLoad::showNeededKey));
        defaults.removeValue(QString::fromLatin1(screens::StrengthSlider::SHOW_ALERT_KEY));
    }

    platform::ViewController* top() {
        stage->settle();
        return app.desktop->topScreen();
    }
    template <typename T> T* waitFor(seconds limit = seconds(20)) {
        T* found = nullptr;
        testsupport::waitUntil([&] { return (found = qobject_cast<T*>(top())) != nullptr; }, limit);
        return found;
    }
    QQuickItem* item(platform::ViewController* screen, const char* name) {
        return screen ? uitest::Stage::findItem(screen->view(), QLatin1String(name)) : nullptr;
    }
    void tap(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        stage->click(creationtest::centreOf(target));
        stage->settle();
    }
    void key(Qt::Key k) {
        QTest::keyClick(stage->window.get(), k);
        stage->settle();
    }
    // Checks what stands under `root` and keeps its screenshot.
    void audit(const QString& stop, QQuickItem* root) {
        stage->settle();
        const QString where = QStringLiteral("%1, %2: ").arg(QLatin1String(look.name), stop);
        if (!root) {
            faults << where + QStringLiteral("not reached");
            return;
        }
        for (const QString& f : uitest::unnamedControls(stage->window.get(), root))
            faults << where + f;
        for (const QString& f : uitest::clippedLabels(root))
            faults << where + f;
        QDir().mkpath(shotsFolder());
        stage->grab().save(
            QStringLiteral("%1/audit-%2-%3.png").arg(shotsFolder(), QLatin1String(look.name), stop));
    }
    void pickFirstPhoto(::Photo* photo) {
        ASSERT_NE(photo, nullptr);
        ::PhotoCell* cell = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            stage->settle();
            std::function<::PhotoCell*(QQuickItem*)> find = [&](QQuickItem* item) -> ::PhotoCell* {
                auto* c = qobject_cast<::PhotoCell*>(item);
                if (c && c->isVisible() && c->width() > 0 && !c->image().isNull())
                    return c;
                for (QQuickItem* child : item->childItems())
                    if (::PhotoCell* found = find(child))
                        return found;
                return nullptr;
            };
            return (cell = find(photo->view())) != nullptr;
        }));
        tap(cell);
    }
};

class ScreenAudit : public ::testing::TestWithParam<Look> {};

} // namespace

TEST_P(ScreenAudit, TheRoadFromHomeToTheSaveSheetNamesEveryControlAndFitsEveryText) {
    Walk walk(GetParam(), false);
    auto* home = walk.waitFor<screens::Home>();
    ASSERT_NE(home, nullptr);
    walk.audit(QStringLiteral("home-themes"), home->view());

    // The settings menu: Esc closes it, home stays.
    walk.tap(walk.item(home, "settingsButton"));
    auto* menu = lastItemOf<ui::MenuDropDown>(walk.stage->window->contentItem());
    ASSERT_NE(menu, nullptr);
    walk.audit(QStringLiteral("settings-menu"), menu);
    QPointer<ui::MenuDropDown> menuShown(menu);
    walk.key(Qt::Key_Escape);
    EXPECT_TRUE(menuShown.isNull() || menuShown->isClosing());
    EXPECT_EQ(walk.top(), home);

    walk.tap(walk.item(home, "artsTab"));
    walk.audit(QStringLiteral("library-empty"), home->view());
    walk.tap(walk.item(home, "themesTab"));

    // A round theme tile opens the photo screen.
    QQuickItem* circles = walk.item(home, "circleGallery");
    QQuickItem* tile = nullptr;
    for (QQuickItem* child : circles ? circles->findChildren<QQuickItem*>() : QList<QQuickItem*>())
        if (!child->objectName().isEmpty() && child->isVisible() && child->width() > 20 &&
            child->mapToScene(QPointF(child->width(), 0)).x() < walk.stage->window->width() &&
            catalogue::Catalogue::shared().themeNamed(child->objectName())) {
            tile = child;
            break;
        }
    walk.tap(tile);
    auto* photo = walk.waitFor<::Photo>();
    ASSERT_NE(photo, nullptr);
    walk.audit(QStringLiteral("photo"), photo->view());

    // The strength screen explains the strength over itself: Esc closes the explanation only.
    walk.pickFirstPhoto(photo);
    auto* strength = walk.waitFor<screens::StrengthAdjust>();
    ASSERT_NE(strength, nullptr);
    ui::ResultAlert* intensity = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        walk.stage->settle();
        intensity = lastItemOf<ui::ResultAlert>(strength->view());
        return intensity && !intensity->isClosing();
    }));
    walk.audit(QStringLiteral("strength-intensity"), intensity);
    walk.key(Qt::Key_Escape);
    EXPECT_TRUE(intensity->isClosing());
    EXPECT_EQ(walk.top(), strength) << "Esc on the explanation leaves the strength screen in place";
    ASSERT_TRUE(creationtest::waitUntilNotBusy(*walk.stage));
    walk.audit(QStringLiteral("strength"), strength->view());

    // Tab reaches the strength slider; the arrows step the art's strength by 0.1.
    auto* slider = lastItemOf<screens::StrengthSlider>(strength->view());
    ASSERT_NE(slider, nullptr);
    for (int i = 0; i < 40 && walk.app.keyboard->focusedControl() != slider; ++i)
        walk.key(Qt::Key_Tab);
    ASSERT_EQ(walk.app.keyboard->focusedControl(), slider);
    const double before = slider->strength();
    walk.key(before < 0.95 ? Qt::Key_Right : Qt::Key_Left);
    EXPECT_NEAR(std::abs(slider->strength() - before), 0.1, 1e-9);
    EXPECT_EQ(slider->percentText(), screens::StrengthSlider::format(slider->strength()));

    walk.tap(walk.item(strength, "generateButton"));
    auto* result = walk.waitFor<screens::Result>(seconds(60));
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !result->revealRunning() && !walk.item(result, "imageTran"); }));
    walk.audit(QStringLiteral("result"), result->view());

    // The save sheet: Esc closes it, the result screen stays.
    walk.tap(walk.item(result, "saveB"));
    screens::ResultSaveImage* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto sheets = result->view()->findChildren<screens::ResultSaveImage*>();
        return !sheets.isEmpty() && (sheet = sheets.first())->exportReady();
    }));
    walk.audit(QStringLiteral("save-sheet"), sheet);
    walk.key(Qt::Key_Escape);
    EXPECT_TRUE(sheet->isClosing());
    EXPECT_EQ(walk.top(), result);

    // Esc again leaves the result screen; the art waits in the library, its album row and edit mode.
    walk.key(Qt::Key_Escape);
    home = walk.waitFor<screens::Home>();
    ASSERT_NE(home, nullptr);
    walk.tap(walk.item(home, "artsTab"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QQuickItem* gallery = walk.item(home, "gallery");
        return gallery && gallery->property("numberOfItems").toInt() >= 1;
    }));
    walk.audit(QStringLiteral("library"), home->view());
    walk.tap(walk.item(home, "selectButton"));
    walk.audit(QStringLiteral("library-edit"), home->view());

    EXPECT_TRUE(walk.faults.isEmpty()) << walk.faults.size() << " faults:\n"
                                       << walk.faults.join(QLatin1Char('\n')).toStdString();
}

TEST_P(ScreenAudit, TheOnboardingNamesEveryControlAndFitsEveryText) {
    Walk walk(GetParam(), true);
    auto* onboarding = walk.waitFor<app::OnBoarding>();
    ASSERT_NE(onboarding, nullptr);
    walk.audit(QStringLiteral("onboarding"), onboarding->view());
    EXPECT_TRUE(walk.faults.isEmpty()) << walk.faults.size() << " faults:\n"
                                       << walk.faults.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Looks, ScreenAudit,
                         ::testing::Values(Look{"light", false, 1}, Look{"dark", true, 1},
                                           Look{"light-large", false, 1.25}, Look{"dark-large", true, 1.25}),
                         [](const ::testing::TestParamInfo<Look>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.remove(QLatin1Char('-')).toStdString();
                         });
