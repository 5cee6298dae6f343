/*
 * Builds one chain of platform filters in a set order and one adjustment per type, then renders
 * pictures through that chain with a snapshot of the adjustments' current values. DisplaySource
 * holds a picture and, on first use, a series of halvings, so that a region is drawn from the
 * smallest level that still covers the target. Shared holds the filters, the adjustments and the
 * mutex that guards filter parameters; renders on the global queue capture it, so they can outlive
 * the manager, and they answer on the main queue. submit runs a job at once, unless it is
 * throttled and arrives within THROTTLE_SECONDS of the last accepted one; then only the newest
 * such job is kept and run from a timer once the window has passed.
 */
#include "imaging/ModelAdjustManager.h"

#include "platform/Foundation.h"
#include "platform/Queues.h"
#include "platform/filters/Filter.h"
#include "platform/filters/FilterContext.h"

#include <QJsonValue>
#include <QMutex>
#include <QPainter>

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

namespace imaging {

using platform::Filter;
using platform::FilterImage;
using platform::FilterValue;

namespace {

using Values = std::array<double, 10>;

// Compared with filterName(type) and used as keys into the filter map; the names must match the
// entries in chainOrder.
const QString kTemperatureAndTint = QStringLiteral("CITemperatureAndTint");
const QString kSharpenLuminance = QStringLiteral("CISharpenLuminance");
const QString kInputImage = QStringLiteral("inputImage");
const QString kInputRadius = QStringLiteral("inputRadius");

} // namespace

// ---- DisplaySource

struct DisplaySource::Levels {
    // The picture as given; halvings[0] is its premultiplied conversion, not this image itself.
    QImage picture;
    // Lets concurrent renders share one build: the first caller of all() builds, and the others
    // wait until it is done.
    std::once_flag built;
    std::vector<QImage> halvings; // level k is the picture halved k times (level 0 is the picture)
    // Set only after every halving is pushed, so levelCount reads the vector's size only once it
    // is complete, and reports 0 before the first region call.
    std::atomic<bool> ready{false};

    const std::vector<QImage>& all() {
        std::call_once(built, [this] {
            QImage level = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            halvings.push_back(level);
            // Down to about 64 pixels on the shorter side: below that a pane is never drawn.
            while (std::min(level.width(), level.height()) >= 128) {
                level = level.scaled(level.width() / 2, level.height() / 2, Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
                halvings.push_back(level);
            }
            ready = true;
        });
        return halvings;
    }
};

DisplaySource::DisplaySource(const QImage& picture) {
    // A null or empty picture leaves m_levels empty, so the source counts as null: empty size,
    // null picture, no levels and a null region.
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        return;
    }
    m_levels = std::make_shared<Levels>();
    m_levels->picture = picture;
}

QSize DisplaySource::size() const {
    return m_levels ? m_levels->picture.size() : QSize();
}

const QImage& DisplaySource::picture() const {
    // A static empty image, so a reference can still be returned when there are no levels.
    static const QImage none;
    return m_levels ? m_levels->picture : none;
}

int DisplaySource::levelCount() const {
    if (!m_levels) {
        return 0;
    }
    return m_levels->ready ? int(m_levels->halvings.size()) : 0;
}

QImage DisplaySource::region(const QRectF& rect, const QSize& target) const {
    if (!m_levels || target.isEmpty() || rect.isEmpty()) {
        return {};
    }
    const std::vector<QImage>& levels = m_levels->all();
    // The smallest level that still has at least one pixel per target pixel, on the tighter axis.
    const double scale = std::max(target.width() / rect.width(), target.height() / rect.height());
    size_t k = 0;
    while (k + 1 < levels.size() && std::ldexp(1.0, -int(k + 1)) >= scale) {
        ++k;
    }
    const QImage& level = levels[k];
    // Ratios of the actual sizes rather than powers of two, because truncated halving makes a
    // level slightly smaller than an exact half.
    const double fx = double(level.width()) / m_levels->picture.width();
    const double fy = double(level.height()) / m_levels->picture.height();
    const QRectF source(rect.x() * fx, rect.y() * fy, rect.width() * fx, rect.height() * fy);
    QImage out(target, QImage::Format_ARGB32_Premultiplied);
    // Pixels outside the picture stay transparent. Source composition copies the drawn pixels
    // rather than blending them over the fill.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Where the rectangle reaches past the picture, only the part inside is drawn.
    const QRectF inside = source.intersected(QRectF(level.rect()));
    if (!inside.isEmpty()) {
        const double sx = target.width() / source.width();
        const double sy = target.height() / source.height();
        // Places the clipped part where it belongs in the target. Example: source x from −50,
        // width 200, into 100 pixels gives sx = 0.5; inside starts at 0 with width 150, so it
        // lands at x 25 with width 75.
        const QRectF into((inside.x() - source.x()) * sx, (inside.y() - source.y()) * sy, inside.width() * sx,
                          inside.height() * sy);
        painter.drawImage(into, level, inside);
    }
    painter.end();
    return out;
}

// ---- ModelAdjustManager

// What a render needs, shared with the renders in flight so that they outlive the manager if they must.
struct ModelAdjustManager::Shared {
    // Filters by name for parameter lookups; chain holds the same filters in chainOrder order,
    // which is the order a render applies them in.
    std::map<QString, std::shared_ptr<Filter>> filters;
    std::vector<std::shared_ptr<Filter>> chain;
    // The filters hold parameters and inputs: one render sets and reads them at a time.
    QMutex filterMutex;

    std::once_flag adjustsBuilt;
    std::map<ModelAdjustType, std::shared_ptr<ModelAdjust>> adjusts;

    const std::map<ModelAdjustType, std::shared_ptr<ModelAdjust>>& builtAdjusts() {
        std::call_once(adjustsBuilt, [this] {
            // A type whose filter name is not in the map gets an empty weak pointer, and filtered
            // skips it.
            for (ModelAdjustType type : allAdjustTypes()) {
                const auto it = filters.find(filterName(type));
                std::weak_ptr<Filter> filter = it != filters.end() ? it->second : std::shared_ptr<Filter>();
                adjusts.emplace(type, std::make_shared<ModelAdjust>(type, defaultValue(type), filter));
            }
            // The starting values of a new art.
            for (auto& [type, adjust] : adjusts) {
                double value = defaultValue(type);
                if (const auto offset = startingOffset(type)) {
                    value = valueForPosition(type, *offset);
                }
                adjust->setHistory(value);
                adjust->setCurrent(value);
            }
        });
        return adjusts;
    }

    // A copy taken at one moment, indexed by the type's integer value, so later edits on the main
    // thread cannot change a render that is already in work. Slots with no adjustment stay 0.
    Values currentValues() {
        Values values{};
        for (const auto& [type, adjust] : builtAdjusts()) {
            values[static_cast<size_t>(type)] = adjust->current();
        }
        return values;
    }

    // The sharpening radius is in pixels of the picture it is given: a picture drawn at `pixelScale` of the
    // art's pixels is sharpened over a radius scaled alike, so it looks as the full render would at that
    // size.
    double sharpenRadius = 1.69;

    FilterImage filtered(const QImage& picture, const Values& values, double pixelScale = 1.0) {
        if (picture.isNull()) {
            return {};
        }
        // A picture here never carries a graph of its own to fall back on: either it converts or nothing
        // does.
        FilterImage image = FilterImage::fromPicture(picture);
        if (image.isNull()) {
            return {};
        }
        const auto& all = builtAdjusts();
        // The lock covers setting the parameters, running the chain and clearing the inputs, so
        // two renders never interleave their parameter settings. The adjustments are built before
        // the lock is taken.
        QMutexLocker lock(&filterMutex);
        for (const auto& [type, adjust] : all) {
            const std::shared_ptr<Filter> filter = adjust->filter().lock();
            if (!filter) {
                continue;
            }
            const double current = values[static_cast<size_t>(type)];
            if (filterName(type) == kTemperatureAndTint) {
                // Each of warmth and tint owns one component of the shared target neutral, mirrored about its
                // range so that a positive position warms (lower target temperature) or turns magenta.
                const QString key = parameterKey(type);
                const FilterValue neutral = filter->value(key);
                // The current neutral is read so that the other component, owned by the other
                // adjustment, is kept; 6500 and 0 are used when it has no such component.
                double x = neutral.component(0, 6500);
                double y = neutral.component(1, 0);
                const AdjustRange range = valueRange(type);
                // For example, on a range of 2000 … 10000 a value of 7000 becomes 5000, and a
                // value of 3000 becomes 9000.
                const double mirrored = range.lower + range.upper - current;
                (type == ModelAdjustType::tint ? y : x) = mirrored;
                filter->setValue(key, FilterValue::vector(x, y));
            } else {
                filter->setValue(parameterKey(type), current);
            }
        }
        if (const auto it = filters.find(kSharpenLuminance); it != filters.end()) {
            // A region drawn at half the art's pixel density is sharpened over half the radius:
            // for example 1.69 × 0.5 = 0.845.
            it->second->setValue(kInputRadius, sharpenRadius * pixelScale);
        }
        // Each filter takes the previous output. A null output keeps the previous image, so a
        // failing filter is passed over instead of ending the render.
        for (const std::shared_ptr<Filter>& filter : chain) {
            filter->setValue(kInputImage, image);
            const FilterImage output = filter->outputImage();
            if (!output.isNull()) {
                image = output;
            }
        }
        // The filters must not keep the picture alive after the render.
        for (const std::shared_ptr<Filter>& filter : chain) {
            filter->setValue(kInputImage, FilterValue());
        }
        return image;
    }

    QImage renderRegion(const Values& values, const DisplaySource& source, const QRectF& rect,
                        const QSize& target) {
        const QImage region = source.region(rect, target);
        if (region.isNull()) {
            return {};
        }
        // The same larger-axis scale that region used to pick its level, for example 0.25 for 800
        // px drawn into 200 px.
        const double pixelScale = std::max(target.width() / rect.width(), target.height() / rect.height());
        const FilterImage image = filtered(region, values, pixelScale);
        if (image.isNull()) {
            return {};
        }
        return platform::FilterContext().render(image);
    }
};

const QStringList& ModelAdjustManager::chainOrder() {
    // The filters are created and applied in this order, so the temperature shift comes first and
    // sharpening last.
    static const QStringList order = {
        QStringLiteral("CITemperatureAndTint"),
        QStringLiteral("CIExposureAdjust"),
        QStringLiteral("CIHighlightShadowAdjust"),
        QStringLiteral("CIColorControls"),
        QStringLiteral("CIVibrance"),
        QStringLiteral("CISharpenLuminance"),
    };
    return order;
}

// The throttle's clock and the request it dropped last, shared with the trailing render's timer.
struct ModelAdjustManager::Throttle {
    // The time of the last accepted job. At 0, with the default clock counting from 1970, the
    // first request is always accepted.
    double time = 0;
    std::function<double()> clock = &platform::secondsSince1970;
    Job pending;        // the last dropped request, run when the window has passed
    // Keeps a single timer at a time: later dropped requests only replace pending.
    bool armed = false; // a timer for the trailing render is set
};

ModelAdjustManager::ModelAdjustManager()
    : m_shared(std::make_shared<Shared>())
    , m_throttle(std::make_shared<Throttle>()) {
    for (const QString& name : chainOrder()) {
        std::shared_ptr<Filter> filter = Filter::named(name);
        // In a build without assertions, a filter the platform cannot make is left out of the
        // chain, and its adjustment is skipped when rendering.
        Q_ASSERT(filter); // the six filters are part of the platform
        if (!filter) {
            continue;
        }
        filter->setDefaults();
        if (name == kSharpenLuminance) {
            // The sharpening base radius becomes the filter's own default, with 1.69 given to
            // toNumber as the fallback.
            m_shared->sharpenRadius = filter->value(kInputRadius).toNumber(m_shared->sharpenRadius);
        }
        m_shared->filters.emplace(name, filter);
        m_shared->chain.push_back(filter);
    }
}

ModelAdjustManager::~ModelAdjustManager() = default;

const std::map<QString, std::shared_ptr<Filter>>& ModelAdjustManager::filters() const {
    return m_shared->filters;
}

const std::map<ModelAdjustType, std::shared_ptr<ModelAdjust>>& ModelAdjustManager::adjusts() const {
    return m_shared->builtAdjusts();
}

void ModelAdjustManager::revertValues() {
    for (const auto& [type, adjust] : adjusts()) {
        adjust->setCurrent(adjust->history());
    }
}

void ModelAdjustManager::commitValues() {
    for (const auto& [type, adjust] : adjusts()) {
        adjust->setHistory(adjust->current());
    }
}

void ModelAdjustManager::encodeInto(QJsonObject& record) const {
    for (const auto& [type, adjust] : adjusts()) {
        // Only the live values are written, one key per type, named by rawValue.
        record.insert(rawValue(type), adjust->current());
    }
}

void ModelAdjustManager::decodeFrom(const QJsonObject& record) {
    for (const auto& [type, adjust] : adjusts()) {
        const QJsonValue stored = record.value(rawValue(type));
        // A key that is missing or not a number gives the type's plain default, not its starting
        // offset, and both values are set, so a later revert lands on the loaded value.
        const double value = stored.isDouble() ? stored.toDouble() : defaultValue(type);
        adjust->setHistory(value);
        adjust->setCurrent(value);
    }
}

FilterImage ModelAdjustManager::filteredImage(const QImage& picture) const {
    return m_shared->filtered(picture, m_shared->currentValues());
}

QImage ModelAdjustManager::renderImage(const QImage& picture) const {
    const FilterImage image = filteredImage(picture);
    if (image.isNull()) {
        return {};
    }
    return platform::FilterContext().render(image);
}

double ModelAdjustManager::time() const {
    return m_throttle->time;
}

void ModelAdjustManager::submit(bool throttled, Job job) {
    // Runs on the main thread: the timer callback touches the same fields from the main queue, and
    // Throttle has no lock.
    Throttle& t = *m_throttle;
    const double now = t.clock();
    if (throttled && now - t.time < THROTTLE_SECONDS) {
        // Dropped now, shown when the window has passed unless something newer is accepted first.
        t.pending = std::move(job);
        if (!t.armed) {
            t.armed = true;
            // The time left in the window, rounded up to whole milliseconds and at least 1: 37.2
            // ms left gives a 38 ms wait.
            const int wait = std::max(1, int(std::ceil((t.time + THROTTLE_SECONDS - now) * 1000)));
            // A weak capture, so a pending timer does not keep the throttle alive; once the
            // manager is gone, the timer does nothing.
            platform::mainQueue().asyncAfter(wait, [weak = std::weak_ptr<Throttle>(m_throttle)] {
                const std::shared_ptr<Throttle> alive = weak.lock();
                if (!alive) {
                    return;
                }
                alive->armed = false;
                // The pending job is taken out before it runs, and the window restarts at the time
                // it actually runs.
                if (Job trailing = std::exchange(alive->pending, nullptr)) {
                    alive->time = alive->clock();
                    trailing();
                }
            });
        }
        return;
    }
    t.time = now;
    // An accepted job supersedes any dropped one; an armed timer then fires, finds nothing pending
    // and only disarms.
    t.pending = nullptr;
    job();
}

void ModelAdjustManager::renderForDisplay(bool throttled, const QImage& picture,
                                          std::function<void(QImage)> completion) {
    if (picture.isNull()) {
        // Nothing to render, but the request still counts against the window.
        submit(throttled, [] {});
        return;
    }
    submit(throttled, [shared = m_shared, picture, completion = std::move(completion)]() mutable {
        // The values are read when the job runs, not when it was requested, so a trailing render
        // shows the newest settings.
        const Values values = shared->currentValues();
        platform::globalQueue().async([shared, values, picture = std::move(picture),
                                       completion = std::move(completion)]() mutable {
            // When the filter graph or the render fails, the completion is never called.
            const FilterImage image = shared->filtered(picture, values);
            if (image.isNull()) {
                return;
            }
            QImage rendered = platform::FilterContext().render(image);
            if (rendered.isNull()) {
                return;
            }
            // The completion always runs on the main queue, and an empty function is skipped.
            platform::mainQueue().async([completion = std::move(completion), rendered = std::move(rendered)] {
                if (completion) {
                    completion(rendered);
                }
            });
        });
    });
}

void ModelAdjustManager::renderForDisplay(bool throttled, const DisplaySource& source, const QRectF& rect,
                                          const QSize& target, std::function<void(QImage)> completion) {
    // An invalid request is handled like the null picture above: it counts against the window but
    // renders nothing.
    if (source.isNull() || target.isEmpty() || rect.isEmpty()) {
        submit(throttled, [] {});
        return;
    }
    submit(throttled, [shared = m_shared, source, rect, target,
                       completion = std::move(completion)]() mutable {
        const Values values = shared->currentValues();
        platform::globalQueue().async([shared, values, source, rect, target,
                                       completion = std::move(completion)]() mutable {
            QImage rendered = shared->renderRegion(values, source, rect, target);
            if (rendered.isNull()) {
                return;
            }
            platform::mainQueue().async([completion = std::move(completion), rendered = std::move(rendered)] {
                if (completion) {
                    completion(rendered);
                }
            });
        });
    });
}

QImage ModelAdjustManager::renderDisplayRegion(const DisplaySource& source, const QRectF& rect,
                                               const QSize& target) const {
    // Renders at once on the calling thread, with no throttling, using the values of this moment.
    return m_shared->renderRegion(m_shared->currentValues(), source, rect, target);
}

void ModelAdjustManager::setClock(std::function<double()> clock) {
    // An empty clock restores the default clock rather than leaving submit without one.
    m_throttle->clock = clock ? std::move(clock) : std::function<double()>(&platform::secondsSince1970);
}

} // namespace imaging
