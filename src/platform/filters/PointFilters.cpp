// Per-pixel filters and the node that fuses them.
#include "platform/filters/ColorMath.h"
#include "platform/filters/Curve.h"
#include "platform/filters/FilterGraph.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace platform::filters {

namespace {

// At most this many pixels of a row are processed per fused step; HighlightShadowOp also sizes its
// four stack arrays with it (4 × 512 floats), so raising it grows that stack use too.
constexpr int kChunk = 512; // pixels per fused step: four planes of it stay in the first-level cache

// The loops themselves, as free functions so that each is built for both instruction-set levels.
VELUMO_PIXEL_LOOP bool allOpaque(const float* a, int n) {
    // True only when every alpha is exactly 1.0; all n values are counted without an early exit,
    // and n = 0 gives true.
    int translucent = 0;
    for (int i = 0; i < n; ++i) {
        translucent += a[i] != 1.0f ? 1 : 0;
    }
    return translucent == 0;
}
VELUMO_PIXEL_LOOP void unpremultiply(float* __restrict r, float* __restrict g, float* __restrict b,
                                     const float* a, int n) {
    for (int i = 0; i < n; ++i) {
        // The division by maxf(a, 1e-30) is evaluated before pick chooses, even when a is 0, so it
        // never divides by zero; a transparent pixel gets inv = 0 and its colour becomes 0.
        // Example: a = 0.5 gives inv = 2, so a stored 0.3 becomes 0.6.
        const float inv = math::pick(a[i] > 0, 1.0f / math::maxf(a[i], 1e-30f), 0.0f);
        r[i] *= inv;
        g[i] *= inv;
        b[i] *= inv;
    }
}
VELUMO_PIXEL_LOOP void premultiply(float* __restrict r, float* __restrict g, float* __restrict b,
                                   const float* a, int n) {
    // Uses alpha as it stands after the ops ran, so an op that lowered alpha (mask to alpha)
    // scales the stored colour down with it.
    for (int i = 0; i < n; ++i) {
        r[i] *= a[i];
        g[i] *= a[i];
        b[i] *= a[i];
    }
}
VELUMO_PIXEL_LOOP void scaleKernel(float* __restrict r, float* __restrict g, float* __restrict b, int n,
                                   float gain) {
    for (int i = 0; i < n; ++i) {
        r[i] *= gain;
        g[i] *= gain;
        b[i] *= gain;
    }
}
VELUMO_PIXEL_LOOP void matrixKernel(float* __restrict r, float* __restrict g, float* __restrict b, int n,
                                    const math::Matrix3& matrix) {
    // The loop reads a local copy of the matrix, which the writes through r, g and b cannot alias.
    const math::Matrix3 m = matrix;
    for (int i = 0; i < n; ++i) {
        math::applyMatrix(m, r[i], g[i], b[i]);
    }
}
VELUMO_PIXEL_LOOP void saturationKernel(float* __restrict r, float* __restrict g, float* __restrict b, int n,
                                        float s) {
    for (int i = 0; i < n; ++i) {
        math::saturate(r[i], g[i], b[i], s);
    }
}
VELUMO_PIXEL_LOOP void lumaKernel(const float* __restrict r, const float* __restrict g,
                                  const float* __restrict b, float* __restrict y, int n) {
    for (int i = 0; i < n; ++i) {
        y[i] = math::luma(r[i], g[i], b[i]);
    }
}
// gain[i] = y[i] > split ? high[i] : gain[i]; high is indexed by 1 − y.
VELUMO_PIXEL_LOOP void oneMinus(const float* __restrict y, float* __restrict v, int n) {
    for (int i = 0; i < n; ++i) {
        v[i] = 1.0f - y[i];
    }
}
VELUMO_PIXEL_LOOP int countAbove(const float* __restrict y, float split, int n) {
    // Used by HighlightShadowOp to skip the near-white lookup for a chunk with no pixel above the
    // split.
    int count = 0;
    for (int i = 0; i < n; ++i) {
        count += y[i] > split ? 1 : 0;
    }
    return count;
}
VELUMO_PIXEL_LOOP void selectAbove(const float* __restrict y, float split, const float* __restrict high,
                                   float* __restrict gain, int n) {
    for (int i = 0; i < n; ++i) {
        gain[i] = y[i] > split ? high[i] : gain[i];
    }
}
VELUMO_PIXEL_LOOP void gainKernel(float* __restrict r, float* __restrict g, float* __restrict b,
                                  const float* __restrict gain, int n) {
    for (int i = 0; i < n; ++i) {
        r[i] *= gain[i];
        g[i] *= gain[i];
        b[i] *= gain[i];
    }
}
VELUMO_PIXEL_LOOP void vibranceKernel(float* __restrict r, float* __restrict g, float* __restrict b, int n,
                                      float amount) {
    for (int i = 0; i < n; ++i) {
        math::vibrance(r[i], g[i], b[i], amount);
    }
}
VELUMO_PIXEL_LOOP void thresholdKernel(float* __restrict r, float* __restrict g, float* __restrict b, int n,
                                       float t) {
    for (int i = 0; i < n; ++i) {
        r[i] = r[i] > t ? 1.0f : 0.0f;
        g[i] = g[i] > t ? 1.0f : 0.0f;
        b[i] = b[i] > t ? 1.0f : 0.0f;
    }
}
VELUMO_PIXEL_LOOP void maskToAlphaKernel(float* __restrict r, float* __restrict g, float* __restrict b,
                                         float* __restrict a, int n) {
    for (int i = 0; i < n; ++i) {
        // Luma is clamped to 0…1, so the new alpha never exceeds the old one. Example: luma 0.25
        // on alpha 0.8 gives alpha 0.2; PointNode's premultiply then makes the white colour 0.2.
        const float m = math::clampf(math::luma(r[i], g[i], b[i]), 0.0f, 1.0f);
        a[i] *= m;
        r[i] = g[i] = b[i] = 1.0f;
    }
}

// Applies a list of point ops to its input in one pass: render lets the input fill the tile, then
// runs every op in place on each chunk of each row, so a chain of point filters walks the tile
// once. Extent, infinity and reach are taken from the input, because these ops read no
// neighbouring pixels. The ops see straight (unpremultiplied) colour. m_changesAlpha makes
// runChunk premultiply even after an all-opaque chunk.
class PointNode final : public Node {
public:
    // The Node base is built before the members, so input->extent() is read while input still
    // holds the pointer that m_input then takes.
    PointNode(NodePtr input, std::vector<PointOpPtr> ops, bool changesAlpha)
        : Node(input->extent(), input->infinite())
        , m_input(std::move(input))
        , m_ops(std::move(ops))
        , m_changesAlpha(changesAlpha) {}

    const NodePtr& input() const { return m_input; }
    const std::vector<PointOpPtr>& ops() const { return m_ops; }
    bool changesAlpha() const { return m_changesAlpha; }

    // Channels are separate planes reached per row through out.row(channel, y), 0–3 being r, g, b,
    // a; each row is cut into kChunk pieces, e.g. width 1200 gives 512, 512 and 176.
    void render(Tile& out) const override {
        m_input->render(out);
        const int width = out.rect.width();
        for (int y = out.rect.top(); y <= out.rect.bottom(); ++y) {
            float* r = out.row(0, y);
            float* g = out.row(1, y);
            float* b = out.row(2, y);
            float* a = out.row(3, y);
            for (int x = 0; x < width; x += kChunk) {
                const int n = std::min(kChunk, width - x);
                runChunk(r + x, g + x, b + x, a + x, n);
            }
        }
    }

    // Works on interleaved pixels, four floats each, and unpremultiplies and premultiplies around
    // every op in turn rather than once around the whole list as render does.
    void reference(Pixels& out) const override {
        m_input->reference(out);
        // One full pass per step, as a chain of separate filters would make.
        for (const PointOpPtr& op : m_ops) {
            for (size_t i = 0; i < out.data.size(); i += 4) {
                float* px = out.data.data() + i;
                const float alpha = px[3];
                // Alpha at or below 0 gives colour 0, as unpremultiply's inv = 0 does.
                if (alpha > 0) {
                    px[0] /= alpha;
                    px[1] /= alpha;
                    px[2] /= alpha;
                } else {
                    px[0] = px[1] = px[2] = 0;
                }
                op->reference(px);
                // Premultiplies by px[3] after the op, so an alpha change made by the op is taken
                // in.
                px[0] *= px[3];
                px[1] *= px[3];
                px[2] *= px[3];
            }
        }
    }

    // Point ops read no neighbours, so the node needs only the margin its input needs.
    int reach() const override { return m_input->reach(); }

private:
    void runChunk(float* r, float* g, float* b, float* a, int n) const {
        // With every alpha at 1, dividing and multiplying by alpha leave colour unchanged, so both
        // passes are skipped; premultiply still runs when an op in the list changes alpha, since
        // alpha may then no longer be 1. Ops run in the order pointImage appended them.
        const bool opaque = allOpaque(a, n);
        if (!opaque) {
            unpremultiply(r, g, b, a, n);
        }
        for (const PointOpPtr& op : m_ops) {
            op->apply(r, g, b, a, n);
        }
        if (!opaque || m_changesAlpha) {
            premultiply(r, g, b, a, n);
        }
    }

    NodePtr m_input;
    std::vector<PointOpPtr> m_ops;
    bool m_changesAlpha;
};

class ExposureOp final : public PointOp {
public:
    // The gain is computed once from ev by math::exposureGain and stored as a float.
    explicit ExposureOp(double ev)
        : m_gain(math::exposureGain(ev)) {}
    void apply(float* r, float* g, float* b, float*, int n) const override {
        scaleKernel(r, g, b, n, m_gain);
    }
    void reference(float* px) const override {
        px[0] *= m_gain;
        px[1] *= m_gain;
        px[2] *= m_gain;
    }

private:
    float m_gain;
};

class MatrixOp final : public PointOp {
public:
    explicit MatrixOp(const math::Matrix3& m)
        : m_m(m) {}
    void apply(float* r, float* g, float* b, float*, int n) const override { matrixKernel(r, g, b, n, m_m); }
    void reference(float* px) const override { math::applyMatrix(m_m, px[0], px[1], px[2]); }

private:
    math::Matrix3 m_m;
};

class ColorControlsOp final : public PointOp {
public:
    // Negative saturation and contrast become 0. Members are initialised in declaration order, so
    // m_brightness and m_contrast are set before m_curve is built from a function that reads them.
    ColorControlsOp(double saturation, double brightness, double contrast)
        : m_saturation(static_cast<float>(std::max(saturation, 0.0)))
        , m_brightness(brightness)
        , m_contrast(std::max(contrast, 0.0))
        , m_curved(m_contrast != 1.0 || m_brightness != 0.0)
        , m_curve([this](float c) { return float(math::contrastBrightness(c, m_contrast, m_brightness)); },
                  4.0f) {}

    void apply(float* r, float* g, float* b, float*, int n) const override {
        // A saturation of exactly 1 skips the pass here; reference calls saturate regardless.
        if (m_saturation != 1.0f) {
            saturationKernel(r, g, b, n, m_saturation);
        }
        // m_curved is false only for contrast 1 and brightness 0, and then the lookup is skipped;
        // otherwise each channel goes through the curve in place, source and destination being the
        // same plane.
        if (m_curved) {
            for (float* channel : {r, g, b}) {
                m_curve.apply(channel, channel, n);
            }
        }
    }
    void reference(float* px) const override {
        math::saturate(px[0], px[1], px[2], m_saturation);
        for (int c = 0; c < 3; ++c) {
            px[c] = static_cast<float>(math::contrastBrightness(px[c], m_contrast, m_brightness));
        }
    }

private:
    float m_saturation;
    double m_brightness;
    double m_contrast;
    bool m_curved;
    Curve m_curve;
};

class VibranceOp final : public PointOp {
public:
    explicit VibranceOp(double amount)
        : m_amount(static_cast<float>(amount)) {}
    void apply(float* r, float* g, float* b, float*, int n) const override {
        vibranceKernel(r, g, b, n, m_amount);
    }
    void reference(float* px) const override { math::vibrance(px[0], px[1], px[2], m_amount); }

private:
    float m_amount;
};

class HighlightShadowOp final : public PointOp {
public:
    // m_shadow and m_highlight are declared before both curves, so they are set when the curve
    // functions are read. m_gain maps luma to gain; m_nearWhite maps v = 1 − y to the gain at y =
    // 1 − v.
    HighlightShadowOp(double shadow, double highlight)
        : m_shadow(shadow)
        , m_highlight(highlight)
        , m_gain([this](float y) { return float(math::highlightShadowGain(y, m_shadow, m_highlight)); }, 4.0f)
        , m_nearWhite(
              [this](float v) { return float(math::highlightShadowGain(1.0 - v, m_shadow, m_highlight)); },
              1.0f - kSplit) {}

    void apply(float* r, float* g, float* b, float*, int n) const override {
        // Four stack arrays of kChunk floats; the loop cuts n into pieces of at most kChunk, so
        // any n fits them.
        float y[kChunk], gain[kChunk], v[kChunk], high[kChunk];
        for (int start = 0; start < n; start += kChunk) {
            const int count = std::min(kChunk, n - start);
            // One gain per pixel, from its luma, multiplies all three channels alike, so their
            // ratios are kept.
            lumaKernel(r + start, g + start, b + start, y, count);
            m_gain.apply(y, gain, count);
            // Only a highlight amount below 1 bends the curve near white, and only light pixels need it.
            if (m_highlight < 1.0 && countAbove(y, kSplit, count) > 0) {
                oneMinus(y, v, count);
                m_nearWhite.apply(v, high, count);
                // Example: y = 0.9 is above 0.75, so v = 0.1 and the near-white table's gain at 1
                // − 0.1 = 0.9 replaces gain[i]; y = 0.5 keeps m_gain's value.
                selectAbove(y, kSplit, high, gain, count);
            }
            gainKernel(r + start, g + start, b + start, gain, count);
        }
    }
    void reference(float* px) const override {
        // Computes the gain directly and in double, with no table lookup.
        const double gain = math::highlightShadowGain(math::luma(px[0], px[1], px[2]), m_shadow, m_highlight);
        for (int c = 0; c < 3; ++c) {
            px[c] = static_cast<float>(px[c] * gain);
        }
    }

private:
    double m_shadow;
    double m_highlight;
    // The highlight term's slope is unbounded at white; a second table indexed by √(1 − y) follows it there.
    static constexpr float kSplit = 0.75f;
    Curve m_gain;
    Curve m_nearWhite;
};

// Each of r, g, b becomes 1 where it is strictly above the threshold, else 0; alpha is kept.
class ThresholdOp final : public PointOp {
public:
    explicit ThresholdOp(double threshold)
        : m_threshold(static_cast<float>(threshold)) {}
    void apply(float* r, float* g, float* b, float*, int n) const override {
        thresholdKernel(r, g, b, n, m_threshold);
    }
    // Runs the kernel on one pixel; the alpha pointer is passed but not read.
    void reference(float* px) const override { apply(px, px + 1, px + 2, px + 3, 1); }

private:
    float m_threshold;
};

// White, as opaque as the input is light: alpha = luma (0 … 1) × the input's own alpha.
class MaskToAlphaOp final : public PointOp {
public:
    void apply(float* r, float* g, float* b, float* a, int n) const override {
        maskToAlphaKernel(r, g, b, a, n);
    }
    void reference(float* px) const override { apply(px, px + 1, px + 2, px + 3, 1); }
};

bool changesAlpha(const PointOp& op) {
    // Only MaskToAlphaOp is reported; every other op here leaves alpha as it was.
    return dynamic_cast<const MaskToAlphaOp*>(&op) != nullptr;
}

} // namespace

// Returns input unchanged when it is null or op is empty. When input is already a PointNode, a new
// node is made over that node's input with op appended to a copy of the list, so the existing node
// and images holding it are unchanged, and N chained point filters become one node; the alpha flag
// is the OR of both.
FilterImage pointImage(const FilterImage& input, PointOpPtr op) {
    if (input.isNull() || !op) {
        return input;
    }
    const bool alpha = changesAlpha(*op);
    if (const auto* fused = dynamic_cast<const PointNode*>(input.node().get())) {
        std::vector<PointOpPtr> ops = fused->ops();
        ops.push_back(std::move(op));
        return FilterImage(
            std::make_shared<PointNode>(fused->input(), std::move(ops), fused->changesAlpha() || alpha));
    }
    return FilterImage(
        std::make_shared<PointNode>(input.node(), std::vector<PointOpPtr>{std::move(op)}, alpha));
}

PointOpPtr exposureOp(double ev) {
    return std::make_shared<ExposureOp>(ev);
}
PointOpPtr colorControlsOp(double saturation, double brightness, double contrast) {
    return std::make_shared<ColorControlsOp>(saturation, brightness, contrast);
}
PointOpPtr vibranceOp(double amount) {
    return std::make_shared<VibranceOp>(amount);
}
PointOpPtr highlightShadowOp(double shadow, double highlight) {
    return std::make_shared<HighlightShadowOp>(shadow, highlight);
}
// Temperature and tint become one MatrixOp built from the four values by
// math::temperatureAndTintMatrix.
PointOpPtr temperatureAndTintOp(double neutralT, double neutralTint, double targetT, double targetTint) {
    return std::make_shared<MatrixOp>(
        math::temperatureAndTintMatrix(neutralT, neutralTint, targetT, targetTint));
}
PointOpPtr colorThresholdOp(double threshold) {
    return std::make_shared<ThresholdOp>(threshold);
}
PointOpPtr maskToAlphaOp() {
    return std::make_shared<MaskToAlphaOp>();
}

} // namespace platform::filters
