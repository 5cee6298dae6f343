// Filters that read a neighbourhood: Gaussian blur, bloom and luminance sharpening. Each reads its input
// once over the requested rectangle plus its reach and convolves row by row (vertical taps into one row
// buffer, then horizontal taps), so no intermediate full-size buffer exists.
#include "platform/filters/ColorMath.h"
#include "platform/filters/FilterGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::filters {

std::vector<float> gaussianWeights(double sigma) {
    if (!(sigma > 0)) {
        return {};
    }
    // Three standard deviations hold all but 0.3 % of the weight; the taps are renormalised to sum to 1.
    const int n = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<double> w(n + 1);
    double sum = 0;
    for (int k = 0; k <= n; ++k) {
        w[k] = std::exp(-(k * k) / (2.0 * sigma * sigma));
        sum += k == 0 ? w[k] : 2 * w[k];
    }
    std::vector<float> out(n + 1);
    for (int k = 0; k <= n; ++k) {
        out[k] = static_cast<float>(w[k] / sum);
    }
    return out;
}

namespace {

int reachOf(const std::vector<float>& w) {
    return w.empty() ? 0 : static_cast<int>(w.size()) - 1;
}

VELUMO_PIXEL_LOOP void lumaKernel(const float* __restrict r, const float* __restrict g,
                                  const float* __restrict b, float* __restrict y, int n) {
    for (int i = 0; i < n; ++i) {
        y[i] = math::luma(r[i], g[i], b[i]);
    }
}

// dst = src + k·glow − src·k·glow
VELUMO_PIXEL_LOOP void screenKernel(const float* __restrict src, const float* __restrict glow, float k,
                                    float* __restrict dst, int n) {
    for (int x = 0; x < n; ++x) {
        const float g = k * glow[x];
        dst[x] = src[x] + g - src[x] * g;
    }
}

// Adds s·(luma − blurred) to each colour channel.
VELUMO_PIXEL_LOOP void unsharpKernel(const float* __restrict l, const float* __restrict blurred, float s,
                                     const float* __restrict ir, const float* __restrict ig,
                                     const float* __restrict ib, const float* __restrict ia,
                                     float* __restrict orr, float* __restrict og, float* __restrict ob,
                                     float* __restrict oa, int n) {
    for (int x = 0; x < n; ++x) {
        const float d = s * (l[x] - blurred[x]);
        orr[x] = ir[x] + d;
        og[x] = ig[x] + d;
        ob[x] = ib[x] + d;
        oa[x] = ia[x];
    }
}

// dst[i] += wk · (up[i] + down[i]), for i < n.
VELUMO_PIXEL_LOOP void addTapPair(const float* __restrict up, const float* __restrict down, float wk, int n,
                                  float* __restrict dst) {
    for (int i = 0; i < n; ++i) {
        dst[i] += wk * (up[i] + down[i]);
    }
}

// dst[i] = Σ_k w[k] · (rows[centre − k][i] + rows[centre + k][i]), for i < n.
VELUMO_PIXEL_LOOP void verticalTaps(const float* const* rows, int centre, const std::vector<float>& w, int n,
                                    float* dst) {
    const float w0 = w[0];
    const float* c = rows[centre];
    for (int i = 0; i < n; ++i) {
        dst[i] = w0 * c[i];
    }
    for (size_t k = 1; k < w.size(); ++k) {
        const float wk = w[k];
        const float* up = rows[centre - int(k)];
        const float* down = rows[centre + int(k)];
        for (int i = 0; i < n; ++i) {
            dst[i] += wk * (up[i] + down[i]);
        }
    }
}

// dst[x] = Σ_k w[k] · (src[x + r − k] + src[x + r + k]) for x < n; src holds n + 2r values.
VELUMO_PIXEL_LOOP void horizontalTaps(const float* src, const std::vector<float>& w, int n, float* dst) {
    const int r = reachOf(w);
    const float w0 = w[0];
    for (int x = 0; x < n; ++x) {
        dst[x] = w0 * src[x + r];
    }
    for (int k = 1; k <= r; ++k) {
        const float wk = w[k];
        const float* left = src + r - k;
        const float* right = src + r + k;
        for (int x = 0; x < n; ++x) {
            dst[x] += wk * (left[x] + right[x]);
        }
    }
}

// Columns are grouped in blocks so that zero parts of a plane can be skipped: a glow or halo of a thin
// contour line is mostly empty, and a block whose whole neighbourhood is zero blurs to zero. Skipping only
// leaves out additions of exact zeros, so the result is the full convolution's, bit for bit (bar the sign of
// a zero).
constexpr int kBlock = 32;

bool anyNonZero(const float* v, int n) {
    for (int i = 0; i < n; ++i) {
        if (v[i] != 0.0f) {
            return true;
        }
    }
    return false;
}

// The vertical taps of one row, block by block: dst[i] = Σ_k w[k]·(rows[centre − k][i] + rows[centre +
// k][i]). `live(j, b)` tells whether block b of rows[j] holds a non-zero value; `out[b]` receives the same
// for dst.
template <typename Live>
void sparseVerticalTaps(const float* const* rows, int centre, const std::vector<float>& w, int n, Live live,
                        float* dst, unsigned char* out) {
    const int blocks = (n + kBlock - 1) / kBlock;
    const int r = reachOf(w);
    for (int b = 0; b < blocks; ++b) {
        const int i0 = b * kBlock;
        const int m = std::min(kBlock, n - i0);
        bool any = live(centre, b);
        if (any) {
            const float w0 = w[0];
            const float* c = rows[centre] + i0;
            for (int i = 0; i < m; ++i) {
                dst[i0 + i] = w0 * c[i];
            }
        } else {
            std::fill(dst + i0, dst + i0 + m, 0.0f);
        }
        for (int k = 1; k <= r; ++k) {
            if (live(centre - k, b) || live(centre + k, b)) {
                any = true;
                addTapPair(rows[centre - k] + i0, rows[centre + k] + i0, w[size_t(k)], m, dst + i0);
            }
        }
        out[b] = any;
    }
}

// The horizontal taps of one row, skipping output blocks whose whole reach is zero; `live` flags the blocks
// of src (n + 2r values).
void sparseHorizontalTaps(const float* src, const std::vector<float>& w, int n, const unsigned char* live,
                          std::vector<int>& liveBefore, float* dst) {
    const int r = reachOf(w);
    const int srcBlocks = (n + 2 * r + kBlock - 1) / kBlock;
    liveBefore.resize(size_t(srcBlocks) + 1);
    liveBefore[0] = 0;
    for (int b = 0; b < srcBlocks; ++b) {
        liveBefore[size_t(b) + 1] = liveBefore[size_t(b)] + live[b];
    }
    for (int x0 = 0; x0 < n; x0 += kBlock) {
        const int m = std::min(kBlock, n - x0);
        const int first = x0 / kBlock;
        const int last = (x0 + m - 1 + 2 * r) / kBlock;
        if (liveBefore[size_t(last) + 1] == liveBefore[size_t(first)]) {
            std::fill(dst + x0, dst + x0 + m, 0.0f);
        } else {
            horizontalTaps(src + x0, w, m, dst + x0);
        }
    }
}

// Blurs plane `c` of `in` (covering out.rect grown by the reach) into `dst` rows of out.rect.
template <typename Emit>
void blurPlane(const Tile& in, int c, const QRect& rect, const std::vector<float>& w,
               std::vector<float>& rowBuffer, std::vector<const float*>& rows, Emit emit) {
    const int r = reachOf(w);
    const int width = in.rect.width();
    const int blocks = (width + kBlock - 1) / kBlock;
    std::vector<unsigned char> liveIn(size_t(blocks) * in.rect.height());
    for (int y = in.rect.top(); y <= in.rect.bottom(); ++y) {
        const float* row = in.row(c, y);
        for (int b = 0; b < blocks; ++b) {
            liveIn[size_t(y - in.rect.top()) * blocks + b] =
                anyNonZero(row + b * kBlock, std::min(kBlock, width - b * kBlock));
        }
    }
    rowBuffer.resize(size_t(width) + 2 * r);
    rows.resize(size_t(2 * r + 1));
    std::vector<unsigned char> liveRow(static_cast<size_t>(blocks));
    std::vector<int> liveBefore;
    std::vector<float> line(size_t(rect.width()));
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int k = -r; k <= r; ++k) {
            rows[size_t(k + r)] = in.row(c, y + k);
        }
        const size_t firstRow = size_t(y - r - in.rect.top());
        sparseVerticalTaps(
            rows.data(), r, w, width,
            [&](int j, int b) { return liveIn[(firstRow + size_t(j)) * blocks + b] != 0; }, rowBuffer.data(),
            liveRow.data());
        sparseHorizontalTaps(rowBuffer.data(), w, rect.width(), liveRow.data(), liveBefore, line.data());
        emit(y, line.data());
    }
}

// The same convolution on interleaved full buffers, plain and in double precision.
Pixels referenceBlur(const Pixels& in, const QRect& rect, const std::vector<float>& w) {
    const int r = reachOf(w);
    Pixels vertical(QRect(in.rect.left(), rect.top(), in.rect.width(), rect.height()));
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = in.rect.left(); x <= in.rect.right(); ++x) {
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = -r; k <= r; ++k) {
                    sum += double(w[size_t(std::abs(k))]) * in.at(x, y + k)[c];
                }
                vertical.at(x, y)[c] = float(sum);
            }
        }
    }
    Pixels out(rect);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = -r; k <= r; ++k) {
                    sum += double(w[size_t(std::abs(k))]) * vertical.at(x + k, y)[c];
                }
                out.at(x, y)[c] = float(sum);
            }
        }
    }
    return out;
}

QRect grown(const QRect& rect, int by) {
    return rect.adjusted(-by, -by, by, by);
}

// The first plane before `c` whose pixels over the whole tile are bitwise those of plane `c`, or −1. A
// neighbourhood filter works on each plane alone, so an equal input plane gives an equal output plane: a
// white mask (premultiplied, so r = g = b = a) is blurred once instead of four times, with the same bits.
int equalEarlierPlane(const Tile& in, int c) {
    for (int e = 0; e < c; ++e) {
        bool same = true;
        for (int y = in.rect.top(); same && y <= in.rect.bottom(); ++y) {
            same = std::memcmp(in.row(e, y), in.row(c, y), sizeof(float) * size_t(in.rect.width())) == 0;
        }
        if (same) {
            return e;
        }
    }
    return -1;
}

void copyPlane(Tile& out, int from, int to) {
    for (int y = out.rect.top(); y <= out.rect.bottom(); ++y) {
        std::memcpy(out.row(to, y), out.row(from, y), sizeof(float) * size_t(out.rect.width()));
    }
}

// Samples outside the input are transparent, so the extent grows by the reach and the edges fade.
class BlurNode final : public Node {
public:
    BlurNode(NodePtr input, std::vector<float> weights)
        : Node(input->infinite() ? input->extent() : grown(input->extent(), reachOf(weights)),
               input->infinite())
        , m_input(std::move(input))
        , m_w(std::move(weights)) {}

    void render(Tile& out) const override {
        const int r = reachOf(m_w);
        Tile in(grown(out.rect, r));
        m_input->render(in);
        std::vector<float> buffer;
        std::vector<const float*> rows;
        for (int c = 0; c < 4; ++c) {
            if (const int same = equalEarlierPlane(in, c); same >= 0) {
                copyPlane(out, same, c);
                continue;
            }
            blurPlane(in, c, out.rect, m_w, buffer, rows, [&](int y, const float* line) {
                std::memcpy(out.row(c, y), line, sizeof(float) * out.rect.width());
            });
        }
    }
    void reference(Pixels& out) const override {
        Pixels in(grown(out.rect, reachOf(m_w)));
        m_input->reference(in);
        out = referenceBlur(in, out.rect, m_w);
    }
    int reach() const override { return m_input->reach() + reachOf(m_w); }

private:
    NodePtr m_input;
    std::vector<float> m_w;
};

// A glow: the input blurred, screened over the input at `intensity` (per premultiplied channel, so alpha
// stays within 0 … 1): out = in + k·g − in·k·g.
class BloomNode final : public Node {
public:
    BloomNode(NodePtr input, std::vector<float> weights, float intensity)
        : Node(input->infinite() ? input->extent() : grown(input->extent(), reachOf(weights)),
               input->infinite())
        , m_input(std::move(input))
        , m_w(std::move(weights))
        , m_k(intensity) {}

    void render(Tile& out) const override {
        const int r = reachOf(m_w);
        Tile in(grown(out.rect, r));
        m_input->render(in);
        std::vector<float> buffer;
        std::vector<const float*> rows;
        const float k = m_k;
        for (int c = 0; c < 4; ++c) {
            if (const int same = equalEarlierPlane(in, c); same >= 0) {
                copyPlane(out, same, c);
                continue;
            }
            blurPlane(in, c, out.rect, m_w, buffer, rows, [&](int y, const float* glow) {
                screenKernel(in.row(c, y) + r, glow, k, out.row(c, y), out.rect.width());
            });
        }
    }
    void reference(Pixels& out) const override {
        Pixels in(grown(out.rect, reachOf(m_w)));
        m_input->reference(in);
        const Pixels glow = referenceBlur(in, out.rect, m_w);
        for (int y = out.rect.top(); y <= out.rect.bottom(); ++y) {
            for (int x = out.rect.left(); x <= out.rect.right(); ++x) {
                for (int c = 0; c < 4; ++c) {
                    const float s = in.at(x, y)[c];
                    const float g = m_k * glow.at(x, y)[c];
                    out.at(x, y)[c] = s + g - s * g;
                }
            }
        }
    }
    int reach() const override { return m_input->reach() + reachOf(m_w); }

private:
    NodePtr m_input;
    std::vector<float> m_w;
    float m_k;
};

// Unsharp masking of luma only: D = Y − blur(Y), and the same amount s·D is added to r, g and b (so colour
// differences are kept). The blur repeats the edge pixels rather than reading transparency, so the picture's
// border gets no bright rim, and the extent stays the input's. Negative amounts soften: down to −2 they
// move luma towards its blur (−2 reaches it), the reading a photographer expects of a "sharpen" control
// turned below zero.
class SharpenNode final : public Node {
public:
    SharpenNode(NodePtr input, std::vector<float> weights, float amount)
        : Node(input->extent(), input->infinite())
        , m_input(std::move(input))
        , m_w(std::move(weights))
        , m_amount(amount < 0 ? std::max(amount, -2.0f) / 2.0f : amount) {}

    void render(Tile& out) const override {
        const int r = reachOf(m_w);
        const QRect inside = infinite() ? out.rect : out.rect & extent();
        if (inside.isEmpty()) {
            out.clear();
            return;
        }
        const QRect source = infinite() ? grown(inside, r) : grown(inside, r) & extent();
        Tile in(source);
        m_input->render(in);

        // Luma of the whole source, one plane.
        const int sw = source.width();
        std::vector<float> lumaPlane(size_t(sw) * source.height());
        for (int y = source.top(); y <= source.bottom(); ++y) {
            lumaKernel(in.row(0, y), in.row(1, y), in.row(2, y),
                       lumaPlane.data() + size_t(y - source.top()) * sw, sw);
        }

        if (inside != out.rect) {
            out.clear();
        }
        std::vector<const float*> rows(size_t(2 * r + 1));
        std::vector<float> vertical(static_cast<size_t>(sw));
        std::vector<float> padded(size_t(inside.width()) + 2 * r);
        std::vector<float> blurred(size_t(inside.width()));
        const int dx = inside.left() - source.left();
        const int ox = inside.left() - out.rect.left();
        const float s = m_amount;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int k = -r; k <= r; ++k) {
                const int sy = std::clamp(y + k, source.top(), source.bottom());
                rows[size_t(k + r)] = lumaPlane.data() + size_t(sy - source.top()) * sw;
            }
            verticalTaps(rows.data(), r, m_w, sw, vertical.data());
            for (int i = 0; i < inside.width() + 2 * r; ++i) {
                padded[size_t(i)] = vertical[size_t(std::clamp(dx - r + i, 0, sw - 1))];
            }
            horizontalTaps(padded.data(), m_w, inside.width(), blurred.data());
            unsharpKernel(rows[size_t(r)] + dx, blurred.data(), s, in.row(0, y) + dx, in.row(1, y) + dx,
                          in.row(2, y) + dx, in.row(3, y) + dx, out.row(0, y) + ox, out.row(1, y) + ox,
                          out.row(2, y) + ox, out.row(3, y) + ox, inside.width());
        }
    }

    void reference(Pixels& out) const override {
        const int r = reachOf(m_w);
        const QRect inside = infinite() ? out.rect : out.rect & extent();
        std::fill(out.data.begin(), out.data.end(), 0.0f);
        if (inside.isEmpty()) {
            return;
        }
        const QRect source = infinite() ? grown(inside, r) : grown(inside, r) & extent();
        Pixels in(source);
        m_input->reference(in);
        auto lumaAt = [&](int x, int y) {
            const float* p = in.at(std::clamp(x, source.left(), source.right()),
                                   std::clamp(y, source.top(), source.bottom()));
            return double(math::luma(p[0], p[1], p[2]));
        };
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                double blurred = 0;
                for (int j = -r; j <= r; ++j) {
                    double vertical = 0;
                    for (int k = -r; k <= r; ++k) {
                        vertical += double(m_w[size_t(std::abs(k))]) * lumaAt(x + j, y + k);
                    }
                    blurred += double(m_w[size_t(std::abs(j))]) * vertical;
                }
                const float d = float(m_amount * (lumaAt(x, y) - blurred));
                const float* p = in.at(x, y);
                float* o = out.at(x, y);
                o[0] = p[0] + d;
                o[1] = p[1] + d;
                o[2] = p[2] + d;
                o[3] = p[3];
            }
        }
    }
    int reach() const override { return m_input->reach() + reachOf(m_w); }

private:
    NodePtr m_input;
    std::vector<float> m_w;
    float m_amount;
};

} // namespace

FilterImage gaussianBlurImage(const FilterImage& input, double radius) {
    auto w = gaussianWeights(radius);
    if (input.isNull() || w.empty()) {
        return input;
    }
    return FilterImage(std::make_shared<BlurNode>(input.node(), std::move(w)));
}

FilterImage bloomImage(const FilterImage& input, double radius, double intensity) {
    auto w = gaussianWeights(radius);
    if (input.isNull() || w.empty() || !(intensity > 0)) {
        return input;
    }
    return FilterImage(
        std::make_shared<BloomNode>(input.node(), std::move(w), float(std::min(intensity, 1.0))));
}

FilterImage sharpenLuminanceImage(const FilterImage& input, double sharpness, double radius) {
    auto w = gaussianWeights(radius);
    if (input.isNull() || w.empty() || sharpness == 0) {
        return input;
    }
    return FilterImage(std::make_shared<SharpenNode>(input.node(), std::move(w), float(sharpness)));
}

} // namespace platform::filters
