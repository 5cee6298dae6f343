// The result screen on an offscreen window: a real art (photo and generated picture as files in a
// temporary library), the screen made by the registry and pushed on a navigation stack under a plain root.
#pragma once

#include "UiStage.h"
#include "library/Model.h"
#include "platform/ui/Screens.h"

#include <QTemporaryDir>

#include <memory>

namespace platform {
class View;
}
namespace ui {
class ResultAlert;
}

namespace screens {
class Result;
class ResultGallery;
} // namespace screens

namespace resulttest {

// A photo-like picture: gradients with a few hard-edged blocks, deterministic.
QImage picture(int width, int height, int seed);

// An art under work with its photo and generated picture written into the library folder.
ModelPtr makeArt(const QImage& photo, const QImage& output);

struct ResultStage {
    explicit ResultStage(int width = 390, int height = 844);
    ~ResultStage();

    // Opens the result screen for the art (the gallery's way in) and lets it settle.
    screens::Result* open(const ModelPtr& art);

    platform::View* view(const QString& objectName) const;
    void tap(const QString& objectName);
    void tapItem(QQuickItem* item);
    // The alert on screen, if any.
    ui::ResultAlert* alert() const;
    void answerAlert(int button);
    // Runs the event loop until `done` or a timeout; answers done().
    bool waitFor(const std::function<bool()>& done, int ms = 10000);

    uitest::Stage stage;
    QTemporaryDir documents;
    QTemporaryDir pictures;
    platform::WindowHost host;
    platform::ViewController* root = nullptr;
    platform::NavigationController* navigation = nullptr;
    screens::Result* screen = nullptr;
    screens::ResultGallery* gallery = nullptr;
};

} // namespace resulttest
