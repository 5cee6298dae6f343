/*
 * Turns a filter image's node graph into pixels: an 8-bit premultiplied ARGB QImage or a float
 * buffer. With the reference option the whole rectangle goes through Node::reference on one thread
 * and each pixel is encoded in double precision. Otherwise the rectangle is cut into full-width
 * strips, each rendered into its own Tile by parallelFor on a private pool plus the calling
 * thread, then encoded row by row through a tabulated sRGB curve. Strips write disjoint output
 * rows, so the output needs no lock.
 */
#include "platform/filters/FilterContext.h"

#include "platform/filters/ColorMath.h"
#include "platform/filters/Curve.h"
#include "platform/filters/FilterGraph.h"

#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

namespace platform {

using namespace platform::filters;

namespace {

// 2^28 pixels; larger requests render nothing.
constexpr qint64 kMaxPixels = qint64(1) << 28;
constexpr int kStripRows = 128;

// The engine's own workers, apart from the global queue, so a render started from a global-queue job never
// waits for a worker that its own queue holds. The calling thread always takes part.
QThreadPool& workers() {
    static QThreadPool pool;
    // Configured once on first use; one worker fewer than the ideal count because the caller also
    // works, and idle workers exit after 10 s.
    static const bool configured = [] {
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        pool.setExpiryTimeout(10000);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

// Runs work(0 … count − 1) on up to `threads` threads; returns when all have finished.
void parallelFor(int count, int threads, const std::function<void(int)>& work) {
    if (count <= 0) {
        return;
    }
    // Never more threads than items; one thread or one item runs inline with no pool.
    threads = std::min(threads, count);
    if (threads <= 1) {
        for (int i = 0; i < count; ++i) {
            work(i);
        }
        return;
    }
    struct Job {
        std::atomic<int> next{0};
        int finished = 0;
        int count = 0;
        QMutex mutex;
        QWaitCondition allDone;
        std::function<void(int)> work;
    };
    // Shared with the pool tasks, since a task can start after every item is taken and after this
    // function has returned; it then finds next ≥ count and exits without touching freed state.
    auto job = std::make_shared<Job>();
    job->count = count;
    job->work = work;
    auto run = [job] {
        for (;;) {
            // Items are handed out one at a time, so a slow strip does not hold up the others.
            const int i = job->next.fetch_add(1);
            if (i >= job->count) {
                return;
            }
            job->work(i);
            QMutexLocker lock(&job->mutex);
            // Counted under the mutex so the waiter below cannot miss the last wakeup.
            if (++job->finished == job->count) {
                job->allDone.wakeAll();
            }
        }
    };
    for (int t = 1; t < threads; ++t) {
        workers().start(run);
    }
    run();
    QMutexLocker lock(&job->mutex);
    // Loops because waits can wake spuriously; returns only once every item's work has finished.
    while (job->finished < job->count) {
        job->allDone.wait(&job->mutex);
    }
}

int threadCount(const FilterContext::Options& options) {
    // A positive option is used as given, even above the ideal thread count.
    if (options.threads > 0) {
        return options.threads;
    }
    return std::max(1, QThread::idealThreadCount());
}

// Strips tall enough that re-reading each one's halo stays a small part of the work. Depends on the graph
// only, never on the number of threads.
int stripRows(const Node& root) {
    // Reach 50 gives 200 rows; reach 10 gives 128.
    return std::max(kStripRows, 4 * root.reach());
}

QRgb encodeExact(const float* px) {
    const double a = std::clamp(double(px[3]), 0.0, 1.0);
    // Zero, negative or NaN alpha gives transparent black.
    if (!(a > 0)) {
        return 0;
    }
    auto channel = [&](double v) {
        const double e = math::linearToSrgb(std::clamp(v / a, 0.0, 1.0));
        return int(std::lround(e * 255.0));
    };
    const int a8 = int(std::lround(a * 255.0));
    int cr = channel(px[0]), cg = channel(px[1]), cb = channel(px[2]);
    if (a8 != 255) {
        // Premultiplies with rounding: a = 0.5 gives a8 = 128, and channel 255 becomes (255 · 128
        // + 127) / 255 = 128.
        cr = (cr * a8 + 127) / 255;
        cg = (cg * a8 + 127) / 255;
        cb = (cb * a8 + 127) / 255;
    }
    return qRgba(cr, cg, cb, a8);
}

constexpr int kEncodeChunk = 512;

// sRGB-encoded value × 255 of a linear value in 0 … 1.
const Curve& encodeCurve() {
    // top = 1 covers the whole input range, since unpremultiplyClamped clamps to 0 … 1 first.
    static const Curve curve([](float v) { return float(math::linearToSrgb(v) * 255.0); }, 1.0f);
    return curve;
}

VELUMO_PIXEL_LOOP void unpremultiplyClamped(const float* __restrict r, const float* __restrict g,
                                            const float* __restrict b, const float* __restrict a,
                                            float* __restrict ur, float* __restrict ug, float* __restrict ub,
                                            int n) {
    for (int x = 0; x < n; ++x) {
        const float alpha = math::clampf(a[x], 0.0f, 1.0f);
        // Alpha 0 gives inv = 0 and so zero channels, without dividing by zero.
        const float inv = math::pick(alpha > 0, 1.0f / math::maxf(alpha, 1e-30f), 0.0f);
        ur[x] = math::clampf(r[x] * inv, 0.0f, 1.0f);
        ug[x] = math::clampf(g[x] * inv, 0.0f, 1.0f);
        ub[x] = math::clampf(b[x] * inv, 0.0f, 1.0f);
    }
}

// Rounds the encoded values, premultiplies them in 8 bits as the reference does, and packs ARGB.
VELUMO_PIXEL_LOOP void packRow(const float* __restrict er, const float* __restrict eg,
                               const float* __restrict eb, const float* __restrict a, int n,
                               QRgb* __restrict line) {
    for (int x = 0; x < n; ++x) {
        const int a8 = static_cast<int>(math::clampf(a[x], 0.0f, 1.0f) * 255.0f + 0.5f);
        auto channel = [&](float e) {
            const int p = static_cast<int>(e + 0.5f) * a8 + 128; // round(e · a8 / 255), exactly
            // Exact for products up to 255 · 255: e = 255, a8 = 128 gives p = 32768 and (32768 +
            // 128) >> 8 = 128.
            return (p + (p >> 8)) >> 8;
        };
        line[x] = (std::uint32_t(a8) << 24) | (std::uint32_t(channel(er[x])) << 16) |
                  (std::uint32_t(channel(eg[x])) << 8) | std::uint32_t(channel(eb[x]));
    }
}

// One row of a tile to 8-bit premultiplied ARGB.
void encodeRow(const Tile& tile, int y, QRgb* line) {
    const Curve& curve = encodeCurve();
    float er[kEncodeChunk], eg[kEncodeChunk], eb[kEncodeChunk];
    const int width = tile.rect.width();
    // Chunks fit the stack buffers: width 1200 is done as 512, 512 and 176.
    for (int x = 0; x < width; x += kEncodeChunk) {
        const int n = std::min(kEncodeChunk, width - x);
        const float* a = tile.row(3, y) + x;
        unpremultiplyClamped(tile.row(0, y) + x, tile.row(1, y) + x, tile.row(2, y) + x, a, er, eg, eb, n);
        // In place; Curve::apply allows in and out to be the same array.
        curve.apply(er, er, n);
        curve.apply(eg, eg, n);
        curve.apply(eb, eb, n);
        packRow(er, eg, eb, a, n, line + x);
    }
}

bool renderable(const FilterImage& image, const QRect& rect) {
    return !image.isNull() && rect.isValid() && !rect.isEmpty() &&
           qint64(rect.width()) * rect.height() <= kMaxPixels;
}

} // namespace

QImage FilterContext::render(const FilterImage& image) const {
    // An infinite image has no extent to render, so it needs the overload that takes a rect.
    if (image.isNull() || image.isInfinite()) {
        return {};
    }
    return render(image, image.extent());
}

QImage FilterContext::render(const FilterImage& image, const QRect& rect) const {
    if (!renderable(image, rect)) {
        return {};
    }
    QImage out(rect.size(), QImage::Format_ARGB32_Premultiplied);
    // Null when the image could not be allocated.
    if (out.isNull()) {
        return {};
    }
    const Node& root = *image.node();
    if (m_options.reference) {
        Pixels px(rect);
        root.reference(px);
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y - rect.top()));
            for (int x = rect.left(); x <= rect.right(); ++x) {
                line[x - rect.left()] = encodeExact(px.at(x, y));
            }
        }
        return out;
    }
    const int rows = stripRows(root);
    // Ceiling division: 300 rows at 128 per strip give 3 strips, the last clipped to 44 rows by
    // the min below.
    const int strips = (rect.height() + rows - 1) / rows;
    parallelFor(strips, threadCount(m_options), [&](int s) {
        const int top = rect.top() + s * rows;
        Tile tile(QRect(rect.left(), top, rect.width(), std::min(rows, rect.bottom() + 1 - top)));
        root.render(tile);
        for (int y = tile.rect.top(); y <= tile.rect.bottom(); ++y) {
            encodeRow(tile, y, reinterpret_cast<QRgb*>(out.scanLine(y - rect.top())));
        }
    });
    return out;
}

std::vector<float> FilterContext::renderFloat(const FilterImage& image, const QRect& rect) const {
    if (!renderable(image, rect)) {
        return {};
    }
    const Node& root = *image.node();
    if (m_options.reference) {
        Pixels px(rect);
        root.reference(px);
        return std::move(px.data);
    }
    // The size is computed in size_t, so width · height · 4 is not limited to int.
    std::vector<float> out(size_t(rect.width()) * rect.height() * 4);
    const int rows = stripRows(root);
    const int strips = (rect.height() + rows - 1) / rows;
    parallelFor(strips, threadCount(m_options), [&](int s) {
        const int top = rect.top() + s * rows;
        Tile tile(QRect(rect.left(), top, rect.width(), std::min(rows, rect.bottom() + 1 - top)));
        root.render(tile);
        for (int y = tile.rect.top(); y <= tile.rect.bottom(); ++y) {
            // Tile rows are per channel; this interleaves them into four floats per pixel.
            float* line = out.data() + size_t(y - rect.top()) * rect.width() * 4;
            for (int x = 0; x < rect.width(); ++x) {
                for (int c = 0; c < 4; ++c) {
                    line[4 * x + c] = tile.row(c, y)[x];
                }
            }
        }
    });
    return out;
}

} // namespace platform
