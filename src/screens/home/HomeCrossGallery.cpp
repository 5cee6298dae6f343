/*
 * The constructor asks ThemePictures for the after picture of each story's first sample set. Once
 * no request is pending, layoutSubviews builds one slanted outline per story and render composites
 * the strips into a single image at the window's pixel ratio. layoutSubviews composites again only
 * when marked dirty or when the size or pixel ratio has changed, and it re-places the highlight
 * band on highlightIndex every time. Taps and pans go through panelAt to find a strip; a tap also
 * sets STVStory's index and presents the story viewer. paint draws the band under the composite,
 * so the band shows wherever the strips leave it uncovered.
 */
#include "screens/home/HomeCrossGallery.h"

#include "app/state/STVStory.h"
#include "catalogue/Defaults.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "screens/home/HomeThemePage.h"
#include "screens/home/HomeThemePagePictures.h"

#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace screens {

HomeCrossGallery::HomeCrossGallery(QQuickItem* parent)
    : HomeCrossGallery(Defaults::storyShowcase(), parent) {}

HomeCrossGallery::HomeCrossGallery(const CSImageFilterCollectionList& stories, QQuickItem* parent)
    : View(parent)
    , m_images(stories) {
    // Both lists are sized to the story count, so index e is valid for every story even before any
    // picture arrives.
    m_pictures.resize(m_images.size());
    m_pathImages.resize(m_images.size());
    addGestureRecognizer(new platform::TapGestureRecognizer(
        [this](platform::GestureRecognizer* g) { openAt(g->locationIn(this)); }));
    addGestureRecognizer(new platform::PanGestureRecognizer(
        [this](platform::GestureRecognizer* g) { hoverAt(g->locationIn(this)); }));
    // Activated without a touch (keyboard, screen reader): the first story, at the row's left.
    platform::accessibility::setControl(this, QAccessible::Button, QStringLiteral("Stories"),
                                        [this] { openAt(QPointF(width() * 0.1, height() / 2)); });
    // highlightColor can come from a named colour, so a style change only needs a repaint.
    connect(&platform::InterfaceStyle::shared(), &platform::InterfaceStyle::changed, this,
            [this] { update(); });
    requestPictures();
}

void HomeCrossGallery::setAngle(double degrees) {
    if (m_angle == degrees)
        return;
    m_angle = degrees;
    // Angle and space change the strip shapes, so the composite is marked dirty; setHighlightIndex
    // only moves the band.
    m_dirty = true;
    setNeedsLayout();
    Q_EMIT geometrySettingsChanged();
}

void HomeCrossGallery::setSpace(double points) {
    if (m_space == points)
        return;
    m_space = points;
    m_dirty = true;
    setNeedsLayout();
    Q_EMIT geometrySettingsChanged();
}

void HomeCrossGallery::setHighlightIndex(int index) {
    if (m_highlightIndex == index)
        return;
    m_highlightIndex = index;
    setNeedsLayout();
    Q_EMIT geometrySettingsChanged();
}

QColor HomeCrossGallery::highlightColor() const {
    // An invalid colour, the default, means follow the named "Highlight" colour.
    return m_highlightColor.isValid() ? m_highlightColor : platform::namedColor(QStringLiteral("Highlight"));
}

void HomeCrossGallery::setHighlightColor(const QColor& color) {
    m_highlightColor = color;
    update();
    Q_EMIT highlightChanged();
}

QRectF HomeCrossGallery::imageRect() const {
    // With a height of 100, the strips span y 4 to 96; a height under 8 gives height 0.
    return QRectF(0, bandOverhang, width(), std::max<qreal>(0, height() - 2 * bandOverhang));
}

qreal HomeCrossGallery::panelWidth() const {
    const qsizetype n = m_images.size();
    // For W 300, n 3 and space 5: a = (300 − 10) ÷ 3 ≈ 96.67. With no stories, a is 0.
    return n > 0 ? (imageRect().width() - m_space * qreal(n - 1)) / qreal(n) : 0;
}

qreal HomeCrossGallery::slant() const {
    // For H 92 at 20°: b = 92 × tan 20° ≈ 33.5.
    return imageRect().height() * std::tan(m_angle * std::numbers::pi / 180);
}

qreal HomeCrossGallery::pixelScale() const {
    // Before the view is in a window, a scale of 1 is used.
    return window() ? window()->effectiveDevicePixelRatio() : 1;
}

void HomeCrossGallery::requestPictures() {
    // Callbacks can arrive after the gallery is destroyed; the guard drops them.
    QPointer<HomeCrossGallery> self(this);
    // Counted before asking: a cached picture answers inside request().
    for (const CSImageFilterCollectionPtr& story : std::as_const(m_images))
        if (story && !story->imageFilters.isEmpty())
            ++m_pending;
    for (qsizetype e = 0; e < m_images.size(); ++e) {
        const CSImageFilterCollectionPtr& story = m_images[e];
        if (!story || story->imageFilters.isEmpty())
            continue;
        ThemePictures::shared().request(story->imageFilters.first()->after, this,
                                        [self, e](const QImage& image) {
                                            if (!self || e >= self->m_pictures.size())
                                                return;
                                            self->m_pictures[e] = image;
                                            // The strips are composited once, when every picture is in.
                                            if (--self->m_pending == 0) {
                                                self->m_dirty = true;
                                                self->setNeedsLayout();
                                            }
                                        });
    }
}

// Strip e's bottom edge starts at u = (space + a) × e − b/2, and its top is shifted b to the
// right. For a 96.67, b 33.5 and e 1: bottom 84.92–181.59, top 118.42–215.09. The first strip's
// right bottom corner is at 79.92, so the gap is exactly space. The first strip's left side is
// straight at 0; the last runs to W.
void HomeCrossGallery::buildPaths() {
    const qsizetype n = m_images.size();
    const QRectF area = imageRect();
    const qreal W = area.width(), H = area.height();
    const qreal a = panelWidth(), b = slant();
    for (qsizetype e = 0; e < n; ++e) {
        QPainterPath path;
        if (!m_pictures.value(e).isNull()) {
            QPolygonF polygon;
            const qreal u = (m_space + a) * qreal(e) - b / 2;
            if (e == 0)
                polygon << QPointF(a - b / 2, H) << QPointF(a + b / 2, 0) << QPointF(0, 0) << QPointF(0, H);
            else if (e < n - 1)
                polygon << QPointF(u, H) << QPointF(u + b, 0) << QPointF(u + a + b, 0) << QPointF(u + a, H);
            else
                polygon << QPointF(u, H) << QPointF(u + b, 0) << QPointF(W, 0) << QPointF(W, H);
            // The polygon is built relative to imageRect and shifted by its top-left (y 4) into
            // view coordinates.
            path.addPolygon(polygon.translated(area.topLeft()));
            path.closeSubpath();
        }
        m_pathImages[e] = path;
    }
}

int HomeCrossGallery::panelAt(const QPointF& point) const {
    for (qsizetype e = 0; e < m_pathImages.size(); ++e)
        if (m_pathImages[e].contains(point))
            return int(e);
    return -1;
}

void HomeCrossGallery::setHighlight(int i) {
    const QRectF area = imageRect();
    const qreal a = panelWidth(), H = area.height();
    const qreal c = (m_space + a) * i;
    QPainterPath band;
    // The band is the strip's width less space/2 on each side (i 2 gives x 205.83–297.5). Its y
    // range goes far past any height, so it still crosses the view after tilting.
    band.addRect(QRectF(QPointF(c + m_space / 2, -1000), QPointF(c + a - m_space / 2, 1500)));
    // Translate to the strip's centre, rotate by the angle (clockwise on screen), move to mid-height.
    QTransform t;
    t.translate(c + a / 2, area.top() + H / 2);
    t.rotate(m_angle);
    t.translate(-(c + a / 2), 0);
    m_path = t.map(band);
    m_highlighted = i;
    update();
    Q_EMIT highlightChanged();
}

void HomeCrossGallery::hoverAt(const QPointF& point) {
    const int e = panelAt(point);
    // Outside every strip, the band stays where it is.
    if (e >= 0)
        setHighlight(e);
}

bool HomeCrossGallery::openAt(const QPointF& point) {
    const int e = panelAt(point);
    if (e < 0)
        return false;
    setHighlight(e);
    STVStory::shared().index = e;
    showcase::presentStory(this);
    return true;
}

void HomeCrossGallery::layoutSubviews() {
    if (width() <= 0 || height() <= 0)
        return;
    const qreal scale = pixelScale();
    // While pictures are pending, nothing is composited, but the band is still placed.
    if (m_pending == 0 && (m_dirty || m_compositeSize != size() || m_compositeScale != scale)) {
        buildPaths();
        render();
    }
    setHighlight(m_highlightIndex);
}

void HomeCrossGallery::render() {
    const qreal scale = pixelScale();
    const QRectF area = imageRect();
    // Pixel size is rounded up: 300 × 92 at scale 2 gives 600 × 184.
    const QSize pixels(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)));
    QImage composite(pixels, QImage::Format_ARGB32_Premultiplied);
    composite.setDevicePixelRatio(scale);
    composite.fill(Qt::transparent);
    const qreal a = panelWidth(), b = slant(), H = area.height();
    QPainter out(&composite);
    for (qsizetype e = 0; e < m_images.size(); ++e) {
        const QImage& picture = m_pictures.value(e);
        if (picture.isNull() || m_pathImages[e].isEmpty())
            continue;
        const qreal u = (m_space + a) * qreal(e) - b / 2;
        // Each picture covers its strip's bounding box: for a 130 × 92 box and a 400 × 300
        // picture, k = max(0.325, 0.307) = 0.325, which gives 130 × 97.5 anchored top-left, so 5.5
        // points fall below the box.
        const QRectF cover = e == 0 ? QRectF(0, 0, a + b / 2, H) : QRectF(u, 0, a + b, H);
        const QSizeF ps = picture.deviceIndependentSize();
        const qreal k = std::max(cover.width() / ps.width(), cover.height() / ps.height());
        // Each strip gets its own full-size layer, so the destination-in mask clips only that
        // strip's picture.
        QImage panel(pixels, QImage::Format_ARGB32_Premultiplied);
        panel.setDevicePixelRatio(scale);
        panel.fill(Qt::transparent);
        QPainter p(&panel);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(cover.topLeft(), ps * k), picture);
        // The mask covers the whole panel: destination-in clears what lies outside the strip too.
        QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(scale);
        mask.fill(Qt::transparent);
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        // Outlines are in view coordinates, so they are shifted back by imageRect's top-left to
        // match the composite.
        m.fillPath(m_pathImages[e].translated(-area.topLeft()), Qt::black);
        m.end();
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(QPointF(0, 0), mask);
        p.end();
        out.drawImage(QPointF(0, 0), panel);
    }
    out.end();
    m_composite = composite;
    // The size and scale are recorded so layout skips compositing until one of them changes;
    // compositeCount counts the composites done.
    m_compositeSize = size();
    m_compositeScale = scale;
    m_dirty = false;
    ++m_compositeCount;
    update();
    Q_EMIT composited();
}

void HomeCrossGallery::paint(QPainter* p) {
    // Paint order is background, then band, then strips.
    paintBackground(p);
    if (!m_path.isEmpty()) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillPath(m_path, highlightColor());
        p->restore();
    }
    if (!m_composite.isNull())
        p->drawImage(imageRect(), m_composite);
}

} // namespace screens
