/*
 * Turns a filter-graph image into a leaf node that serves stored float pixels instead of asking
 * its inputs again. cachedImage renders the input's whole extent once through a FilterContext, and
 * imageFromPixels takes pixels from the caller. Both hand interleaved RGBA rows to CachedNode,
 * which rearranges them into four channel planes. The node answers both the tiled render path and
 * the reference path from those planes and writes zeros outside its extent.
 */
#include "platform/filters/CachedImage.h"

#include "platform/filters/FilterGraph.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

using filters::Node;
using filters::Pixels;
using filters::Tile;

// Held as four planes, the form the fast path reads, so each read is a row copy.
class CachedNode final : public Node {
public:
    CachedNode(const QRect& extent, const std::vector<float>& rgba)
        : Node(extent, false)
        , m_planes(rgba.size()) {
        // Pixel count. For a 2×1 extent (8 floats, n = 2), red of pixel 1 (rgba[4]) goes to
        // m_planes[1] and its alpha (rgba[7]) to m_planes[3·2 + 1] = 7.
        const size_t n = rgba.size() / 4;
        for (size_t i = 0; i < n; ++i) {
            for (size_t c = 0; c < 4; ++c) {
                m_planes[c * n + i] = rgba[4 * i + c];
            }
        }
    }

    void render(Tile& out) const override {
        const QRect part = out.rect & extent();
        if (part.isEmpty()) {
            out.clear();
            return;
        }
        // Only what lies outside the extent is cleared (a blur asks for its reach around it).
        const int left = part.left() - out.rect.left();
        // Columns past the extent on the right. For a tile spanning x 0…9 over an extent x 2…7:
        // left 2, a 6-float copy, right 2.
        const int right = out.rect.right() - part.right();
        for (int c = 0; c < 4; ++c) {
            for (int y = out.rect.top(); y <= out.rect.bottom(); ++y) {
                float* row = out.row(c, y);
                if (y < part.top() || y > part.bottom()) {
                    std::fill(row, row + out.rect.width(), 0.0f);
                    continue;
                }
                std::fill(row, row + left, 0.0f);
                std::memcpy(row + left, pixel(c, part.left(), y), sizeof(float) * size_t(part.width()));
                std::fill(row + left + part.width(), row + left + part.width() + right, 0.0f);
            }
        }
    }
    void reference(Pixels& out) const override {
        std::fill(out.data.begin(), out.data.end(), 0.0f);
        const QRect part = out.rect & extent();
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x) {
                for (int c = 0; c < 4; ++c) {
                    out.at(x, y)[c] = *pixel(c, x, y);
                }
            }
        }
    }
    int reach() const override { return 0; }

private:
    // Plane offset plus the row-major position inside the extent; both callers pass only points
    // within extent().
    const float* pixel(int c, int x, int y) const {
        const size_t plane = m_planes.size() / 4;
        return m_planes.data() + c * plane +
               (qsizetype(y - extent().top()) * extent().width() + (x - extent().left()));
    }
    std::vector<float> m_planes;
};

} // namespace

FilterImage cachedImage(const FilterImage& image, FilterContext::Options options) {
    if (image.isNull() || image.isInfinite() || image.extent().isEmpty()) {
        return {};
    }
    std::vector<float> rgba = FilterContext(options).renderFloat(image, image.extent());
    // An empty result from renderFloat is taken as failure and gives a null image.
    if (rgba.empty()) {
        return {};
    }
    return FilterImage(std::make_shared<CachedNode>(image.extent(), rgba));
}

FilterImage imageFromPixels(const QRect& extent, const std::vector<float>& rgba) {
    // Exactly four floats per pixel of the extent are required, e.g. 24 for a 3×2 extent.
    if (extent.isEmpty() || rgba.size() != size_t(extent.width()) * size_t(extent.height()) * 4) {
        return {};
    }
    return FilterImage(std::make_shared<CachedNode>(extent, rgba));
}

} // namespace platform
