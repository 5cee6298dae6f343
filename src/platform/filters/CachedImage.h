// A filter-graph image computed once and kept as float pixels, for a graph that several later steps read
// (the lazy graph otherwise computes a shared step once for every reader). The result is an ordinary
// FilterImage with the same extent and the same working-space values, unclamped.
#pragma once

#include "platform/filters/FilterContext.h"
#include "platform/filters/FilterImage.h"

namespace platform {

// Renders the whole (finite) extent with `options` and answers an image that serves those pixels. A null
// image for a null, endless or too large input.
FilterImage cachedImage(const FilterImage& image, FilterContext::Options options = {});

// An image that serves pixels computed outside the engine: working-space RGBA floats (premultiplied, linear
// light), row by row over `extent`. A null image when the extent is empty or the sizes do not match.
FilterImage imageFromPixels(const QRect& extent, const std::vector<float>& rgba);

} // namespace platform
