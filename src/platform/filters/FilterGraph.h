// The nodes of a filter graph, private to the filter engine.
//
// Every node computes its output for any rectangle in two ways:
// - render(): the fast path. Planar float tiles; point steps that follow one another are fused into one
//   node (one pass over the pixels, the tile held in cache); neighbourhood steps read their input once over
//   the rectangle plus their reach.
// - reference(): the plain path. Interleaved full buffers, exact maths, every filter one full pass. Tests
//   compare the fast path against it; benchmarks use it as the naive chain.
#pragma once

#include "platform/filters/FilterImage.h"

#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

// Hot pixel loops are compiled twice, for the AVX2/FMA level of x86-64 and for the baseline, and the loader
// picks the one the processor runs; other processors get the plain build.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define VELUMO_PIXEL_LOOP __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VELUMO_PIXEL_LOOP
#endif

namespace platform::filters {

// Planar premultiplied linear RGBA for one rectangle.
struct Tile {
    explicit Tile(const QRect& rect);
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;

    float* row(int channel, int y) const { return plane[channel] + qsizetype(y - rect.top()) * stride; }
    void clear();

    QRect rect;
    qsizetype stride = 0;
    float* plane[4] = {};

private:
    std::unique_ptr<float[]> m_storage;
};

// Interleaved premultiplied linear RGBA for one rectangle (reference path).
struct Pixels {
    explicit Pixels(const QRect& rect);
    float* at(int x, int y) {
        return data.data() + 4 * (qsizetype(y - rect.top()) * rect.width() + (x - rect.left()));
    }
    const float* at(int x, int y) const {
        return data.data() + 4 * (qsizetype(y - rect.top()) * rect.width() + (x - rect.left()));
    }
    QRect rect;
    std::vector<float> data;
};

class Node {
public:
    Node(const QRect& extent, bool infinite)
        : m_extent(extent)
        , m_infinite(infinite) {}
    virtual ~Node();

    const QRect& extent() const { return m_extent; }
    bool infinite() const { return m_infinite; }

    // Fills every pixel of `out`; transparent outside the extent.
    virtual void render(Tile& out) const = 0;
    virtual void reference(Pixels& out) const = 0;
    // How far beyond a requested rectangle this node and its inputs read, in pixels.
    virtual int reach() const = 0;

private:
    QRect m_extent;
    bool m_infinite;
};
using NodePtr = std::shared_ptr<const Node>;

// One per-pixel step. Works in place on un-premultiplied colour (the fused node divides by alpha once before
// its steps and multiplies once after them).
class PointOp {
public:
    virtual ~PointOp();
    virtual void apply(float* r, float* g, float* b, float* a, int n) const = 0;
    // Exact form, one pixel (r, g, b, a).
    virtual void reference(float* rgba) const = 0;
};
using PointOpPtr = std::shared_ptr<const PointOp>;

// A point step after `input`, fused with the point steps `input` already ends with.
FilterImage pointImage(const FilterImage& input, PointOpPtr op);

PointOpPtr exposureOp(double ev);
PointOpPtr colorControlsOp(double saturation, double brightness, double contrast);
PointOpPtr vibranceOp(double amount);
PointOpPtr highlightShadowOp(double shadow, double highlight);
PointOpPtr temperatureAndTintOp(double neutralT, double neutralTint, double targetT, double targetTint);
PointOpPtr colorThresholdOp(double threshold);
PointOpPtr maskToAlphaOp();

FilterImage gaussianBlurImage(const FilterImage& input, double radius);
FilterImage bloomImage(const FilterImage& input, double radius, double intensity);
FilterImage sharpenLuminanceImage(const FilterImage& input, double sharpness, double radius);

enum class Composite { SourceOver, SourceIn, SourceOut };
FilterImage compositeImage(Composite kind, const FilterImage& source, const FilterImage& background);
FilterImage blendWithAlphaMaskImage(const FilterImage& image, const FilterImage& background,
                                    const FilterImage& mask);
FilterImage areaHistogramImage(const FilterImage& input, const QRect& area, int count, double scale);

// Interleaved premultiplied linear RGBA pixels covering `rect` as the start of a graph (no decoding).
FilterImage floatImage(const QRect& rect, std::shared_ptr<const std::vector<float>> pixels);

// Gaussian taps for standard deviation `sigma`: w[0] is the centre, w[k] the weight at ±k; they sum to 1
// over −n … n. Empty for sigma ≤ 0.
std::vector<float> gaussianWeights(double sigma);

// The decoding table of 8-bit sRGB values.
const float* srgbDecodeTable(); // 256 entries

} // namespace platform::filters
