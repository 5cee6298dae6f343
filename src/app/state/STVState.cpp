#include "app/state/STVState.h"

// Each object is created on first call and never deleted.
STVPopup& STVPopup::shared() {
    static STVPopup* popup = new STVPopup;
    return *popup;
}

STVLoad& STVLoad::shared() {
    static STVLoad* load = new STVLoad;
    return *load;
}
