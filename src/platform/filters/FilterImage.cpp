/*
 * Builds the nodes that start or reshape a filter graph and the FilterImage factories that wrap
 * them. Tile (planar) and Pixels (interleaved) are the buffers a Node fills: render() writes the
 * first, reference() the second, and each node asks its input only for the rectangle it needs.
 * Picture, float and constant sources begin a graph; crop and clamp nodes hold a shared input node
 * and forward narrowed requests to it. FilterImage methods only allocate nodes; no pixel is
 * computed until a node's render or reference runs.
 */
#include "platform/filters/FilterImage.h"

#include "platform/filters/ColorMath.h"
#include "platform/filters/FilterGraph.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace platform::filters {

// Stride example: a width of 100 gives (100 + 15) & ~15 = 112 floats per row. Because the stride
// is a multiple of 16, each plane's size is too, so once plane 0 is aligned all four are.
Tile::Tile(const QRect& r)
    : rect(r) {
    // Rows padded to a multiple of 16 floats keep every row of every plane 64-byte aligned.
    stride = (qsizetype(std::max(r.width(), 0)) + 15) & ~qsizetype(15);
    const qsizetype planeSize = stride * std::max(r.height(), 0);
    // The 16 spare floats leave room to move the base forward by up to 15 floats to reach a
    // 64-byte boundary.
    m_storage.reset(new float[size_t(planeSize) * 4 + 16]);
    auto* base = m_storage.get();
    // Advances the base to the next multiple of 16 floats: if the address divided by 4 leaves 3
    // modulo 16, the base moves 13 floats.
    base += (16 - (reinterpret_cast<std::uintptr_t>(base) / sizeof(float)) % 16) % 16;
    for (int c = 0; c < 4; ++c) {
        plane[c] = base + c * planeSize;
    }
}

void Tile::clear() {
    if (rect.isEmpty()) {
        return;
    }
    // The four planes are contiguous (plane[c] = base + c · planeSize), so one memset clears them
    // all. The empty check keeps a negative height from becoming a huge size.
    std::memset(plane[0], 0, sizeof(float) * size_t(stride) * rect.height() * 4);
}

// Negative sizes count as zero; every value starts at 0, so the buffer is transparent until
// written.
Pixels::Pixels(const QRect& r)
    : rect(r)
    , data(size_t(std::max(r.width(), 0)) * std::max(r.height(), 0) * 4, 0.0f) {}

Node::~Node() = default;
PointOp::~PointOp() = default;

const float* srgbDecodeTable() {
    // Built once on first call; static initialisation runs only once even when several threads
    // render at the same time.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            t[i] = static_cast<float>(math::srgbToLinear(i / 255.0));
        }
        return t;
    }();
    return table.data();
}

namespace {

// Only for RGB32: the alpha byte is ignored, alpha is 1 and no division is needed.
VELUMO_PIXEL_LOOP void decodeOpaqueRow(const QRgb* src, int n, const float* decode, float* r, float* g,
                                       float* b, float* a) {
    for (int i = 0; i < n; ++i) {
        const QRgb v = src[i];
        r[i] = decode[(v >> 16) & 0xff];
        g[i] = decode[(v >> 8) & 0xff];
        b[i] = decode[v & 0xff];
        a[i] = 1.0f;
    }
}

// The picture at the start of a graph, kept in one of three 32-bit layouts and decoded row by row.
class SourceNode final : public Node {
public:
    explicit SourceNode(QImage picture)
        : Node(QRect(QPoint(0, 0), picture.size()), false)
        , m_picture(std::move(picture)) {}

    void render(Tile& out) const override {
        // The picture's extent starts at (0, 0), so picture rows and columns equal graph
        // coordinates.
        const QRect inside = out.rect & extent();
        const float* decode = srgbDecodeTable();
        const QImage::Format format = m_picture.format();
        for (int y = out.rect.top(); y <= out.rect.bottom(); ++y) {
            float* r = out.row(0, y);
            float* g = out.row(1, y);
            float* b = out.row(2, y);
            float* a = out.row(3, y);
            // Rows above or below the picture are all zero. When the request misses the picture
            // horizontally, `inside` is empty (bottom < top) and every row takes this branch.
            if (y < inside.top() || y > inside.bottom()) {
                for (int c = 0; c < 4; ++c) {
                    std::memset(out.row(c, y), 0, sizeof(float) * out.rect.width());
                }
                continue;
            }
            // Example: out.rect x −2 … 7 over a 5-pixel-wide picture gives inside 0 … 4, lead 2
            // and tail 7 − 4 = 3, so 2 + 5 + 3 = 10 columns.
            const int lead = inside.left() - out.rect.left();
            const int tail = out.rect.right() - inside.right();
            for (int c = 0; c < 4; ++c) {
                std::memset(out.row(c, y), 0, sizeof(float) * lead);
                std::memset(out.row(c, y) + lead + inside.width(), 0, sizeof(float) * tail);
            }
            const auto* src = reinterpret_cast<const QRgb*>(m_picture.constScanLine(y)) + inside.left();
            decodeRow(src, inside.width(), format, decode, r + lead, g + lead, b + lead, a + lead);
        }
    }

    void reference(Pixels& out) const override {
        for (int y = out.rect.top(); y <= out.rect.bottom(); ++y) {
            for (int x = out.rect.left(); x <= out.rect.right(); ++x) {
                float* px = out.at(x, y);
                if (!extent().contains(x, y)) {
                    px[0] = px[1] = px[2] = px[3] = 0;
                    continue;
                }
                const QRgb v = reinterpret_cast<const QRgb*>(m_picture.constScanLine(y))[x];
                // RGB32 counts as opaque whatever its alpha byte holds. Premultiplied input is
                // divided by alpha exactly in double, while decodeRow rounds to an 8-bit value so
                // that it can index the table.
                double alpha = m_picture.format() == QImage::Format_RGB32 ? 1.0 : qAlpha(v) / 255.0;
                double cr = qRed(v) / 255.0, cg = qGreen(v) / 255.0, cb = qBlue(v) / 255.0;
                if (m_picture.format() == QImage::Format_ARGB32_Premultiplied) {
                    if (alpha > 0) {
                        cr /= alpha;
                        cg /= alpha;
                        cb /= alpha;
                    }
                }
                px[0] = float(math::srgbToLinear(cr) * alpha);
                px[1] = float(math::srgbToLinear(cg) * alpha);
                px[2] = float(math::srgbToLinear(cb) * alpha);
                px[3] = float(alpha);
            }
        }
    }

    int reach() const override { return 0; }

private:
    // Output is premultiplied linear light: colour is decoded at straight (un-premultiplied) 8-bit
    // values, then scaled by alpha.
    static void decodeRow(const QRgb* src, int n, QImage::Format format, const float* decode, float* r,
                          float* g, float* b, float* a) {
        if (format == QImage::Format_RGB32) {
            decodeOpaqueRow(src, n, decode, r, g, b, a);
            return;
        }
        const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied;
        for (int i = 0; i < n; ++i) {
            const QRgb v = src[i];
            const int alpha = qAlpha(v);
            int cr = qRed(v), cg = qGreen(v), cb = qBlue(v);
            // Example: alpha 128, stored red 64 gives (64 · 255 + 64) / 128 = 128. The min guards
            // stored colours above alpha; alpha 0 has no colour to recover, so it becomes black.
            if (premultiplied && alpha != 255) {
                if (alpha == 0) {
                    cr = cg = cb = 0;
                } else {
                    cr = std::min(255, (cr * 255 + alpha / 2) / alpha);
                    cg = std::min(255, (cg * 255 + alpha / 2) / alpha);
                    cb = std::min(255, (cb * 255 + alpha / 2) / alpha);
                }
            }
            const float fa = alpha / 255.0f;
            r[i] = decode[cr] * fa;
            g[i] = decode[cg] * fa;
            b[i] = decode[cb] * fa;
            a[i] = fa;
        }
    }

    QImage m_picture;
};

class FloatSourceNode final : public Node {
public:
    FloatSourceNode(const QRect& rect, std::shared_ptr<const std::vector<float>> pixels)
        : Node(rect, false)
        , m_pixels(std::move(pixels)) {}

    // Clears the whole tile first so that pixels outside the float buffer's rectangle stay
    // transparent, then splits each interleaved row into the four planes.
    void render(Tile& out) const override {
        out.clear();
        const QRect inside = out.rect & extent();
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const float* src = at(inside.left(), y);
            for (int c = 0; c < 4; ++c) {
                float* dst = out.row(c, y) + (inside.left() - out.rect.left());
                for (int x = 0; x < inside.width(); ++x) {
                    dst[x] = src[4 * x + c];
                }
            }
        }
    }
    void reference(Pixels& out) const override {
        std::fill(out.data.begin(), out.data.end(), 0.0f);
        const QRect inside = out.rect & extent();
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            std::copy_n(at(inside.left(), y), 4 * inside.width(), out.at(inside.left(), y));
        }
    }
    int reach() const override { return 0; }

private:
    // Indexes the caller's buffer by extent-relative position; floatImage has checked that the
    // buffer holds at least width · height · 4 values.
    const float* at(int x, int y) const {
        return m_pixels->data() +
               4 * (qsizetype(y - extent().top()) * extent().width() + (x - extent().left()));
    }
    std::shared_ptr<const std::vector<float>> m_pixels;
};

class ConstantNode final : public Node {
public:
    // Colour is decoded from sRGB and premultiplied once here, so rendering only fills.
    explicit ConstantNode(const QColor& color)
        : Node(FilterImage::infiniteExtent(), true) {
        const QColor rgb = color.toRgb();
        const double alpha = std::clamp(rgb.alphaF(), 0.0f, 1.0f);
        m_value = {float(math::srgbToLinear(rgb.redF()) * alpha),
                   float(math::srgbToLinear(rgb.greenF()) * alpha),
                   float(math::srgbToLinear(rgb.blueF()) * alpha), float(alpha)};
    }
    // Every pixel of any requested rectangle gets the same value; the extent is infiniteExtent().
    void render(Tile& out) const override {
        for (int y = out.rect.top(); y <= out.rect.bottom(); ++y) {
            for (int c = 0; c < 4; ++c) {
                std::fill_n(out.row(c, y), out.rect.width(), m_value[c]);
            }
        }
    }
    void reference(Pixels& out) const override {
        for (size_t i = 0; i < out.data.size(); i += 4) {
            std::copy(m_value.begin(), m_value.end(), out.data.begin() + i);
        }
    }
    int reach() const override { return 0; }

private:
    std::array<float, 4> m_value{};
};

class CropNode final : public Node {
public:
    CropNode(NodePtr input, const QRect& rect)
        : Node(input->extent() & rect, false)
        , m_input(std::move(input)) {}

    void render(Tile& out) const override {
        // A request wholly inside the crop goes straight to the input with no copy.
        if (extent().contains(out.rect)) {
            m_input->render(out);
            return;
        }
        out.clear();
        const QRect inside = out.rect & extent();
        if (inside.isEmpty()) {
            return;
        }
        // Only the overlap is rendered by the input, so it never computes pixels that the crop
        // discards.
        Tile in(inside);
        m_input->render(in);
        const int dx = inside.left() - out.rect.left();
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int c = 0; c < 4; ++c) {
                std::memcpy(out.row(c, y) + dx, in.row(c, y), sizeof(float) * inside.width());
            }
        }
    }
    void reference(Pixels& out) const override {
        const QRect inside = out.rect & extent();
        std::fill(out.data.begin(), out.data.end(), 0.0f);
        if (inside.isEmpty()) {
            return;
        }
        Pixels in(inside);
        m_input->reference(in);
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            std::memcpy(out.at(inside.left(), y), in.at(inside.left(), y),
                        sizeof(float) * 4 * inside.width());
        }
    }
    int reach() const override { return m_input->reach(); }

private:
    NodePtr m_input;
};

class ClampNode final : public Node {
public:
    explicit ClampNode(NodePtr input)
        : Node(FilterImage::infiniteExtent(), true)
        , m_input(std::move(input))
        , m_inner(m_input->extent()) {}

    void render(Tile& out) const override {
        // Requests inside the input's extent need no repetition and render directly into `out`.
        if (m_inner.contains(out.rect)) {
            m_input->render(out);
            return;
        }
        const QRect source = sourceRect(out.rect);
        Tile in(source);
        m_input->render(in);
        // Source column for each output column, computed once per render and reused for all rows
        // and planes; values are relative to source.left().
        std::vector<int> columns(out.rect.width());
        for (int x = 0; x < out.rect.width(); ++x) {
            // Example: input extent x 0 … 99 and out.rect x −5 … 4 give a source of x 0 … 4; x −5
            // … −1 map to 0, and x 0 … 4 map to 0 … 4.
            columns[x] = std::clamp(out.rect.left() + x, source.left(), source.right()) - source.left();
        }
        for (int y = out.rect.top(); y <= out.rect.bottom(); ++y) {
            const int sy = std::clamp(y, source.top(), source.bottom());
            for (int c = 0; c < 4; ++c) {
                const float* s = in.row(c, sy);
                float* d = out.row(c, y);
                for (int x = 0; x < out.rect.width(); ++x) {
                    d[x] = s[columns[x]];
                }
            }
        }
    }
    void reference(Pixels& out) const override {
        const QRect source = sourceRect(out.rect);
        Pixels in(source);
        m_input->reference(in);
        for (int y = out.rect.top(); y <= out.rect.bottom(); ++y) {
            for (int x = out.rect.left(); x <= out.rect.right(); ++x) {
                const float* s = in.at(std::clamp(x, source.left(), source.right()),
                                       std::clamp(y, source.top(), source.bottom()));
                std::copy(s, s + 4, out.at(x, y));
            }
        }
    }
    int reach() const override { return m_input->reach(); }

private:
    // The part of the input that the pixels of `rect` repeat.
    QRect sourceRect(const QRect& rect) const {
        // A rectangle entirely outside the input shrinks to the nearest edge line: x 200 … 210
        // over 0 … 99 gives the single column 99.
        const int left = std::clamp(rect.left(), m_inner.left(), m_inner.right());
        const int right = std::clamp(rect.right(), m_inner.left(), m_inner.right());
        const int top = std::clamp(rect.top(), m_inner.top(), m_inner.bottom());
        const int bottom = std::clamp(rect.bottom(), m_inner.top(), m_inner.bottom());
        return QRect(QPoint(left, top), QPoint(right, bottom));
    }

    NodePtr m_input;
    QRect m_inner;
};

} // namespace

FilterImage floatImage(const QRect& rect, std::shared_ptr<const std::vector<float>> pixels) {
    // A buffer longer than width · height · 4 is accepted; only the leading values are read.
    if (rect.isEmpty() || !pixels || pixels->size() < size_t(rect.width()) * rect.height() * 4) {
        return {};
    }
    return FilterImage(std::make_shared<FloatSourceNode>(rect, std::move(pixels)));
}

} // namespace platform::filters

namespace platform {

using namespace platform::filters;

FilterImage::FilterImage(std::shared_ptr<const filters::Node> node)
    : m_node(std::move(node)) {}

FilterImage FilterImage::fromPicture(const QImage& picture) {
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        return {};
    }
    QImage kept = picture;
    // These three layouts are the ones SourceNode decodes; every other format is converted into
    // one of them.
    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break;
    default:
        // One conversion when the graph is made, so rendering reads a single known layout.
        kept =
            picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // A failed conversion gives a null image rather than a source node with no pixels.
        if (kept.isNull()) {
            return {};
        }
    }
    return FilterImage(std::make_shared<SourceNode>(std::move(kept)));
}

FilterImage FilterImage::constantColor(const QColor& color) {
    if (!color.isValid()) {
        return {};
    }
    return FilterImage(std::make_shared<ConstantNode>(color));
}

QRect FilterImage::extent() const {
    return m_node ? m_node->extent() : QRect();
}

bool FilterImage::isInfinite() const {
    return m_node && m_node->infinite();
}

QRect FilterImage::infiniteExtent() {
    // The endless extent spans −2^28 … 2^28 − 1 on each axis, so its width 2^29 still fits in an
    // int.
    constexpr int half = 1 << 28;
    return QRect(-half, -half, 2 * half, 2 * half);
}

FilterImage FilterImage::cropped(const QRect& rect) const {
    if (!m_node) {
        return {};
    }
    // normalized() makes a rectangle given with negative width or height crop the same area as its
    // positive form.
    return FilterImage(std::make_shared<CropNode>(m_node, rect.normalized()));
}

FilterImage FilterImage::clampedToExtent() const {
    // An endless image has no edge to repeat, and an empty one has no pixel to repeat, so both are
    // returned unchanged.
    if (!m_node || m_node->infinite() || m_node->extent().isEmpty()) {
        return *this;
    }
    return FilterImage(std::make_shared<ClampNode>(m_node));
}

} // namespace platform
