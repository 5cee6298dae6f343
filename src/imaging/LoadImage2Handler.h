// The loading effect's processor: a grey working copy of the user's photo with its brightness histogram,
// the contour-line frames drawn over the photo while the generation service works, and the reveal frames
// that turn the photo into the result.
//
// Threads: prepare and revealFrame run on the calling thread. frames renders on the global queue and answers
// on the main thread; the processor's filter objects serve one frame at a time, and a frame asked for while
// another is being made is dropped (the sweep asks again 20 ms later with fresh levels), so requests never
// pile up behind a slow machine.
#pragma once

#include "platform/filters/FilterImage.h"

#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Filter;
}

namespace imaging {

class LoadImage2Handler {
public:
    static constexpr int HISTOGRAM_COUNT = 200;
    static constexpr int HISTOGRAM_TRIM = 5; // bins dropped at each end
    static constexpr double LINE_HALF_WIDTH = 0.013;
    static constexpr double WORKING_SIDE = 300;

    // The instance the progress screen works with; replaced by a new empty one when that screen finishes or
    // disappears. Main thread.
    static std::shared_ptr<LoadImage2Handler> shared();
    static void resetShared();

    LoadImage2Handler();
    ~LoadImage2Handler();

    // Builds the grey working copy and the histogram. A photo that cannot be made into a filter-graph image
    // leaves the processor unprepared.
    void prepare(const QImage& photo);

    const QImage& image() const { return m_image; }
    const platform::FilterImage& imageEffect() const { return m_imageEffect; }
    const std::vector<float>& histogram() const { return m_histogram; }
    float totalHistogram() const { return m_totalHistogram; }

    // The two line pictures for levels t1 and t2 (0 … 1), rendered off the main thread, handed to
    // `completion` on the main thread. Nothing happens without a working copy or while a frame is in work.
    // Answers whether the request was accepted.
    bool frames(double t1, double t2,
                std::function<void(const QImage& line1, const QImage& line2)> completion);
    // The two line pictures, made on the calling thread (what frames renders). The glow of each line is
    // computed here, once, because two later steps read it.
    std::pair<platform::FilterImage, platform::FilterImage> lineImages(double t1, double t2) const;

    // One frame of the reveal, made and rendered at once on the calling thread. Both pictures are expected
    // already scaled to cover 300 × 300. A null picture when either cannot be used.
    void revealFrame(const QImage& photo, const QImage& result, double p1, double p2,
                     const std::function<void(const QImage&)>& completion) const;

    // The lower and upper thresholds of the band around level t, clamped to 0 … 1.
    static std::pair<double, double> bandThresholds(double t);

    // The wide glow of each line is blurred at half resolution and scaled back up (about eight times less
    // work for the widest blur); the thin band itself stays at full resolution. Against the exact glow a
    // line picture differs by at most GLOW_TOLERANCE_MAX in any 8-bit channel and by GLOW_TOLERANCE_MEAN on
    // average (tested). Off: the exact glow, the reference the fast one is held to.
    static constexpr int GLOW_TOLERANCE_MAX = 4;
    static constexpr double GLOW_TOLERANCE_MEAN = 0.25;
    void setGlowAtHalfResolution(bool on) { m_halfResolutionGlow = on; }
    bool glowAtHalfResolution() const { return m_halfResolutionGlow; }

private:
    struct Filters;
    struct Working {
        platform::FilterImage
            blurred8; // the working copy blurred for line 1: it does not depend on the level
        platform::FilterImage blurred2; // and for line 2
    };
    static std::pair<platform::FilterImage, platform::FilterImage> lines(Filters& filters,
                                                                         const Working& working,
                                                                         const QRect& extent, double t1,
                                                                         double t2, bool halfResolutionGlow);

    QImage m_image;
    platform::FilterImage m_imageEffect;
    Working m_working;
    std::vector<float> m_histogram;
    float m_totalHistogram = 0;
    // Shared with the frame in work, which may outlive the processor when the screen replaces it.
    std::shared_ptr<Filters> m_filters;
    std::shared_ptr<std::atomic<bool>> m_busy = std::make_shared<std::atomic<bool>>(false);
    bool m_halfResolutionGlow = true;
};

// The sweep clock of the loading view: two lines that run from the brightest level down to the darkest in
// proportion to how many pixels lie at each level, the second half a sweep behind the first.
class LoadEffectSweep {
public:
    static constexpr double NUMBER = 60;
    static constexpr double DURATION = 1.2;
    static constexpr double FADE_IN_OPAC = 0.1;
    static constexpr double FADE_OUT_OPAC = 0.8;
    static constexpr double INTERVAL = DURATION / NUMBER; // seconds between ticks

    struct Step {
        double t1 = 1; // level of line 1
        double t2 = 1; // level of line 2
        bool showLine2 = false;
        double alpha1 = -1; // new alpha of line 1, or < 0 to leave it as it was
        double alpha2 = -1;
    };

    // One timer tick against the processor's trimmed histogram.
    Step tick(const std::vector<float>& histogram, float total);

    // The smallest k whose k + 1 brightest bins together exceed total × position; 0 when none does.
    static int binsFromTop(const std::vector<float>& histogram, float total, double position);
    // The alpha rule: fade in below FADE_IN_OPAC, out above FADE_OUT_OPAC, unchanged (< 0) in between.
    static double alphaFor(double position);

    double intensity = 0;
    double intensity2 = 0;
    int currHis1 = 0;
    int currHis2 = 0;
    double maxInten = 0;
};

} // namespace imaging
