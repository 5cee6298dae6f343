// A lazy filter-graph image: a description of how to compute pixels, not the pixels themselves. Making,
// cropping or filtering one costs nothing; pixels are computed only when a FilterContext renders it.
//
// Coordinates are pixels with the origin at the top-left of the source picture, y growing downwards.
// Inside the graph every pixel is four 32-bit floats: premultiplied RGBA in linear light with sRGB
// primaries (values may leave 0 … 1). Outside its extent an image is transparent black.
//
// A FilterImage is an immutable value: copies share the graph, and any number of threads may render the
// same image at once.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <memory>

namespace platform::filters {
class Node;
}

namespace platform {

class FilterImage {
public:
    FilterImage() = default;
    explicit FilterImage(std::shared_ptr<const filters::Node> node);

    // The picture as the start of a graph: its sRGB pixels are decoded to linear light when rendered.
    // A null or empty picture gives a null image. The picture's device pixel ratio is ignored: one pixel is
    // one unit.
    static FilterImage fromPicture(const QImage& picture);
    // An endless image of one colour (components sRGB-encoded, not premultiplied, as QColor holds them).
    static FilterImage constantColor(const QColor& color);

    bool isNull() const { return !m_node; }
    // The rectangle outside of which the image is transparent. Endless images answer infiniteExtent().
    QRect extent() const;
    bool isInfinite() const;
    static QRect infiniteExtent();

    // The part of the image inside `rect`; transparent elsewhere. The extent becomes the intersection.
    FilterImage cropped(const QRect& rect) const;
    // An endless image whose pixels outside the extent repeat the nearest edge pixel; used before a blur so
    // that the edges do not fade to transparent.
    FilterImage clampedToExtent() const;

    const std::shared_ptr<const filters::Node>& node() const { return m_node; }

private:
    std::shared_ptr<const filters::Node> m_node;
};

} // namespace platform
