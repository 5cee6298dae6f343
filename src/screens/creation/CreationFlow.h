// The creation flow as one piece: the photo, strength, progress and result screens that a theme presents
// over the screen it was chosen on. Leaving the flow (closing the result, giving up after a failure) goes
// back to that screen, not to the flow's own first screen.
#pragma once

namespace platform {
class ViewController;
}

namespace screens {

// Whether `screen` belongs to the flow (a navigation stack does when its root does).
bool isCreationFlowScreen(const platform::ViewController* screen);

// The screen that presented the flow `screen` is part of; null when the flow was not presented (its screens
// sit on a stack of their own, as the onboarding's do).
platform::ViewController* creationFlowPresenter(platform::ViewController* screen);

} // namespace screens
