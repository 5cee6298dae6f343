#include "imaging/ModelAdjustManager.h"

#include "platform/Foundation.h"
#include "platform/Queues.h"
#include "platform/filters/Filter.h"
#include "platform/filters/FilterContext.h"

#include <QJsonValue>
#include <QMutex>

#include <array>
#include <mutex>

namespace imaging {

using platform::Filter;
using platform::FilterImage;
using platform::FilterValue;

namespace {

using Values = std::array<double, 10>;

const QString kTemperatureAndTint = QStringLiteral("CITemperatureAndTint");
const QString kInputImage = QStringLiteral("inputImage");

} // namespace

// What a render needs, shared with the renders in flight so that they outlive the manager if they must.
struct ModelAdjustManager::Shared {
    std::map<QString, std::shared_ptr<Filter>> filters;
    std::vector<std::shared_ptr<Filter>> chain;
    // The filters hold parameters and inputs: one render sets and reads them at a time.
    QMutex filterMutex;

    std::once_flag adjustsBuilt;
    std::map<ModelAdjustType, std::shared_ptr<ModelAdjust>> adjusts;

    const std::map<ModelAdjustType, std::shared_ptr<ModelAdjust>>& builtAdjusts() {
        std::call_once(adjustsBuilt, [this] {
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

    Values currentValues() {
        Values values{};
        for (const auto& [type, adjust] : builtAdjusts()) {
            values[static_cast<size_t>(type)] = adjust->current();
        }
        return values;
    }

    FilterImage filtered(const QImage& picture, const Values& values) {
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
                double x = neutral.component(0, 6500);
                double y = neutral.component(1, 0);
                const AdjustRange range = valueRange(type);
                const double mirrored = range.lower + range.upper - current;
                (type == ModelAdjustType::tint ? y : x) = mirrored;
                filter->setValue(key, FilterValue::vector(x, y));
            } else {
                filter->setValue(parameterKey(type), current);
            }
        }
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
};

const QStringList& ModelAdjustManager::chainOrder() {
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

ModelAdjustManager::ModelAdjustManager()
    : m_shared(std::make_shared<Shared>())
    , m_clock(&platform::secondsSince1970) {
    for (const QString& name : chainOrder()) {
        std::shared_ptr<Filter> filter = Filter::named(name);
        Q_ASSERT(filter); // the six filters are part of the platform
        if (!filter) {
            continue;
        }
        filter->setDefaults();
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
        record.insert(rawValue(type), adjust->current());
    }
}

void ModelAdjustManager::decodeFrom(const QJsonObject& record) {
    for (const auto& [type, adjust] : adjusts()) {
        const QJsonValue stored = record.value(rawValue(type));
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

void ModelAdjustManager::renderForDisplay(bool throttled, const QImage& picture,
                                          std::function<void(QImage)> completion) {
    const double now = m_clock();
    if (throttled && now - m_time < THROTTLE_SECONDS) {
        return;
    }
    m_time = now;
    if (picture.isNull()) {
        return;
    }
    const Values values = m_shared->currentValues();
    platform::globalQueue().async(
        [shared = m_shared, values, picture, completion = std::move(completion)]() mutable {
            const FilterImage image = shared->filtered(picture, values);
            if (image.isNull()) {
                return;
            }
            QImage rendered = platform::FilterContext().render(image);
            if (rendered.isNull()) {
                return;
            }
            platform::mainQueue().async([completion = std::move(completion), rendered = std::move(rendered)] {
                if (completion) {
                    completion(rendered);
                }
            });
        });
}

void ModelAdjustManager::setClock(std::function<double()> clock) {
    m_clock = clock ? std::move(clock) : std::function<double()>(&platform::secondsSince1970);
}

} // namespace imaging
