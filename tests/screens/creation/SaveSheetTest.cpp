// The save sheet over the result screen: a real save into a temporary pictures folder, an unwritable one,
// a composition that cannot be made, sharing through the share sheet, the drag that closes it; and the
// exported picture against what the panes show on screen.
#include "ResultFixture.h"

#include "app/state/STVResult.h"
#include "library/ModelManager.h"
#include "platform/Picture.h"
#include "platform/share/ShareSheet.h"
#include "screens/creation/Result.h"
#include "screens/creation/ResultImageHandle.h"
#include "screens/creation/ResultSaveImage.h"
#include "ui/AlertView.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace resulttest;
using screens::ResultSaveImage;

namespace {

QStringList albumFiles() {
    // Lists files only, so the size is the number of pictures saved into the album.
    return QDir(screens::photolibrary::albumFolder()).entryList(QDir::Files);
}

struct SaveStage : ResultStage {
    ModelPtr art;
    ResultSaveImage* sheet = nullptr;
    // Builds the standard art and opens the result screen. Passing false leaves the sheet closed,
    // so a test can change the art before the sheet composes its export.
    explicit SaveStage(bool open = true) {
        art = makeArt(picture(600, 800, 1), picture(768, 1024, 2));
        ResultStage::open(art);
        if (open)
            openSheet();
    }
    void openSheet() {
        tap(QStringLiteral("saveB"));
        sheet = qobject_cast<ResultSaveImage*>(view(QStringLiteral("resultSaveImage")));
        // On failure this returns from `openSheet` only; a test then stops at its own use of
        // `sheet`.
        ASSERT_NE(sheet, nullptr);
    }
    QString alertTitle() const {
        ui::ResultAlert* a = alert();
        return a ? a->title()->text() : QString();
    }
    // The sheet is open exactly while a view with its object name is in the window.
    bool sheetOpen() const { return view(QStringLiteral("resultSaveImage")) != nullptr; }
};

} // namespace

TEST(ResultSave, SavingAddsOnePhotoAndOkClosesTheSheet) {
    SaveStage s;
    // Opening the sheet already wrote the export file, which must read back as a picture.
    EXPECT_TRUE(s.sheet->exportReady());
    EXPECT_FALSE(platform::pictureFromFile(ResultSaveImage::exportPath()).isNull());
    EXPECT_NEAR(s.sheet->bottom(), 0, 1e-6);
    s.tap(QStringLiteral("sheetSaveB"));
    EXPECT_EQ(s.alertTitle(), QStringLiteral("Saved"));
    ASSERT_EQ(albumFiles().size(), 1);
    const QImage saved =
        platform::pictureFromFile(QDir(screens::photolibrary::albumFolder()).filePath(albumFiles().first()));
    // The saved picture is four times the frame's `inSize` each way, within a pixel; e.g. an
    // `inSize` of 300×400 gives 1200×1600.
    EXPECT_NEAR(saved.width(), s.art->frame.inSize.width() * 4, 1);
    EXPECT_NEAR(saved.height(), s.art->frame.inSize.height() * 4, 1);
    // Button 0 is OK, and it closes the sheet after a save.
    s.answerAlert(0);
    EXPECT_FALSE(s.sheetOpen());
}

TEST(ResultSave, APicturesFolderThatTakesNoFilesAsksForAccessAndAddsNothing) {
    SaveStage s;
    // A file where the pictures folder should be: no album folder can be made there, even as root.
    const QString blocked = s.pictures.filePath(QStringLiteral("blocked"));
    QFile f(blocked);
    // Creates an empty plain file, so the path exists and is not a folder.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("VELUMO_PICTURES", blocked.toLocal8Bit());
    QList<QUrl> opened;
    // Records each URL instead of opening it, so the test can count the permission link.
    platform::ShareSheet::setUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    s.tap(QStringLiteral("sheetSaveB"));
    EXPECT_EQ(s.alertTitle(), QStringLiteral("Access Permission Required"));
    s.answerAlert(1); // "Change Permission"
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(s.sheetOpen());
    // No jpeg lands anywhere in the real pictures folder either.
    EXPECT_TRUE(
        QDir(s.pictures.path()).entryList({QStringLiteral("*.jpeg")}, QDir::Files, QDir::NoSort).isEmpty());
}

TEST(ResultSave, AnArtThatCannotBeComposedIsAnErrorAndNoStalePictureIsSaved) {
    SaveStage s(false);
    // A picture from an earlier save sheet is still there.
    ASSERT_TRUE(platform::writeJpeg(picture(50, 50, 9), ResultSaveImage::exportPath()));
    s.art->_imageInput.reset(); // nothing can be composed without the input record
    s.openSheet();
    EXPECT_FALSE(s.sheet->exportReady());
    // A failed composition removes the earlier export instead of leaving it to be saved.
    EXPECT_FALSE(QFile::exists(ResultSaveImage::exportPath()));
    s.tap(QStringLiteral("sheetSaveB"));
    EXPECT_EQ(s.alertTitle(), QStringLiteral("Error"));
    EXPECT_EQ(s.alert()->descript()->text(), QStringLiteral("Cannot save image"));
    EXPECT_TRUE(albumFiles().isEmpty());
    s.answerAlert(0);
    // OK is button 0 here as well, but after an error the sheet stays up.
    EXPECT_TRUE(s.sheetOpen()) << "OK after an error leaves the sheet open";
}

TEST(ResultSave, SharingWritesTheExportAfreshAndACancelShowsNothing) {
    SaveStage s;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Spoil the file: a share must write it again.
        QFile spoilt(ResultSaveImage::exportPath());
        ASSERT_TRUE(spoilt.open(QIODevice::WriteOnly));
        // Writes bytes that do not decode, so only a fresh write makes the file readable again.
        spoilt.write("not a picture");
        spoilt.close();
        s.tap(QStringLiteral("sheetShareB"));
        EXPECT_FALSE(platform::pictureFromFile(ResultSaveImage::exportPath()).isNull());
        ASSERT_NE(s.view(QStringLiteral("shareSheet")), nullptr);
        s.tap(QStringLiteral("shareCancel"));
        // Cancelling the share sheet shows no alert at all.
        EXPECT_EQ(s.alert(), nullptr) << "a dismissed share sheet is not an error";
        EXPECT_TRUE(s.sheetOpen());
    }
    // A share that completes reports success.
    s.tap(QStringLiteral("sheetShareB"));
    // Copy completes the share, which reports success.
    s.tap(QStringLiteral("shareCopy"));
    EXPECT_EQ(s.alertTitle(), QStringLiteral("Saved"));
}

TEST(ResultSave, ADragDownClosesPastItsThresholdAndSpringsBackBelowIt) {
    SaveStage s;
    const qreal h = s.sheet->height();
    // At 0.17 of the height the sheet moves down by that much and the backdrop fades to 0.83.
    // Ending the drag below the 0.175 threshold springs it back.
    s.sheet->dragChanged(h * 0.17);
    EXPECT_NEAR(s.sheet->bottom(), -h * 0.17, 1e-6);
    EXPECT_NEAR(s.sheet->backDrop()->opacity(), 1 - 0.17, 1e-6);
    s.sheet->dragEnded(h * 0.17);
    s.stage.settle();
    EXPECT_TRUE(s.sheetOpen());
    EXPECT_NEAR(s.sheet->bottom(), 0, 1e-6);

    // A real drag on the sheet past 0.175 of the view's height.
    const QRectF content = s.sheet->content()->mapRectToScene(QRectF(0, 0, s.sheet->content()->width(), 40));
    // Drags 0.19 of the height in 8 steps, starting from a 40-point strip at the top of the
    // sheet's content.
    s.stage.drag(content.center(), content.center() + QPointF(0, h * 0.19), 8);
    s.stage.settle();
    EXPECT_FALSE(s.sheetOpen());
}

TEST(ResultSave, TheExportIsWhatThePanesShow) {
    ResultStage s;
    const ModelPtr art = makeArt(picture(600, 800, 1), picture(768, 1024, 2));
    s.open(art);
    // Square ratio in the twin view, so the export is checked with both panes in it.
    STVResult::shared().setRatio(STVResult::Ratio::square, STVResult::Preview::twin, true);
    s.stage.settle();
    s.waitFor([&] { return s.gallery->after()->showsDisplay(); }, 5000);
    // The pane buttons float over the picture and are no part of it.
    for (screens::ResultImageHandle* pane : {s.gallery->before(), s.gallery->after()})
        for (platform::View* button : {pane->mover(), pane->switcher(), pane->done()})
            button->setVisible(false);
    s.stage.settle();
    // A screenshot of the window, compared below with the composed export.
    const QImage shot = s.stage.grab();
    const QRectF frame = s.gallery->content()->mapRectToScene(
        QRectF(0, 0, s.gallery->content()->width(), s.gallery->content()->height()));
    const QImage exported = STVResult::shared().composeFinal();
    ASSERT_FALSE(exported.isNull());
    EXPECT_NEAR(exported.width(), art->frame.inSize.width() * 4, 1);
    // Inside the frame's rounded corners (radius 12), where the screen shows the frame's background.
    const QImage onScreen = shot.copy(frame.toAlignedRect().adjusted(12, 12, -12, -12));
    const QImage scaled =
        exported.scaled(frame.toAlignedRect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .copy(QRect(12, 12, onScreen.width(), onScreen.height()));
    double sum = 0;
    int worstRow = 0;
    for (int y = 0; y < onScreen.height(); ++y) {
        double row = 0;
        for (int x = 0; x < onScreen.width(); ++x) {
            const QRgb a = onScreen.pixel(x, y), b = scaled.pixel(x, y);
            row +=
                std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
        sum += row;
        // The worst row is its mean difference per channel, rounded down to a whole level.
        worstRow = std::max(worstRow, int(row / (3 * onScreen.width())));
    }
    // The mean is taken over every channel of every compared pixel, in levels from 0 to 255.
    const double mean = sum / (3.0 * onScreen.width() * onScreen.height());
    EXPECT_LT(mean, 4.0) << "the export differs from the panes";
    EXPECT_LT(worstRow, 12) << "a row of the export is out of place";
}
