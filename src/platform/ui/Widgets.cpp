/*
 * Implements the concrete views built on View: a label that fits, wraps, elides and shrinks its
 * text to its box; an image view that scales, tints and rounds its picture; a linear gradient; a
 * stack that arranges its children along one axis; a scroll view driven by drags, pinches, wheels
 * and flicks; a material pane that blurs what lies behind it; and a button around a label. Setters
 * store a value and then call update() to repaint, setNeedsLayout() to re-place subviews, or
 * updateImplicitSize() when the fitted size depends on it, then emit the class's change signal.
 * Each paint override calls View::paint first and draws its content over it (the effect pane
 * paints its fallback tint before it). Scroll input (touches, mouse, presses taken from children,
 * wheel) goes through begin/move/end or wheelEvent into moveContent and glide, and the flick
 * animation then feeds its own positions back into moveContent.
 */
#include "platform/ui/Widgets.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Rendering.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>
#include <utility>

namespace platform {

// ---- Label

Label::Label(QQuickItem* parent)
    : View(parent) {
    // With empty text sizeThatFits answers 0×0, so a new label has zero implicit size until it
    // gets text.
    updateImplicitSize();
}

void Label::setText(const QString& text) {
    // Equal text returns early, so no accessibility update and no textChanged follow.
    if (m_text == text)
        return;
    m_text = text;
    updateImplicitSize();
    update();
    // Painted text is invisible to screen readers: the label and the control around it say it instead.
    if (!text.isEmpty() || accessibility::attachedObject(this, false)) {
        accessibility::setRole(this, QAccessible::StaticText);
        accessibility::setName(this, text);
    }
    // Screen readers are told of every real change, including one that set no role.
    accessibility::contentTextChanged(this);
    Q_EMIT textChanged();
}

void Label::setTextColor(const QColor& color) {
    if (m_textColor == color)
        return;
    m_textColor = color;
    // Colour does not affect the measured size, so only a repaint is needed.
    update();
    Q_EMIT textChanged();
}

void Label::setFont(const QFont& font) {
    if (m_font == font)
        return;
    m_font = font;
    // Metrics change with the font, so the implicit size is measured again.
    updateImplicitSize();
    update();
    Q_EMIT textChanged();
}

void Label::setAlignment(int alignment) {
    if (int(m_alignment) == alignment)
        return;
    m_alignment = Qt::Alignment(alignment);
    // Alignment changes only the placement done at paint time, so this only repaints.
    update();
    Q_EMIT textChanged();
}

// 1 means one elided line; any value above 1 caps wrapping at that many lines; 0 or less means no
// cap (every check below is m_lines > 0 or m_lines == 1).
void Label::setNumberOfLines(int lines) {
    if (m_lines == lines)
        return;
    m_lines = lines;
    updateImplicitSize();
    update();
    Q_EMIT textChanged();
}

// Single line (or no width to wrap to): width is the advance, widened to the ink on either side.
// Example: advance 40.2, ink right 41.3, ink left -0.5 gives 41.3 + 0.5 = 41.8, rounded up to 42.
// Otherwise the text is word-wrapped in a maxWidth-wide, practically unbounded box and the height
// is capped at numberOfLines line spacings: three wrapped lines of spacing 17 with numberOfLines 2
// give 34.
QSizeF Label::sizeThatFits(qreal maxWidth) const {
    if (m_text.isEmpty())
        return {0, 0};
    const QFontMetricsF metrics(m_font);
    if (m_lines == 1 || maxWidth <= 0) {
        // Wide enough for the ink too: a last letter may overhang its advance.
        const QRectF ink = metrics.tightBoundingRect(m_text);
        const qreal w =
            std::max(metrics.horizontalAdvance(m_text), ink.right()) - std::min<qreal>(0, ink.left());
        return {std::ceil(w), std::ceil(metrics.height())};
    }
    const QRectF r =
        metrics.boundingRect(QRectF(0, 0, maxWidth, 1e6), Qt::TextWordWrap | int(m_alignment), m_text);
    qreal h = r.height();
    if (m_lines > 0)
        h = std::min(h, m_lines * metrics.lineSpacing());
    return {std::ceil(r.width()), std::ceil(h)};
}

void Label::updateImplicitSize() {
    const QSizeF s = sizeThatFits();
    setImplicitSize(s.width(), s.height());
}

// textColor is added so animations can interpolate the label's text colour as well as View's
// properties.
QStringList Label::animatableProperties() const {
    QStringList names = View::animatableProperties();
    names << QStringLiteral("textColor");
    return names;
}

namespace {

// The font's ink above and below the baseline: its tallest letters and its deepest descender.
std::pair<qreal, qreal> inkBand(const QFontMetricsF& metrics) {
    // tightBoundingRect's top is negative above the baseline, so it is negated; the letters were
    // chosen for their ascenders and descenders.
    const qreal above = -metrics.tightBoundingRect(QStringLiteral("Hbdfhklt")).top();
    const qreal below = metrics.tightBoundingRect(QStringLiteral("gjpqy,")).bottom();
    // Both values are clamped at zero, so a font with no ink in a sample gives an empty side,
    // never a negative one.
    return {std::max<qreal>(0, above), std::max<qreal>(0, below)};
}

} // namespace

// Works in the label's current width and height with the font passed in, which may be the shrunken
// one placeText chose.
QStringList Label::wrappedLines(const QFont& font) const {
    const QFontMetricsF metrics(font);
    const qreal w = width();
    if (m_lines == 1) {
        // Half a point of tolerance keeps rounding in the width from eliding text that does fit.
        if (metrics.horizontalAdvance(m_text) > w + 0.5)
            return {metrics.elidedText(m_text, Qt::ElideRight, w)};
        return {m_text};
    }
    // As many lines as the height holds (at least one), within numberOfLines.
    int room = std::max(1, int(std::floor((height() + metrics.leading() + 0.5) / metrics.lineSpacing())));
    if (m_lines > 0)
        room = std::min(room, m_lines);
    // A line break in the text breaks the line (QTextLayout takes only its own separator for one).
    QString text = m_text;
    // Without this a plain newline would be laid out as an ordinary character instead of ending
    // the line.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    // A word longer than the width is broken mid-word instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A negative width (an item not yet sized) is laid out as zero.
        line.setLineWidth(std::max<qreal>(0, w));
        // Reached on the last line the room allows while text remains after it; a last line that
        // already ends the text is kept as it is.
        if (lines.size() == room - 1 && line.textStart() + line.textLength() < text.size()) {
            // The last line that fits takes the rest of the text, cut with an ellipsis.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(metrics.elidedText(rest, Qt::ElideRight, w));
            break;
        }
        // Trimming drops the space or separator left at the wrap point, so alignment measures only
        // visible letters.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        if (lines.size() == room)
            break;
    }
    // endLayout also runs after the early breaks, so the layout is always closed.
    layout.endLayout();
    return lines;
}

// Chooses the font, the lines, each line's baseline origin and the union of their ink; paint and
// the public accessors all read this one result.
Label::Placed Label::placeText() const {
    Placed placed;
    if (m_text.isEmpty())
        return placed;
    const qreal w = width();
    const qreal h = height();
    // A box lower than one line of the font (a larger text size in a fixed layout) takes a smaller font,
    // down to three quarters, before any glyph would be cut at its top or bottom.
    placed.font = m_font;
    {
        const QFontMetricsF metrics(m_font);
        const auto [above, below] = inkBand(metrics);
        // Example: ink 14 above and 4 below in a 15-point box gives factor 15 / 18 ≈ 0.83, so a
        // 17-point font becomes about 14.2; a 10-point box gives 0.56, raised to the 0.75 floor.
        // The > 0 check keeps an inkless font from dividing by zero.
        if (above + below > h && above + below > 0) {
            const qreal factor = std::max<qreal>(0.75, h / (above + below));
            // Point size wins when set; a pixel size is scaled down and kept at least 1; a font
            // with neither is left unchanged.
            if (m_font.pointSizeF() > 0)
                placed.font.setPointSizeF(m_font.pointSizeF() * factor);
            else if (m_font.pixelSize() > 0)
                placed.font.setPixelSize(std::max(1, int(std::floor(m_font.pixelSize() * factor))));
        }
    }
    const QFontMetricsF metrics(placed.font);
    // Wrapping uses the shrunken font, so the line count matches what is drawn.
    placed.lines = wrappedLines(placed.font);
    const qsizetype n = placed.lines.size();
    // Qt's placement: one line box (ascent + descent) aligned in the label, several lines one line spacing
    // apart, the block aligned.
    const qreal lineBox = metrics.ascent() + metrics.descent();
    // For n lines the block is n line spacings, with the single line box centred in each spacing
    // by the offset on the next baseline.
    const qreal block = n <= 1 ? lineBox : n * metrics.lineSpacing();
    qreal top = 0;
    if (m_alignment & Qt::AlignVCenter)
        top = (h - block) / 2;
    else if (m_alignment & Qt::AlignBottom)
        top = h - block;
    // The first baseline lies one ascent below the block's top, plus half of the leading for
    // several lines.
    qreal first = top + (n <= 1 ? 0 : (metrics.lineSpacing() - lineBox) / 2) + metrics.ascent();
    // Moved just enough that the font's ink stays inside the label (centred when it cannot).
    const auto [above, below] = inkBand(metrics);
    const qreal inkTop = first - above;
    const qreal inkBottom = first + (n - 1) * metrics.lineSpacing() + below;
    // Example: height 20, baseline 16, ink 14 above and 5 below, one line: ink spans 2 to 21, so
    // the baseline moves up by 1 to 15. Ink taller than the label is centred, cutting both sides
    // equally.
    if (inkBottom - inkTop > h)
        first += (h - (inkBottom - inkTop)) / 2 - inkTop;
    else if (inkTop < 0)
        first -= inkTop;
    else if (inkBottom > h)
        first -= inkBottom - h;
    for (qsizetype i = 0; i < n; ++i) {
        const QString& line = placed.lines.at(i);
        const qreal advance = metrics.horizontalAdvance(line);
        qreal x = 0;
        // Horizontal alignment uses the advance first; the ink check below may then move the line
        // further.
        if (m_alignment & Qt::AlignRight)
            x = w - advance;
        else if (m_alignment & Qt::AlignHCenter)
            x = (w - advance) / 2;
        // A letter whose ink overhangs its advance (an italic, a "k" at the end) is moved inside too.
        const QRectF ink = metrics.tightBoundingRect(line);
        if (ink.width() > w)
            x = (w - ink.width()) / 2 - ink.left(); // cut evenly, by a fraction of a point at most
        else if (x + ink.left() < 0)
            x = -ink.left();
        else if (x + ink.right() > w)
            x = w - ink.right();
        const QPointF origin(x, first + i * metrics.lineSpacing());
        placed.origins.append(origin);
        // The union is in label coordinates, so inkRect shows exactly where letters are painted.
        placed.ink |= ink.translated(origin);
    }
    return placed;
}

// Each accessor repeats the whole placement; none of it is cached between calls.
QStringList Label::displayedLines() const {
    return placeText().lines;
}

QRectF Label::inkRect() const {
    return placeText().ink;
}

QFont Label::displayedFont() const {
    return placeText().font;
}

void Label::paint(QPainter* painter) {
    // The background and View's own drawing come first, so the text lies above them.
    View::paint(painter);
    if (m_text.isEmpty())
        return;
    painter->setPen(m_textColor);
    drawText(painter);
}

void Label::drawText(QPainter* painter) const {
    // A line that does not fit ends in an ellipsis rather than a letter cut in half.
    const Placed placed = placeText();
    painter->setFont(placed.font);
    for (qsizetype i = 0; i < placed.lines.size(); ++i)
        painter->drawText(placed.origins.at(i), placed.lines.at(i));
}

// ---- ImageView

ImageView::ImageView(QQuickItem* parent)
    : View(parent) {}

void ImageView::setImage(const QImage& image) {
    m_image = image;
    // Implicit size follows the image's pixel size; a null image, such as a failed load, gives
    // 0×0.
    setImplicitSize(image.width(), image.height());
    update();
    Q_EMIT imageChanged();
}

void ImageView::setSource(const QUrl& source) {
    if (m_source == source)
        return;
    m_source = source;
    // Local file URLs become file paths and qrc URLs become resource paths, e.g. qrc:/icons/a.png
    // becomes :/icons/a.png; other URLs are passed to QImage as their string.
    QString path = source.isLocalFile() ? source.toLocalFile() : source.toString();
    if (source.scheme() == QLatin1String("qrc"))
        path = QLatin1Char(':') + source.path();
    setImage(QImage(path));
}

void ImageView::setContentMode(int mode) {
    if (m_mode == mode)
        return;
    m_mode = mode;
    update();
    Q_EMIT imageChanged();
}

void ImageView::setTemplate(bool on) {
    if (m_template == on)
        return;
    m_template = on;
    update();
    Q_EMIT imageChanged();
}

// The picture is drawn centred into a transparent image of the requested size, so modes that
// overflow the box are cropped by the image's edges. Example, 200×100 into 100×100: fit draws
// 100×50 at y 25; fill draws 200×100 at x -50; any other mode keeps 200×100 centred, also at x
// -50.
QImage ImageView::rendered(const QSize& size) const {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    // A null picture or empty size still returns a cleared image of that size.
    if (m_image.isNull() || size.isEmpty())
        return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF drawn = m_image.size();
    const QSizeF box = size;
    switch (m_mode) {
    case ScaleToFill:
        drawn = box;
        break;
    case ScaleAspectFit:
        drawn.scale(box, Qt::KeepAspectRatio);
        break;
    case ScaleAspectFill:
        drawn.scale(box, Qt::KeepAspectRatioByExpanding);
        break;
    default:
        break;
    }
    const QRectF target((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2, drawn.width(),
                        drawn.height());
    p.drawImage(target, m_image);
    // SourceIn keeps the alpha the picture left and replaces its colour with the tint, so a
    // template image shows its shape in the tint; an invalid tint leaves its own colours.
    if (m_template && tintColor().isValid()) {
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), tintColor());
    }
    return out;
}

void ImageView::paint(QPainter* painter) {
    View::paint(painter);
    if (m_image.isNull())
        return;
    // The picture takes the view's corners, in both renderers (no layer needed for a picture alone).
    const QImage shown = rendered(QSize(qCeil(width()), qCeil(height())));
    if (cornerRadius() <= 0) {
        painter->drawImage(QPointF(0, 0), shown);
        return;
    }
    // Filling the rounded path with the picture gives antialiased corners (a clip path would not).
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // The image brush starts at the view's origin, matching where the rendered picture would be
    // drawn unrounded.
    painter->setBrush(QBrush(shown));
    painter->drawPath(roundedPath(QRectF(0, 0, width(), height()), cornerRadius()));
}

// ---- GradientLayer

GradientLayer::GradientLayer(QQuickItem* parent)
    : View(parent) {}

void GradientLayer::setColors(const QList<QColor>& colors) {
    if (m_colors == colors)
        return;
    m_colors = colors;
    update();
    Q_EMIT gradientChanged();
}

void GradientLayer::setLocations(const QList<qreal>& locations) {
    // Locations pair with colours by index; a list of a different length is accepted as is.
    m_locations = locations;
    update();
    Q_EMIT gradientChanged();
}

// QVariantList forms of the colours let QML read and write them.
QVariantList GradientLayer::colorList() const {
    QVariantList list;
    for (const QColor& c : m_colors)
        list << c;
    return list;
}

void GradientLayer::setColorList(const QVariantList& colors) {
    QList<QColor> list;
    for (const QVariant& v : colors)
        list << v.value<QColor>();
    setColors(list);
}

void GradientLayer::setStartPoint(const QPointF& point) {
    if (m_start == point)
        return;
    m_start = point;
    update();
    Q_EMIT gradientChanged();
}

void GradientLayer::setEndPoint(const QPointF& point) {
    if (m_end == point)
        return;
    m_end = point;
    update();
    Q_EMIT gradientChanged();
}

// Start and end points are fractions of the rect: in a 100×200 rect, (0.5, 0) to (0.5, 1) runs
// from (50, 0) to (50, 200). Colours without a location are spread evenly by index, so three
// colours sit at 0, 0.5 and 1; one colour sits at 0; all stops are clamped to 0…1.
QLinearGradient GradientLayer::brushFor(const QRectF& rect) const {
    QLinearGradient g(rect.left() + m_start.x() * rect.width(), rect.top() + m_start.y() * rect.height(),
                      rect.left() + m_end.x() * rect.width(), rect.top() + m_end.y() * rect.height());
    const int n = int(m_colors.size());
    for (int i = 0; i < n; ++i) {
        const qreal at = i < m_locations.size() ? m_locations[i] : (n == 1 ? 0 : qreal(i) / (n - 1));
        g.setColorAt(std::clamp<qreal>(at, 0, 1), m_colors[i]);
    }
    return g;
}

void GradientLayer::paint(QPainter* painter) {
    View::paint(painter);
    if (m_colors.isEmpty())
        return;
    const QRectF bounds(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    // Filling the rounded path gives the gradient the view's corners; with no colours only
    // View::paint's drawing shows.
    painter->fillPath(roundedPath(bounds, cornerRadius()), brushFor(bounds));
}

// ---- StackView

StackView::StackView(QQuickItem* parent)
    : View(parent) {}

void StackView::setAxis(int axis) {
    // These setters do not compare with the old value; each one schedules a layout and signals.
    m_axis = axis;
    setNeedsLayout();
    Q_EMIT arrangementChanged();
}
void StackView::setSpacing(qreal spacing) {
    m_spacing = spacing;
    setNeedsLayout();
    Q_EMIT arrangementChanged();
}
void StackView::setDistribution(int distribution) {
    m_distribution = distribution;
    setNeedsLayout();
    Q_EMIT arrangementChanged();
}
void StackView::setAlignment(int alignment) {
    m_alignment = alignment;
    setNeedsLayout();
    Q_EMIT arrangementChanged();
}

// Children marked with notArrangedProperty (such as an effect view's blur item) stay in place; the
// rest keep their drawing order.
QList<QQuickItem*> StackView::arrangedSubviews() const {
    QList<QQuickItem*> items;
    for (QQuickItem* child : childItems())
        if (!child->property(notArrangedProperty).toBool())
            items << child;
    return items;
}

void StackView::addArrangedSubview(QQuickItem* item) {
    // Reparenting raises ItemChildAddedChange, which also schedules a layout and hooks the child's
    // size signals.
    item->setParentItem(this);
    setNeedsLayout();
}

void StackView::itemChange(ItemChange change, const ItemChangeData& value) {
    View::itemChange(change, value);
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange) {
        setNeedsLayout();
        if (change == ItemChildAddedChange && value.item) {
            // An item's own size wish changes the arrangement.
            connect(value.item, &QQuickItem::implicitWidthChanged, this, &StackView::setNeedsLayout,
                    Qt::UniqueConnection);
            connect(value.item, &QQuickItem::implicitHeightChanged, this, &StackView::setNeedsLayout,
                    Qt::UniqueConnection);
            connect(value.item, &QQuickItem::visibleChanged, this, &StackView::setNeedsLayout,
                    Qt::UniqueConnection);
        }
    }
}

// Only visible arranged children take part. The main-axis size is the child's implicit size, or
// its current size when it has none. FillEqually: 300 long, spacing 10, three children gives (300
// - 20) / 3 ≈ 93.3 each. EqualSpacing: implicit sizes totalling 200 in 300 give gaps of max(10,
// 100 / 2) = 50. Fill: sizes 80, 60, 40 give the last 40 + 300 - 180 - 20 = 140. Any other
// distribution keeps the implicit sizes.
void StackView::layoutSubviews() {
    QList<QQuickItem*> items;
    for (QQuickItem* item : arrangedSubviews())
        if (item->isVisible())
            items << item;
    if (items.isEmpty())
        return;
    const bool horizontal = m_axis == Horizontal;
    const qreal length = horizontal ? width() : height();
    const qreal cross = horizontal ? height() : width();
    const int n = int(items.size());
    auto mainImplicit = [&](QQuickItem* i) {
        const qreal implicit = horizontal ? i->implicitWidth() : i->implicitHeight();
        return implicit > 0 ? implicit : (horizontal ? i->width() : i->height());
    };
    QList<qreal> sizes;
    qreal gap = m_spacing;
    if (m_distribution == FillEqually) {
        const qreal each = std::max<qreal>(0, (length - m_spacing * (n - 1)) / n);
        for (int i = 0; i < n; ++i)
            sizes << each;
    } else {
        qreal total = 0;
        for (QQuickItem* i : items) {
            sizes << mainImplicit(i);
            total += sizes.last();
        }
        if (m_distribution == EqualSpacing && n > 1)
            gap = std::max(m_spacing, (length - total) / (n - 1));
        else if (m_distribution == Fill)
            sizes.last() = std::max<qreal>(0, sizes.last() + length - total - m_spacing * (n - 1));
    }
    qreal pos = 0;
    for (int k = 0; k < n; ++k) {
        QQuickItem* i = items[k];
        const qreal implicitCross = horizontal ? i->implicitHeight() : i->implicitWidth();
        // AlignCenter centres a child at its implicit cross size when it has one; otherwise the
        // child fills the cross axis. Example: cross 44 and implicit 20 places it at 12.
        const qreal c = (m_alignment == AlignCenter && implicitCross > 0) ? implicitCross : cross;
        const qreal co = (cross - c) / 2;
        if (horizontal) {
            i->setPosition({pos, co});
            i->setSize({sizes[k], c});
        } else {
            i->setPosition({co, pos});
            i->setSize({c, sizes[k]});
        }
        pos += sizes[k] + gap;
    }
}

// ---- ScrollView

ScrollView::ScrollView(QQuickItem* parent)
    : View(parent)
    , m_content(new QQuickItem(this))
    , m_flick(new FlickAnimation(this)) {
    // Left presses and touches are accepted, and children's events are filtered so a drag that
    // starts on a child can still become a pan.
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    setFiltersChildMouseEvents(true);
    // Clips like any view (rounded when it has a corner radius).
    setClipsToBounds(true);
    // The flick moves content directly instead of through setContentOffset, which would halt the
    // flick that is driving it.
    m_flick->moved = [this](const QPointF& offset) { moveContent(offset); };
    m_flick->rested = [this] { flickRested(); };
    connect(m_flick, &QAbstractAnimation::stateChanged, this, &ScrollView::decelerationChanged);
}

void ScrollView::componentComplete() {
    View::componentComplete();
    // Declared children scroll with the content.
    const auto children = childItems();
    // The list is copied first because reparenting changes childItems; only m_content is left in
    // place.
    for (QQuickItem* child : children)
        if (child != m_content)
            child->setParentItem(m_content);
}

void ScrollView::addSubview(QQuickItem* item) {
    // Subviews go into the content item, so they move and scale with the offset and zoom.
    item->setParentItem(m_content);
}

QPointF ScrollView::maximumContentOffset() const {
    // Offsets are in zoomed units: content 1000 wide at zoom 1.5 in a 400-wide view gives 1100;
    // content narrower than the view gives 0.
    return {std::max<qreal>(0, m_contentSize.width() * m_zoom - width()),
            std::max<qreal>(0, m_contentSize.height() * m_zoom - height())};
}

QPointF ScrollView::clampOffset(const QPointF& offset) const {
    const QPointF max = maximumContentOffset();
    return {std::clamp<qreal>(offset.x(), 0, max.x()), std::clamp<qreal>(offset.y(), 0, max.y())};
}

bool ScrollView::bounces(Qt::Orientation axis) const {
    const QPointF max = maximumContentOffset();
    // Only an axis with room to scroll follows drags or glides; content that fits is held still on
    // that axis.
    return (axis == Qt::Horizontal ? max.x() : max.y()) > 0;
}

// Past either end a drag moves the content at half the finger's speed: with an end of 500, an
// unbounded 540 shows 520 and -30 shows -15. An axis that does not scroll is clamped.
QPointF ScrollView::dragOffset(const QPointF& unbounded) const {
    const QPointF max = maximumContentOffset();
    const auto rubber = [](qreal v, qreal upper, bool bounce) {
        if (!bounce)
            return std::clamp<qreal>(v, 0, upper);
        if (v < 0)
            return v / 2;
        if (v > upper)
            return upper + (v - upper) / 2;
        return v;
    };
    return {rubber(unbounded.x(), max.x(), bounces(Qt::Horizontal)),
            rubber(unbounded.y(), max.y(), bounces(Qt::Vertical))};
}

void ScrollView::setContentOffset(const QPointF& offset) {
    // Halting first means a set offset is never overwritten by an ongoing glide; the offset is not
    // clamped here.
    m_flick->halt();
    moveContent(offset);
}

void ScrollView::moveContent(const QPointF& offset) {
    // An unchanged offset sends no scrolled signal and no didScroll callback.
    if (m_offset == offset)
        return;
    m_offset = offset;
    applyContentTransform();
    Q_EMIT scrolled();
    if (didScroll)
        didScroll(this);
}

void ScrollView::setContentSize(const QSizeF& size) {
    if (m_contentSize == size)
        return;
    m_contentSize = size;
    // The offset is left as it was when the content size changes.
    m_content->setSize(size);
    Q_EMIT contentSizeChanged();
}

void ScrollView::setZoomScale(qreal scale) {
    // Taking max(min, max) as the upper bound pins the zoom at the minimum when the range is
    // inverted.
    scale = std::clamp(scale, m_minZoom, std::max(m_minZoom, m_maxZoom));
    if (qFuzzyCompare(scale, m_zoom))
        return;
    m_zoom = scale;
    applyContentTransform();
    Q_EMIT zoomed();
}

void ScrollView::applyContentTransform() {
    // A top-left origin scales the content from its own origin, so the offset and
    // maximumContentOffset stay in the same zoomed units.
    m_content->setTransformOrigin(QQuickItem::TopLeft);
    m_content->setScale(m_zoom);
    m_content->setPosition(-m_offset);
}

void ScrollView::layoutSubviews() {
    // Without a content size the content takes the view's size, but m_contentSize stays empty, so
    // the maximum offset is zero.
    if (m_contentSize.isEmpty())
        m_content->setSize(size());
    applyContentTransform();
}

bool ScrollView::gestureRecognizerShouldBegin(Gesture gesture, const QList<QPointF>&) {
    // Pinch needs a real zoom range; pan needs scrolling enabled.
    return gesture == Gesture::Pinch ? m_maxZoom > m_minZoom : m_scrollEnabled;
}

void ScrollView::flick(const QPointF& velocity) {
    glide(velocity, false);
}

// Each scrolling axis glides from the current offset with the set deceleration between 0 and its
// maximum; the others stay still. After a drag, willEndDragging may change the resting point, and
// only axes whose target it changed are replanned to reach that target.
void ScrollView::glide(const QPointF& velocity, bool fromDrag) {
    const QPointF max = maximumContentOffset();
    FlickAxis x = FlickAxis::still(m_offset.x());
    FlickAxis y = FlickAxis::still(m_offset.y());
    const auto axis = [this](qreal from, qreal v, qreal upper, bool bounce) {
        if (!bounce)
            return FlickAxis::still(from);
        return FlickAxis::glide(from, v, 0, upper, m_deceleration);
    };
    x = axis(m_offset.x(), velocity.x(), max.x(), bounces(Qt::Horizontal));
    y = axis(m_offset.y(), velocity.y(), max.y(), bounces(Qt::Vertical));
    if (fromDrag && willEndDragging) {
        const QPointF natural(x.isEmpty() ? m_offset.x() : x.restingPosition(),
                              y.isEmpty() ? m_offset.y() : y.restingPosition());
        QPointF target = natural;
        willEndDragging(this, velocity, &target);
        if (target.x() != natural.x())
            x = FlickAxis::toTarget(m_offset.x(), velocity.x(), target.x());
        if (target.y() != natural.y())
            y = FlickAxis::toTarget(m_offset.y(), velocity.y(), target.y());
    }
    const bool decelerate = !x.isEmpty() || !y.isEmpty();
    if (fromDrag && didEndDragging) {
        // The guard stops here if the didEndDragging callback destroyed the view.
        QPointer<ScrollView> guard(this);
        didEndDragging(this, decelerate);
        if (!guard)
            return;
    }
    // No glide runs when both axes are still.
    if (decelerate)
        m_flick->run(x, y);
}

void ScrollView::flickRested() {
    if (didEndDecelerating)
        didEndDecelerating(this);
}

void ScrollView::begin(const QList<QPointF>& points) {
    // A touch catches a gliding content where it is.
    m_flick->halt();
    m_startPoints = points;
    m_startOffset = m_offset;
    m_startZoom = m_zoom;
    m_pointCount = int(points.size());
    if (!points.isEmpty())
        m_velocity.reset(m_eventMs, points[0]);
    const Gesture g = points.size() >= 2 ? Gesture::Pinch : Gesture::Pan;
    // A refused gesture leaves m_active Refused, so moves do nothing until the number of fingers
    // changes and begin runs again.
    if (!gestureRecognizerShouldBegin(g, points)) {
        m_active = Active::Refused;
        return;
    }
    m_active = g == Gesture::Pinch ? Active::Pinch : Active::Pan;
    if (m_active == Active::Pan && willBeginDragging)
        willBeginDragging(this);
}

void ScrollView::move(const QList<QPointF>& points) {
    // Example: one finger of a pinch lifts; begin restarts as a pan from the remaining finger and
    // the current offset, so the content does not jump.
    if (int(points.size()) != m_pointCount) {
        // A finger joined or left: the gesture starts over from here.
        begin(points);
        return;
    }
    if (m_active == Active::Pan && !points.isEmpty()) {
        m_velocity.add(m_eventMs, points[0], m_eventVelocity);
        // The event's own velocity is used for one sample only, then cleared.
        m_eventVelocity.reset();
        // The content moves opposite to the finger's travel since the press, with the rubber band
        // past the ends.
        moveContent(dragOffset(m_startOffset - (points[0] - m_startPoints[0])));
    } else if (m_active == Active::Pinch && points.size() >= 2) {
        const qreal d0 = QLineF(m_startPoints[0], m_startPoints[1]).length();
        const qreal d1 = QLineF(points[0], points[1]).length();
        // Example: fingers 100 apart at the start and 150 now at start zoom 1 ask for 1.5, which
        // setZoomScale then clamps.
        if (d0 > 0)
            setZoomScale(m_startZoom * d1 / d0);
    }
}

void ScrollView::end(const QList<QPointF>& points, bool cancelled) {
    const Active was = m_active;
    m_active = Active::None;
    m_pointCount = 0;
    // didEndZooming runs only when a pinch ends, with the zoom reached.
    if (was == Active::Pinch && didEndZooming)
        didEndZooming(this, m_content, m_zoom);
    if (was == Active::Pan) {
        // The finger's velocity is the content's, reversed; a short or slow release only returns the
        // content within its ends.
        QPointF velocity = cancelled ? QPointF() : -m_velocity.velocity(m_eventMs);
        if (!points.isEmpty() && !m_startPoints.isEmpty()) {
            const QPointF travelled = points[0] - m_startPoints[0];
            if (std::abs(travelled.x()) <= FlickPhysics::START_DISTANCE ||
                std::abs(velocity.x()) <= FlickPhysics::MINIMUM_VELOCITY)
                velocity.setX(0);
            if (std::abs(travelled.y()) <= FlickPhysics::START_DISTANCE ||
                std::abs(velocity.y()) <= FlickPhysics::MINIMUM_VELOCITY)
                velocity.setY(0);
        }
        glide(velocity, true);
    } else if (was == Active::Pinch && clampOffset(m_offset) != m_offset) {
        m_flick->run(FlickAxis::settle(m_offset.x(), clampOffset(m_offset).x()),
                     FlickAxis::settle(m_offset.y(), clampOffset(m_offset).y()));
    }
}

void ScrollView::touchEvent(QTouchEvent* event) {
    m_eventMs = qint64(event->timestamp());
    m_eventVelocity.reset();
    QList<QPointF> points;
    // Released points are left out of the gesture's points so the fingers still down drive it; the
    // touch callbacks get all points.
    for (const QEventPoint& p : event->points())
        if (p.state() != QEventPoint::Released) {
            if (points.isEmpty())
                m_eventVelocity = p.velocity().toPointF();
            points << p.scenePosition();
        }
    QList<QPointF> all;
    for (const QEventPoint& p : event->points())
        all << p.scenePosition();
    event->accept();
    switch (event->type()) {
    case QEvent::TouchBegin:
        touchesBegan(all);
        begin(points);
        break;
    case QEvent::TouchUpdate:
        touchesMoved(all);
        // An update in which every point was released ends the gesture like a TouchEnd.
        if (points.isEmpty())
            end(all, false);
        else
            move(points);
        break;
    case QEvent::TouchEnd:
        touchesEnded(all);
        end(all, false);
        break;
    case QEvent::TouchCancel:
        touchesCancelled(all);
        end(all, true);
        break;
    default:
        break;
    }
}

void ScrollView::mousePressEvent(QMouseEvent* event) {
    m_eventMs = qint64(event->timestamp());
    event->accept();
    touchesBegan({event->scenePosition()});
    begin({event->scenePosition()});
}

void ScrollView::mouseMoveEvent(QMouseEvent* event) {
    m_eventMs = qint64(event->timestamp());
    // A mouse move supplies its velocity from its single point, like a touch's first point.
    m_eventVelocity = event->point(0).velocity().toPointF();
    touchesMoved({event->scenePosition()});
    move({event->scenePosition()});
}

void ScrollView::mouseReleaseEvent(QMouseEvent* event) {
    m_eventMs = qint64(event->timestamp());
    touchesEnded({event->scenePosition()});
    end({event->scenePosition()}, false);
}

bool ScrollView::childMouseEventFilter(QQuickItem* item, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::TouchBegin;
    const bool moveEvent = type == QEvent::MouseMove || type == QEvent::TouchUpdate;
    // Presses, moves and releases of mouse and touch are handled here; every other event goes to
    // View's filter.
    const bool release = type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd ||
                         type == QEvent::TouchCancel || type == QEvent::UngrabMouse;
    if (!press && !moveEvent && !release)
        return View::childMouseEventFilter(item, event);
    if (release) {
        // Releases are never taken, so the child still sees its release.
        m_childPressed = false;
        return false;
    }
    auto* pointer = static_cast<QPointerEvent*>(event);
    // Multi-touch, or a gesture of our own already running, leaves the child alone.
    if (pointer->pointCount() != 1 || m_active != Active::None) {
        m_childPressed = false;
        return false;
    }
    QEventPoint& point = pointer->point(0);
    const QPointF scene = point.scenePosition();
    if (press) {
        // A touch on gliding content only stops it, as Flickable's does; the child never sees it.
        const bool wasGliding = isDecelerating();
        m_flick->halt();
        m_childPressed = true;
        m_childPressScene = scene;
        // Only a press on gliding content is taken right away; a press on content at rest goes to
        // the child until it moves far enough.
        if (wasGliding && gestureRecognizerShouldBegin(Gesture::Pan, {scene})) {
            takeFromChild(pointer, point);
            return true;
        }
        return false;
    }
    if (!m_childPressed)
        return false;
    const QPointF travelled = scene - m_childPressScene;
    const int threshold = QGuiApplication::styleHints()->startDragDistance();
    // Movement counts only along an axis that scrolls. Example: threshold 10 and 12 points
    // vertical travel in a vertically scrolling view take the touch; the same travel sideways does
    // not.
    const bool far = (bounces(Qt::Horizontal) && std::abs(travelled.x()) > threshold) ||
                     (bounces(Qt::Vertical) && std::abs(travelled.y()) > threshold);
    if (!far || !m_scrollEnabled || !gestureRecognizerShouldBegin(Gesture::Pan, {scene}))
        return false;
    // The pan starts here, from where the finger is now: the content does not jump by the threshold.
    takeFromChild(pointer, point);
    return true;
}

void ScrollView::takeFromChild(QPointerEvent* pointer, QEventPoint& point) {
    const QPointF scene = point.scenePosition();
    m_childPressed = false;
    // Making this view the exclusive grabber takes the point from the child, so later events reach
    // this view's own handlers.
    pointer->setExclusiveGrabber(point, this);
    // The timestamp is set before begin so the velocity tracker starts at this event's time.
    m_eventMs = qint64(pointer->timestamp());
    touchesBegan({scene});
    begin({scene});
}

void ScrollView::wheelEvent(QWheelEvent* event) {
    // Ignored wheel events pass to the items behind, so an outer view can scroll while this one is
    // disabled or busy with a touch.
    if (!m_scrollEnabled || m_active == Active::Pan || m_active == Active::Pinch) {
        event->ignore();
        return;
    }
    const bool horizontal = bounces(Qt::Horizontal), vertical = bounces(Qt::Vertical);
    // A touchpad's gesture comes in phases with pixel deltas (its end without any); a wheel's notches do not.
    const bool pixels = event->phase() == Qt::ScrollEnd ||
                        (!event->pixelDelta().isNull() && event->phase() != Qt::NoScrollPhase);
    QPointF delta = pixels ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta());
    // A row that only scrolls sideways takes an ordinary wheel's turn as a sideways one.
    if (horizontal && !vertical && delta.x() == 0)
        delta = {delta.y(), 0};
    if (!horizontal)
        delta.setX(0);
    if (!vertical)
        delta.setY(0);
    const QPointF max = maximumContentOffset();
    // Content already at the end it is turned towards leaves the turn to what lies behind.
    const auto canMove = [](qreal d, qreal at, qreal upper) {
        // A positive delta lowers the offset, so at offset 0 a delta of +120 cannot move and the
        // event is left for what lies behind.
        return (d > 0 && at > 0) || (d < 0 && at < upper);
    };
    const bool moves = canMove(delta.x(), m_offset.x(), max.x()) || canMove(delta.y(), m_offset.y(), max.y());
    const qint64 now = qint64(event->timestamp());
    if (pixels) {
        // A touchpad: the content follows the fingers; lifting them glides on at their last speed.
        if (event->phase() == Qt::ScrollBegin)
            m_velocity.reset(now, -m_offset);
        if (event->phase() == Qt::ScrollEnd) {
            event->accept();
            QPointF velocity = -m_velocity.velocity(now);
            if (std::abs(velocity.x()) <= FlickPhysics::MINIMUM_VELOCITY)
                velocity.setX(0);
            if (std::abs(velocity.y()) <= FlickPhysics::MINIMUM_VELOCITY)
                velocity.setY(0);
            glide(velocity, false);
            return;
        }
        // A touchpad gesture that cannot move is passed on unless content is still gliding.
        if (!moves && !isDecelerating()) {
            event->ignore();
            return;
        }
        event->accept();
        m_flick->halt();
        // Touchpad deltas move the content clamped to its range, with no rubber band.
        moveContent(clampOffset(m_offset - delta));
        m_velocity.add(now, -m_offset);
        return;
    }
    if (!moves) {
        event->ignore();
        return;
    }
    event->accept();
    // A wheel notch (120) glides three lines of 24 points when the content is at rest; turns in quick
    // succession glide at the speed they come at (averaged over the last three, as a pan's release).
    const qreal notchDistance = 3 * 24;
    // The speed that decelerates to rest after exactly notchDistance, since v² = 2·a·d: a
    // deceleration of 2000 would give sqrt(2 · 2000 · 72) ≈ 537.
    const qreal restSpeed = std::sqrt(2 * m_deceleration * notchDistance);
    const double elapsed = (isDecelerating() && m_wheelMs >= 0 && now > m_wheelMs)
                               ? double(now - m_wheelMs) / 1000.0
                               : 120.0 / restSpeed;
    m_wheelMs = now;
    const QPointF instant = -delta / elapsed;
    // A turn against the last sample's direction drops the samples, so the glide reverses at once.
    if (!m_wheelSamples.isEmpty() && QPointF::dotProduct(m_wheelSamples.last(), instant) < 0)
        m_wheelSamples.clear(); // turned the other way: start over
    // Content at rest starts a fresh average, so an old burst does not carry over.
    if (!isDecelerating())
        m_wheelSamples.clear();
    const qreal cap = FlickPhysics::MAXIMUM_VELOCITY;
    m_wheelSamples.append({std::clamp(instant.x(), -cap, cap), std::clamp(instant.y(), -cap, cap)});
    // Each sample is capped per axis at the maximum velocity, and only the last SAMPLES samples
    // are averaged.
    if (m_wheelSamples.size() > FlickPhysics::SAMPLES)
        m_wheelSamples.removeFirst();
    QPointF velocity;
    for (const QPointF& v : std::as_const(m_wheelSamples))
        velocity += v;
    glide(velocity / qreal(m_wheelSamples.size()), false);
}

// ---- VisualEffectView

VisualEffectView::VisualEffectView(QQuickItem* parent)
    : View(parent)
    , m_contentView(new View(this)) {
    // An appearance change repaints the fallback tint and passes the new blurred tint to the blur
    // item.
    connect(&InterfaceStyle::shared(), &InterfaceStyle::changed, this, [this] {
        update();
        updateCapture();
    });
}

void VisualEffectView::setEffectStyle(int style) {
    if (m_style == style)
        return;
    m_style = style;
    update();
    updateCapture();
    Q_EMIT effectChanged();
}

void VisualEffectView::setBackdrop(QQuickItem* item) {
    if (m_backdrop == item)
        return;
    m_backdrop = item;
    updateCapture();
    Q_EMIT effectChanged();
}

void VisualEffectView::setBlurRadius(qreal radius) {
    radius = std::max<qreal>(0, radius);
    // Adding 1 lets qFuzzyCompare tell values near zero apart, where comparing with 0 itself would
    // always fail.
    if (qFuzzyCompare(m_blurRadius + 1, radius + 1))
        return;
    m_blurRadius = radius;
    updateCapture();
    Q_EMIT effectChanged();
}

// In each style the blurred tint has lower alpha than the fallback drawn without blur. Only
// Prominent and the regular style follow the dark appearance.
QColor VisualEffectView::tintColorFor(bool blurred) const {
    const bool dark = InterfaceStyle::shared().isDark();
    switch (m_style) {
    case Dark:
        return blurred ? QColor(20, 20, 24, 140) : QColor(16, 16, 20, 200);
    case ExtraLight:
        return blurred ? QColor(255, 255, 255, 170) : QColor(250, 250, 252, 230);
    case Light:
        return blurred ? QColor(255, 255, 255, 115) : QColor(250, 250, 252, 210);
    case Prominent:
        if (dark)
            return blurred ? QColor(28, 28, 32, 190) : QColor(28, 28, 32, 230);
        return blurred ? QColor(255, 255, 255, 190) : QColor(250, 250, 252, 230);
    default: // the regular material follows the appearance
        if (dark)
            return blurred ? QColor(28, 28, 32, 150) : QColor(36, 36, 40, 210);
        return blurred ? QColor(250, 250, 252, 140) : QColor(240, 240, 244, 210);
    }
}

namespace {
bool isAncestorOrSelf(const QQuickItem* candidate, const QQuickItem* item) {
    // Walks up from item through its parents, itself included.
    for (const QQuickItem* i = item; i; i = i->parentItem())
        if (i == candidate)
            return true;
    return false;
}
} // namespace

QQuickItem* VisualEffectView::effectiveBackdrop() const {
    // An explicit backdrop that is this view or one of its ancestors is passed over, since
    // capturing it would include the pane itself.
    if (m_backdrop && !isAncestorOrSelf(m_backdrop, this))
        return m_backdrop;
    // What lies behind: among the siblings drawn before this item (z, then order) that the pane overlaps,
    // the last drawn one under the pane's centre, else the last drawn one it overlaps; when there is none,
    // the same question one level up.
    const QRectF pane(0, 0, width(), height());
    for (const QQuickItem* current = this; current->parentItem(); current = current->parentItem()) {
        const QQuickItem* parent = current->parentItem();
        const QRectF area = mapRectToItem(parent, pane);
        const QList<QQuickItem*> siblings = parent->childItems();
        const qsizetype at = siblings.indexOf(const_cast<QQuickItem*>(current));
        QQuickItem* underCentre = nullptr;
        QQuickItem* overlapping = nullptr;
        for (qsizetype i = 0; i < siblings.size(); ++i) {
            QQuickItem* s = siblings[i];
            if (s == current || !s->isVisible() || s->width() <= 0 || s->height() <= 0 || isHelperItem(s))
                continue;
            // Drawn before means a lower z, or the same z and earlier in childItems.
            const bool drawnBefore = s->z() < current->z() || (s->z() == current->z() && i < at);
            const QRectF frame(s->x(), s->y(), s->width(), s->height());
            if (!drawnBefore || !frame.intersects(area))
                continue;
            // Using >= while walking in order makes the later of equal-z siblings win, matching
            // drawing order.
            if (!overlapping || s->z() >= overlapping->z())
                overlapping = s;
            if (frame.contains(area.center()) && (!underCentre || s->z() >= underCentre->z()))
                underCentre = s;
        }
        if (underCentre || overlapping)
            return underCentre ? underCentre : overlapping;
    }
    return nullptr;
}

void VisualEffectView::itemChange(ItemChange change, const ItemChangeData& value) {
    View::itemChange(change, value);
    if (change == ItemSceneChange) {
        // The per-frame connection to the old window is dropped on every scene change, so a view
        // moved between windows follows only its current one.
        QObject::disconnect(m_frameConnection);
        if (value.window) {
            attachBlur();
            // The pane or what lies behind it may move in any frame (scrolling, springs): the captured
            // rectangle follows before each frame is drawn.
            m_frameConnection =
                connect(value.window, &QQuickWindow::afterAnimating, this, &VisualEffectView::updateCapture);
        }
    }
}

void VisualEffectView::attachBlur() {
    // The blur is made once, only with a window and the hardware renderer; otherwise m_blur stays
    // null and paint draws the fallback tint.
    if (m_blur || !window() || !drawsWithHardware(window()))
        return;
    QQmlComponent* component = effectComponent(engineFor(this), "backdropBlur");
    if (!component)
        return;
    auto* blur = qobject_cast<QQuickItem*>(component->create());
    if (!blur)
        return;
    // The QObject parent destroys the blur with the view; notArrangedProperty keeps a StackView
    // from arranging it, and z -1 draws it below the content view.
    blur->setParent(this);
    blur->setProperty(StackView::notArrangedProperty, true);
    blur->setZ(-1);
    blur->setParentItem(this);
    m_blur = blur;
    update();
    updateCapture();
    Q_EMIT effectChanged();
}

void VisualEffectView::updateCapture() {
    if (!m_blur)
        return;
    m_blur->setSize(size());
    QQuickItem* behind = isVisible() ? effectiveBackdrop() : nullptr;
    // The capture reaches 3 sigma past the pane so the blur has pixels to sample at its edges:
    // radius 8 adds 24 on each side.
    const qreal margin = std::ceil(3 * m_blurRadius);
    // The rectangle is in the backdrop's coordinates; a hidden pane or no backdrop gives a null
    // backdrop and an empty rectangle.
    const QRectF capture = behind ? mapRectToItem(behind, QRectF(0, 0, width(), height()))
                                        .adjusted(-margin, -margin, margin, margin)
                                  : QRectF();
    // Backdrop and capture rectangle are written only when they change, since this runs before
    // every frame.
    if (m_blur->property("backdrop").value<QQuickItem*>() != behind)
        m_blur->setProperty("backdrop", QVariant::fromValue(behind));
    if (m_blur->property("captureRect").toRectF() != capture)
        m_blur->setProperty("captureRect", capture);
    m_blur->setProperty("margin", margin);
    m_blur->setProperty("sigma", m_blurRadius);
    m_blur->setProperty("radius", cornerRadius());
    m_blur->setProperty("tint", tintColorFor(true));
    // Without a window, white is passed as the base.
    m_blur->setProperty("base", window() ? window()->color() : QColor(Qt::white));
}

void VisualEffectView::layoutSubviews() {
    m_contentView->setPosition({0, 0});
    // The content view always covers the whole pane; the capture follows the new size.
    m_contentView->setSize(size());
    updateCapture();
}

void VisualEffectView::paint(QPainter* painter) {
    if (!m_blur) {
        const QRectF bounds(0, 0, width(), height());
        painter->setRenderHint(QPainter::Antialiasing);
        // Without the blur item the pane is filled with the opaque-leaning tint, rounded like the
        // view, before View::paint draws over it.
        painter->fillPath(roundedPath(bounds, cornerRadius()), tintColorFor(false));
    }
    View::paint(painter);
}

// ---- Button

Button::Button(QQuickItem* parent)
    : View(parent)
    , m_label(new Label(this)) {
    m_label->setAlignment(Qt::AlignCenter);
    setAcceptedMouseButtons(Qt::LeftButton);
    // The accessibility action presses the button only while it is interactive and enabled.
    accessibility::setControl(this, QAccessible::Button, QString(), [this] {
        if (userInteractionEnabled() && isEnabled())
            sendTouchUpInside();
    });
}

QString Button::title() const {
    return m_label->text();
}

void Button::setTitle(const QString& title) {
    // The label is the only store of the title, so it is compared there.
    if (title == m_label->text())
        return;
    m_label->setText(title);
    Q_EMIT titleChanged();
}

void Button::setContentHorizontalAlignment(int alignment) {
    m_hAlign = alignment;
    Qt::Alignment a = Qt::AlignVCenter;
    // Vertical centring is kept; AlignLeft and AlignRight map to Qt's, and any other value
    // centres.
    a |= alignment == AlignLeft ? Qt::AlignLeft : alignment == AlignRight ? Qt::AlignRight : Qt::AlignHCenter;
    m_label->setAlignment(int(a));
}

void Button::setHighlighted(bool highlighted) {
    // An unchanged state sends no signal.
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    Q_EMIT highlightedChanged();
}

void Button::layoutSubviews() {
    m_label->setPosition({0, 0});
    m_label->setSize(size());
}

void Button::mousePressEvent(QMouseEvent* event) {
    // Ignoring the press lets it reach items below a button with interaction turned off.
    if (!userInteractionEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    setHighlighted(true);
}

void Button::mouseMoveEvent(QMouseEvent* event) {
    // The highlight follows whether the pointer is still inside, by the view's contains rule.
    setHighlighted(contains(mapFromScene(event->scenePosition())));
}

void Button::mouseReleaseEvent(QMouseEvent* event) {
    // The inside test runs before the highlight is cleared; touchUpInside fires only for a release
    // inside.
    const bool inside = contains(mapFromScene(event->scenePosition()));
    setHighlighted(false);
    if (inside)
        Q_EMIT touchUpInside();
}

void Button::mouseUngrabEvent() {
    // Losing the grab, as when a scroll view takes the press, clears the highlight without firing
    // touchUpInside.
    setHighlighted(false);
}

} // namespace platform
