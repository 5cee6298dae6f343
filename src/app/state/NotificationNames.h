// The whole vocabulary of named notifications the app posts and observes on the default notification centre.
// Every poster and every observer takes its name from here, so a typo is a compile error instead of a
// notification nobody hears. Payloads ("object") are described beside each name; most carry none.
//
// Header-only. Each lower room declares the names it posts in its own header (the library's:
// historyChange, albumChange in library/LibraryNotifications.h); they are part of this vocabulary through
// the include below.
#pragma once

#include "library/LibraryNotifications.h"

#include <QLatin1String>

namespace notification {

// Whoever sets STVHome::mode. No object.
inline constexpr QLatin1String homeModeChange{"stvManager.home.mode.change"};
// The album list after it set STVHome::index. No object.
inline constexpr QLatin1String homeIndexChange{"stvManager.home.index.change"};
// The art gallery after every selection change and after a long press started edit mode. No object.
inline constexpr QLatin1String homeImageSelect{"stvManager.home.image.select"};
// The add-to-album sheet when it closes after adding. No object.
inline constexpr QLatin1String homeTabYourArts{"stvManager.home.tab.yourArts"};
// A highlight stack whose notification property is set to this name. Object: (item position, item view).
inline constexpr QLatin1String homeTabFilters{"stvManager.home.tab.filters"};

// The gender switch, the theme picker, the photo screen. No object.
inline constexpr QLatin1String strengthGenderChange{"stvManager.strength.gender.change"};
// The strength screen when it shows the art's input picture. No object.
inline constexpr QLatin1String strengthGenderDetection{"strength.gender.detection"};
// The gender switch's highlight stack. Object: (item position, item view).
inline constexpr QLatin1String strengthAdjustGenderSwitch{"strengthAdjust.gender.switch"};
// The theme picker popup after a pick, and when a touch falls outside it. No object.
inline constexpr QLatin1String strengthAdjustThemeSelected{"strengthAdjust.theme.selected"};

// The ratio setters when asked to notify. No object.
inline constexpr QLatin1String resultRatioSet{"STV.result.ratio.set"};
// The result screen's art picker after selectArt. No object.
inline constexpr QLatin1String resultModelSet{"STV.result.model.set"};
// The adjustment operations of the result state. No object.
inline constexpr QLatin1String resultAdjustSet{"STV.result.adjust.set"};
// The adjustment list when a type is chosen. Object: the type's raw value (text).
inline constexpr QLatin1String resultAdjustSwitch{"result.adjust.switch"};
// Just before resultAdjustSwitch, for a one-sided adjustment. Object: normalised value (number).
inline constexpr QLatin1String resultAdjustSwitchLead{"result.adjust.switch.lead"};
// Just before resultAdjustSwitch, for a centred adjustment. Object: normalised value (number).
inline constexpr QLatin1String resultAdjustSwitchMid{"result.adjust.switch.mid"};
// The adjustment slider while it scrolls. Object: normalised value (number).
inline constexpr QLatin1String resultAdjustChange{"result.adjust.change"};
// The result screen when its adjustment panel opens / closes. No object.
inline constexpr QLatin1String resultAdjustAppear{"result.adjust.appear"};
inline constexpr QLatin1String resultAdjustDisappear{"result.adjust.disappear"};

// The theme carousel after it set STVPreview::modelName. No object.
inline constexpr QLatin1String homePreviewColChange{"home.preview.col.change"};
// The sample-set strip after it set the current collection's index. No object.
inline constexpr QLatin1String homePreviewColFilterChange{"home.preview.col.filter.change"};

// The favourites operations and the carousel's favourite button. No object.
inline constexpr QLatin1String favoritesNumberChange{"favorites.number.change"};

// The device-album chips of the photo screen. No object.
inline constexpr QLatin1String photoReload{"photo.reload"};

// Every name above, in table order: for tests and for tools that list the vocabulary.
inline constexpr QLatin1String all[] = {
    historyChange,
    albumChange,
    homeModeChange,
    homeIndexChange,
    homeImageSelect,
    homeTabYourArts,
    homeTabFilters,
    strengthGenderChange,
    strengthGenderDetection,
    strengthAdjustGenderSwitch,
    strengthAdjustThemeSelected,
    resultRatioSet,
    resultModelSet,
    resultAdjustSet,
    resultAdjustSwitch,
    resultAdjustSwitchLead,
    resultAdjustSwitchMid,
    resultAdjustChange,
    resultAdjustAppear,
    resultAdjustDisappear,
    homePreviewColChange,
    homePreviewColFilterChange,
    favoritesNumberChange,
    photoReload,
};

} // namespace notification
