/*
 * Builds the result screen in an offscreen window for tests. `picture` makes deterministic images,
 * and `makeArt` writes an art's generated picture into the library and fills in the art.
 * `ResultStage` points the documents and pictures folders at temporary directories, replaces the
 * share sheet's URL opener, registers the creation screens and sets up a navigation controller
 * over a plain root. `open` then shows the result screen and waits until the after pane shows its
 * render, and the tap helpers drive it by object name. The destructor reverses the global setup so
 * each test starts afresh.
 */
#include "ResultFixture.h"

#include "library/LibraryFolder.h"
#include "library/ModelManager.h"
#include "platform/Foundation.h"
#include "platform/share/ShareSheet.h"
#include "screens/creation/CreationScreens.h"
#include "screens/creation/Result.h"
#include "screens/creation/ResultImageHandle.h"
#include "support/TestSupport.h"
#include "ui/AlertView.h"

#include <QtQml/QQmlExtensionPlugin>
#include <gtest/gtest.h>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Velumo_Screens_CreationPlugin)

namespace resulttest {

QImage picture(int width, int height, int seed) {
    QImage p(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(p.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            // The picture is cut into a 6×6 grid of cells, and a cell is brightened when column +
            // row + seed is a multiple of 3. For seed 1 that marks cells (0,2), (1,1) and (2,0).
            const bool block = ((x * 6 / width) + (y * 6 / height) + seed) % 3 == 0;
            const int r = int(40 + 180 * u) + (block ? 30 : 0);
            const int g = int(60 + 150 * v);
            const int b = int(200 - 120 * u * v + seed * 10) % 256;
            // Red and green are capped at 255 and blue is clamped, so every channel stays within
            // one byte.
            line[x] = qRgb(std::min(r, 255), std::min(g, 255), std::clamp(b, 0, 255));
        }
    }
    return p;
}

ModelPtr makeArt(const QImage& photo, const QImage& output) {
    ModelPtr art = Model::create();
    art->attachInput(0.5);
    art->_imageInput->setImageInput(photo);
    // The generated picture is both written to the art's library file and kept in memory.
    // `imageSize` takes its pixel size, e.g. 768×1024 for the tests' standard art.
    library::writePicture(output, library::artFilePath(art->outputName));
    art->imageOutput = output;
    art->imageSize = QSizeF(output.size());
    return art;
}

ResultStage::ResultStage(int width, int height)
    : stage(width, height)
    , host(stage.window.get()) {
    // Both folders are `QTemporaryDir` members and are removed with the stage, so each test starts
    // with an empty library and pictures folder.
    platform::setDocumentsDirectory(documents.path());
    qputenv("VELUMO_PICTURES", pictures.path().toLocal8Bit());
    // The opener answers true without opening anything, so links the screen opens count as
    // handled.
    platform::ShareSheet::setUrlOpener([](const QUrl&) { return true; });
    screens::registerCreationScreens();
    root = new platform::ViewController();
    navigation = new platform::NavigationController(root, &host);
    host.setRootViewController(navigation);
    // Lets the window lay out the empty navigation stack before a test opens a screen.
    stage.settle();
}

ResultStage::~ResultStage() {
    // Detaches the screens first, then clears the shared art under work so no later test finds
    // this one.
    host.setRootViewController(nullptr);
    ModelManager::shared().model.reset();
    platform::ShareSheet::setUrlOpener({});
    qunsetenv("VELUMO_PICTURES");
    stage.settle();
    // The documents folder is reset only after the final settle has let pending work finish.
    platform::setDocumentsDirectory(QString());
}

screens::Result* ResultStage::open(const ModelPtr& art) {
    screen = screens::Result::openResult(root, art);
    stage.settle();
    // `openResult` may return null, and the gallery is read only when a screen exists.
    gallery = screen ? screen->gallery() : nullptr;
    // The wait's result is not checked here; the tests assert on the pane themselves.
    waitFor([this] { return gallery && gallery->after()->showsDisplay(); }, 5000);
    stage.settle();
    return screen;
}

platform::View* ResultStage::view(const QString& objectName) const {
    return qobject_cast<platform::View*>(uitest::Stage::findItem(stage.window->contentItem(), objectName));
}

void ResultStage::tapItem(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    // Clicks the item's centre, mapped into scene coordinates.
    stage.click(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
    stage.settle();
}

void ResultStage::tap(const QString& objectName) {
    QQuickItem* item = uitest::Stage::findItem(stage.window->contentItem(), objectName);
    // On failure the missing object name is printed, and the assertion returns from this function
    // without tapping.
    ASSERT_NE(item, nullptr) << objectName.toStdString();
    tapItem(item);
}

namespace {

// Depth-first walk over the item tree, collecting every item of type T in tree order.
template <typename T> void collect(QQuickItem* item, QList<T*>& out) {
    if (auto t = qobject_cast<T*>(item))
        out.append(t);
    for (QQuickItem* child : item->childItems())
        collect(child, out);
}

} // namespace

ui::ResultAlert* ResultStage::alert() const {
    QList<ui::ResultAlert*> alerts;
    collect(stage.window->contentItem(), alerts);
    // An alert that is still animating away remains in the tree, so only a visible one that is not
    // closing counts.
    for (ui::ResultAlert* a : alerts)
        if (a->isVisible() && !a->isClosing())
            return a;
    return nullptr;
}

void ResultStage::answerAlert(int button) {
    ui::ResultAlert* a = alert();
    ASSERT_NE(a, nullptr);
    // `value` gives null for a button index out of range, which makes `tapItem`'s assertion fail.
    tapItem(a->stackItems()->arrangedSubviews().value(button));
}

bool ResultStage::waitFor(const std::function<bool()>& done, int ms) {
    // Polls `done` until it holds or `ms` runs out; the answer is whether it held.
    return testsupport::waitUntil(done, std::chrono::milliseconds(ms));
}

} // namespace resulttest
