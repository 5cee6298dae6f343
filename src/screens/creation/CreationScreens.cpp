#include "screens/creation/CreationScreens.h"

#include "platform/ui/Screens.h"
#include "screens/creation/Result.h"

namespace screens {

void registerCreationScreens() {
    // Each screen of the flow adds its line here: layout name, identifier, layout file, factory.
    Result::registerScreens();
}

} // namespace screens
