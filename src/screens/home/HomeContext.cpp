/*
 * One static HomeContext holds the overrides. current() fills each null member with its shared
 * instance, so replace() with some nulls overrides only the rest. restoreShared() nulls all three
 * members.
 */
#include "screens/home/HomeContext.h"

#include "app/state/STVHome.h"
#include "library/ModelManager.h"
#include "platform/UserDefaults.h"

namespace screens {

namespace {
HomeContext& slot() {
    static HomeContext context{nullptr, nullptr, nullptr};
    return context;
}
} // namespace

const HomeContext& HomeContext::current() {
    HomeContext& c = slot();
    if (!c.manager)
        c.manager = &ModelManager::shared();
    if (!c.home)
        c.home = &STVHome::shared();
    if (!c.defaults)
        c.defaults = &platform::UserDefaults::standard();
    return c;
}

void HomeContext::replace(ModelManager* manager, STVHome* home, platform::UserDefaults* defaults) {
    slot() = HomeContext{manager, home, defaults};
}

void HomeContext::restoreShared() {
    slot() = HomeContext{nullptr, nullptr, nullptr};
}

} // namespace screens
