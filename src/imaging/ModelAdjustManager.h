// The ten colour adjustments of one art and the six filters through which they are applied.
//
// Threads: values and the throttle clock change on the main thread. filteredImage and renderImage may be
// called on any thread; the manager's filters are used by one of them at a time (they share the filter
// objects), and the graph each returns is a snapshot that renders without holding anything.
// renderForDisplay renders on the global queue and answers on the main thread. The manager may be destroyed
// while a display render runs, or while a trailing render waits: both keep what they need alive, and a
// trailing render of a destroyed manager is never started.
#pragma once

#include "imaging/ModelAdjust.h"
#include "imaging/ModelAdjustType.h"
#include "platform/filters/FilterImage.h"

#include <QImage>
#include <QJsonObject>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace platform {
class Filter;
}

namespace imaging {

// A picture prepared for display renders: besides the picture, a chain of halvings (made once, on first use,
// on whichever thread asks first), so that any part of it can be drawn at any size from the smallest level
// that still has at least as many pixels as the target. Copies share the levels; thread-safe.
class DisplaySource {
public:
    DisplaySource() = default;
    explicit DisplaySource(const QImage& picture);

    bool isNull() const { return !m_levels; }
    // The picture's size in pixels.
    QSize size() const;
    const QImage& picture() const;

    // The part `rect` of the picture (in its pixels; it may reach past the edges, which stay transparent)
    // drawn into exactly `target` pixels. Null when the source is null or the target is empty.
    QImage region(const QRectF& rect, const QSize& target) const;
    // How many halvings exist (0 before the first region was drawn).
    int levelCount() const;

private:
    struct Levels;
    std::shared_ptr<Levels> m_levels;
};

class ModelAdjustManager {
public:
    // The six filter names, in the order in which the manager chains them: white balance first, then
    // exposure and tone, colour, and sharpening last on the finished colours.
    static const QStringList& chainOrder();
    // A display render request closer than this to the previous accepted one is dropped.
    static constexpr double THROTTLE_SECONDS = 0.03;

    ModelAdjustManager();
    ~ModelAdjustManager();
    ModelAdjustManager(const ModelAdjustManager&) = delete;
    ModelAdjustManager& operator=(const ModelAdjustManager&) = delete;

    // Filter name → filter, built and reset to defaults with the manager.
    const std::map<QString, std::shared_ptr<platform::Filter>>& filters() const;
    // Built on first access with the starting values of a new art; then always holds all ten types.
    const std::map<ModelAdjustType, std::shared_ptr<ModelAdjust>>& adjusts() const;
    ModelAdjust& adjust(ModelAdjustType type) const { return *adjusts().at(type); }

    // Seconds since 1970 of the last accepted display render; 0 at first.
    double time() const;

    // Every current back to history (cancel), and every history to current (done).
    void revertValues();
    void commitValues();

    // Storage with the art: each current under its raw value ("Exposure", …, "Tint").
    void encodeInto(QJsonObject& record) const;
    // history = current = the stored number, or defaultValue(type) when the key is missing or not a number
    // (the starting offsets of a new art are not applied).
    void decodeFrom(const QJsonObject& record);

    // The picture with all adjustments applied, unrendered; null without a picture or when it cannot be
    // made into a filter-graph image.
    platform::FilterImage filteredImage(const QImage& picture) const;
    // The adjusted picture rendered at its full pixel size in a new rendering context; null as above.
    QImage renderImage(const QImage& picture) const;
    // For the screen, while the user drags a control. With `throttled`, a request within THROTTLE_SECONDS of
    // the previous accepted one is dropped (completion never called). Otherwise the values as they stand now
    // are rendered on the global queue and `completion` gets the picture on the main thread; it is never
    // called when there is no picture to render. Main thread only.
    //
    // A request dropped by the throttle is not lost: when the window has passed, the last dropped request is
    // rendered (a trailing render, with the values as they stand then) unless a later request was accepted
    // meanwhile. So the picture always ends on the last value the user set.
    void renderForDisplay(bool throttled, const QImage& picture, std::function<void(QImage)> completion);
    // The same for what a pane shows: the part `rect` of the picture (in its pixels) rendered at exactly
    // `target` pixels, the pane's own pixel size, so the cost follows the pane and not the picture; no
    // full-size picture is made.
    void renderForDisplay(bool throttled, const DisplaySource& source, const QRectF& rect,
                          const QSize& target, std::function<void(QImage)> completion);
    // What that display render delivers, made on the calling thread (the benchmark and tests use it).
    QImage renderDisplayRegion(const DisplaySource& source, const QRectF& rect, const QSize& target) const;

    // The clock behind the throttle (seconds since 1970); tests replace it.
    void setClock(std::function<double()> clock);

private:
    struct Shared;
    struct Throttle;
    using Job = std::function<void()>;
    void submit(bool throttled, Job job);
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<Throttle> m_throttle;
};

} // namespace imaging
