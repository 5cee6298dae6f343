/*
 * Tests the filter registry and the render context that turns filter outputs into pictures. Each
 * test looks a filter up by name, feeds it an input image and keyed values, then renders the
 * output either as an 8-bit picture or as a float RGBA buffer through FilterContext. The tests
 * cover registry names, keys and defaults, neutral settings that leave a picture unchanged, colour
 * formulas, extent growth under blurs, Porter-Duff compositing, histogram bins, and agreement
 * between the fast and reference render paths. The file-local helpers build a deterministic
 * picture, assemble a filter in one call, and compare pictures channel by channel.
 */
#include "platform/filters/Filter.h"
#include "platform/filters/CachedImage.h"
#include "platform/filters/ColorMath.h"
#include "platform/filters/FilterContext.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using platform::Filter;
using platform::FilterContext;
using platform::FilterImage;
using platform::FilterValue;

namespace {

// The input-image key that make() sets on every filter; the registry test also expects it first in
// inputKeys().
const QString kImage = QStringLiteral("inputImage");
const QString kBackground = QStringLiteral("inputBackgroundImage");

// Hostile but deterministic: full range ramps, pure primaries, black and white blocks.
QImage fixture(int width = 48, int height = 40) {
    // Starts from a gradient and stamps four 8×8 corner blocks over it, so ramps, pure colours and
    // both extremes appear in one picture.
    QImage picture = testsupport::gradientPicture(width, height);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            picture.setPixel(x, y, qRgb(255, 0, 0));
            // With the default 48×40 size, the black block spans x 40..47 and the two bottom
            // blocks span y 32..39.
            picture.setPixel(width - 1 - x, y, qRgb(0, 0, 0));
            picture.setPixel(x, height - 1 - y, qRgb(255, 255, 255));
            picture.setPixel(width - 1 - x, height - 1 - y, qRgb(0, 40, 255));
        }
    }
    return picture;
}

// Builds a filter in one call, so each test reads as a name, its settings and an input.
std::shared_ptr<Filter> make(const char* name,
                             std::initializer_list<std::pair<const char*, FilterValue>> values,
                             const FilterImage& input) {
    auto filter = Filter::named(QLatin1String(name));
    EXPECT_TRUE(filter) << name;
    // The input image is set before the keyed values, and its return value is not checked.
    filter->setValue(kImage, input);
    for (const auto& [key, value] : values) {
        // Each keyed value is expected to be accepted, so a misspelt key or a value of the wrong
        // kind fails with the filter name and key in the message.
        EXPECT_TRUE(filter->setValue(QLatin1String(key), value)) << name << " " << key;
    }
    return filter;
}

// Largest difference of any channel, first differing pixel reported.
int maxDifference(const QImage& a, const QImage& b, QString* where = nullptr) {
    // A size mismatch gives 1000, which is above any real channel difference (at most 255), so
    // every tolerance check fails.
    if (a.size() != b.size()) {
        return 1000;
    }
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The worst difference over all four channels, alpha included.
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            // The strict comparison keeps the first pixel in row order that reached the final
            // worst difference as the reported location.
            if (d > worst) {
                worst = d;
                if (where) {
                    *where = QStringLiteral("(%1, %2): %3 vs %4").arg(x).arg(y).arg(p, 8, 16).arg(q, 8, 16);
                }
            }
        }
    }
    return worst;
}

// Renders a single pixel as floats. The tests read these values as linear-light RGBA, in the order
// red, green, blue, alpha.
std::array<float, 4> linearAt(const FilterImage& image, int x, int y) {
    const auto px = FilterContext().renderFloat(image, QRect(x, y, 1, 1));
    return {px[0], px[1], px[2], px[3]};
}

} // namespace

TEST(Filter, RegistryKnowsTheNamesKeysAndDefaults) {
    // An unknown name gives a null filter rather than a default one.
    EXPECT_EQ(Filter::named(QStringLiteral("CINoSuchFilter")), nullptr);
    EXPECT_EQ(Filter::names().size(), 16);
    auto controls = Filter::named(QStringLiteral("CIColorControls"));
    // Keys come in a fixed order, with the image key first.
    EXPECT_EQ(controls->inputKeys(),
              (QStringList{kImage, QStringLiteral("inputSaturation"), QStringLiteral("inputBrightness"),
                           QStringLiteral("inputContrast")}));
    struct Default {
        const char* filter;
        const char* key;
        double value;
    };
    // Each default is read with -99 as the fallback, so a missing or non-numeric value cannot pass
    // by accident.
    for (const Default& d :
         {Default{"CIExposureAdjust", "inputEV", 0}, Default{"CIColorControls", "inputContrast", 1},
          Default{"CIColorControls", "inputSaturation", 1}, Default{"CIVibrance", "inputAmount", 0},
          Default{"CIHighlightShadowAdjust", "inputHighlightAmount", 1},
          Default{"CIHighlightShadowAdjust", "inputShadowAmount", 0},
          Default{"CISharpenLuminance", "inputSharpness", 0.4},
          Default{"CISharpenLuminance", "inputRadius", 1.69}, Default{"CIGaussianBlur", "inputRadius", 10},
          Default{"CIBloom", "inputIntensity", 0.5}, Default{"CIAreaHistogram", "inputCount", 64},
          Default{"CIColorThreshold", "inputThreshold", 0.5}}) {
        EXPECT_EQ(Filter::named(QLatin1String(d.filter))->value(QLatin1String(d.key)).toNumber(-99), d.value)
            << d.filter << " " << d.key;
    }
    auto temperature = Filter::named(QStringLiteral("CITemperatureAndTint"));
    // The target neutral defaults to (6500, 0), the same value that the temperature test expects
    // to leave grey unchanged.
    EXPECT_EQ(temperature->value(QStringLiteral("inputTargetNeutral")), FilterValue::vector(6500, 0));

    // Wrong kinds and unknown keys change nothing; setDefaults undoes what was set.
    EXPECT_FALSE(controls->setValue(QStringLiteral("inputSaturation"), FilterValue::vector(1, 2)));
    EXPECT_FALSE(controls->setValue(QStringLiteral("inputNoSuchKey"), 1.0));
    // NaN is refused even though it is a number.
    EXPECT_FALSE(controls->setValue(QStringLiteral("inputSaturation"), std::nan("")));
    EXPECT_TRUE(controls->setValue(QStringLiteral("inputSaturation"), 0.25));
    // setDefaults brings saturation back from 0.25 to its default of 1.
    controls->setDefaults();
    EXPECT_EQ(controls->value(QStringLiteral("inputSaturation")).toNumber(), 1.0);
    // No input image, no output.
    EXPECT_TRUE(controls->outputImage().isNull());
}

TEST(Filter, NeutralSettingsLeaveThePictureUnchanged) {
    const QImage picture = fixture();
    const FilterImage source = FilterImage::fromPicture(picture);
    // A constant colour has an endless extent (see the unrenderable test). Cropping it to the
    // source keeps a composite's extent equal to the source's.
    const FilterImage transparent = FilterImage::constantColor(QColor(0, 0, 0, 0)).cropped(source.extent());
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, FilterValue>> values;
    };
    const Case cases[] = {
        {"CIExposureAdjust", {}},
        {"CIColorControls", {}},
        {"CIVibrance", {}},
        {"CIHighlightShadowAdjust", {}},
        {"CISharpenLuminance", {{"inputSharpness", 0.0}}},
        {"CITemperatureAndTint", {}},
        {"CITemperatureAndTint",
         {{"inputNeutral", FilterValue::vector(4000, 20)},
          {"inputTargetNeutral", FilterValue::vector(4000, 20)}}},
        {"CIGaussianBlur", {{"inputRadius", 0.0}}},
        {"CIBloom", {{"inputIntensity", 0.0}}},
        {"CISourceOverCompositing", {{"inputBackgroundImage", transparent}}},
        {"CIBlendWithAlphaMask",
         {{"inputBackgroundImage", transparent}, {"inputMaskImage", FilterImage::constantColor(Qt::white)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto filter = make(c.name, c.values, source);
        const FilterImage out = filter->outputImage();
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(out.extent(), source.extent());
        QString where;
        // The rendered output is compared against the premultiplied form of the picture. The
        // tolerance of one level allows for rounding in the decode and encode round trip.
        EXPECT_LE(maxDifference(FilterContext().render(out),
                                picture.convertToFormat(QImage::Format_ARGB32_Premultiplied), &where),
                  1)
            << where.toStdString();
    }
}

TEST(Filter, ColourMathsMeetsItsDefinitions) {
    // One opaque pixel of known linear value: sRGB 128 → linear 0.2158605.
    QImage grey(1, 1, QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    const FilterImage source = FilterImage::fromPicture(grey);
    // g is about 0.2158605, so the exposure step below should give about 0.4317.
    const float g = float(platform::filters::math::srgbToLinear(128 / 255.0));

    // Exposure +1 doubles linear values.
    auto px = linearAt(make("CIExposureAdjust", {{"inputEV", 1.0}}, source)->outputImage(), 0, 0);
    // EV 1 multiplies the linear value by 2^1, while alpha stays at 1.
    EXPECT_NEAR(px[0], 2 * g, 1e-5);
    EXPECT_EQ(px[3], 1.0f);

    // Saturation 0 gives the grey of the pixel's Rec. 709 luma.
    QImage colour(1, 1, QImage::Format_RGB32);
    colour.fill(qRgb(200, 60, 20));
    const FilterImage coloured = FilterImage::fromPicture(colour);
    const auto c = linearAt(coloured, 0, 0);
    // The Rec. 709 weights are applied to the linear channels, not to the encoded ones.
    const float luma = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
    px = linearAt(make("CIColorControls", {{"inputSaturation", 0.0}}, coloured)->outputImage(), 0, 0);
    EXPECT_NEAR(px[0], luma, 1e-5);
    EXPECT_NEAR(px[1], luma, 1e-5);
    EXPECT_NEAR(px[2], luma, 1e-5);

    // Contrast pivots at encoded mid grey: 0.5 encoded stays, darker goes darker, lighter lighter.
    QImage ramp(3, 1, QImage::Format_RGB32);
    ramp.setPixel(0, 0, qRgb(64, 64, 64));
    ramp.setPixel(1, 0, qRgb(128, 128, 128));
    ramp.setPixel(2, 0, qRgb(192, 192, 192));
    const QImage contrasted = FilterContext().render(
        make("CIColorControls", {{"inputContrast", 1.5}}, FilterImage::fromPicture(ramp))->outputImage());
    EXPECT_NEAR(qRed(contrasted.pixel(1, 0)), 128, 1);
    // With contrast 1.5 around 128, the value 64 becomes 128 - 1.5 × 64 = 32 and the value 192
    // becomes 224.
    EXPECT_NEAR(qRed(contrasted.pixel(0, 0)), 128 - 1.5 * 64, 1);
    EXPECT_NEAR(qRed(contrasted.pixel(2, 0)), 128 + 1.5 * 64, 1);
    // Brightness adds to the encoded value.
    const QImage brighter = FilterContext().render(
        make("CIColorControls", {{"inputBrightness", 0.2}}, FilterImage::fromPicture(ramp))->outputImage());
    // Brightness 0.2 adds 0.2 × 255 = 51 encoded levels, so 64 becomes about 115.
    EXPECT_NEAR(qRed(brighter.pixel(0, 0)), 64 + 51, 1);
}

TEST(Filter, TemperatureAndTintMoveTheWhiteTheRightWay) {
    QImage grey(1, 1, QImage::Format_RGB32);
    grey.fill(qRgb(150, 150, 150));
    const FilterImage source = FilterImage::fromPicture(grey);
    auto at = [&](double temperature, double tint) {
        const FilterImage out = make("CITemperatureAndTint",
                                     {{"inputTargetNeutral", FilterValue::vector(temperature, tint)}}, source)
                                    ->outputImage();
        // A 1×1 output, so the rendered picture has just the one pixel.
        return FilterContext().render(out).pixel(0, 0);
    };
    const QRgb same = at(6500, 0);
    // The mask drops alpha, so only the colour channels are compared.
    EXPECT_EQ(same & 0xffffff, grey.pixel(0, 0) & 0xffffff);
    const QRgb warm = at(2500, 0); // a lower target temperature warms
    EXPECT_GT(qRed(warm), qRed(same) + 10);
    EXPECT_LT(qBlue(warm), qBlue(same) - 10);
    const QRgb cool = at(10500, 0);
    EXPECT_GT(qBlue(cool), qBlue(same) + 5);
    EXPECT_LT(qRed(cool), qRed(same) - 5);
    const QRgb magenta = at(6500, -160); // a negative target tint turns magenta
    // Magenta means green falls below both red and blue.
    EXPECT_LT(qGreen(magenta), qRed(magenta) - 5);
    EXPECT_LT(qGreen(magenta), qBlue(magenta) - 5);
    const QRgb green = at(6500, 160);
    EXPECT_GT(qGreen(green), qRed(green) + 5);
}

TEST(Filter, BlurAndBloomGrowTheExtentAndClampKeepsEdges) {
    QImage white(20, 10, QImage::Format_RGB32);
    white.fill(Qt::white);
    const FilterImage source = FilterImage::fromPicture(white);
    for (const char* name : {"CIGaussianBlur", "CIBloom"}) {
        SCOPED_TRACE(name);
        const FilterImage out = make(name, {{"inputRadius", 2.0}}, source)->outputImage();
        // Radius 2 grows the 20×10 extent by 6 on each side, giving 32×22 with its origin at (-6,
        // -6).
        EXPECT_EQ(out.extent(), QRect(-6, -6, 32, 22)); // 3σ on every side
    }
    // Unclamped, the edge fades towards transparent; clamped and cropped back, it stays white.
    const FilterImage faded = make("CIGaussianBlur", {{"inputRadius", 2.0}}, source)->outputImage();
    // Without clamping, the corner pixel averages in transparency from outside the extent, so its
    // alpha falls below 200.
    EXPECT_LT(qAlpha(FilterContext().render(faded.cropped(source.extent())).pixel(0, 0)), 200);
    const FilterImage kept =
        make("CIGaussianBlur", {{"inputRadius", 2.0}}, source.clampedToExtent())->outputImage();
    // Clamping makes the input endless, and the blur keeps it endless.
    EXPECT_TRUE(kept.isInfinite());
    EXPECT_TRUE(FilterContext().render(kept).isNull()); // an endless image has no whole extent to render
    const QImage inside = FilterContext().render(kept.cropped(source.extent()));
    // Cropped back to the source extent, the clamped blur stays fully white and opaque at the
    // corner.
    EXPECT_EQ(inside.pixel(0, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(inside.size(), white.size());
    // Bloom of a uniform white stays white and opaque (screen never exceeds 1).
    const QImage bloom = FilterContext().render(
        make("CIBloom", {{"inputRadius", 2.0}, {"inputIntensity", 1.0}}, source.clampedToExtent())
            ->outputImage()
            .cropped(source.extent()));
    // Checked at the centre pixel of the 20×10 picture.
    EXPECT_EQ(bloom.pixel(10, 5), qRgba(255, 255, 255, 255));
}

TEST(Filter, CompositingFollowsPorterDuff) {
    // Source: left half opaque red, right half transparent. Background: top half opaque blue.
    QImage s(4, 4, QImage::Format_ARGB32);
    s.fill(Qt::transparent);
    QImage d(4, 4, QImage::Format_ARGB32);
    d.fill(Qt::transparent);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            if (x < 2) {
                s.setPixel(x, y, qRgba(255, 0, 0, 255));
            }
            if (y < 2) {
                d.setPixel(x, y, qRgba(0, 0, 255, 255));
            }
        }
    }
    // Source is red in columns 0–1 and background is blue in rows 0–1, so each quadrant tests a
    // different overlap.
    const FilterImage source = FilterImage::fromPicture(s), background = FilterImage::fromPicture(d);
    auto composite = [&](const char* name) {
        return FilterContext().render(
            make(name, {{"inputBackgroundImage", background}}, source)->outputImage());
    };
    const QImage over = composite("CISourceOverCompositing");
    EXPECT_EQ(over.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(over.pixel(3, 0), qRgba(0, 0, 255, 255));
    // (3, 3) is outside both the source and the background, so source-over leaves it fully
    // transparent.
    EXPECT_EQ(over.pixel(3, 3), 0u);
    const QImage in = composite("CISourceInCompositing");
    // Source-in keeps the source only where the background is opaque: (0, 0) has both, while (0,
    // 3) has no background.
    EXPECT_EQ(in.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(in.pixel(0, 3), 0u);
    const QImage out = composite("CISourceOutCompositing");
    // Source-out is the reverse: it keeps the source only where there is no background.
    EXPECT_EQ(out.pixel(0, 0), 0u);
    EXPECT_EQ(out.pixel(0, 3), qRgba(255, 0, 0, 255));

    // Blend through a half-transparent mask: half of each, in linear light.
    auto blend =
        make("CIBlendWithAlphaMask",
             {{"inputBackgroundImage", FilterImage::constantColor(Qt::black).cropped(QRect(0, 0, 4, 4))},
              {"inputMaskImage", FilterImage::constantColor(QColor(255, 255, 255, 128))}},
             FilterImage::constantColor(Qt::white).cropped(QRect(0, 0, 4, 4)));
    const auto mixed = linearAt(blend->outputImage(), 1, 1);
    // Mask alpha 128 weights white (linear 1) against black (linear 0), giving 128/255 ≈ 0.502 in
    // linear light.
    EXPECT_NEAR(mixed[0], 128 / 255.0, 1e-3);

    // Threshold and mask-to-alpha: strictly above the level, white where light.
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(100, 100, 100)); // linear 0.127
    two.setPixel(1, 0, qRgb(250, 250, 250)); // linear 0.956
    // With a level of 0.5, linear 0.127 becomes black and linear 0.956 becomes white.
    // mask-to-alpha then turns black into fully transparent and white into opaque white.
    auto threshold = make("CIColorThreshold", {{"inputThreshold", 0.5}}, FilterImage::fromPicture(two));
    auto alpha = make("CIMaskToAlpha", {}, threshold->outputImage());
    const QImage mask = FilterContext().render(alpha->outputImage());
    EXPECT_EQ(mask.pixel(0, 0), 0u);
    EXPECT_EQ(mask.pixel(1, 0), qRgba(255, 255, 255, 255));
}

TEST(Filter, AreaHistogramCountsIntoBins) {
    // 10 pixels: 6 black, 3 white, 1 at linear ~0.5 (sRGB 188).
    QImage picture(10, 1, QImage::Format_RGB32);
    for (int x = 0; x < 10; ++x) {
        picture.setPixel(x, 0, x < 6 ? qRgb(0, 0, 0) : x < 9 ? qRgb(255, 255, 255) : qRgb(188, 188, 188));
    }
    const FilterImage source = FilterImage::fromPicture(picture);
    // Four bins each cover a quarter of 0..1. Each bin holds the fraction of pixels times the
    // scale: 6 of the 10 pixels are black, so bin 0 gets 0.6 × 2 = 1.2.
    auto histogram = make(
        "CIAreaHistogram",
        {{"inputExtent", FilterValue::rect(QRect(0, 0, 10, 1))}, {"inputCount", 4.0}, {"inputScale", 2.0}},
        source);
    const FilterImage out = histogram->outputImage();
    EXPECT_EQ(out.extent(), QRect(0, 0, 4, 1));
    const auto bins = FilterContext().renderFloat(out, out.extent());
    // The buffer holds four bins of RGBA floats, indexed as bin × 4 + channel.
    ASSERT_EQ(bins.size(), 16u);
    EXPECT_NEAR(bins[0 * 4 + 1], 2 * 0.6, 1e-6); // green channel, bin 0
    EXPECT_NEAR(bins[1 * 4 + 1], 0.0, 1e-6);
    EXPECT_NEAR(bins[2 * 4 + 1], 2 * 0.1, 1e-6); // 0.5 … 0.75
    EXPECT_NEAR(bins[3 * 4 + 1], 2 * 0.3, 1e-6); // 1.0 falls in the last bin
    // Every pixel's alpha is 1, so the full 10/10 × 2 = 2.0 falls into the last bin and none into
    // bin 0.
    EXPECT_NEAR(bins[0 * 4 + 3], 0.0, 1e-6);     // alpha 1 everywhere
    EXPECT_NEAR(bins[3 * 4 + 3], 2.0, 1e-6);
    // Same in the reference path.
    EXPECT_EQ(FilterContext(FilterContext::Options{1, true}).renderFloat(out, out.extent()), bins);
}

// The fast path (fused strips over both cores) against the plain reference, on graphs of each kind.
TEST(FilterContext, FastPathMatchesReferenceAndIgnoresThreadCount) {
    // 150×140 is large enough for the fast path to split the picture into more than one strip.
    const QImage picture = fixture(150, 140); // more than one strip
    const FilterImage source = FilterImage::fromPicture(picture);

    // A six-filter chain of colour adjustments and sharpening, each step fed the previous step's
    // output.
    auto temperature =
        make("CITemperatureAndTint", {{"inputTargetNeutral", FilterValue::vector(5200, -40)}}, source);
    auto exposure = make("CIExposureAdjust", {{"inputEV", 0.6}}, temperature->outputImage());
    auto tone = make("CIHighlightShadowAdjust", {{"inputShadowAmount", 0.4}, {"inputHighlightAmount", 0.6}},
                     exposure->outputImage());
    auto controls = make("CIColorControls",
                         {{"inputSaturation", 1.3}, {"inputContrast", 1.4}, {"inputBrightness", -0.05}},
                         tone->outputImage());
    auto vibrance = make("CIVibrance", {{"inputAmount", 0.8}}, controls->outputImage());
    auto sharpen = make("CISharpenLuminance", {{"inputSharpness", 1.2}}, vibrance->outputImage());

    QImage translucent = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y) {
        // The left 40 columns get alpha x × 6 (0..234), so premultiplication is exercised through
        // the chain.
        for (int x = 0; x < 40; ++x) {
            const QRgb p = translucent.pixel(x, y);
            translucent.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), x * 6));
        }
    }
    const FilterImage grey =
        make("CIColorControls", {{"inputSaturation", 0.0}}, FilterImage::fromPicture(translucent))
            ->outputImage();
    auto blur = make("CIGaussianBlur", {{"inputRadius", 3.0}}, grey);
    // The blur is cropped back to the source before the threshold, so the chain stays finite.
    auto threshold =
        make("CIColorThreshold", {{"inputThreshold", 0.3}}, blur->outputImage().cropped(source.extent()));
    auto mask = make("CIMaskToAlpha", {}, threshold->outputImage());
    auto bloom = make("CIBloom", {{"inputRadius", 4.0}, {"inputIntensity", 1.0}}, mask->outputImage());
    // The constant colour is endless, and source-in limits it to where the cropped bloom has
    // alpha.
    auto colour = make("CISourceInCompositing",
                       {{"inputBackgroundImage", bloom->outputImage().cropped(source.extent())}},
                       FilterImage::constantColor(QColor::fromHsvF(0.3, 1, 1)));
    auto over =
        make("CISourceOverCompositing", {{"inputBackgroundImage", FilterImage::fromPicture(translucent)}},
             colour->outputImage());

    // Shadows alone take the tabulated path; with highlights the curve is computed per pixel.
    auto shadows = make("CIHighlightShadowAdjust", {{"inputShadowAmount", -0.6}}, exposure->outputImage());
    auto flat =
        make("CIColorControls", {{"inputContrast", 0.6}, {"inputBrightness", 0.1}}, shadows->outputImage());

    struct Graph {
        const char* name;
        FilterImage image;
        int tolerance;
    };
    for (const Graph& g :
         {Graph{"adjustment chain", sharpen->outputImage(), 1}, Graph{"contour glow", over->outputImage(), 1},
          Graph{"translucent blur", blur->outputImage(), 1},
          Graph{"shadows and flat contrast", flat->outputImage(), 1}}) {
        SCOPED_TRACE(g.name);
        // The second option picks the reference path. The first is 1, 2 or 5 in the runs below,
        // and the outputs must be identical across them.
        const QImage reference = FilterContext(FilterContext::Options{1, true}).render(g.image);
        const QImage one = FilterContext(FilterContext::Options{1, false}).render(g.image);
        const QImage two = FilterContext(FilterContext::Options{2, false}).render(g.image);
        const QImage many = FilterContext(FilterContext::Options{5, false}).render(g.image);
        ASSERT_FALSE(reference.isNull());
        QString where;
        // The fast path may differ from the reference by one level of rounding.
        EXPECT_LE(maxDifference(one, reference, &where), g.tolerance) << where.toStdString();
        // Equality here is exact: the number passed as the first option must not change a single
        // pixel.
        EXPECT_EQ(one, two);
        EXPECT_EQ(one, many);
    }
}

// Wide blurs and glows of thin lines, the loading effect's case: the fast path skips empty blocks and blurs
// equal planes once, and must still give the full convolution — at the grown extent's edges, for a clamped
// input, and whichever rectangle (so strip or tile) a pixel is rendered in.
TEST(FilterContext, WideBlurAndBloomOfThinLinesMatchTheReference) {
    // A white diagonal and a coloured ring on transparency (the white one has r = g = b = a, the ring not).
    QImage lines(130, 90, QImage::Format_ARGB32);
    lines.fill(Qt::transparent);
    for (int i = 0; i < 90; ++i) {
        // A full-alpha diagonal with a half-alpha line next to it. Both lines have equal RGB
        // values, but only the first has alpha equal to them.
        lines.setPixel(i + 20, i, qRgba(255, 255, 255, 255));
        lines.setPixel(i + 21, i, qRgba(255, 255, 255, 128));
    }
    for (int a = 0; a < 360; ++a) {
        const double t = a * M_PI / 180;
        // A ring of radius 25 centred at (95, 45), so it spans x 70..120 and y 20..70, inside the
        // 130×90 picture.
        lines.setPixel(95 + int(25 * std::cos(t)), 45 + int(25 * std::sin(t)), qRgba(200, 60, 30, 220));
    }
    const FilterImage source = FilterImage::fromPicture(lines);
    // Saturation 0 followed by mask-to-alpha gives the white mask that the bloom and the cached
    // blur start from.
    const FilterImage white =
        make("CIMaskToAlpha", {}, make("CIColorControls", {{"inputSaturation", 0.0}}, source)->outputImage())
            ->outputImage();

    struct Case {
        const char* name;
        FilterImage image;
    };
    std::vector<Case> cases;
    // Two wide radii, each run through four graphs: a plain blur, a bloom of the mask, a blur of
    // the cached mask, and a clamped bloom.
    for (double radius : {10.0, 15.0}) {
        cases.push_back({"blur", make("CIGaussianBlur", {{"inputRadius", radius}}, source)->outputImage()});
        cases.push_back(
            {"bloom of the mask",
             make("CIBloom", {{"inputRadius", radius}, {"inputIntensity", 0.7}}, white)->outputImage()});
        cases.push_back(
            {"blur of the cached mask",
             make("CIGaussianBlur", {{"inputRadius", radius}}, platform::cachedImage(white))->outputImage()});
        cases.push_back({"bloom, clamped", make("CIBloom", {{"inputRadius", radius}, {"inputIntensity", 1.0}},
                                                source.clampedToExtent())
                                               ->outputImage()
                                               .cropped(source.extent())});
    }
    const FilterContext fast(FilterContext::Options{1, false});
    const FilterContext plain(FilterContext::Options{1, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect extent = c.image.extent();
        // Reference floats over the full grown extent, used as the baseline for the fast
        // whole-extent render.
        const std::vector<float> reference = plain.renderFloat(c.image, extent);
        const std::vector<float> whole = fast.renderFloat(c.image, extent);
        ASSERT_EQ(whole.size(), reference.size());
        float worst = 0;
        for (size_t i = 0; i < whole.size(); ++i) {
            worst = std::max(worst, std::abs(whole[i] - reference[i]));
        }
        // Float taps against double sums: rounding only.
        EXPECT_LT(worst, 1e-5f);
        // A rectangle at an odd offset, reaching past the extent's corner, gives the same pixels.
        const QRect part(extent.left() + 7, extent.top() + 5, extent.width() - 3, 40);
        const std::vector<float> piece = fast.renderFloat(c.image, part);
        for (int y = part.top(); y < part.top() + 40; ++y) {
            // Columns beyond the extent are skipped, so only pixels present in both renders are
            // compared.
            for (int x = part.left(); x <= std::min(part.right(), extent.right()); ++x) {
                // Both buffers are row-major RGBA, so a pixel's offset is 4 × (row × width +
                // column) in its own rectangle.
                const size_t i = 4 * (size_t(y - part.top()) * part.width() + size_t(x - part.left()));
                const size_t j = 4 * (size_t(y - extent.top()) * extent.width() + size_t(x - extent.left()));
                for (int k = 0; k < 4; ++k) {
                    // The match must be exact: the same pixel must come out identical whichever
                    // rectangle it was rendered in.
                    ASSERT_EQ(piece[i + k], whole[j + k]) << x << "," << y;
                }
            }
        }
    }
}

TEST(FilterContext, UnrenderableImagesGiveNothing) {
    EXPECT_TRUE(FilterImage::fromPicture(QImage()).isNull());
    // A picture of zero width gives a null image, just as a default-constructed picture does.
    EXPECT_TRUE(FilterImage::fromPicture(QImage(0, 3, QImage::Format_RGB32)).isNull());
    EXPECT_TRUE(FilterContext().render(FilterImage()).isNull());
    // A constant colour is endless, so it has no finite extent to render without a rectangle.
    EXPECT_TRUE(FilterContext().render(FilterImage::constantColor(Qt::red)).isNull());
    const FilterImage source = FilterImage::fromPicture(fixture());
    // Cropping to a rectangle outside the picture leaves an empty extent.
    EXPECT_TRUE(FilterContext().render(source.cropped(QRect(500, 500, 5, 5))).isNull()); // empty extent
    // A 32768 × 32768 request is refused and gives a null picture.
    EXPECT_TRUE(FilterContext().render(source, QRect(0, 0, 1 << 15, 1 << 15)).isNull()); // too large
    // Other picture formats are converted once and render the same.
    const QImage rgb888 = fixture().convertToFormat(QImage::Format_RGB888);
    // The RGB888 source must match the RGB32 fixture exactly, with a difference of zero.
    EXPECT_EQ(maxDifference(FilterContext().render(FilterImage::fromPicture(rgb888)),
                            fixture().convertToFormat(QImage::Format_ARGB32_Premultiplied)),
              0);
}
