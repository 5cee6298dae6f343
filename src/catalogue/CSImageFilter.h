// One set of sample pictures of a theme: its plain picture and one photo before and after transformation.
// A reference type: the catalogue hands out shared pointers, and screens keep the ones they show.
#pragma once

#include "platform/resources/Resources.h"

#include <QString>

#include <memory>
#include <optional>

class CSImageFilter {
public:
    CSImageFilter() = default;
    CSImageFilter(platform::AssetPicture pure, platform::AssetPicture before, platform::AssetPicture after,
                  QString name, std::optional<platform::NamedColor> backColor);

    // The plain sample picture; the `after` picture when no picture of the theme's own name exists.
    platform::AssetPicture pure;
    platform::AssetPicture before;
    platform::AssetPicture after;
    QString name;
    // Always the palette's "Purple" (absent only when the resources lack it, a packaging fault).
    std::optional<platform::NamedColor> backColor;

    // Equal when the before and after pictures and the names are equal; `pure` and `backColor` do not count.
    bool operator==(const CSImageFilter& other) const {
        return before == other.before && after == other.after && name == other.name;
    }
};

using CSImageFilterPtr = std::shared_ptr<CSImageFilter>;
