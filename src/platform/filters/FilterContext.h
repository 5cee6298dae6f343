// Renders filter-graph images into pictures. Each render computes the requested rectangle once, in
// horizontal strips spread over the engine's worker threads; the strip size does not depend on the number
// of threads and every pixel is computed by the same arithmetic whichever strip holds it, so the result is
// the same on any number of cores.
//
// Contexts are cheap and hold no state beyond their options; a context may be used from any thread, and
// from several at once.
#pragma once

#include "platform/filters/FilterImage.h"

#include <QImage>
#include <QRect>

#include <vector>

namespace platform {

class FilterContext {
public:
    struct Options {
        // Worker threads for one render: 0 uses every core; 1 renders on the calling thread only.
        int threads = 0;
        // Computes every filter as a separate full-size pass with plain loops and exact maths, on the
        // calling thread. Slow; it is the yardstick the fast path is tested and measured against.
        bool reference = false;
    };

    FilterContext() = default;
    explicit FilterContext(Options options)
        : m_options(options) {}

    // The whole extent as an 8-bit sRGB picture (premultiplied ARGB32), or a null picture when the image is
    // null, endless, empty, or too large to hold (more than 2^28 pixels).
    QImage render(const FilterImage& image) const;
    // The part `rect` of the image; pixels outside the image's extent are transparent.
    QImage render(const FilterImage& image, const QRect& rect) const;
    // Working-space values of `rect` (linear light, premultiplied, not clamped) as RGBA floats, row by row.
    // Empty when the image is null or the rectangle is empty or too large.
    std::vector<float> renderFloat(const FilterImage& image, const QRect& rect) const;

private:
    Options m_options;
};

} // namespace platform
