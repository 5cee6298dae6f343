#include "platform/filters/CachedImage.h"

#include "platform/filters/FilterGraph.h"

#include <cstring>

namespace platform {

namespace {

using filters::Node;
using filters::Pixels;
using filters::Tile;

VELUMO_PIXEL_LOOP void deinterleave(const float* __restrict src, float* __restrict r, float* __restrict g,
                                    float* __restrict b, float* __restrict a, int n) {
    for (int x = 0; x < n; ++x) {
        r[x] = src[4 * x];
        g[x] = src[4 * x + 1];
        b[x] = src[4 * x + 2];
        a[x] = src[4 * x + 3];
    }
}

class CachedNode final : public Node {
public:
    CachedNode(const QRect& extent, std::vector<float> rgba)
        : Node(extent, false)
        , m_rgba(std::move(rgba)) {}

    void render(Tile& out) const override {
        out.clear();
        const QRect part = out.rect & extent();
        for (int y = part.top(); y <= part.bottom(); ++y) {
            const float* src = pixel(part.left(), y);
            deinterleave(src, out.row(0, y) + (part.left() - out.rect.left()),
                         out.row(1, y) + (part.left() - out.rect.left()),
                         out.row(2, y) + (part.left() - out.rect.left()),
                         out.row(3, y) + (part.left() - out.rect.left()), part.width());
        }
    }
    void reference(Pixels& out) const override {
        std::fill(out.data.begin(), out.data.end(), 0.0f);
        const QRect part = out.rect & extent();
        for (int y = part.top(); y <= part.bottom(); ++y) {
            std::memcpy(out.at(part.left(), y), pixel(part.left(), y), sizeof(float) * 4 * part.width());
        }
    }
    int reach() const override { return 0; }

private:
    const float* pixel(int x, int y) const {
        return m_rgba.data() + 4 * (qsizetype(y - extent().top()) * extent().width() + (x - extent().left()));
    }
    std::vector<float> m_rgba;
};

} // namespace

FilterImage cachedImage(const FilterImage& image, FilterContext::Options options) {
    if (image.isNull() || image.isInfinite() || image.extent().isEmpty()) {
        return {};
    }
    std::vector<float> rgba = FilterContext(options).renderFloat(image, image.extent());
    if (rgba.empty()) {
        return {};
    }
    return FilterImage(std::make_shared<CachedNode>(image.extent(), std::move(rgba)));
}

} // namespace platform
