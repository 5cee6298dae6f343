// The share sheet on an offscreen window with real files in temporary folders: every activity's effect and
// outcome, and every way of dismissing it answering "nothing happened".
#include "platform/share/ShareSheet.h"

#include "UiStage.h"
#include "platform/Picture.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using platform::ShareSheet;
using Activity = ShareSheet::Activity;

namespace {

// Each case gets its own offscreen stage and temporary folder. The fixture records the last
// outcome and counts answers, so a test can tell that the sheet answered exactly once. It also
// replaces URL opening with a recorder, so nothing reaches the real desktop.
struct Fixture {
    uitest::Stage stage;
    QTemporaryDir dir;
    QQuickItem* sender = nullptr;
    std::optional<ShareSheet::Outcome> outcome;
    int answers = 0;
    QList<QUrl> opened;
    bool openerAnswers = true;

    Fixture() {
        sender = stage.load("View { width: 390; height: 844 }");
        // The opener is process-wide. The destructor clears it, so no later test calls into a
        // destroyed fixture's `this`.
        ShareSheet::setUrlOpener([this](const QUrl& url) {
            opened.append(url);
            // Returning openerAnswers lets a case pretend that no application took the URL.
            return openerAnswers;
        });
    }
    ~Fixture() { ShareSheet::setUrlOpener({}); }

    // The picture is 120 × 90 unless stated otherwise. A failed write is reported, but the path is
    // still returned so the test carries on.
    QString picture(const QString& name, int w = 120, int h = 90) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(platform::writeJpeg(testsupport::gradientPicture(w, h), path));
        return path;
    }
    ShareSheet* present(const QStringList& files) {
        ShareSheet* sheet = ShareSheet::present(sender, files, [this](const ShareSheet::Outcome& o) {
            outcome = o;
            ++answers;
        });
        // Settling lets the sheet lay itself out before any tap looks for its items.
        stage.settle();
        return sheet;
    }
    void tap(const QString& objectName) {
        QQuickItem* item = uitest::Stage::findItem(stage.window->contentItem(), objectName);
        ASSERT_NE(item, nullptr) << objectName.toStdString();
        // The item's centre is mapped to scene coordinates because the click is delivered to the
        // window.
        stage.click(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
        stage.settle();
    }
    bool sheetGone() const {
        return uitest::Stage::findItem(stage.window->contentItem(), QStringLiteral("shareSheet")) == nullptr;
    }
};

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ShareSheet, SaveACopyIntoAChosenFolderKeepsWhatIsThere) {
    Fixture f;
    const QString file = f.picture(QStringLiteral("Sample.jpeg"));
    QTemporaryDir pictures;
    // The variable is set before the sheet is presented, so the destinations it lists use that
    // folder. It is unset only after the destination tap.
    qputenv("VELUMO_PICTURES", pictures.path().toLocal8Bit());
    // Something of that name is already there: the copy must not replace it.
    QFile existing(QDir(pictures.path()).filePath(QStringLiteral("Sample.jpeg")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();

    f.present({file});
    f.tap(QStringLiteral("shareSaveCopy"));
    EXPECT_EQ(f.answers, 0) << "choosing the activity is not its end";
    f.tap(QStringLiteral("shareDestination0")); // the app's pictures folder comes first
    qunsetenv("VELUMO_PICTURES");

    ASSERT_EQ(f.answers, 1);
    EXPECT_TRUE(f.outcome->completed);
    EXPECT_EQ(f.outcome->activity, Activity::saveCopy);
    EXPECT_EQ(bytesOf(existing.fileName()), QByteArray("mine"));
    // The earlier "Sample.jpeg" keeps its bytes, and the copy takes the name with " 2" before the
    // extension.
    EXPECT_EQ(bytesOf(QDir(pictures.path()).filePath(QStringLiteral("Sample 2.jpeg"))), bytesOf(file));
    EXPECT_TRUE(f.sheetGone());
}

TEST(ShareSheet, AFailedActivityIsAFailureWithAReason) {
    struct Case {
        const char* name;
        std::function<void(Fixture&, ShareSheet*, const QString& file)> act;
        Activity activity;
    };
    const QList<Case> cases = {
        {"a folder that takes no files",
         [](Fixture& f, ShareSheet* sheet, const QString&) {
             // A file stands where the folder should be: nothing can be created in it, even by root.
             const QString notAFolder = f.dir.filePath(QStringLiteral("blocked"));
             // Opening for writing creates an empty file at the path where the folder is expected.
             QFile blocker(notAFolder);
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
             blocker.close();
             sheet->saveCopyTo(notAFolder);
         },
         Activity::saveCopy},
        {"no application opens it",
         [](Fixture& f, ShareSheet*, const QString&) {
             // The recorder now returns false, which the sheet must report as a failed open.
             f.openerAnswers = false;
             f.tap(QStringLiteral("shareOpen"));
         },
         Activity::openWithDefault},
        {"the picture went away",
         [](Fixture& f, ShareSheet*, const QString& file) {
             // The picture is removed before the tap, so the copy finds nothing to put on the
             // clipboard.
             QFile::remove(file);
             f.tap(QStringLiteral("shareCopy"));
         },
         Activity::copyToClipboard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case starts the answer count at zero and resets openerAnswers.
        Fixture f;
        const QString file = f.picture(QStringLiteral("a.jpeg"));
        ShareSheet* sheet = f.present({file});
        c.act(f, sheet, file);
        f.stage.settle();
        ASSERT_EQ(f.answers, 1);
        EXPECT_FALSE(f.outcome->completed);
        EXPECT_EQ(f.outcome->activity, c.activity);
        EXPECT_FALSE(f.outcome->error.isEmpty());
        // No temporary file may be left behind in the picture's folder after a failure.
        EXPECT_EQ(QDir(f.dir.path()).entryList({QStringLiteral("*.tmp*")}, QDir::Files), QStringList());
    }
}

TEST(ShareSheet, ClipboardOpenAndFolderReachTheDesktop) {
    Fixture f;
    const QString file = f.picture(QStringLiteral("one.jpeg"), 64, 48);
    f.present({file});
    f.tap(QStringLiteral("shareCopy"));
    ASSERT_EQ(f.answers, 1);
    EXPECT_TRUE(f.outcome->completed);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
    EXPECT_EQ(qvariant_cast<QImage>(mime->imageData()).size(), QSize(64, 48));

    // The same fixture presents again, so answers accumulate: copy, open and show-in-folder make
    // 3.
    const QString second = f.picture(QStringLiteral("two.jpeg"));
    f.present({file, second});
    f.tap(QStringLiteral("shareOpen"));
    EXPECT_EQ(f.opened, (QList<QUrl>{QUrl::fromLocalFile(file), QUrl::fromLocalFile(second)}));
    EXPECT_TRUE(f.outcome->completed);
    EXPECT_EQ(f.outcome->activity, Activity::openWithDefault);

    f.opened.clear();
    f.present({file, second});
    // Both pictures sit in the same folder, so only that folder's URL is opened.
    f.tap(QStringLiteral("shareShowInFolder"));
    EXPECT_EQ(f.opened, QList<QUrl>{QUrl::fromLocalFile(QDir(f.dir.path()).absolutePath())})
        << "once per folder";
    EXPECT_EQ(f.answers, 3);
}

TEST(ShareSheet, EveryDismissalAnswersNothingHappenedOnce) {
    const QList<std::pair<const char*, std::function<void(Fixture&, ShareSheet*)>>> ways = {
        {"Cancel", [](Fixture& f, ShareSheet*) { f.tap(QStringLiteral("shareCancel")); }},
        {"a tap above the card", [](Fixture& f, ShareSheet*) { f.stage.click(QPointF(195, 60)); }},
        {"Esc", [](Fixture& f, ShareSheet*) { QTest::keyClick(f.stage.window.get(), Qt::Key_Escape); }},
        {"a long drag down",
         [](Fixture& f, ShareSheet* sheet) {
             // The drag starts 30 px below the card's top and moves down 60% of the card's height
             // in 8 steps. On a 400 px card that is 240 px, against 80 px for the 20% drag that
             // springs back.
             const QRectF card = sheet->card()->mapRectToScene(sheet->card()->boundingRect());
             f.stage.drag(QPointF(card.center().x(), card.top() + 30),
                          QPointF(card.center().x(), card.top() + 30 + card.height() * 0.6), 8);
         }},
    };
    for (const auto& [name, dismiss] : ways) {
        SCOPED_TRACE(name);
        Fixture f;
        // A tap at (195, 60) lands half-way across the 390-wide view and near its top, above the
        // card.
        ShareSheet* sheet = f.present({f.picture(QStringLiteral("a.jpeg"))});
        dismiss(f, sheet);
        f.stage.settle();
        ASSERT_EQ(f.answers, 1);
        EXPECT_FALSE(f.outcome->completed);
        EXPECT_EQ(f.outcome->activity, Activity::none);
        EXPECT_TRUE(f.outcome->error.isEmpty());
        EXPECT_TRUE(f.sheetGone());
    }
}

TEST(ShareSheet, AShortDragSpringsBack) {
    Fixture f;
    ShareSheet* sheet = f.present({f.picture(QStringLiteral("a.jpeg"))});
    const QRectF card = sheet->card()->mapRectToScene(sheet->card()->boundingRect());
    // A drag of 20% of the card's height must leave the sheet open and unanswered.
    f.stage.drag(QPointF(card.center().x(), card.top() + 30),
                 QPointF(card.center().x(), card.top() + 30 + card.height() * 0.2), 8);
    f.stage.settle();
    EXPECT_EQ(f.answers, 0);
    EXPECT_FALSE(f.sheetGone());
    // An identity transform means the card is back where it started after the drag.
    EXPECT_TRUE(sheet->card()->viewTransform().isIdentity());
}
