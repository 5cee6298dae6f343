// The app's own screens in the screen registry. Main thread; call once before the first screen is made.
#pragma once

namespace app {

void registerAppScreens();

} // namespace app
