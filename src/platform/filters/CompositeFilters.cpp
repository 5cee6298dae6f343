// Porter–Duff compositing, blending through a mask, and the area histogram.
#include "platform/filters/FilterGraph.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform::filters {

namespace {

// Extent covering both inputs; if either one is infinite, the union is infinite too.
QRect unite(const NodePtr& a, const NodePtr& b) {
    if (a->infinite() || b->infinite()) {
        return FilterImage::infiniteExtent();
    }
    return a->extent() | b->extent();
}

// One colour row, s ← s ∘ d, reading the (unchanged) source alpha `sa` and background alpha `da`.
VELUMO_PIXEL_LOOP void combineRow(Composite kind, float* __restrict s, const float* __restrict d,
                                  const float* __restrict sa, const float* __restrict da, int n) {
    // The switch sits outside the loops, so each case is one branch-free loop over the row.
    // __restrict holds because s and sa are different planes of the output tile, while d and da
    // belong to a separate tile.
    switch (kind) {
    case Composite::SourceOver:
        for (int x = 0; x < n; ++x) {
            // Example: s = 0.2 with αS = 0.5 over d = 0.8 gives 0.2 + 0.8 × 0.5 = 0.6.
            s[x] = s[x] + d[x] * (1.0f - sa[x]);
        }
        return;
    case Composite::SourceIn:
        for (int x = 0; x < n; ++x) {
            s[x] = s[x] * da[x];
        }
        return;
    case Composite::SourceOut:
        for (int x = 0; x < n; ++x) {
            s[x] = s[x] * (1.0f - da[x]);
        }
        return;
    }
}

// The alpha row itself (source and result share it).
VELUMO_PIXEL_LOOP void alphaRow(Composite kind, float* __restrict sa, const float* __restrict da, int n) {
    // Overwrites sa in place, so it must run after combineRow has handled all three colour
    // channels.
    switch (kind) {
    case Composite::SourceOver:
        for (int x = 0; x < n; ++x) {
            sa[x] = sa[x] + da[x] * (1.0f - sa[x]);
        }
        return;
    case Composite::SourceIn:
        for (int x = 0; x < n; ++x) {
            sa[x] = sa[x] * da[x];
        }
        return;
    case Composite::SourceOut:
        for (int x = 0; x < n; ++x) {
            sa[x] = sa[x] * (1.0f - da[x]);
        }
        return;
    }
}

// On premultiplied RGBA, all four channels: over S + D(1 − αS); in S·αD; out S(1 − αD).
class CompositeNode final : public Node {
public:
    CompositeNode(Composite kind, NodePtr source, NodePtr background)
        : Node(extentFor(kind, source, background), infiniteFor(kind, source, background))
        , m_kind(kind)
        , m_source(std::move(source))
        , m_background(std::move(background)) {}

    void render(Tile& out) const override {
        // The source renders straight into out, which then becomes the result; the background gets
        // its own tile over the same rect.
        m_source->render(out);
        Tile back(out.rect);
        m_background->render(back);
        const int n = out.rect.width();
        for (int y = out.rect.top(); y <= out.rect.bottom(); ++y) {
            // Alpha last: the colour channels read the source alpha before it changes.
            float* sa = out.row(3, y);
            const float* da = back.row(3, y);
            for (int c = 0; c < 3; ++c) {
                combineRow(m_kind, out.row(c, y), back.row(c, y), sa, da, n);
            }
            alphaRow(m_kind, sa, da, n);
        }
    }
    void reference(Pixels& out) const override {
        m_source->reference(out);
        Pixels back(out.rect);
        m_background->reference(back);
        // Per interleaved pixel: sa and da are read before channel 3 is written, so alpha is also
        // combined from the original source alpha.
        for (size_t i = 0; i < out.data.size(); i += 4) {
            const float sa = out.data[i + 3];
            const float da = back.data[i + 3];
            for (int c = 0; c < 4; ++c) {
                out.data[i + c] = combine(out.data[i + c], back.data[i + c], sa, da);
            }
        }
    }
    // Both inputs are rendered over the same rect, so the node needs the larger of their reaches.
    int reach() const override { return std::max(m_source->reach(), m_background->reach()); }

private:
    // Per-channel form of the row formulas for the reference path. Alpha also goes through it with
    // s = αS and d = αD, giving for over αS + αD(1 − αS).
    float combine(float s, float d, float sa, float da) const {
        switch (m_kind) {
        case Composite::SourceOver:
            return s + d * (1.0f - sa);
        case Composite::SourceIn:
            return s * da;
        case Composite::SourceOut:
            return s * (1.0f - da);
        }
        return s;
    }
    // Over covers both inputs. In covers only where both inputs exist, and an infinite side defers
    // to the other. Out keeps the source's extent, since the background can only take away from
    // it.
    static QRect extentFor(Composite kind, const NodePtr& s, const NodePtr& d) {
        switch (kind) {
        case Composite::SourceOver:
            return unite(s, d);
        case Composite::SourceIn:
            return s->infinite() ? d->extent() : d->infinite() ? s->extent() : s->extent() & d->extent();
        case Composite::SourceOut:
            return s->extent();
        }
        return s->extent();
    }
    // In is endless only when both inputs are, because a finite side bounds it.
    static bool infiniteFor(Composite kind, const NodePtr& s, const NodePtr& d) {
        switch (kind) {
        case Composite::SourceOver:
            return s->infinite() || d->infinite();
        case Composite::SourceIn:
            return s->infinite() && d->infinite();
        case Composite::SourceOut:
            return s->infinite();
        }
        return false;
    }

    Composite m_kind;
    NodePtr m_source;
    NodePtr m_background;
};

// out = I·m + B·(1 − m), m = the mask's alpha.
class BlendNode final : public Node {
public:
    // The result's extent covers image and background only; the mask's extent plays no part in it.
    BlendNode(NodePtr image, NodePtr background, NodePtr mask)
        : Node(unite(image, background), image->infinite() || background->infinite())
        , m_image(std::move(image))
        , m_background(std::move(background))
        , m_mask(std::move(mask)) {}

    // Only channel 3 of the mask is read. m = 1 keeps the image, m = 0 keeps the background, and m
    // = 0.25 gives 0.25·I + 0.75·B, on all four channels.
    void render(Tile& out) const override {
        m_image->render(out);
        Tile back(out.rect);
        m_background->render(back);
        Tile mask(out.rect);
        m_mask->render(mask);
        for (int y = out.rect.top(); y <= out.rect.bottom(); ++y) {
            const float* m = mask.row(3, y);
            for (int c = 0; c < 4; ++c) {
                float* i = out.row(c, y);
                const float* b = back.row(c, y);
                for (int x = 0; x < out.rect.width(); ++x) {
                    i[x] = i[x] * m[x] + b[x] * (1.0f - m[x]);
                }
            }
        }
    }
    void reference(Pixels& out) const override {
        m_image->reference(out);
        Pixels back(out.rect);
        m_background->reference(back);
        Pixels mask(out.rect);
        m_mask->reference(mask);
        for (size_t i = 0; i < out.data.size(); i += 4) {
            const float m = mask.data[i + 3];
            for (int c = 0; c < 4; ++c) {
                out.data[i + c] = out.data[i + c] * m + back.data[i + c] * (1.0f - m);
            }
        }
    }
    int reach() const override {
        return std::max({m_image->reach(), m_background->reach(), m_mask->reach()});
    }

private:
    NodePtr m_image;
    NodePtr m_background;
    NodePtr m_mask;
};

// `count` × 1 pixels; pixel i holds, per channel, scale × (pixels of the area whose value falls in bin i)
// ÷ (pixels counted). Bin i holds values in [i/count, (i+1)/count); values below 0 count in the first bin
// and values of 1 and above in the last. Only the part of the area inside the input counts (pixels outside
// an image are not part of it), so with scale 1 each channel's bins sum to 1. Values are the working
// space's (linear light, premultiplied). Computed once per image, on first render.
class HistogramNode final : public Node {
public:
    // The area is clipped to a finite input's extent, so outside pixels neither count nor enlarge
    // the divisor; e.g. a 100×100 area over a 50×100 image counts 5000 pixels. The node itself is
    // the count × 1 row at the origin.
    HistogramNode(NodePtr input, const QRect& area, int count, double scale)
        : Node(QRect(0, 0, count, 1), false)
        , m_input(std::move(input))
        , m_area(m_input->infinite() ? area : area & m_input->extent())
        , m_count(count)
        , m_scale(scale) {}

    void render(Tile& out) const override {
        // The bins are computed the first time any tile asks, with concurrent callers waiting for
        // that one computation; every later call only copies them out.
        std::call_once(m_fastOnce, [this] {
            Tile in(m_area);
            // An empty area skips rendering, so count sees no pixels and every bin stays 0.
            if (!m_area.isEmpty()) {
                m_input->render(in);
            }
            m_fast = count([&](int c, int x, int y) { return in.row(c, y)[x - m_area.left()]; });
        });
        // Any part of the requested rect outside row 0 and columns 0 … count − 1 is written as 0.
        emit(m_fast, out.rect,
             [&](int c, int x, int y) -> float& { return out.row(c, y)[x - out.rect.left()]; });
    }
    void reference(Pixels& out) const override {
        // The reference path has its own once-flag and bin vector, so the two paths compute and
        // keep their results separately.
        std::call_once(m_referenceOnce, [this] {
            Pixels in(m_area);
            if (!m_area.isEmpty()) {
                m_input->reference(in);
            }
            m_reference = count([&](int c, int x, int y) { return in.at(x, y)[c]; });
        });
        emit(m_reference, out.rect, [&](int c, int x, int y) -> float& { return out.at(x, y)[c]; });
    }
    // The histogram reads its whole area whatever is asked of it; strips never repeat that work.
    int reach() const override { return 0; }

private:
    // bin = floor(v × count) clamped to 0 … count − 1. With count 4: v = 0.3 gives bin 1, v = −0.2
    // gives 0, and v = 1.0 gives 4, clamped to 3. Tallies are doubles, so they stay exact well
    // past float's 2^24.
    template <typename Sample> std::vector<float> count(Sample sample) const {
        std::vector<double> bins(size_t(m_count) * 4, 0.0);
        for (int y = m_area.top(); y <= m_area.bottom(); ++y) {
            for (int x = m_area.left(); x <= m_area.right(); ++x) {
                for (int c = 0; c < 4; ++c) {
                    const float v = sample(c, x, y);
                    const int bin =
                        std::clamp(static_cast<int>(std::floor(double(v) * m_count)), 0, m_count - 1);
                    bins[size_t(bin) * 4 + c] += 1;
                }
            }
        }
        // One divisor for all four channels, the area's pixel count, then times scale; e.g. 25 of
        // 100 pixels in a bin with scale 1 gives 0.25.
        const double area = double(m_area.width()) * m_area.height();
        std::vector<float> result(bins.size(), 0.0f);
        if (area > 0) {
            for (size_t i = 0; i < bins.size(); ++i) {
                result[i] = float(bins[i] * m_scale / area);
            }
        }
        return result;
    }
    // Writes through `at`, so one loop serves both the planar Tile and the interleaved Pixels
    // layouts.
    template <typename At> void emit(const std::vector<float>& bins, const QRect& rect, At at) const {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const bool inside = y == 0 && x >= 0 && x < m_count;
                for (int c = 0; c < 4; ++c) {
                    at(c, x, y) = inside ? bins[size_t(x) * 4 + c] : 0.0f;
                }
            }
        }
    }

    NodePtr m_input;
    QRect m_area;
    int m_count;
    double m_scale;
    // Mutable because const render and reference fill the bins lazily, each vector written only
    // inside its once-flag's call.
    mutable std::once_flag m_fastOnce;
    mutable std::once_flag m_referenceOnce;
    mutable std::vector<float> m_fast;
    mutable std::vector<float> m_reference;
};

} // namespace

// A null input on either side gives a null image; it is not treated as transparent.
FilterImage compositeImage(Composite kind, const FilterImage& source, const FilterImage& background) {
    if (source.isNull() || background.isNull()) {
        return {};
    }
    return FilterImage(std::make_shared<CompositeNode>(kind, source.node(), background.node()));
}

FilterImage blendWithAlphaMaskImage(const FilterImage& image, const FilterImage& background,
                                    const FilterImage& mask) {
    if (image.isNull() || background.isNull() || mask.isNull()) {
        return {};
    }
    return FilterImage(std::make_shared<BlendNode>(image.node(), background.node(), mask.node()));
}

// The area is normalised, so a rect with negative width or height still counts. count is kept in 1
// … 2048 and scale at 0 or more, so count 0 becomes one bin and scale −1 becomes 0.
FilterImage areaHistogramImage(const FilterImage& input, const QRect& area, int count, double scale) {
    if (input.isNull()) {
        return {};
    }
    return FilterImage(std::make_shared<HistogramNode>(input.node(), area.normalized(),
                                                       std::clamp(count, 1, 2048), std::max(scale, 0.0)));
}

} // namespace platform::filters
