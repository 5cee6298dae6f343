/*
 * Saves the documentation's screenshots of home in light and then dark appearance. For each style
 * it shoots the empty library from a fresh folder, then the given library's themes and library
 * pages, edit mode with two arts selected, and the add-to-album, delete and new-album sheets.
 */
#include "HomeFixture.h"
#include "platform/Foundation.h"
#include "platform/ui/Appearance.h"
#include "screens/home/HomeAlbumCollection.h"
#include "screens/home/HomeAlbumSheets.h"
#include "screens/home/HomeContext.h"
#include "support/TestSupport.h"

#include <QDir>

using hometest::HomeFixture;

// Not a check: writes the documentation's screenshots of home from a library made by velumo-cli.
// Run: VELUMO_HOME_LIBRARY=DIR VELUMO_HOME_SHOTS=OUT screens_home_tests --gtest_also_run_disabled_tests
//      --gtest_filter='*Screenshots*'
TEST_F(HomeFixture, DISABLED_Screenshots) {
    const QString libraryDir = qEnvironmentVariable("VELUMO_HOME_LIBRARY");
    const QString out = qEnvironmentVariable("VELUMO_HOME_SHOTS");
    // Only the output folder is required; an empty value fails the test before anything is
    // written.
    ASSERT_FALSE(out.isEmpty());
    QDir().mkpath(out);
    defaults->setBool(QStringLiteral("showNeeded"), true);
    for (const bool dark : {false, true}) {
        // Forces the style so both passes render the same way whatever the system setting.
        platform::InterfaceStyle::shared().setOverride(dark);
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        // The empty library first.
        platform::setDocumentsDirectory(temp.path() + (dark ? "/empty-dark" : "/empty-light"));
        // A new manager and state are installed as the context before each openHome, so each
        // library loads from its own folder.
        manager = std::make_unique<ModelManager>();
        state = std::make_unique<STVHome>(*manager);
        screens::HomeContext::replace(manager.get(), state.get(), defaults.get());
        openHome();
        showLibraryPage();
        stage->grab().save(out + "/empty-library" + suffix);
        // Detaches the screen and drops the stage before switching folders, as TearDown does.
        host->setRootViewController(nullptr);
        stage.reset();

        platform::setDocumentsDirectory(libraryDir);
        manager = std::make_unique<ModelManager>();
        state = std::make_unique<STVHome>(*manager);
        screens::HomeContext::replace(manager.get(), state.get(), defaults.get());
        openHome();
        stage->grab().save(out + "/home-themes" + suffix);
        showLibraryPage();
        waitForPictures();
        stage->grab().save(out + "/library" + suffix);
        auto* g = gallery();
        longPress(centre(g->cellForItem(0)), [&] { return g->isSelected(0); });
        // The long press selects row 0 and the tap adds row 2 to the selection.
        g->tapItem(2);
        stage->settle();
        waitForPictures();
        stage->grab().save(out + "/edit-mode" + suffix);
        screens::HomeAlbumAdd::show(g);
        stage->settle();
        stage->grab().save(out + "/add-to-album" + suffix);
        auto* add = stage->find<screens::HomeAlbumAdd>(QStringLiteral("homeAlbumAdd"));
        // Each sheet is closed before the next one is shown, so every shot has only one sheet on
        // screen.
        add->close();
        stage->settle();
        screens::HomeDeleteImage::show(g);
        stage->settle();
        stage->grab().save(out + "/delete-sheet" + suffix);
        stage->find<screens::HomeDeleteImage>(QStringLiteral("homeDeleteImage"))->close();
        stage->settle();
        screens::HomeCreateAlbum::show(g);
        stage->settle();
        stage->grab().save(out + "/new-album" + suffix);
        host->setRootViewController(nullptr);
        stage.reset();
    }
    // Clears the override so later tests follow the system style again.
    platform::InterfaceStyle::shared().setOverride(std::nullopt);
}
