// Home and its screens in the screen registry. Main thread; call once before the first screen is made.
#pragma once

namespace screens {

void registerHomeScreens();

} // namespace screens
