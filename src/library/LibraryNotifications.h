// The names the library posts on the default notification centre (the screens observe them through
// app/state/NotificationNames.h, which lists the whole vocabulary). Header-only.
#pragma once

#include <QLatin1String>

namespace notification {

// Library: after loading, creating an album, adding an art with notification, removing arts, deleting an
// album; the remove dialog. No object.
inline constexpr QLatin1String historyChange{"modelManager.history.change"};
// Library: with the history change; commitArt (object: the art under work as ModelPtr); addArt with
// notification (object: ModelList of one art). Otherwise no object.
inline constexpr QLatin1String albumChange{"modelManager.album.change"};

} // namespace notification
