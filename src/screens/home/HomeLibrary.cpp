/*
 * Keeps the library page's panels in step with the library and the home mode through
 * notifications. HomeLibrary switches between its first and last view children depending on
 * whether the history holds any art, and an empty library forces view mode. HomeExistLibrary swaps
 * its select and cancel buttons on each mode change. HomeLibraryTool shows the edit toolbar only
 * when edit mode has a non-empty selection, which it asks of the gallery registered as selection
 * delegate. postModeChange sets the mode before posting, so observers read the new value.
 */
#include "screens/home/HomeLibrary.h"

#include "app/state/NotificationNames.h"
#include "app/state/STVHome.h"
#include "library/LibraryFolder.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Gestures.h"
#include "screens/home/HomeAlbumSheets.h"
#include "screens/home/HomeContext.h"
#include "screens/home/HomeNavigation.h"
#include "screens/home/HomeShare.h"
#include "screens/home/HomeShareSheet.h"

namespace screens {

using platform::Animator;
using platform::NotificationCenter;

namespace {

void postModeChange(STVHome::Mode mode) {
    HomeContext::current().home->mode = mode;
    NotificationCenter::defaultCenter().post(notification::homeModeChange);
}

bool libraryIsEmpty() {
    return HomeContext::current().manager->history.allArts().isEmpty();
}

// False when no gallery is registered, when it reports no rows or an empty list, or outside edit
// mode.
bool toolbarWanted() {
    const STVHome& home = *HomeContext::current().home;
    const STVHomeDelegate* gallery = home.selectedDelegate();
    const std::optional<QList<int>> rows = gallery ? gallery->indexPathsForSelectedItems() : std::nullopt;
    return rows && !rows->isEmpty() && home.mode == STVHome::Mode::edit;
}

} // namespace

// ---- HomeLibrary

void HomeLibrary::firstDraw() {
    // Only platform views count; with a single view, both panels are that same view.
    const auto children = childItems();
    QList<platform::View*> views;
    for (QQuickItem* child : children)
        if (auto* view = qobject_cast<platform::View*>(child))
            views << view;
    if (!views.isEmpty()) {
        m_empty = views.first();
        m_exist = views.last();
    }
    auto& center = NotificationCenter::defaultCenter();
    // Either a history change or an album change may empty or fill the library.
    center.addObserver(this, notification::historyChange, [this](const auto&) { update(); });
    center.addObserver(this, notification::albumChange, [this](const auto&) { update(); });
    update();
}

void HomeLibrary::update() {
    const bool empty = libraryIsEmpty();
    // Guarded copies, so the animation block does nothing if a panel is gone by the time it runs.
    const QPointer<platform::View> emptyPanel = m_empty;
    const QPointer<platform::View> existPanel = m_exist;
    // A transparent panel takes no touches.
    if (emptyPanel)
        emptyPanel->setEnabled(empty);
    if (existPanel)
        existPanel->setEnabled(!empty);
    Animator::spring(0.25, [emptyPanel, existPanel, empty] {
        if (emptyPanel)
            emptyPanel->setOpacity(empty ? 1 : 0);
        if (existPanel)
            existPanel->setOpacity(empty ? 0 : 1);
    });
    // An empty library has nothing to select, so edit mode is left; the toolbar then hides on the
    // same notification.
    if (empty)
        postModeChange(STVHome::Mode::view);
}

// ---- HomeEmptyLibrary

void HomeEmptyLibrary::componentComplete() {
    platform::View::componentComplete();
    // A creation started from this panel uses this theme.
    HomeContext::current().manager->newArt(QStringLiteral("Medieval"));
}

void HomeEmptyLibrary::create() {
    // A fresh art each time: the one made when the panel appeared may have been created and kept since.
    HomeContext::current().manager->newArt(QStringLiteral("Medieval"));
    // Presents photo picking over the owning screen; nothing opens when that screen is not
    // registered.
    openPhotoScreen(this);
}

// ---- HomeExistLibrary

void HomeExistLibrary::componentComplete() {
    platform::View::componentComplete();
    // Each button is optional. A tap switches the mode through the shared notification, so the
    // gallery and the toolbar follow it too.
    if (m_selectB)
        m_selectB->addGestureRecognizer(
            new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) { toEditMode(); }));
    if (m_cancelB)
        m_cancelB->addGestureRecognizer(
            new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) { toViewMode(); }));
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, notification::homeModeChange, [this](const auto&) { settingMode(); });
    center.addObserver(this, notification::historyChange, [this](const auto&) { appear(); });
    center.addObserver(this, notification::albumChange, [this](const auto&) { appear(); });
    // The first state is set without animation, so the header does not fade in when it appears.
    settingMode(false);
    appear(false);
}

void HomeExistLibrary::toEditMode() {
    postModeChange(STVHome::Mode::edit);
}

void HomeExistLibrary::toViewMode() {
    postModeChange(STVHome::Mode::view);
}

// The enabled state changes at once while the opacity animates, so a button that is fading out
// takes no touch.
void HomeExistLibrary::settingMode(bool animated) {
    const bool edit = HomeContext::current().home->mode == STVHome::Mode::edit;
    const QPointer<platform::View> select = m_selectB;
    const QPointer<platform::View> cancel = m_cancelB;
    if (select)
        select->setEnabled(!edit);
    if (cancel)
        cancel->setEnabled(edit);
    const auto apply = [select, cancel, edit] {
        if (select)
            select->setOpacity(edit ? 0 : 1);
        if (cancel)
            cancel->setOpacity(edit ? 1 : 0);
    };
    if (animated)
        Animator::spring(0.25, apply);
    else
        apply();
}

void HomeExistLibrary::appear(bool animated) {
    // Hidden while the library is empty, matching HomeLibrary's choice of panel.
    const qreal alpha = libraryIsEmpty() ? 0 : 1;
    if (animated)
        Animator::spring(0.25, [this, alpha] { setOpacity(alpha); });
    else
        setOpacity(alpha);
}

// ---- HomeLibraryTool

void HomeLibraryTool::firstDraw() {
    // The toolbar starts hidden and untouchable until a selection made in edit mode shows it.
    if (m_content) {
        m_content->setOpacity(0);
        m_content->setEnabled(false);
    }
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, notification::homeImageSelect, [this](const auto&) { settingAppear(); });
    center.addObserver(this, notification::homeModeChange, [this](const auto&) { settingAppear(); });
}

void HomeLibraryTool::settingAppear() {
    if (!m_content)
        return;
    const bool shown = toolbarWanted();
    m_content->setEnabled(shown);
    const QPointer<platform::View> content = m_content;
    Animator::spring(0.25, [content, shown] {
        if (content)
            content->setOpacity(shown ? 1 : 0);
    });
}

void HomeLibraryTool::deletePopup() {
    HomeDeleteImage::show(this);
}

void HomeLibraryTool::addTo() {
    HomeAlbumAdd::show(this);
}

void HomeLibraryTool::share(QQuickItem* source) {
    const HomeContext& context = HomeContext::current();
    // Writes the selected arts of the current album as picture files under the library's root
    // folder, then offers those files, anchored at this toolbar when no source is given.
    const ModelList arts = context.home->selectedArts(context.home->currentAlbum());
    const QStringList files = writeSharedPictures(arts, library::rootFolder());
    presentShareSheet(source ? source : this, files);
}

} // namespace screens
