/*
 * Presents screens made by the shared registry, by layout and identifier, over the screen that
 * owns a view, and starts a new art for a named theme. presentationContext climbs from a view's
 * owning screen to its outermost parent. presentOverCurrentContext presents there without
 * animation and re-shows the frame beneath once done. presentPhotoPicking chains beginArt with
 * presentPhotoScreen, so the photo screen opens only over a freshly made art.
 */
#include "screens/home/HomeThemePage.h"

#include "catalogue/Defaults.h"
#include "library/ModelManager.h"
#include "platform/ui/Screens.h"

#include <QPointer>
#include <QQuickItem>

namespace screens::showcase {

namespace {

platform::ViewController* instantiate(const char* layout, const char* identifier) {
    return platform::ScreenRegistry::shared().instantiate(QString::fromLatin1(layout),
                                                          QString::fromLatin1(identifier));
}

bool presentOnNearest(const QQuickItem* from, const char* layout, const char* identifier) {
    // Stops at the first missing link: with no owning screen or no registered screen it returns
    // false before anything is shown.
    platform::ViewController* presenter = presentationContext(from);
    if (!presenter)
        return false;
    platform::ViewController* screen = instantiate(layout, identifier);
    if (!screen)
        return false;
    presentOverCurrentContext(presenter, screen);
    return true;
}

} // namespace

platform::ViewController* presentationContext(const QQuickItem* view) {
    platform::ViewController* screen = platform::owningViewController(view);
    // A screen inside a navigation stack presents from the stack, as the platform's presentation does.
    while (screen && screen->parentViewController())
        screen = screen->parentViewController();
    return screen;
}

void presentOverCurrentContext(platform::ViewController* presenter, platform::ViewController* screen) {
    if (!presenter || !screen)
        return;
    // The completion may run after the presenter is gone; the QPointer then reads null and the
    // frame is left alone.
    QPointer<platform::ViewController> below(presenter);
    presenter->present(screen, false, [below] {
        // The platform's presentation stops drawing what lies below; over the current context it stays.
        if (below && below->isViewLoaded())
            if (QQuickItem* frame = below->view()->parentItem())
                frame->setVisible(true);
    });
}

bool presentPreview(const QQuickItem* from) {
    return presentOnNearest(from, "HomePreview", "preview");
}

bool presentStory(const QQuickItem* from) {
    return presentOnNearest(from, "HomeStory", "story");
}

bool beginArt(const QString& themeName) {
    ModelManager& manager = ModelManager::shared();
    if (!catalogue::Catalogue::shared().themeNamed(themeName)) {
        qWarning("showcase: no theme named \"%s\"; the art under work is cleared", qPrintable(themeName));
        manager.model.reset();
        return false;
    }
    manager.newArt(themeName);
    // newArt can leave no model, and the caller then sees false.
    return manager.model != nullptr;
}

bool presentPhotoScreen(platform::ViewController* presenter) {
    if (!presenter)
        return false;
    platform::ViewController* photo = instantiate("Photo", "photo");
    if (!photo)
        return false;
    presenter->present(photo, true);
    return true;
}

bool presentPhotoPicking(platform::ViewController* presenter, const QString& themeName) {
    // beginArt runs before the presenter check, so a null presenter still makes or clears the art
    // yet returns false.
    if (!beginArt(themeName) || !presenter)
        return false;
    return presentPhotoScreen(presenter);
}

} // namespace screens::showcase
