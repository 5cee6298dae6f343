// The theme page of the home screen (layout HomeThemePage.qml: favourites, stories, section rows, round
// tiles) and the moves its views share: opening the preview or the story viewer over the screen that shows
// the page, and starting a creation for a theme. Main thread only.
#pragma once

#include <QString>

class QQuickItem;

namespace platform {
class ViewController;
}

namespace screens::showcase {

// The screen that presents on behalf of a view: its nearest screen, or the navigation stack holding it.
platform::ViewController* presentationContext(const QQuickItem* view);

// Presents `screen` without animation over the presenter, keeping the presenter drawn below it: the sheet
// and the story viewer cover the screen only partly while they slide in and out.
void presentOverCurrentContext(platform::ViewController* presenter, platform::ViewController* screen);

// "HomePreview"/"preview" (resp. "HomeStory"/"story") over the nearest screen of `from`; false (nothing
// happens) when the view has no screen or the registry has no such screen.
bool presentPreview(const QQuickItem* from);
bool presentStory(const QQuickItem* from);

// A new art under work for the catalogue theme of that name. A name the catalogue does not hold clears the
// art under work instead of leaving the previous art there, so no later photo can overwrite a kept art.
// Answers whether an art was made.
bool beginArt(const QString& themeName);

// The photo screen ("Photo"/"photo") presented full screen and animated on `presenter`; false when the
// registry has none.
bool presentPhotoScreen(platform::ViewController* presenter);

// beginArt, then the photo screen ("Photo"/"photo") presented full screen and animated on `presenter`.
// Nothing is presented when no art was made. Answers whether the photo screen was presented.
bool presentPhotoPicking(platform::ViewController* presenter, const QString& themeName);

} // namespace screens::showcase
