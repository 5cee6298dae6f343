// The creation flow's screens in the screen registry. Main thread; call once before the first screen is made.
#pragma once

namespace screens {

void registerCreationScreens();

} // namespace screens
