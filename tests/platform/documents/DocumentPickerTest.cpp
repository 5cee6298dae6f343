// The file dialog for pictures, shown for real over an offscreen window with real files in a temporary
// folder: it opens in a window of its own (not squeezed into the app's), modal over the app's window, and
// answers the chosen files, or none when it is cancelled or its window is closed.
#include "platform/documents/DocumentPicker.h"

#include "UiStage.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using platform::DocumentPicker;

namespace {

struct Fixture {
    uitest::Stage stage;
    QTemporaryDir dir;
    DocumentPicker picker;
    std::optional<QList<QUrl>> answer;
    int answers = 0;

    Fixture() {
        stage.load("View { width: 390; height: 844 }");
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        EXPECT_TRUE(photo.save(dir.filePath(QStringLiteral("a.png"))));
    }
    bool present() {
        QString message;
        const bool shown = picker.presentForImages(
            &stage.engine, stage.window.get(), QUrl::fromLocalFile(dir.path()),
            [this](const QList<QUrl>& urls) {
                answer = urls;
                ++answers;
            },
            &message);
        EXPECT_TRUE(shown) << message.toStdString();
        return shown;
    }
    // The window the dialog is shown in: a top-level window other than the app's.
    QQuickWindow* dialogWindow() const {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w != stage.window.get() && w->isVisible() && w->transientParent() == stage.window.get())
                return qobject_cast<QQuickWindow*>(w);
        return nullptr;
    }
};

} // namespace

TEST(DocumentPicker, OpensInAWindowOfItsOwnAndAnswersTheChosenFile) {
    Fixture f;
    ASSERT_TRUE(f.present());
    QQuickWindow* window = f.dialogWindow();
    ASSERT_NE(window, nullptr) << "the dialog has its own window";
    EXPECT_GT(window->width(), f.stage.window->width());
    EXPECT_EQ(window->modality(), Qt::ApplicationModal);
    EXPECT_EQ(window->title(), QStringLiteral("Choose a photo"));
    // A second dialog is refused while one is open.
    QString message;
    EXPECT_FALSE(f.picker.presentForImages(&f.stage.engine, f.stage.window.get(), {}, {}, &message));
    EXPECT_FALSE(message.isEmpty());

    const QUrl chosen = QUrl::fromLocalFile(f.dir.filePath(QStringLiteral("a.png")));
    // The file's row, clicked in the dialog's window as a person would.
    QQuickItem* row = nullptr;
    // (The dialog is a popup: it lives in the overlay, among the content item's child items.)
    std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
        if (item->isVisible() && item->property("fileName").toString() == QLatin1String("a.png"))
            row = item;
        for (QQuickItem* child : item->childItems())
            find(child);
    };
    ASSERT_TRUE(testsupport::waitUntil([&] {
        find(window->contentItem());
        return row != nullptr;
    })) << "the folder's file is listed";
    QTest::mouseClick(window, Qt::LeftButton, {},
                      row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return f.picker.dialog()->property("selectedFile").toUrl() == chosen; }));
    QMetaObject::invokeMethod(f.picker.dialog(), "accept");
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.answers > 0; }));
    EXPECT_EQ(f.answers, 1);
    EXPECT_EQ(*f.answer, QList<QUrl>{chosen});
    EXPECT_FALSE(f.picker.isPresented());
    EXPECT_TRUE(testsupport::waitUntil([&] { return f.dialogWindow() == nullptr; }));
}

TEST(DocumentPicker, CancelOrClosingItsWindowAnswersNothing) {
    for (const bool closeWindow : {false, true}) {
        SCOPED_TRACE(closeWindow ? "window closed" : "cancelled");
        Fixture f;
        ASSERT_TRUE(f.present());
        QQuickWindow* window = f.dialogWindow();
        ASSERT_NE(window, nullptr);
        if (closeWindow)
            window->close();
        else
            QMetaObject::invokeMethod(f.picker.dialog(), "reject");
        ASSERT_TRUE(testsupport::waitUntil([&] { return f.answers > 0; }));
        EXPECT_EQ(f.answers, 1);
        EXPECT_TRUE(f.answer->isEmpty());
        EXPECT_FALSE(f.picker.isPresented());
        // The picker opens again afterwards.
        EXPECT_TRUE(f.present());
    }
}
