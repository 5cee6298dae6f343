// The registration table: every filter's name, inputs with their published defaults, and how its output
// graph is built. Adding a filter is one entry here.
#include "platform/filters/Filter.h"

#include "platform/filters/FilterGraph.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace platform {

using namespace platform::filters;

// Always a Number, even for NaN or infinity; setValue is where non-finite numbers are refused.
FilterValue::FilterValue(double number)
    : m_kind(Kind::Number)
    , m_number(number) {}
// A null image becomes a None value, the same kind as an unset image input.
FilterValue::FilterValue(const FilterImage& image)
    : m_kind(image.isNull() ? Kind::None : Kind::Image)
    , m_image(image) {}
// An invalid colour becomes None, which setValue refuses for a colour input.
FilterValue::FilterValue(const QColor& color)
    : m_kind(color.isValid() ? Kind::Color : Kind::None)
    , m_color(color) {}

FilterValue FilterValue::vector(QList<double> components) {
    FilterValue v;
    v.m_kind = Kind::Vector;
    v.m_vector = std::move(components);
    return v;
}

FilterValue FilterValue::rect(const QRect& rect) {
    // Four components in the order x, y, width, height, as inputExtent reads them.
    return vector({double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())});
}

double FilterValue::component(int i, double fallback) const {
    // Any non-vector value or out-of-range index, negative included, gives the fallback.
    return m_kind == Kind::Vector && i >= 0 && i < m_vector.size() ? m_vector[i] : fallback;
}

// Images compare by node identity, so two separately built graphs with equal pixels are unequal.
bool FilterValue::operator==(const FilterValue& other) const {
    if (m_kind != other.m_kind) {
        return false;
    }
    switch (m_kind) {
    case Kind::None:
        // Two unset values compare equal.
        return true;
    case Kind::Number:
        return m_number == other.m_number;
    case Kind::Vector:
        return m_vector == other.m_vector;
    case Kind::Image:
        return m_image.node() == other.m_image.node();
    case Kind::Color:
        return m_color == other.m_color;
    }
    return false;
}

// One registry entry: the name, the inputs in their fixed order, and the function that builds the
// output graph from a filter's current values.
struct Filter::Descriptor {
    struct Input {
        QString key;
        FilterValue::Kind kind;
        FilterValue fallback;
    };
    QString name;
    QList<Input> inputs;
    std::function<FilterImage(const Filter&)> build;

    // Linear search with the first match winning; the index is also the position in
    // Filter::m_values.
    int indexOf(const QString& key) const {
        for (int i = 0; i < inputs.size(); ++i) {
            if (inputs[i].key == key) {
                return i;
            }
        }
        return -1;
    }
};

namespace {

using Kind = FilterValue::Kind;
using Input = Filter::Descriptor::Input;

// Shared by every filter that takes a main or background image, and the default key for image()
// and img().
const QString kImage = QStringLiteral("inputImage");
const QString kBackground = QStringLiteral("inputBackgroundImage");

// Image inputs default to None, so a fresh filter has no input image.
Input image(const QString& key = kImage) {
    return {key, Kind::Image, FilterValue()};
}
Input number(const char* key, double fallback) {
    return {QLatin1String(key), Kind::Number, FilterValue(fallback)};
}
Input vector(const char* key, QList<double> fallback) {
    return {QLatin1String(key), Kind::Vector, FilterValue::vector(std::move(fallback))};
}

// A missing or non-number value reads as 0.
double num(const Filter& f, const char* key) {
    return f.value(QLatin1String(key)).toNumber();
}
FilterImage img(const Filter& f, const QString& key = kImage) {
    return f.value(key).toImage();
}

// Null input gives a null image; a null op means the parameters are the identity, so the input
// image is returned with no extra node.
FilterImage point(const Filter& f, PointOpPtr op) {
    const FilterImage input = img(f);
    if (input.isNull()) {
        return {};
    }
    return op ? pointImage(input, std::move(op)) : input;
}

// Built once on first use and kept for the process; each Filter holds a reference to its entry,
// which the static lifetime keeps valid.
const QList<Filter::Descriptor>& registry() {
    static const QList<Filter::Descriptor> table = {
        {QStringLiteral("CIExposureAdjust"),
         {image(), number("inputEV", 0)},
         [](const Filter& f) {
             const double ev = num(f, "inputEV");
             // An exposure of 0 returns the input image itself.
             return point(f, ev == 0 ? nullptr : exposureOp(ev));
         }},
        {QStringLiteral("CIColorControls"),
         {image(), number("inputSaturation", 1), number("inputBrightness", 0), number("inputContrast", 1)},
         [](const Filter& f) {
             const double s = num(f, "inputSaturation"), b = num(f, "inputBrightness"),
                          c = num(f, "inputContrast");
             // As with the other point filters here, parameters equal to the defaults skip the
             // operation: saturation 1, brightness 0 and contrast 1 together.
             return point(f, s == 1 && b == 0 && c == 1 ? nullptr : colorControlsOp(s, b, c));
         }},
        {QStringLiteral("CIVibrance"),
         {image(), number("inputAmount", 0)},
         [](const Filter& f) {
             const double amount = num(f, "inputAmount");
             return point(f, amount == 0 ? nullptr : vibranceOp(amount));
         }},
        {QStringLiteral("CIHighlightShadowAdjust"),
         {image(), number("inputRadius", 0), number("inputShadowAmount", 0),
          number("inputHighlightAmount", 1)},
         [](const Filter& f) {
             const double s = num(f, "inputShadowAmount"), h = num(f, "inputHighlightAmount");
             // A highlight amount of 1 or more with shadow amount 0 is treated as identity.
             return point(f, s == 0 && h >= 1 ? nullptr : highlightShadowOp(s, h));
         }},
        {QStringLiteral("CISharpenLuminance"),
         {image(), number("inputSharpness", 0.4), number("inputRadius", 1.69)},
         [](const Filter& f) {
             const FilterImage input = img(f);
             // A null input is returned unchanged, so no graph node is built for it.
             return input.isNull()
                        ? input
                        : sharpenLuminanceImage(input, num(f, "inputSharpness"), num(f, "inputRadius"));
         }},
        {QStringLiteral("CITemperatureAndTint"),
         {image(), vector("inputNeutral", {6500, 0}), vector("inputTargetNeutral", {6500, 0})},
         [](const Filter& f) {
             const FilterValue n = f.value(QStringLiteral("inputNeutral"));
             const FilterValue t = f.value(QStringLiteral("inputTargetNeutral"));
             // Fallbacks match the published defaults, so a vector with fewer components reads the
             // missing ones as 6500 and 0.
             const double nt = n.component(0, 6500), nn = n.component(1, 0);
             const double tt = t.component(0, 6500), tn = t.component(1, 0);
             return point(f, nt == tt && nn == tn ? nullptr : temperatureAndTintOp(nt, nn, tt, tn));
         }},
        {QStringLiteral("CIAreaHistogram"),
         {image(), vector("inputExtent", {0, 0, 640, 80}), number("inputScale", 1), number("inputCount", 64)},
         [](const Filter& f) {
             const FilterValue e = f.value(QStringLiteral("inputExtent"));
             // Origin rounds down and size rounds up: {0.5, 1.2, 10.1, 3} gives QRect(0, 1, 11,
             // 3).
             const QRect area(int(std::floor(e.component(0))), int(std::floor(e.component(1))),
                              int(std::ceil(e.component(2))), int(std::ceil(e.component(3))));
             // Clamped before rounding: 0 gives 1, 64.4 gives 64, 5000 gives 2048.
             const int count = int(std::lround(std::clamp(num(f, "inputCount"), 1.0, 2048.0)));
             return areaHistogramImage(img(f), area, count, num(f, "inputScale"));
         }},
        {QStringLiteral("CIColorThreshold"),
         {image(), number("inputThreshold", 0.5)},
         [](const Filter& f) { return point(f, colorThresholdOp(num(f, "inputThreshold"))); }},
        {QStringLiteral("CIMaskToAlpha"),
         {image()},
         [](const Filter& f) { return point(f, maskToAlphaOp()); }},
        {QStringLiteral("CIGaussianBlur"),
         {image(), number("inputRadius", 10)},
         [](const Filter& f) {
             const FilterImage input = img(f);
             return input.isNull() ? input : gaussianBlurImage(input, num(f, "inputRadius"));
         }},
        {QStringLiteral("CIBloom"),
         {image(), number("inputRadius", 10), number("inputIntensity", 0.5)},
         [](const Filter& f) {
             const FilterImage input = img(f);
             return input.isNull() ? input
                                   : bloomImage(input, num(f, "inputRadius"), num(f, "inputIntensity"));
         }},
        {QStringLiteral("CISourceOverCompositing"),
         {image(), image(kBackground)},
         [](const Filter& f) { return compositeImage(Composite::SourceOver, img(f), img(f, kBackground)); }},
        {QStringLiteral("CISourceInCompositing"),
         {image(), image(kBackground)},
         [](const Filter& f) { return compositeImage(Composite::SourceIn, img(f), img(f, kBackground)); }},
        {QStringLiteral("CISourceOutCompositing"),
         {image(), image(kBackground)},
         [](const Filter& f) { return compositeImage(Composite::SourceOut, img(f), img(f, kBackground)); }},
        {QStringLiteral("CIBlendWithAlphaMask"),
         {image(), image(kBackground), image(QStringLiteral("inputMaskImage"))},
         [](const Filter& f) {
             return blendWithAlphaMaskImage(img(f), img(f, kBackground),
                                            img(f, QStringLiteral("inputMaskImage")));
         }},
        // No published default colour was found; opaque black is the neutral choice.
        {QStringLiteral("CIConstantColorGenerator"),
         {{QStringLiteral("inputColor"), Kind::Color, FilterValue(QColor(0, 0, 0, 255))}},
         [](const Filter& f) {
             // Takes no image, so its output never depends on an input image.
             return FilterImage::constantColor(f.value(QStringLiteral("inputColor")).toColor());
         }},
    };
    return table;
}

} // namespace

Filter::Filter(const Descriptor& descriptor)
    : m_descriptor(descriptor) {
    // Fills one value per input, so value and setValue can index m_values directly.
    setDefaults();
}
Filter::~Filter() = default;

// Linear scan of the registry; each call makes a new filter with its own values. The shared_ptr is
// built from new because the constructor is private.
std::shared_ptr<Filter> Filter::named(const QString& name) {
    for (const Descriptor& d : registry()) {
        if (d.name == name) {
            return std::shared_ptr<Filter>(new Filter(d));
        }
    }
    return nullptr;
}

QStringList Filter::names() {
    QStringList out;
    for (const Descriptor& d : registry()) {
        // In registry order.
        out.append(d.name);
    }
    return out;
}

QString Filter::name() const {
    return m_descriptor.name;
}

QStringList Filter::inputKeys() const {
    QStringList out;
    for (const Descriptor::Input& input : m_descriptor.inputs) {
        out.append(input.key);
    }
    return out;
}

void Filter::setDefaults() {
    // Rebuilds m_values in descriptor order, keeping m_values[i] paired with inputs[i] as value
    // and setValue require.
    m_values.clear();
    for (const Descriptor::Input& input : m_descriptor.inputs) {
        m_values.append(input.fallback);
    }
}

FilterValue Filter::value(const QString& key) const {
    const int i = m_descriptor.indexOf(key);
    return i < 0 ? FilterValue() : m_values[i];
}

bool Filter::setValue(const QString& key, const FilterValue& value) {
    const int i = m_descriptor.indexOf(key);
    if (i < 0) {
        return false;
    }
    // Clearing an image input is allowed; anything else must be of the input's kind.
    if (value.kind() != m_descriptor.inputs[i].kind &&
        !(value.kind() == Kind::None && m_descriptor.inputs[i].kind == Kind::Image)) {
        // Only kinds are compared; a vector input accepts any number of components, and
        // component() supplies fallbacks for missing ones.
        return false;
    }
    // Rejects NaN and ±infinity: setValue("inputEV", NaN) returns false and keeps the old value.
    if (value.kind() == Kind::Number && !std::isfinite(value.toNumber())) {
        return false;
    }
    m_values[i] = value;
    return true;
}

// Runs the descriptor's build on every call, so each call makes a new graph from the values at
// that moment.
FilterImage Filter::outputImage() const {
    return m_descriptor.build(*this);
}

} // namespace platform
