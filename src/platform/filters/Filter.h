// Image filters created by name, with named parameters and published defaults. A filter holds its
// parameters only; its output image is a snapshot of the graph for the parameters at the time of asking,
// so changing a parameter later never changes an image already handed out.
//
// A Filter is not thread-safe: one thread at a time sets its parameters and reads its output. The images it
// hands out are immutable and may be rendered anywhere.
#pragma once

#include "platform/filters/FilterImage.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// One parameter value: a number, a vector (two components for a neutral point, four for a rectangle
// x, y, width, height), an image or a colour.
class FilterValue {
public:
    enum class Kind { None, Number, Vector, Image, Color };

    FilterValue() = default;
    FilterValue(double number);
    FilterValue(const FilterImage& image);
    FilterValue(const QColor& color);
    static FilterValue vector(QList<double> components);
    static FilterValue vector(double x, double y) { return vector(QList<double>{x, y}); }
    static FilterValue rect(const QRect& rect);

    Kind kind() const { return m_kind; }
    bool isNumber() const { return m_kind == Kind::Number; }
    bool isVector() const { return m_kind == Kind::Vector; }
    double toNumber(double fallback = 0) const { return isNumber() ? m_number : fallback; }
    const QList<double>& components() const { return m_vector; }
    // Component i of a vector, or `fallback` when there is no such component.
    double component(int i, double fallback = 0) const;
    FilterImage toImage() const { return m_image; }
    QColor toColor() const { return m_color; }

    bool operator==(const FilterValue& other) const;

private:
    Kind m_kind = Kind::None;
    double m_number = 0;
    QList<double> m_vector;
    FilterImage m_image;
    QColor m_color;
};

class Filter {
public:
    ~Filter();

    // A new filter of that name reset to its defaults, or nullptr when no filter has that name.
    static std::shared_ptr<Filter> named(const QString& name);
    // The names of every filter there is.
    static QStringList names();

    QString name() const;
    // The input keys in a fixed order ("inputImage" first where the filter takes one).
    QStringList inputKeys() const;
    // Every input back to its published default (images: none).
    void setDefaults();
    // The value under `key`, or a None value for a key the filter does not have.
    FilterValue value(const QString& key) const;
    // Sets `key`. Answers false (and changes nothing) for an unknown key or a value of the wrong kind.
    // Numbers are kept as given; filters clamp them to their meaningful ranges when they compute.
    bool setValue(const QString& key, const FilterValue& value);
    // The filtered image for the current parameters; null when a required input image is missing.
    FilterImage outputImage() const;

    struct Descriptor;

private:
    explicit Filter(const Descriptor& descriptor);

    const Descriptor& m_descriptor;
    QList<FilterValue> m_values;
};

} // namespace platform
