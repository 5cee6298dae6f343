// Which library, home state and settings store the home screen's views act on: the process's shared ones,
// or the ones a test put in place before it built the views. Main thread only.
#pragma once

class ModelManager;
class STVHome;

namespace platform {
class UserDefaults;
}

namespace screens {

struct HomeContext {
    ModelManager* manager;
    STVHome* home;
    platform::UserDefaults* defaults;

    // The context in use: the shared instances unless replaced.
    static const HomeContext& current();
    // Replaces the context (null members fall back to the shared instances); the caller keeps the objects
    // alive while views use them.
    static void replace(ModelManager* manager, STVHome* home, platform::UserDefaults* defaults);
    static void restoreShared();
};

} // namespace screens
