/*
 * Draws a fixed set of named line icons on a 24 × 24 grid, built once into a table that maps each
 * name to a stroked outline and an optional filled part. draw maps the largest centred square of
 * the target onto that grid, strokes the outline and then fills the solid part, all in one colour.
 * ResultIcon paints itself this way in its tint colour, and picture renders the same into a
 * transparent image. The static path accessors read the same table, so a name missing from it
 * yields empty paths and draws nothing. Setting a name also sets the accessibility role and spoken
 * name before repainting.
 */
#include "screens/creation/ResultIcon.h"

#include "platform/ui/Accessibility.h"

#include <QHash>
#include <QPainter>

#include <cmath>

namespace screens {

namespace {

// An icon's two layers: stroke is drawn with the pen only, and fill with the brush only and no
// pen. The fill is drawn after the stroke, so solid parts sit on top of the outline.
struct Icon {
    QPainterPath stroke;
    QPainterPath fill;
};

// A circle as a closed subpath of its own, ready to be added into a larger outline.
QPainterPath circle(qreal cx, qreal cy, qreal r) {
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

// Joins the points in order as one open subpath: the first point starts it and each later one
// draws a segment to it. One point therefore gives only a move, and an empty list gives an empty
// path.
QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath p;
    bool first = true;
    for (const QPointF& q : points) {
        if (first)
            p.moveTo(q);
        else
            p.lineTo(q);
        first = false;
    }
    return p;
}

// Every coordinate is in grid units with the origin at the top left. Subpaths added with addPath
// stay separate, so strokes that meet at a point are not joined into one corner.
QHash<QString, Icon> makeIcons() {
    QHash<QString, Icon> icons;
    // Pane buttons.
    {
        QPainterPath p;
        // Four arrows out from the centre.
        p.addPath(polyline({{12, 3}, {12, 21}}));
        p.addPath(polyline({{3, 12}, {21, 12}}));
        p.addPath(polyline({{9, 6}, {12, 3}, {15, 6}}));
        p.addPath(polyline({{9, 18}, {12, 21}, {15, 18}}));
        p.addPath(polyline({{6, 9}, {3, 12}, {6, 15}}));
        p.addPath(polyline({{18, 9}, {21, 12}, {18, 15}}));
        icons.insert(QStringLiteral("Move"), {p, {}});
    }
    icons.insert(QStringLiteral("Done"), {polyline({{5, 12.5}, {10, 17.5}, {19, 7}}), {}});
    {
        QPainterPath p;
        p.addRoundedRect(QRectF(3.5, 5, 17, 14), 3, 3);
        p.addPath(polyline({{12, 2.5}, {12, 21.5}}));
        QPainterPath f;
        f.addRect(QRectF(12, 5, 8.5, 14));
        icons.insert(QStringLiteral("Compare"), {p, f});
    }
    // Screen tools.
    {
        QPainterPath p;
        p.addPath(polyline({{6, 6}, {18, 18}}));
        p.addPath(polyline({{18, 6}, {6, 18}}));
        icons.insert(QStringLiteral("Close"), {p, {}});
    }
    // Check is a copy of the Done entry, so the two always look alike; only their spoken names
    // differ (see setName).
    icons.insert(QStringLiteral("Check"), icons.value(QStringLiteral("Done")));
    icons.insert(QStringLiteral("Back"), {polyline({{15, 5}, {8, 12}, {15, 19}}), {}});
    icons.insert(QStringLiteral("Chevron"), {polyline({{7, 10}, {12, 15}, {17, 10}}), {}});
    {
        QPainterPath p;
        p.addPath(polyline({{12, 3.5}, {12, 15}}));
        p.addPath(polyline({{7.5, 10.5}, {12, 15}, {16.5, 10.5}}));
        p.addPath(polyline({{4, 15.5}, {4, 20}, {20, 20}, {20, 15.5}}));
        icons.insert(QStringLiteral("Save"), {p, {}});
    }
    {
        QPainterPath p;
        p.addPath(polyline({{12, 14.5}, {12, 3.5}}));
        p.addPath(polyline({{7.5, 8}, {12, 3.5}, {16.5, 8}}));
        p.addPath(polyline({{8, 11}, {5, 11}, {5, 20.5}, {19, 20.5}, {19, 11}, {16, 11}}));
        icons.insert(QStringLiteral("Share"), {p, {}});
    }
    {
        QPainterPath p;
        p.addRoundedRect(QRectF(3.5, 6.5, 14, 14), 3, 3);
        p.addPath(polyline({{7, 3.5}, {20.5, 3.5}, {20.5, 17}}));
        p.addPath(polyline({{10.5, 10.5}, {10.5, 16.5}}));
        p.addPath(polyline({{7.5, 13.5}, {13.5, 13.5}}));
        icons.insert(QStringLiteral("Album"), {p, {}});
    }
    {
        QPainterPath p;
        // A brush: handle and tip.
        p.addPath(polyline({{20, 4}, {11, 13}}));
        p.moveTo(10, 13.5);
        p.cubicTo(6.5, 13.5, 6, 16.5, 5.5, 18);
        p.cubicTo(5, 19.5, 4, 20, 3.5, 20.5);
        p.cubicTo(7.5, 21, 11.5, 19.5, 11, 15);
        QPainterPath f;
        f.addEllipse(QPointF(18.5, 16), 1.2, 1.2);
        f.addEllipse(QPointF(7, 5.5), 1.2, 1.2);
        icons.insert(QStringLiteral("Restyle"), {p, f});
    }
    {
        QPainterPath p;
        p.addRoundedRect(QRectF(3.5, 5.5, 17, 13), 3, 3);
        p.addPath(polyline({{3.5, 15.5}, {8.5, 11}, {12, 14}, {15, 11.5}, {20.5, 16}}));
        QPainterPath f;
        f.addEllipse(QPointF(15.5, 9), 1.5, 1.5);
        icons.insert(QStringLiteral("Photo"), {p, f});
    }
    {
        QPainterPath p;
        p.addRoundedRect(QRectF(3.5, 6.5, 17, 11), 2.5, 2.5);
        p.addPath(polyline({{7, 9.5}, {7, 14.5}}));
        p.addPath(polyline({{17, 9.5}, {17, 14.5}}));
        icons.insert(QStringLiteral("Ratio"), {p, {}});
    }
    {
        QPainterPath p;
        p.addPath(polyline({{4, 7}, {20, 7}}));
        p.addPath(polyline({{4, 17}, {20, 17}}));
        p.addPath(circle(9, 7, 2.3));
        p.addPath(circle(15, 17, 2.3));
        icons.insert(QStringLiteral("Adjust"), {p, {}});
    }
    // The ten adjustments.
    {
        QPainterPath p = circle(12, 12, 8.5);
        p.addPath(polyline({{7.5, 9.5}, {11, 9.5}}));
        p.addPath(polyline({{9.25, 7.75}, {9.25, 11.25}}));
        p.addPath(polyline({{13, 14.5}, {16.5, 14.5}}));
        p.addPath(polyline({{6, 18}, {18, 6}}));
        icons.insert(QStringLiteral("Exposure"), {p, {}});
    }
    {
        QPainterPath p = circle(12, 12, 8.5);
        QPainterPath f;
        f.moveTo(12, 3.5);
        // In Qt a positive sweep runs counter-clockwise, so starting at the top (90°) and sweeping
        // 180° fills the left half of the ring.
        f.arcTo(QRectF(3.5, 3.5, 17, 17), 90, 180);
        f.closeSubpath();
        icons.insert(QStringLiteral("Contrast"), {p, f});
    }
    {
        QPainterPath p;
        p.moveTo(12, 3);
        p.cubicTo(16, 8, 18.5, 11, 18.5, 14.5);
        p.cubicTo(18.5, 18.5, 15.5, 21, 12, 21);
        p.cubicTo(8.5, 21, 5.5, 18.5, 5.5, 14.5);
        p.cubicTo(5.5, 11, 8, 8, 12, 3);
        QPainterPath f;
        // The fill is the lower part of the drop below y 14.5, following the same curves as the
        // outline so the edges line up.
        f.moveTo(12, 21);
        f.cubicTo(15.5, 21, 18.5, 18.5, 18.5, 14.5);
        f.lineTo(5.5, 14.5);
        f.cubicTo(5.5, 18.5, 8.5, 21, 12, 21);
        icons.insert(QStringLiteral("Saturation"), {p, f});
    }
    {
        QPainterPath p;
        p.addPath(circle(9, 9.5, 5.5));
        p.addPath(circle(15, 9.5, 5.5));
        p.addPath(circle(12, 14.5, 5.5));
        icons.insert(QStringLiteral("Vibrance"), {p, {}});
    }
    {
        QPainterPath p = circle(12, 12, 8.5);
        QPainterPath f;
        f.moveTo(12, 3.5);
        // A sweep of −180 runs clockwise from the top, so this fills the right half, the mirror of
        // Contrast.
        f.arcTo(QRectF(3.5, 3.5, 17, 17), 90, -180);
        f.lineTo(12, 3.5);
        p.addPath(polyline({{12, 3.5}, {12, 20.5}}));
        icons.insert(QStringLiteral("Shadow"), {p, f});
    }
    {
        QPainterPath p = circle(12, 12, 8.5);
        p.addPath(polyline({{12, 3.5}, {12, 20.5}}));
        p.addPath(polyline({{12, 7}, {18.5, 7}}));
        p.addPath(polyline({{12, 10.3}, {20.3, 10.3}}));
        p.addPath(polyline({{12, 13.7}, {20.3, 13.7}}));
        p.addPath(polyline({{12, 17}, {18.5, 17}}));
        icons.insert(QStringLiteral("Highlight"), {p, {}});
    }
    {
        QPainterPath p = circle(12, 12, 4);
        // Eight rays 45° apart, each from radius 6.5 to 9. For i = 2, a = π/2 gives the ray from
        // (12, 18.5) to (12, 21), which points straight down because y grows downwards.
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.addPath(polyline({{12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a)},
                                {12 + 9 * std::cos(a), 12 + 9 * std::sin(a)}}));
        }
        icons.insert(QStringLiteral("Brightness"), {p, {}});
    }
    {
        QPainterPath p;
        p.addPath(polyline({{12, 3}, {20.5, 19.5}, {3.5, 19.5}, {12, 3}}));
        p.addPath(polyline({{12, 8.5}, {12, 19.5}}));
        icons.insert(QStringLiteral("Sharpen"), {p, {}});
    }
    {
        QPainterPath p;
        p.addRoundedRect(QRectF(9.5, 3, 5, 12.5), 2.5, 2.5);
        p.addPath(circle(12, 17.5, 3.5));
        QPainterPath f = circle(12, 17.5, 1.8);
        f.addRect(QRectF(11.2, 9, 1.6, 7));
        p.addPath(polyline({{17, 6}, {19.5, 6}}));
        p.addPath(polyline({{17, 9.5}, {19.5, 9.5}}));
        icons.insert(QStringLiteral("Warmth"), {p, f});
    }
    {
        QPainterPath p;
        p.moveTo(12, 3.5);
        p.cubicTo(7, 3.5, 3.5, 7.5, 3.5, 12);
        p.cubicTo(3.5, 17, 7.5, 20.5, 11.5, 20.5);
        p.cubicTo(13, 20.5, 13.5, 19, 12.8, 17.8);
        p.cubicTo(12, 16.5, 12.8, 15, 14.5, 15);
        p.lineTo(16.5, 15);
        p.cubicTo(19, 15, 20.5, 13.2, 20.5, 11);
        p.cubicTo(20.5, 6.8, 16.8, 3.5, 12, 3.5);
        QPainterPath f;
        f.addEllipse(QPointF(8, 11), 1.3, 1.3);
        f.addEllipse(QPointF(10.5, 7.3), 1.3, 1.3);
        f.addEllipse(QPointF(15, 7.8), 1.3, 1.3);
        icons.insert(QStringLiteral("Tint"), {p, f});
    }
    return icons;
}

// The table is built on first use and kept for the program's life; every lookup goes through this
// one table.
const QHash<QString, Icon>& icons() {
    static const QHash<QString, Icon> all = makeIcons();
    return all;
}

void draw(QPainter* p, const QString& name, const QColor& color, const QSizeF& size, qreal lineWidth) {
    const auto it = icons().constFind(name);
    if (it == icons().constEnd() || size.isEmpty())
        return;
    const qreal side = std::min(size.width(), size.height());
    // save and restore keep the transform, pen and brush set here from leaking into later painting
    // on the same painter.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->translate((size.width() - side) / 2, (size.height() - side) / 2);
    p->scale(side / 24, side / 24);
    p->setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    p->drawPath(it->stroke);
    if (!it->fill.isEmpty()) {
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        p->drawPath(it->fill);
    }
    p->restore();
}

} // namespace

// Black is only the starting tint. The view repaints on each appearance change, so a tint that
// follows light and dark is drawn again.
ResultIcon::ResultIcon(QQuickItem* parent)
    : View(parent) {
    setTintColor(Qt::black);
    connect(this, &View::appearanceChanged, this, [this] { update(); });
}

// An equal name returns before any work, so setting the same name again neither repaints nor
// emits.
void ResultIcon::setName(const QString& name) {
    if (m_name == name)
        return;
    m_name = name;
    // What a screen reader says for the icon (and for a button showing only it).
    static const QHash<QString, QString> spoken = {{QStringLiteral("Album"), QStringLiteral("Add to Album")},
                                                   {QStringLiteral("Check"), QStringLiteral("Done")},
                                                   {QStringLiteral("Chevron"), QString()}};
    // Names absent from the table are spoken as themselves; Chevron is given an empty name.
    platform::accessibility::setRole(this, QAccessible::Graphic);
    platform::accessibility::setName(this, spoken.value(name, name));
    update();
    Q_EMIT nameChanged();
}

// qFuzzyCompare treats near-equal widths as unchanged. The lineWidth property notifies through
// nameChanged, which is why that signal is emitted here.
void ResultIcon::setLineWidth(qreal width) {
    if (qFuzzyCompare(m_lineWidth, width))
        return;
    m_lineWidth = width;
    update();
    Q_EMIT nameChanged();
}

// Returns a copy of the table's path; value returns an empty Icon for an unknown name, so its
// paths are empty.
QPainterPath ResultIcon::strokePath(const QString& name) {
    return icons().value(name).stroke;
}

QPainterPath ResultIcon::fillPath(const QString& name) {
    return icons().value(name).fill;
}

bool ResultIcon::knows(const QString& name) {
    return icons().contains(name);
}

// The image starts fully transparent so only the icon's pixels are set; an unknown name returns it
// blank.
QImage ResultIcon::picture(const QString& name, const QColor& color, int side, qreal lineWidth) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    draw(&p, name, color, QSizeF(side, side), lineWidth);
    return image;
}

// The base view paints first, then the icon is drawn over it in the current tint, filling the
// view's size.
void ResultIcon::paint(QPainter* painter) {
    View::paint(painter);
    draw(painter, m_name, tintColor(), size(), m_lineWidth);
}

} // namespace screens
