// A user's two roads through the whole app, in the window the app builds, against the real generation
// service on loopback, with a pictures folder and a library in temporary folders:
//  - first launch: onboarding → photo → strength → progress → the onboarding's result → back → a second
//    try → save → home with both arts in the gallery and the onboarding marked done; a second launch (a new
//    window over a new library object reading the same folder) goes straight to home and finds them;
//  - from home: theme → photo → strength → progress → result → adjust → save (a new file in the pictures
//    folder's "Velumo" album) → back home with the art in "All Images";
//  - a library of arts at start, with the animations at their real speed: the library page shows them, a
//    person selects two in edit mode and files them into a new album from the add sheet.
// Every step's screenshot is written to VELUMO_E2E_SHOTS (or the build's shots folder).
#include "CreationStage.h"
#include "E2eSupport.h"
#include "app/AppDelegate.h"
#include "app/screens/AppWindow.h"
#include "app/screens/DesktopActions.h"
#include "app/screens/OnBoarding.h"
#include "app/screens/OnBoardingLoad.h"
#include "app/screens/UX.h"
#include "app/state/ArtHelpers.h"
#include "app/state/STVHome.h"
#include "catalogue/Defaults.h"
#include "imaging/ModelAdjustManager.h"
#include "library/DiskQueue.h"
#include "library/LibraryFolder.h"
#include "platform/Termination.h"
#include "platform/photos/PhotoLibrary.h"
#include "screens/creation/Camera.h"
#include "screens/creation/CameraCapture.h"
#include "screens/creation/Photo.h"
#include "screens/creation/PhotoCell.h"
#include "screens/creation/PreviewSelect.h"
#include "screens/creation/Result.h"
#include "screens/creation/ResultImageHandle.h"
#include "screens/creation/ResultSaveImage.h"
#include "screens/creation/StrengthAdjust.h"
#include "screens/home/Home.h"
#include "screens/home/HomeAlbumCollection.h"
#include "screens/home/HomeAlbumSheets.h"
#include "screens/home/HomeContext.h"
#include "screens/home/HomePreview.h"
#include "screens/home/HomeRectangleGallery.h"
#include "screens/home/HomeThemePageWipe.h"
#include "ui/AlertView.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <QtQml/QQmlExtensionPlugin>
#include <csignal>

Q_IMPORT_QML_PLUGIN(Velumo_Screens_CreationPlugin)
Q_IMPORT_QML_PLUGIN(Velumo_Screens_HomePlugin)
Q_IMPORT_QML_PLUGIN(Velumo_App_ScreensPlugin)

using creationtest::GenerationService;
using std::chrono::seconds;

namespace {

using e2e::lastItemOf;
using e2e::shotsFolder;

// One launch of the app: the window as the app builds it.
struct Launch {
    uitest::Stage stage;
    app::AppWindow app;

    // `realTime`: the animations run at their own speed from the first frame, as in the app.
    explicit Launch(bool realTime = false) {
        if (realTime)
            platform::Animator::setTimeScale(1);
        app = app::AppWindow::open(stage.engine, *stage.window);
        EXPECT_NE(app.home, nullptr);
        stage.settle();
    }
    ~Launch() {
        platform::Animator::setTimeScale(0);
        if (app.host)
            app.host->closeScreens(); // as the app ends: the screens go while their window stands
        QCoreApplication::processEvents();
    }
    platform::ViewController* top() {
        stage.settle();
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
        stage.click(creationtest::centreOf(target));
        stage.settle();
    }
    void shot(const QString& name) {
        stage.settle();
        QDir().mkpath(shotsFolder());
        const QString file = shotsFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
        EXPECT_TRUE(stage.grab().save(file)) << qPrintable(file);
    }
    // The first photo of the grid, tapped as a user would.
    void pickFirstPhoto(::Photo* photo) {
        ASSERT_NE(photo, nullptr);
        ::PhotoCell* cell = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            stage.settle();
            // The grid's cells belong to the item tree, not to the screen's object tree.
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
    bool waitUntilNotBusy() { return creationtest::waitUntilNotBusy(stage); }
    // From home through a round theme tile, the first photo and the strength screen's Generate to the
    // progress screen; answers it, or null. `shots` names each step's screenshot.
    screens::Load* generateFromHome(bool shots) {
        auto* home = waitFor<screens::Home>();
        if (!home)
            return nullptr;
        if (shots)
            shot(QStringLiteral("home-1-themes"));
        // A theme of the round tiles (each tile is named after its theme).
        QQuickItem* circles = item(home, "circleGallery");
        QQuickItem* tile = nullptr;
        for (QQuickItem* child : circles ? circles->findChildren<QQuickItem*>() : QList<QQuickItem*>())
            if (!child->objectName().isEmpty() && child->isVisible() && child->width() > 20 &&
                child->mapToScene(QPointF(child->width(), 0)).x() < stage.window->width())
                if (catalogue::Catalogue::shared().themeNamed(child->objectName())) {
                    tile = child;
                    break;
                }
        if (!tile)
            return nullptr;
        const QString theme = tile->objectName();
        tap(tile);
        auto* photo = waitFor<::Photo>();
        if (!photo)
            return nullptr;
        if (shots)
            shot(QStringLiteral("home-2-photo"));
        pickFirstPhoto(photo);
        auto* strength = waitFor<screens::StrengthAdjust>();
        const ModelPtr art = ModelManager::shared().model;
        if (!strength || !art)
            return nullptr;
        EXPECT_EQ(art->theme->name, theme);
        if (!testsupport::waitUntil(
                [&] { return strength->imageView() && !strength->imageView()->image().isNull(); }) ||
            !waitUntilNotBusy())
            return nullptr;
        if (shots)
            shot(QStringLiteral("home-3-strength"));
        tap(item(strength, "generateButton"));
        auto* load = waitFor<screens::Load>();
        if (load && shots)
            shot(QStringLiteral("home-4-progress"));
        return load;
    }
    screens::Result* createFromHome(bool shots) {
        return generateFromHome(shots) ? waitFor<screens::Result>(seconds(60)) : nullptr;
    }
    int galleryCount(platform::ViewController* home) {
        QQuickItem* gallery = item(home, "gallery");
        return gallery ? gallery->property("numberOfItems").toInt() : -1;
    }
};

// The folders and settings of one user, kept across both launches of the first road.
struct User {
    QTemporaryDir documents;
    QTemporaryDir pictures;
    GenerationService service;

    explicit User(const GenerationService::Options& options = {})
        : service(options) {
        platform::setDocumentsDirectory(documents.path());
        platform::PhotoLibrary::shared().setRoot(pictures.path());
        qunsetenv("VELUMO_PICTURES");
        EXPECT_TRUE(
            creationtest::portraitPhoto(900, 1200).save(pictures.path() + QStringLiteral("/portrait.jpg")));
        auto& defaults = platform::UserDefaults::standard();
        defaults.removeValue(QString::fromLatin1(app::OnBoardingLoad::showNeededKey));
        // The rating popup after the first save has its own tests; here it would only cover the gallery.
        defaults.setBool(QString::fromLatin1(app::UX::didRateKey), true);
        defaults.setBool(QStringLiteral("strengthShowAlert"), false);
        ModelManager::shared().model = nullptr;
    }
    ~User() {
        platform::setDocumentsDirectory(QString());
        platform::UserDefaults::standard().removeValue(
            QString::fromLatin1(app::OnBoardingLoad::showNeededKey));
    }
};

} // namespace

// Three arts made and committed by `manager` as a creation does; answers them.
static ModelList threeArtsMadeBy(ModelManager& manager) {
    ModelList made;
    for (int i = 0; i < 3; ++i) {
        manager.newArt(QStringLiteral("Default"));
        EXPECT_NE(manager.model, nullptr);
        if (!manager.model || !storeInputPicture(manager, creationtest::portraitPhoto(300, 400)))
            return made;
        const QImage output = creationtest::portraitPhoto(600, 800).mirrored(i % 2 == 0, false);
        EXPECT_TRUE(library::writePicture(output, library::artFilePath(manager.model->outputName)));
        manager.model->imageOutput = output;
        manager.model->imageSize = QSizeF(output.size());
        manager.commitArt();
        made << manager.model;
    }
    library::waitForDiskWrites();
    return made;
}

// Three arts made and committed as a creation does, by an earlier run.
static void threeArtsByAnEarlierRun() {
    ModelManager earlier;
    earlier.loadLibrary();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return earlier.loadState() == ModelManager::LoadState::loaded; }));
    ASSERT_EQ(threeArtsMadeBy(earlier).size(), 3);
}

TEST(EndToEnd, FirstLaunchLeadsThroughOneCreationToHome) {
    User user;
    ModelPtr art;
    {
        Launch launch(true); // at the animations' own speed, as a person sees them
        auto* onboarding = launch.waitFor<app::OnBoarding>();
        ASSERT_NE(onboarding, nullptr) << "a first launch opens the onboarding over home";
        launch.shot(QStringLiteral("first-1-onboarding"));

        launch.tap(launch.item(onboarding, "tryPhotosButton"));
        auto* photo = launch.waitFor<::Photo>();
        launch.shot(QStringLiteral("first-2-photo"));
        launch.pickFirstPhoto(photo);

        auto* strength = launch.waitFor<screens::StrengthAdjust>();
        ASSERT_NE(strength, nullptr);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return strength->imageView() && !strength->imageView()->image().isNull(); }));
        ASSERT_TRUE(launch.waitUntilNotBusy());
        launch.shot(QStringLiteral("first-3-strength"));
        launch.tap(launch.item(strength, "generateButton"));

        auto* progress = launch.waitFor<app::OnBoardingLoad>();
        ASSERT_NE(progress, nullptr) << "the onboarding has its own progress screen";
        launch.shot(QStringLiteral("first-4-progress"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return progress->isSuccess(); }, seconds(60)));
        launch.shot(QStringLiteral("first-5-result"));

        // The shown art has a way back besides Save: to the onboarding's first screen, as after a failure,
        // and from there a second try arrives as the first did.
        launch.tap(launch.item(progress, "back"));
        onboarding = launch.waitFor<app::OnBoarding>();
        ASSERT_NE(onboarding, nullptr) << "back from the onboarding's result";
        ASSERT_TRUE(launch.waitUntilNotBusy());
        launch.tap(launch.item(onboarding, "tryPhotosButton"));
        launch.pickFirstPhoto(launch.waitFor<::Photo>());
        strength = launch.waitFor<screens::StrengthAdjust>();
        ASSERT_NE(strength, nullptr);
        ASSERT_TRUE(launch.waitUntilNotBusy());
        launch.tap(launch.item(strength, "generateButton"));
        progress = launch.waitFor<app::OnBoardingLoad>();
        ASSERT_NE(progress, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return progress->isSuccess(); }, seconds(60)));
        ASSERT_TRUE(launch.waitUntilNotBusy());

        art = ModelManager::shared().model;
        ASSERT_NE(art, nullptr);
        launch.tap(progress->saveButton());
        auto* home = launch.waitFor<screens::Home>();
        ASSERT_NE(home, nullptr);
        EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(
            QString::fromLatin1(app::OnBoardingLoad::showNeededKey)));
        EXPECT_TRUE(ModelManager::shared().history.bonusModels.contains(art));
        launch.tap(launch.item(home, "artsTab"));
        // The first try's art stays too: an art is kept once its picture arrived.
        ASSERT_TRUE(testsupport::waitUntil([&] { return launch.galleryCount(home) == 2; }));
        launch.shot(QStringLiteral("first-6-home"));
    }

    // The second launch: a new library object reads what the first one wrote; no onboarding.
    ModelManager relaunched;
    STVHome homeState(relaunched);
    screens::HomeContext::replace(&relaunched, &homeState, nullptr);
    {
        Launch launch;
        auto* home = launch.waitFor<screens::Home>();
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(home->presentedViewController(), nullptr) << "the onboarding is done";
        ASSERT_TRUE(testsupport::waitUntil([&] { return relaunched.history.bonusModels.size() == 2; }));
        EXPECT_TRUE(std::any_of(relaunched.history.bonusModels.cbegin(),
                                relaunched.history.bonusModels.cend(),
                                [&](const ModelPtr& kept) { return kept->outputName == art->outputName; }));
    }
    screens::HomeContext::restoreShared();
}

TEST(EndToEnd, FromHomeThemeToSavedAndAdjustedArt) {
    User user;
    platform::UserDefaults::standard().setBool(QString::fromLatin1(app::OnBoardingLoad::showNeededKey), true);
    Launch launch(true); // at the animations' own speed, as a person sees them
    auto* home = launch.waitFor<screens::Home>();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->presentedViewController(), nullptr);
    auto* result = launch.createFromHome(true);
    ASSERT_NE(result, nullptr);
    const ModelPtr art = ModelManager::shared().model;
    ASSERT_NE(art, nullptr);
    EXPECT_TRUE(ModelManager::shared().history.bonusModels.contains(art))
        << "the art is kept as soon as its picture arrived";
    // The photo turns into the art in its frame, and the frame is live afterwards.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return result->revealTicks() == screens::Result::REVEAL_TICKS && !result->revealRunning() &&
               !launch.item(result, "imageTran");
    })) << "reveal ticks: "
        << result->revealTicks();
    launch.shot(QStringLiteral("home-5-result"));

    // Adjust: open the panel, move the ruler, keep it.
    launch.tap(launch.item(result, "adjustB"));
    // The ruler ignores the first half second after it opens (a settling scroll is no choice of the user's).
    const double opened = platform::secondsSince1970();
    ASSERT_TRUE(testsupport::waitUntil([&] { return platform::secondsSince1970() - opened > 0.6; }));
    QQuickItem* ruler = launch.item(result, "adjustSlider");
    ASSERT_NE(ruler, nullptr);
    std::map<imaging::ModelAdjustType, double> before;
    for (const auto& [type, adjust] : art->adjusts().adjusts())
        before[type] = adjust->current();
    const QPointF middle = creationtest::centreOf(ruler);
    launch.stage.drag(middle, middle + QPointF(-90, 0), 10);
    launch.shot(QStringLiteral("home-6-adjust"));
    launch.tap(launch.item(result, "doneAdjust"));
    bool moved = false;
    for (const auto& [type, adjust] : art->adjusts().adjusts())
        moved = moved || (adjust->current() != before[type] && adjust->current() == adjust->history());
    EXPECT_TRUE(moved) << "the ruler changed no adjustment, or done did not keep it";

    // Save: the sheet, then the picture into the pictures folder's "Velumo" album.
    const QDir album(QDir(user.pictures.path()).filePath(QStringLiteral("Velumo")));
    launch.tap(launch.item(result, "saveB"));
    screens::ResultSaveImage* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto sheets = result->view()->findChildren<screens::ResultSaveImage*>();
        return !sheets.isEmpty() && (sheet = sheets.first())->exportReady();
    }));
    launch.shot(QStringLiteral("home-7-save"));
    QSignalSpy outcome(sheet, &screens::ResultSaveImage::outcomeShown);
    launch.tap(sheet->saveB());
    ASSERT_TRUE(outcome.count() == 1 || outcome.wait(10000));
    EXPECT_TRUE(outcome.first().first().toBool());
    EXPECT_EQ(album.entryList(QDir::Files).size(), 1) << qPrintable(album.path());

    launch.shot(QStringLiteral("home-8-saved"));

    // Back home with the keyboard: the outcome's "OK", then Esc (the sheet, then the result screen, which
    // keeps the art in "All Images").
    ui::ResultAlert* saved = lastItemOf<ui::ResultAlert>(launch.stage.window->contentItem());
    ASSERT_NE(saved, nullptr);
    launch.tap(saved->stackItems()->arrangedSubviews().value(0));
    for (int i = 0; i < 3 && !qobject_cast<screens::Home*>(launch.top()); ++i) {
        QTest::keyClick(launch.stage.window.get(), Qt::Key_Escape);
        launch.stage.settle();
    }
    home = launch.waitFor<screens::Home>();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(ModelManager::shared().history.bonusModels.contains(art));
    launch.tap(launch.item(home, "artsTab"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return launch.galleryCount(home) >= 1; }));
    launch.shot(QStringLiteral("home-9-library"));
}

TEST(EndToEnd, ALibraryAtStartIsBrowsedSelectedAndFiledIntoANewAlbum) {
    User user;
    platform::UserDefaults::standard().setBool(QString::fromLatin1(app::OnBoardingLoad::showNeededKey), true);
    threeArtsByAnEarlierRun();

    ModelManager relaunched;
    STVHome homeState(relaunched);
    screens::HomeContext::replace(&relaunched, &homeState, nullptr);
    {
        Launch launch(true);
        auto* home = launch.waitFor<screens::Home>();
        ASSERT_NE(home, nullptr);
        launch.tap(launch.item(home, "artsTab"));
        // The filled panel ends shown, the empty one hidden, however the load and the first fade crossed.
        QQuickItem* filled = launch.item(home, "existLibrary");
        QQuickItem* empty = launch.item(home, "emptyLibrary");
        ASSERT_NE(filled, nullptr);
        ASSERT_NE(empty, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            launch.stage.settle();
            return launch.galleryCount(home) == 3 && platform::Animator::runningCount() == 0;
        })) << "arts shown: "
            << launch.galleryCount(home) << ", animations running: " << platform::Animator::runningCount();
        EXPECT_DOUBLE_EQ(filled->opacity(), 1);
        EXPECT_DOUBLE_EQ(empty->opacity(), 0);
        launch.shot(QStringLiteral("library-1-arts"));

        launch.tap(launch.item(home, "selectButton"));
        QQuickItem* gallery = launch.item(home, "gallery");
        for (const char* cell : {"artCell0", "artCell2"})
            launch.tap(uitest::Stage::findItem(gallery, QLatin1String(cell)));
        QQuickItem* toolbar = launch.item(home, "toolContent");
        ASSERT_TRUE(testsupport::waitUntil([&] {
            launch.stage.settle();
            return toolbar && toolbar->opacity() == 1 && platform::Animator::runningCount() == 0;
        }));
        launch.shot(QStringLiteral("library-2-edit"));

        launch.tap(launch.item(home, "addButton"));
        auto* sheet = lastItemOf<screens::HomeAlbumAdd>(launch.stage.window->contentItem());
        ASSERT_NE(sheet, nullptr);
        // It slides in from below once it has been drawn there (its rounded foot stays 48 points under the
        // screen's edge).
        ASSERT_TRUE(testsupport::waitUntil([&] {
            launch.stage.settle();
            const QQuickItem* content = sheet->content();
            return content->y() + content->height() <= sheet->height() + 48.5 &&
                   platform::Animator::runningCount() == 0;
        }));
        launch.shot(QStringLiteral("library-3-add"));
        // The sheet's first cell asks for a new album's name (prefilled); the new album then takes the
        // selection from its own cell.
        launch.tap(sheet->cells().at(0));
        const QPointer<screens::HomeCreateAlbum> dialog =
            lastItemOf<screens::HomeCreateAlbum>(launch.stage.window->contentItem());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->text(), QStringLiteral("Collection 1"));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            launch.stage.settle();
            return platform::Animator::runningCount() == 0;
        }));
        launch.tap(uitest::Stage::findItem(dialog, QStringLiteral("createAlbumCreate")));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            launch.stage.settle();
            return relaunched.history.albums.size() == 1 && sheet->cells().size() == 2;
        })) << "albums: "
            << relaunched.history.albums.size() << ", sheet cells: " << sheet->cells().size();
        // The dialog fades out before the sheet takes taps again.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            launch.stage.settle();
            return (!dialog || !dialog->isVisible()) && platform::Animator::runningCount() == 0;
        }));
        launch.tap(sheet->cells().at(1));
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return relaunched.history.albums.first()->models.size() == 2; }));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            launch.stage.settle();
            return platform::Animator::runningCount() == 0;
        }));
        launch.shot(QStringLiteral("library-4-album"));
    }
    screens::HomeContext::restoreShared();
}

// Ctrl+N while arts are selected in the library starts a creation out of select mode: the selection is gone,
// so the new art's "Add to album" files that art alone.
TEST(EndToEnd, ANewCreationFromSelectModeLeavesIt) {
    User user;
    platform::UserDefaults::standard().setBool(QString::fromLatin1(app::OnBoardingLoad::showNeededKey), true);
    threeArtsByAnEarlierRun();
    ModelManager relaunched;
    STVHome homeState(relaunched);
    screens::HomeContext::replace(&relaunched, &homeState, nullptr);
    {
        Launch launch;
        auto* home = launch.waitFor<screens::Home>();
        ASSERT_NE(home, nullptr);
        launch.tap(launch.item(home, "artsTab"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return launch.galleryCount(home) == 3; }));
        launch.tap(launch.item(home, "selectButton"));
        launch.tap(uitest::Stage::findItem(launch.item(home, "gallery"), QStringLiteral("artCell1")));
        ASSERT_EQ(homeState.mode, STVHome::Mode::edit);
        ASSERT_EQ(homeState.selectedArts(homeState.currentAlbum()).size(), 1);

        QTest::keyClick(launch.stage.window.get(), Qt::Key_N, Qt::ControlModifier);
        ASSERT_NE(launch.waitFor<::Photo>(), nullptr);
        EXPECT_EQ(homeState.mode, STVHome::Mode::view);
        EXPECT_TRUE(homeState.selectedArts(homeState.currentAlbum()).isEmpty());
    }
    screens::HomeContext::restoreShared();
}

// An art opened from the library shows the album's other arts in the result screen's picker; tapping one
// there makes it the art under work, and the framed picture becomes its own.
TEST(EndToEnd, TheResultScreensPickerSwitchesToAnotherArtOfTheAlbum) {
    User user;
    platform::UserDefaults::standard().setBool(QString::fromLatin1(app::OnBoardingLoad::showNeededKey), true);
    // The creation screens act on the process's own library and home state, so the arts go there.
    ModelManager& manager = ModelManager::shared();
    manager.loadLibrary();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return manager.loadState() == ModelManager::LoadState::loaded; }));
    const ModelList mine = threeArtsMadeBy(manager);
    ASSERT_EQ(mine.size(), 3);
    manager.model = nullptr;
    {
        Launch launch;
        auto* home = launch.waitFor<screens::Home>();
        ASSERT_NE(home, nullptr);
        launch.tap(launch.item(home, "artsTab"));
        const AlbumPtr album = STVHome::shared().currentAlbum();
        ASSERT_NE(album, nullptr);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return launch.galleryCount(home) == album->models.size(); }));
        const int openedRow = int(album->models.indexOf(mine[1]));
        ASSERT_GE(openedRow, 0);
        launch.tap(uitest::Stage::findItem(launch.item(home, "gallery"),
                                           QStringLiteral("artCell%1").arg(openedRow)));
        auto* result = launch.waitFor<screens::Result>();
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(manager.model, mine[1]);

        auto* picker = qobject_cast<screens::PreviewSelect*>(launch.item(result, "previewSelect"));
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(picker->isVisible());
        EXPECT_EQ(picker->count(), album->models.size());
        EXPECT_EQ(picker->selectedRow(), openedRow);
        const int other = int(album->models.indexOf(mine[0]));
        QQuickItem* cell = picker->cell(other);
        ASSERT_NE(cell, nullptr);
        // The picker sits between the framed picture and the bars, clear of both.
        auto* gallery = launch.item(result, "gallery");
        const QRectF cellRect = cell->mapRectToScene(QRectF(QPointF(), cell->size()));
        EXPECT_GE(cellRect.top(), gallery->mapRectToScene(QRectF(QPointF(), gallery->size())).bottom());
        EXPECT_LE(cellRect.bottom(), launch.item(result, "botUp")->mapToScene(QPointF()).y());
        launch.shot(QStringLiteral("result-picker"));
        auto* frame = qobject_cast<screens::ResultGallery*>(gallery);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !frame->after()->image().isNull(); }));
        const QImage shownBefore = frame->after()->image();

        launch.tap(cell);
        EXPECT_EQ(manager.model, mine[0]);
        EXPECT_EQ(picker->selectedRow(), other);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            launch.stage.settle();
            return !mine[0]->imageOutput.isNull() && frame->after()->image() == mine[0]->imageOutput;
        }));
        EXPECT_NE(frame->after()->image(), shownBefore);
    }
    manager.model = nullptr;
}

// The theme preview's camera: a card of the theme page opens the preview, its camera button the camera (the
// file-backed one here), a shot and "Done" start the creation for the centred theme on the strength screen.
TEST(EndToEnd, ThePreviewsCameraTakesAPhotoIntoANewCreation) {
    User user;
    QTemporaryDir frames;
    ASSERT_TRUE(creationtest::portraitPhoto(600, 800).save(frames.path() + QStringLiteral("/1.jpg")));
    qputenv("VELUMO_CAMERA_SOURCE", frames.path().toLocal8Bit());
    platform::UserDefaults::standard().setBool(QString::fromLatin1(app::OnBoardingLoad::showNeededKey), true);
    {
        Launch launch;
        auto* home = launch.waitFor<screens::Home>();
        ASSERT_NE(home, nullptr);
        auto* row = qobject_cast<screens::HomeRectangleGallery*>(launch.item(home, "featuredArts"));
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            launch.stage.settle();
            return !row->cards().isEmpty();
        }));
        screens::ThemeWipe* card = row->cards().first();
        const QString theme = card->objectName();
        launch.tap(card);
        auto* preview = launch.waitFor<screens::HomePreview>();
        ASSERT_NE(preview, nullptr);
        QQuickItem* cameraButton = launch.item(preview, "previewCamera");
        ASSERT_NE(cameraButton, nullptr);
        launch.tap(cameraButton);
        auto* camera = launch.waitFor<Camera>();
        ASSERT_NE(camera, nullptr) << "top: " << qPrintable(launch.top()->layoutName());
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return !camera->media()->session().latestFrame().isNull(); }));
        launch.tap(launch.item(camera, "recordB"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return camera->hasShot(); }));
        launch.tap(launch.item(camera, "flipOrDone")); // "Done"
        auto* strength = launch.waitFor<screens::StrengthAdjust>();
        ASSERT_NE(strength, nullptr);
        const ModelPtr art = ModelManager::shared().model;
        ASSERT_NE(art, nullptr);
        EXPECT_EQ(art->theme->name, theme);
        ASSERT_TRUE(art->_imageInput);
        EXPECT_EQ(art->_imageInput->inputPicture().size(), QSize(600, 800));
    }
    qunsetenv("VELUMO_CAMERA_SOURCE");
}

// Records the addresses the desktop is asked to open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

// The settings menu's "Photo access settings" opens the folder the photo screen reads (here not the XDG
// pictures folder), through the home screen's own button and menu.
TEST(EndToEnd, PhotoAccessOpensTheFolderThePhotoScreenReads) {
    User user;
    platform::UserDefaults::standard().setBool(QString::fromLatin1(app::OnBoardingLoad::showNeededKey), true);
    UrlSink files;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &files, "open");
    {
        Launch launch;
        auto* home = launch.waitFor<screens::Home>();
        ASSERT_NE(home, nullptr);
        launch.tap(launch.item(home, "settingsButton"));
        auto* menu = lastItemOf<ui::MenuDropDown>(launch.stage.window->contentItem());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->buttons().size(), 3);
        launch.tap(menu->buttons().at(2));
        ASSERT_EQ(files.urls.size(), 1);
        EXPECT_EQ(QFileInfo(files.urls.first().toLocalFile()).canonicalFilePath(),
                  QFileInfo(user.pictures.path()).canonicalFilePath());
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// The strength screen explains "Intensity" once, over itself: on the onboarding's road (home presented the
// onboarding, which presented the photo stack) the explanation went onto home's hidden view and came up over
// home after the onboarding. The same road, frame by frame, shows no stale screen between Generate and the
// progress screen, and no two texts faded across each other when the art arrives. At the animations' own
// speed.
TEST(EndToEnd, TheOnboardingsRoadAtRealSpeedShowsEachScreenOnceAndTheIntensityExplanationOverItsOwn) {
    User user;
    platform::UserDefaults::standard().setBool(QStringLiteral("strengthShowAlert"), true);
    Launch launch(true);
    const auto intensityAlert = [&]() -> ui::ResultAlert* {
        ui::ResultAlert* found = nullptr;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (auto* alert = qobject_cast<ui::ResultAlert*>(item))
                if (alert->isVisible() && alert->title()->text() == QLatin1String("Intensity"))
                    found = alert;
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(launch.stage.window->contentItem());
        return found;
    };
    auto* onboarding = launch.waitFor<app::OnBoarding>();
    ASSERT_NE(onboarding, nullptr);
    launch.tap(launch.item(onboarding, "tryPhotosButton"));
    launch.pickFirstPhoto(launch.waitFor<::Photo>());
    auto* strength = launch.waitFor<screens::StrengthAdjust>();
    ASSERT_NE(strength, nullptr);
    ui::ResultAlert* alert = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        launch.stage.settle();
        alert = intensityAlert();
        return alert && strength->view()->isAncestorOf(alert) && alert->opacity() > 0.99 &&
               platform::Animator::runningCount() == 0;
    })) << "the explanation is shown over the strength screen";
    // The busy spinner of the photo's face detection covers the whole window, the alert too, until it ends
    // (on a loaded machine after the alert has come in): a person waits for it, and so does this test.
    ASSERT_TRUE(launch.waitUntilNotBusy());
    launch.tap(alert->stackItems()->arrangedSubviews().value(0)); // "OK"
    ASSERT_TRUE(testsupport::waitUntil([&] { return !intensityAlert(); }));
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(QStringLiteral("strengthShowAlert"), true));

    ASSERT_TRUE(launch.waitUntilNotBusy());
    // Generate: the photo screens slide away over the onboarding's progress screen, never over its first
    // screen (which came back for a moment between them).
    QPointer<app::OnBoarding> first = onboarding;
    const auto firstScreenShows = [&] {
        if (!first || !first->isViewLoaded() || !first->view()->isVisible())
            return false;
        const QRectF shown = first->view()->mapRectToScene(QRectF(QPointF(), first->view()->size()));
        return shown.intersects(QRectF(QPointF(), launch.stage.window->size()));
    };
    bool flashed = false;
    // Looked at on every frame the window makes while the screens change.
    const QMetaObject::Connection watch =
        QObject::connect(launch.stage.window.get(), &QQuickWindow::afterAnimating,
                         [&] { flashed = flashed || firstScreenShows(); });
    launch.tap(launch.item(strength, "generateButton"));
    app::OnBoardingLoad* progress = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        launch.stage.settle();
        progress = qobject_cast<app::OnBoardingLoad*>(launch.top());
        return progress && platform::Animator::runningCount() == 0;
    }));
    QObject::disconnect(watch);
    EXPECT_FALSE(flashed) << "the onboarding's first screen showed between Generate and the progress screen";
    // The waiting texts and the art's caption sit on the same lines: never both showing at once.
    QQuickItem* waiting = launch.item(progress, "loader");
    ASSERT_NE(waiting, nullptr);
    bool crossed = false;
    const QMetaObject::Connection fades =
        QObject::connect(launch.stage.window.get(), &QQuickWindow::afterAnimating, [&] {
            crossed = crossed || (waiting->opacity() > 0.05 && progress->saveButton()->opacity() > 0.05);
        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return progress->isSuccess(); }, seconds(60)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return progress->saveButton()->opacity() > 0.99; }));
    QObject::disconnect(fades);
    EXPECT_FALSE(crossed) << "the waiting texts faded across the art's caption";
    launch.tap(progress->saveButton());
    ASSERT_NE(launch.waitFor<screens::Home>(), nullptr);
    const double home = platform::secondsSince1970();
    testsupport::waitUntil([&] { return platform::secondsSince1970() - home > 1.5; });
    launch.stage.settle();
    EXPECT_EQ(intensityAlert(), nullptr) << "no explanation over home";
}

// A failed generation's second button ("Cancel", "Edit Prompt") leaves the whole flow: back home, where the
// person chose the theme, not on the flow's own photo grid; nothing is kept.
TEST(EndToEnd, GivingUpAfterAFailureGoesBackHome) {
    User user(GenerationService::Options{{}, {}, true}); // the service refuses the app's signature
    platform::UserDefaults::standard().setBool(QString::fromLatin1(app::OnBoardingLoad::showNeededKey), true);
    Launch launch;
    const qsizetype keptBefore = ModelManager::shared().history.bonusModels.size();
    screens::Load* load = launch.generateFromHome(false);
    ASSERT_NE(load, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return load->alert() != nullptr; }, seconds(60)));
    launch.stage.settle();
    launch.tap(load->alert()->stackItems()->arrangedSubviews().value(1));
    ASSERT_NE(launch.waitFor<screens::Home>(), nullptr) << "top: " << qPrintable(launch.top()->layoutName());
    EXPECT_EQ(ModelManager::shared().history.bonusModels.size(), keptBefore);
}

// An art whose picture arrived is in the library whatever ends the app next: a logout's SIGTERM (the app
// quits as if its window closed) or a crash (SIGKILL). A real process of this binary walks from home to the
// result screen and is ended there; a new library object then reads its folder.
TEST(EndToEnd, AnArtAtTheResultScreenSurvivesTheProcessEnding) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        QTemporaryDir documents;
        QTemporaryDir pictures;
        ASSERT_TRUE(
            creationtest::portraitPhoto(900, 1200).save(pictures.path() + QStringLiteral("/portrait.jpg")));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELUMO_E2E_CHILD_DOCUMENTS"), documents.path());
        env.insert(QStringLiteral("VELUMO_E2E_CHILD_PICTURES"), pictures.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"),
             QStringLiteral("--gtest_filter=EndToEndChild.DISABLED_WalksToTheResultScreenAndStaysThere")});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray said;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                child.waitForReadyRead(50);
                said += child.readAllStandardOutput();
                return said.contains("at the result screen") || child.state() == QProcess::NotRunning;
            },
            seconds(180)))
            << said.constData();
        ASSERT_TRUE(said.contains("at the result screen")) << said.constData();
        ::kill(pid_t(child.processId()), signal);
        ASSERT_TRUE(child.waitForFinished(60000));
        if (signal == SIGTERM) {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "SIGTERM ends the app as closing it does";
            EXPECT_EQ(child.exitCode(), 0);
        }

        platform::setDocumentsDirectory(documents.path());
        {
            ModelManager relaunched;
            relaunched.loadLibrary();
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return relaunched.loadState() == ModelManager::LoadState::loaded; }));
            ASSERT_EQ(relaunched.history.bonusModels.size(), 1);
            const ModelPtr art = relaunched.history.bonusModels.first();
            const QImage output(library::artFilePath(art->outputName));
            EXPECT_FALSE(output.isNull()) << qPrintable(art->outputName);
            EXPECT_TRUE(QFileInfo::exists(library::artFilePath(art->previewName())));
        }
        platform::setDocumentsDirectory(QString());
    }
}

// The child of the test above (run only by it): from home to the result screen, then the app's own event
// loop until a signal ends it.
TEST(EndToEndChild, DISABLED_WalksToTheResultScreenAndStaysThere) {
    const QString documents = qEnvironmentVariable("VELUMO_E2E_CHILD_DOCUMENTS");
    const QString pictures = qEnvironmentVariable("VELUMO_E2E_CHILD_PICTURES");
    ASSERT_FALSE(documents.isEmpty());
    ASSERT_FALSE(pictures.isEmpty());
    platform::setDocumentsDirectory(documents);
    platform::PhotoLibrary::shared().setRoot(pictures);
    GenerationService service;
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool(QString::fromLatin1(app::OnBoardingLoad::showNeededKey), true);
    defaults.setBool(QString::fromLatin1(app::UX::didRateKey), true);
    defaults.setBool(QStringLiteral("strengthShowAlert"), false);
    platform::quitOnTerminationSignals();
    {
        Launch launch;
        screens::Result* result = launch.createFromHome(false);
        ASSERT_NE(result, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return result->revealTicks() == screens::Result::REVEAL_TICKS && !result->revealRunning();
        }));
        std::fputs("at the result screen\n", stdout);
        std::fflush(stdout);
        QCoreApplication::exec();
        app::AppDelegate::willTerminate();
    }
    library::waitForDiskWrites();
}

#include "EndToEndTest.moc"
