/*
 * Draws an animated loading effect from a photo. prepare makes a grey, slightly contrast-raised
 * working copy, two blurred versions of it and a brightness histogram. tick moves two sweep
 * positions and turns them, through the histogram, into brightness levels; lines turns each level
 * into a glowing, tinted contour band, and frames renders both bands on the pool and returns them
 * on the main queue. One set of stateful filter objects per processor is guarded by a mutex, and a
 * busy flag allows only one queued frame per processor.
 */
#include "imaging/LoadImage2Handler.h"

#include "platform/Picture.h"
#include "platform/Queues.h"
#include "platform/filters/CachedImage.h"
#include "platform/filters/Filter.h"
#include "platform/filters/FilterContext.h"

#include <QColor>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace imaging {

using platform::Filter;
using platform::FilterContext;
using platform::FilterImage;

namespace {

// shared fills this slot on first use and resetShared replaces its contents; anyone still holding
// the previous pointer keeps the old processor alive.
std::shared_ptr<LoadImage2Handler>& sharedSlot() {
    static std::shared_ptr<LoadImage2Handler> handler;
    return handler;
}

// A hue of 1 is the same red as a hue of 0.
QColor hueColor(double hue, double alpha = 1.0) {
    // Only the fractional part is kept, so 1.0 and 0.0 both give red and −0.25 gives 0.75; alpha
    // is clamped into 0…1.
    double h = hue - std::floor(hue);
    return QColor::fromHsvF(static_cast<float>(h), 1.0f, 1.0f,
                            static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}

// A bloom (the input's blur screened over it: out = in + k·g − in·k·g) whose blur runs at half resolution:
// the band is reduced by area averaging, blurred with half the radius and scaled back bilinearly, while the
// band itself enters the screen at full resolution. The band is white, so one plane carries all four
// premultiplied channels.
FilterImage halfResolutionBloom(const FilterImage& band, const QRect& extent, double radius,
                                double intensity) {
    const std::vector<float> rgba = FilterContext(FilterContext::Options{1, false}).renderFloat(band, extent);
    if (rgba.empty()) {
        return {};
    }
    const int w = extent.width();
    const int h = extent.height();
    cv::Mat plane(h, w, CV_32F);
    auto* p = plane.ptr<float>();
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        p[i] = rgba[4 * i + 3];
    }
    cv::Mat half;
    // Odd sizes round up, so 301×201 becomes 151×101 and no edge row or column is dropped.
    cv::resize(plane, half, cv::Size((w + 1) / 2, (h + 1) / 2), 0, 0, cv::INTER_AREA);
    const double sigma = radius / 2;
    // The radius is halved to match the halved size, and the kernel spans three sigmas on each
    // side, forced odd. Radius 15 gives sigma 7.5, ceil(22.5) = 23 and 47 taps; radius 10 gives 31
    // taps.
    const int taps = 2 * std::max(1, int(std::ceil(3 * sigma))) + 1;
    // Outside the picture there is nothing (transparent), as for the engine's blur.
    cv::GaussianBlur(half, half, cv::Size(taps, taps), sigma, sigma, cv::BORDER_CONSTANT);
    cv::Mat blurred;
    cv::resize(half, blurred, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
    const auto* g = blurred.ptr<float>();
    // Intensity is capped at 1 from above only. With k = 0.7, a pixel outside the band (s = 0)
    // under a blur of 0.5 gets 0.35, while a pixel inside the band (s = 1) stays 1.
    const float k = float(std::min(intensity, 1.0));
    std::vector<float> glow(rgba.size());
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        const float s = p[i];
        const float kg = k * g[i];
        const float v = s + kg - s * kg;
        glow[4 * i] = glow[4 * i + 1] = glow[4 * i + 2] = glow[4 * i + 3] = v;
    }
    return platform::imageFromPixels(extent, glow);
}

} // namespace

// These filter objects are reused for every prepare and frame. Each call sets their inputs before
// reading an output, so two threads using them at once would mix their inputs; the mutex keeps the
// calls apart.
struct LoadImage2Handler::Filters {
    std::shared_ptr<Filter> hisF = Filter::named(QStringLiteral("CIAreaHistogram"));
    std::shared_ptr<Filter> threshF = Filter::named(QStringLiteral("CIColorThreshold"));
    std::shared_ptr<Filter> alphaF = Filter::named(QStringLiteral("CIMaskToAlpha"));
    std::shared_ptr<Filter> blurF = Filter::named(QStringLiteral("CIGaussianBlur"));
    std::shared_ptr<Filter> glowF = Filter::named(QStringLiteral("CIBloom"));
    std::shared_ptr<Filter> sourceOverF = Filter::named(QStringLiteral("CISourceOverCompositing"));
    std::shared_ptr<Filter> sourceInF = Filter::named(QStringLiteral("CISourceInCompositing"));
    std::shared_ptr<Filter> sourceOutF = Filter::named(QStringLiteral("CISourceOutCompositing"));
    std::shared_ptr<Filter> expF = Filter::named(QStringLiteral("CIExposureAdjust"));
    std::shared_ptr<Filter> blendF = Filter::named(QStringLiteral("CIBlendWithAlphaMask"));
    std::mutex inUse; // one frame at a time on these filter objects
};

std::shared_ptr<LoadImage2Handler> LoadImage2Handler::shared() {
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_shared<LoadImage2Handler>();
    }
    return slot;
}

// Puts a fresh, unprepared processor in the slot. A frame already queued finishes on the filters
// and working copy it captured.
void LoadImage2Handler::resetShared() {
    sharedSlot() = std::make_shared<LoadImage2Handler>();
}

LoadImage2Handler::LoadImage2Handler()
    : m_filters(std::make_unique<Filters>()) {}

LoadImage2Handler::~LoadImage2Handler() = default;

// The edges are clamped into 0…1, so near either end the band is narrower: a level within
// LINE_HALF_WIDTH of 0 has 0 as its low edge.
std::pair<double, double> LoadImage2Handler::bandThresholds(double t) {
    return {std::max(0.0, t - LINE_HALF_WIDTH), std::min(1.0, t + LINE_HALF_WIDTH)};
}

void LoadImage2Handler::prepare(const QImage& photo) {
    // A photo that cannot be used leaves the processor unprepared, never holding the new photo beside the
    // previous photo's working copy and histogram (the sweep would draw the old photo's lines over it).
    const auto unprepared = [this] {
        // Clears the fields under the same lock that lineImages reads them under, so it never sees
        // them half cleared.
        std::lock_guard lock(m_filters->inUse);
        m_image = QImage();
        m_imageEffect = FilterImage();
        m_working = {};
        m_histogram.clear();
        m_totalHistogram = 0;
    };
    // The original photo is still what m_image keeps; all filtering runs on this reduced copy.
    const QImage small = platform::scaledPicture(photo, QSizeF(WORKING_SIDE, WORKING_SIDE), false);
    const FilterImage source = FilterImage::fromPicture(small);
    if (source.isNull()) {
        unprepared();
        return;
    }
    auto controls = Filter::named(QStringLiteral("CIColorControls"));
    controls->setValue(QStringLiteral("inputImage"), source);
    controls->setValue(QStringLiteral("inputBrightness"), 0.0);
    controls->setValue(QStringLiteral("inputSaturation"), 0.0);
    controls->setValue(QStringLiteral("inputContrast"), 1.1);
    // Zero saturation makes the copy grey and contrast 1.1 spreads its tones. The result is
    // rendered and wrapped again to become the effect image.
    const QImage grey = FilterContext().render(controls->outputImage());
    const FilterImage effect = FilterImage::fromPicture(grey);
    if (effect.isNull()) {
        unprepared();
        return;
    }

    std::lock_guard lock(m_filters->inUse);
    m_image = photo;
    m_imageEffect = effect;
    Filter& blur = *m_filters->blurF;
    const auto blurredCopy = [&](double radius) {
        blur.setValue(QStringLiteral("inputImage"), effect);
        blur.setValue(QStringLiteral("inputRadius"), radius);
        return platform::cachedImage(blur.outputImage().cropped(effect.extent()));
    };
    m_working = {blurredCopy(8), blurredCopy(2)};
    Filter& his = *m_filters->hisF;
    his.setValue(QStringLiteral("inputImage"), effect);
    his.setValue(QStringLiteral("inputCount"), double(HISTOGRAM_COUNT));
    his.setValue(QStringLiteral("inputExtent"), platform::FilterValue::rect(effect.extent()));
    his.setValue(QStringLiteral("inputScale"), 255.0);
    const std::vector<float> rgba = FilterContext(FilterContext::Options{1, false})
                                        .renderFloat(his.outputImage(), QRect(0, 0, HISTOGRAM_COUNT, 1));
    m_histogram.clear();
    m_totalHistogram = 0;
    // Any other buffer size leaves the histogram empty and the total 0, and tick then reports both
    // levels as 1.
    if (rgba.size() == size_t(HISTOGRAM_COUNT) * 4) {
        // The first and last HISTOGRAM_TRIM bins are left out, so the extreme tones never count
        // toward the sweep.
        for (int i = HISTOGRAM_TRIM; i < HISTOGRAM_COUNT - HISTOGRAM_TRIM; ++i) {
            // The copy is grey, so green stands for the bin's count.
            const float green = rgba[size_t(i) * 4 + 1];
            m_histogram.push_back(green);
            m_totalHistogram += green;
        }
    }
}

std::pair<FilterImage, FilterImage> LoadImage2Handler::lines(Filters& f, const Working& working,
                                                             const QRect& extent, double t1, double t2,
                                                             bool halfResolutionGlow) {
    // Builds one contour: a band at the level, a white glow from it, a blurred halo filled with
    // the hue, and the glow laid over that tinted halo.
    const auto line = [&](const FilterImage& blurred, double level, double hue, double glowIntensity,
                          double glowRadius) {
        const auto [low, high] = bandThresholds(level);
        const auto mask = [&](double threshold) {
            f.threshF->setValue(QStringLiteral("inputImage"), blurred);
            f.threshF->setValue(QStringLiteral("inputThreshold"), threshold);
            f.alphaF->setValue(QStringLiteral("inputImage"), f.threshF->outputImage());
            return f.alphaF->outputImage();
        };
        const FilterImage above = mask(low);
        const FilterImage aboveHigh = mask(high);
        // The band between the two levels: the contour line.
        f.sourceOutF->setValue(QStringLiteral("inputImage"), above);
        f.sourceOutF->setValue(QStringLiteral("inputBackgroundImage"), aboveHigh);
        const FilterImage band = f.sourceOutF->outputImage();

        FilterImage glow;
        // The half-resolution path computes the bloom by hand on a quarter of the pixels. The
        // other path uses the bloom filter and caches its cropped output.
        if (halfResolutionGlow) {
            glow = halfResolutionBloom(band, extent, glowRadius, glowIntensity);
        } else {
            f.glowF->setValue(QStringLiteral("inputImage"), band);
            f.glowF->setValue(QStringLiteral("inputIntensity"), glowIntensity);
            f.glowF->setValue(QStringLiteral("inputRadius"), glowRadius);
            glow = platform::cachedImage(f.glowF->outputImage().cropped(extent),
                                         FilterContext::Options{1, false});
        }

        f.blurF->setValue(QStringLiteral("inputImage"), glow);
        f.blurF->setValue(QStringLiteral("inputRadius"), 4.0);
        const FilterImage halo = f.blurF->outputImage().cropped(extent);

        f.sourceInF->setValue(QStringLiteral("inputImage"), FilterImage::constantColor(hueColor(hue)));
        f.sourceInF->setValue(QStringLiteral("inputBackgroundImage"), halo);
        const FilterImage coloured = f.sourceInF->outputImage();

        f.sourceOverF->setValue(QStringLiteral("inputImage"), glow);
        f.sourceOverF->setValue(QStringLiteral("inputBackgroundImage"), coloured);
        return f.sourceOverF->outputImage().cropped(extent);
    };
    // Line 2 takes the colour of line 1's level, so the two read as one effect.
    return {line(working.blurred8, t1, t1, 1.0, 15), line(working.blurred2, t2, t1, 0.7, 10)};
}

// Before a successful prepare this returns a null pair. Otherwise it builds both line images
// synchronously on the caller's thread, under the lock.
std::pair<FilterImage, FilterImage> LoadImage2Handler::lineImages(double t1, double t2) const {
    if (m_imageEffect.isNull()) {
        return {};
    }
    std::lock_guard lock(m_filters->inUse);
    return lines(*m_filters, m_working, m_imageEffect.extent(), t1, t2, m_halfResolutionGlow);
}

bool LoadImage2Handler::frames(double t1, double t2,
                               std::function<void(const QImage&, const QImage&)> completion) {
    if (m_imageEffect.isNull()) {
        return false;
    }
    bool expected = false;
    // While a frame is in work, a further call returns false at once and its completion is never
    // called.
    if (!m_busy->compare_exchange_strong(expected, true)) {
        return false;
    }
    // Everything happens on the pool with what the frame needs captured, so the processor may be replaced
    // while a frame is in work.
    platform::globalQueue().async([filters = m_filters, working = m_working, extent = m_imageEffect.extent(),
                                   busy = m_busy, half = m_halfResolutionGlow, t1, t2,
                                   completion = std::move(completion)]() mutable {
        QImage first;
        QImage second;
        {
            std::lock_guard lock(filters->inUse);
            const auto [line1, line2] = lines(*filters, working, extent, t1, t2, half);
            const FilterContext context(FilterContext::Options{1, false});
            first = context.render(line1);
            second = context.render(line2);
        }
        // The flag is cleared before the main-queue hop, so the next frame may start while this
        // one's completion is still pending.
        busy->store(false);
        platform::mainQueue().async(
            [first = std::move(first), second = std::move(second), completion = std::move(completion)] {
                if (completion) {
                    completion(first, second);
                }
            });
    });
    return true;
}

void LoadImage2Handler::revealFrame(const QImage& photo, const QImage& result, double p1, double p2,
                                    const std::function<void(const QImage&)>& completion) const {
    // If either picture cannot be converted, completion receives a null image. It always runs on
    // the calling thread before this returns.
    const FilterImage photoImage = FilterImage::fromPicture(photo);
    const FilterImage resultImage = FilterImage::fromPicture(result);
    QImage out;
    if (!photoImage.isNull() && !resultImage.isNull()) {
        std::lock_guard lock(m_filters->inUse);
        Filters& f = *m_filters;
        const auto softened = [&](const FilterImage& image) {
            f.blurF->setValue(QStringLiteral("inputImage"), image);
            // p1 drives both softening steps: blur radius 5·p1 and exposure p1 EV. So p1 = 0
            // leaves both pictures unblurred at unchanged exposure.
            f.blurF->setValue(QStringLiteral("inputRadius"), 5 * p1);
            f.expF->setValue(QStringLiteral("inputImage"), f.blurF->outputImage().cropped(image.extent()));
            f.expF->setValue(QStringLiteral("inputEV"), p1);
            return f.expF->outputImage();
        };
        const FilterImage background = softened(photoImage);
        const FilterImage foreground = softened(resultImage);
        f.blendF->setValue(QStringLiteral("inputImage"), foreground);
        f.blendF->setValue(QStringLiteral("inputBackgroundImage"), background);
        // The mask is a uniform red at alpha p2, identical at every pixel, so the mix does not
        // vary across the picture.
        f.blendF->setValue(QStringLiteral("inputMaskImage"), FilterImage::constantColor(hueColor(1.0, p2)));
        // Cropping to the union keeps both pictures whole when their sizes differ.
        out = FilterContext().render(
            f.blendF->outputImage().cropped(background.extent().united(foreground.extent())));
    }
    if (completion) {
        completion(out);
    }
}

int LoadEffectSweep::binsFromTop(const std::vector<float>& histogram, float total, double position) {
    // Walks from the last bin down, adding counts until the sum exceeds total·position, and
    // returns how many bins were passed. For bins 1, 2, 3, 4 with total 10 and position 0.5, the
    // target is 5: k = 0 gives 4, k = 1 gives 7 > 5, so the result is 1.
    const double target = double(total) * position;
    double sum = 0;
    const int n = static_cast<int>(histogram.size());
    for (int k = 0; k < n; ++k) {
        sum += histogram[size_t(n - 1 - k)];
        if (sum > target) {
            return k;
        }
    }
    return 0;
}

double LoadEffectSweep::alphaFor(double position) {
    // A linear fade-out above FADE_OUT_OPAC reaches 0 at position 1, and a fade-in below
    // FADE_IN_OPAC rises from 0. Between them the result is −1, outside both ramps' range.
    if (position > FADE_OUT_OPAC) {
        return (1 - position) / (1 - FADE_OUT_OPAC);
    }
    if (position < FADE_IN_OPAC) {
        return position / FADE_IN_OPAC;
    }
    return -1;
}

LoadEffectSweep::Step LoadEffectSweep::tick(const std::vector<float>& histogram, float total) {
    // Each tick moves a position by 1/NUMBER. On reaching 0.99 it restarts at 0.01, so a wrapped
    // position never reaches 0 or 1.
    const auto advance = [](double& position) {
        position += 1 / NUMBER;
        if (position >= 0.99) {
            position = 0.01;
        }
    };
    const double n = double(histogram.size());
    advance(intensity);
    currHis1 = binsFromTop(histogram, total, intensity);
    maxInten = std::max(maxInten, intensity);
    Step step;
    if (maxInten > 0.5) {
        advance(intensity2);
        currHis2 = binsFromTop(histogram, total, intensity2);
        step.showLine2 = true;
        step.alpha2 = alphaFor(intensity2);
    }
    step.t1 = n > 0 ? 1 - currHis1 / n : 1;
    step.t2 = n > 0 ? 1 - currHis2 / n : 1;
    step.alpha1 = alphaFor(intensity);
    return step;
}

} // namespace imaging
