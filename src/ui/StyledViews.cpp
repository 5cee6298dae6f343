/*
 * Implements styled views that paint backgrounds, gradients, shadows and blurs in software.
 * LayerShadow is a helper child behind its owner that draws the owner's rounded shape, tinted and
 * blurred by gaussianBlur, and caches the result per size; CustomView, CustomButton and
 * UIStackViewShadow feed it their shadow settings. Some views take their background colour off the
 * base view once they join a superview and paint it themselves under a rounded shape. The gradient
 * views paint a linear gradient, some through a mask of glyphs or an image. The rest wrap platform
 * views for opacity, a dark effect, filter blur and a placeholder label.
 */
#include "ui/StyledViews.h"

#include "platform/filters/Filter.h"
#include "platform/filters/FilterContext.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Rendering.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>

#include <cmath>

namespace ui {

using platform::View;

// ---- blur and shadow

namespace {

// One horizontal box-blur pass of radius r over premultiplied ARGB rows, edges clamped.
void boxBlurRows(const QImage& src, QImage& dst, int r) {
    const int w = src.width();
    const int h = src.height();
    // The window holds 2r+1 pixels; with r = 2 the span is 5, and each output channel is the
    // integer mean of those five samples.
    const int span = 2 * r + 1;
    for (int y = 0; y < h; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        // dst must be at least as large as src; each of its rows is fully overwritten.
        QRgb* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
        int sa = 0, sr = 0, sg = 0, sb = 0;
        // Primes the sums for x = 0. Indices below 0 clamp to the first pixel, so with r = 2 the
        // window is in[0] three times plus in[1] and in[2].
        for (int i = -r; i <= r; ++i) {
            const QRgb p = in[std::clamp(i, 0, w - 1)];
            sa += qAlpha(p), sr += qRed(p), sg += qGreen(p), sb += qBlue(p);
        }
        for (int x = 0; x < w; ++x) {
            // Written before the slide, so out[x] is the mean of the window centred on x.
            out[x] = qRgba(sr / span, sg / span, sb / span, sa / span);
            // Sliding one step adds the pixel entering at x+r+1 and drops the one leaving at x−r,
            // both clamped to the row, so each row costs the same whatever r is.
            const QRgb add = in[std::min(x + r + 1, w - 1)];
            const QRgb sub = in[std::max(x - r, 0)];
            sa += qAlpha(add) - qAlpha(sub);
            sr += qRed(add) - qRed(sub);
            sg += qGreen(add) - qGreen(sub);
            sb += qBlue(add) - qBlue(sub);
        }
    }
}

// Swaps x and y, so the row pass run on a transposed image blurs the original columns.
QImage transposed(const QImage& image) {
    return image.transformed(QTransform(0, 1, 1, 0, 0, 0));
}

QPainterPath rounded(const QRectF& r, qreal radius) {
    QPainterPath path;
    // The corner radius is capped at half the shorter side, and a zero or negative radius gives a
    // plain rectangle. A 40×20 rect with radius 15 gets corners of 10.
    const qreal c = std::min(radius, std::min(r.width(), r.height()) / 2);
    if (c > 0)
        path.addRoundedRect(r, c, c);
    else
        path.addRect(r);
    return path;
}

bool isClear(const QColor& c) {
    // An invalid colour counts as clear, as does any fully transparent one.
    return !c.isValid() || c.alpha() == 0;
}

} // namespace

QImage gaussianBlur(const QImage& picture, qreal radius) {
    // A null picture or a non-positive radius returns the input unchanged.
    if (picture.isNull() || radius <= 0)
        return picture;
    // Three box passes approximate a Gaussian of standard deviation radius / 2 (the platform's radius).
    const qreal sigma = radius / 2;
    // Box radius for three passes, at least 1. With radius 10: sigma 5, sqrt(12·25/3 + 1) =
    // sqrt(101) ≈ 10.05, halved ≈ 5.02, rounded to 5.
    const int r = std::max(1, int(std::lround(std::sqrt(12 * sigma * sigma / 3 + 1) / 2)));
    QImage a = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The passes ping-pong between a and b; after each swap the newest result is in a.
    QImage b(a.size(), a.format());
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurRows(a, b, r);
        std::swap(a, b);
    }
    // Transposing turns columns into rows so the same row pass blurs vertically; the final
    // transpose restores the orientation.
    a = transposed(a);
    b = QImage(a.size(), a.format());
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurRows(a, b, r);
        std::swap(a, b);
    }
    return transposed(a);
}

LayerShadow::LayerShadow(QQuickItem* owner)
    : View(nullptr)
    , m_owner(owner) {
    // Marked as the owner's helper before joining it, so that the owner never counts it as a subview.
    setProperty(platform::StackView::notArrangedProperty, true);
    // As a QObject child its lifetime follows the owner. z −1 draws it under the owner's content,
    // and it starts hidden and takes no input.
    setParent(owner);
    setZ(-1);
    setUserInteractionEnabled(false);
    setVisible(false);
    setParentItem(owner);
}

void LayerShadow::setShadow(const QColor& color, qreal opacity, const QPointF& offset, qreal radius,
                            qreal pathCornerRadius) {
    // When nothing changed, only the placement is refreshed and the cached blur is kept. The
    // visibility test sends a shadow whose shown state is wrong through the full update.
    if (m_color == color && m_opacity == opacity && m_offset == offset && m_radius == radius &&
        m_pathRadius == pathCornerRadius && isVisible() == (!isClear(color) && opacity > 0)) {
        place();
        return;
    }
    m_color = color;
    m_opacity = opacity;
    m_offset = offset;
    m_radius = radius;
    m_pathRadius = pathCornerRadius;
    // An empty cache size forces paint to redraw and reblur the shape.
    m_cacheSize = {};
    setVisible(!isClear(color) && opacity > 0);
    place();
    update();
}

void LayerShadow::place() {
    // The margin leaves room for the blur to spread: radius 10 gives 16 per side, so a 100×40
    // owner gets a 132×72 shadow at (−16, −16) plus the offset.
    const qreal pad = m_radius * 1.5 + 1;
    setPosition(QPointF(-pad, -pad) + m_offset);
    setSize({m_owner->width() + 2 * pad, m_owner->height() + 2 * pad});
}

void LayerShadow::paint(QPainter* painter) {
    // Rounded up so the cached image covers every partial pixel.
    const QSize size(qCeil(width()), qCeil(height()));
    if (size.isEmpty())
        return;
    // place sizes the shadow from the owner, so an owner resize also changes this size and
    // rebuilds the cache.
    if (m_cacheSize != size) {
        QImage shape(size, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal pad = m_radius * 1.5 + 1;
        QColor c = m_color;
        // Opacity is folded into the colour's alpha before blurring.
        c.setAlphaF(c.alphaF() * m_opacity);
        // The shape sits at the same margin place used, so after blurring it lines up under the
        // owner, moved only by the offset.
        p.fillPath(rounded(QRectF(pad, pad, m_owner->width(), m_owner->height()), m_pathRadius), c);
        p.end();
        m_cache = gaussianBlur(shape, m_radius);
        m_cacheSize = size;
    }
    painter->drawImage(QPointF(0, 0), m_cache);
}

// ---- CustomView

CustomView::CustomView(QQuickItem* parent)
    : View(parent)
    , m_shadow(new LayerShadow(this)) {
    // Style changes repaint and also request layout, since layoutSubviews is where the shadow
    // receives its settings.
    connect(this, &CustomView::styleChanged, this, [this] {
        update();
        setNeedsLayout();
    });
    // A layout's colour may arrive after the view joined its superview (bindings, appearance changes): it
    // moves to the background layer then too.
    connect(this, &View::appearanceChanged, this, [this] {
        // The alpha check keeps an already moved, now transparent colour from replacing the saved
        // layer colour.
        if (parentItem() && backgroundColor().alpha() > 0)
            didMoveToSuperview();
    });
}

void CustomView::didMoveToSuperview() {
    // The colour moves to the background layer, which is drawn under the corners and the border.
    m_bglayer = backgroundColor();
    setBackgroundColor(Qt::transparent);
    update();
}

bool CustomView::drawsGradient() const {
    return !isClear(gradientStart) || !isClear(gradientEnd);
}

void CustomView::layoutSubviews() {
    // The shadow drops down by its own radius, and its path corner is never smaller than that
    // radius.
    if (!isClear(shadowColor))
        m_shadow->setShadow(shadowColor, 1, QPointF(0, shadowRadius), shadowRadius,
                            std::max(shadowCorner, shadowRadius));
    else
        m_shadow->setVisible(false);
}

void CustomView::paint(QPainter* painter) {
    const QRectF bounds(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    // A non-positive corner radius becomes 0, which rounded turns into a plain rectangle.
    const QPainterPath shape = rounded(bounds, cornerRadius() > 0 ? cornerRadius() : 0);
    if (!isClear(m_bglayer))
        painter->fillPath(shape, m_bglayer);
    if (drawsGradient()) {
        QLinearGradient g(bounds.topLeft(), bounds.bottomLeft()); // the platform's default: top to bottom
        // Stop positions are clamped into 0–1, and a clear colour becomes transparent black so an
        // invalid colour never reaches the gradient.
        g.setColorAt(std::clamp(gradientStartLocation, 0.0, 1.0),
                     isClear(gradientStart) ? QColor(0, 0, 0, 0) : gradientStart);
        g.setColorAt(std::clamp(gradientEndLocation, 0.0, 1.0),
                     isClear(gradientEnd) ? QColor(0, 0, 0, 0) : gradientEnd);
        painter->fillPath(shape, g);
    }
    // The border is drawn above the children by the view's overlay.
}

// ---- CustomButton

CustomButton::CustomButton(QQuickItem* parent)
    : platform::Button(parent)
    , m_shadow(new LayerShadow(this)) {
    connect(this, &CustomButton::styleChanged, this, [this] {
        update();
        setNeedsLayout();
    });
    connect(this, &View::appearanceChanged, this, [this] {
        if (parentItem() && backgroundColor().alpha() > 0)
            didMoveToSuperview();
    });
}

QColor CustomButton::titleColor() const {
    return titleLabel()->textColor();
}
void CustomButton::setTitleColor(const QColor& c) {
    titleLabel()->setTextColor(c);
    Q_EMIT styleChanged();
}

void CustomButton::didMoveToSuperview() {
    // Only a visible colour is saved, so a later call with a transparent background keeps the
    // earlier fill.
    if (!isClear(backgroundColor()))
        m_saved = backgroundColor();
    setBackgroundColor(Qt::transparent);
    update();
}

QColor CustomButton::shownColor() const {
    // While highlighted, a set highlight colour replaces the saved fill.
    return isHighlighted() && !isClear(highLightColor) ? highLightColor : m_saved;
}

void CustomButton::setHighlighted(bool highlighted) {
    platform::Button::setHighlighted(highlighted);
    // A repaint is needed only when a highlight colour changes what is filled.
    if (!isClear(highLightColor))
        update();
}

void CustomButton::layoutSubviews() {
    platform::Button::layoutSubviews();
    if (!isClear(shadowColor))
        m_shadow->setShadow(shadowColor, 1, QPointF(0, shadowRadius), shadowRadius, shadowRadius);
    else
        m_shadow->setVisible(false);
}

void CustomButton::paint(QPainter* painter) {
    const QRectF bounds(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = rounded(bounds, cornerRadius());
    const QColor fill = shownColor();
    if (!isClear(fill))
        painter->fillPath(shape, fill);
    if (!isClear(gradientStart) || !isClear(gradientEnd)) {
        QLinearGradient g(bounds.topLeft(), bounds.bottomLeft());
        // The button's gradient always spans the full height, with stops fixed at 0 and 1.
        g.setColorAt(0, isClear(gradientStart) ? QColor(0, 0, 0, 0) : gradientStart);
        g.setColorAt(1, isClear(gradientEnd) ? QColor(0, 0, 0, 0) : gradientEnd);
        painter->fillPath(shape, g);
    }
}

// ---- GradientView

GradientView::GradientView(QQuickItem* parent)
    : View(parent) {
    connect(this, &GradientView::styleChanged, this, [this] { update(); });
}

void GradientView::paint(QPainter* painter) {
    // The gradient covers the full rectangle on top of the base paint, with no corner rounding.
    View::paint(painter);
    const QRectF bounds(0, 0, width(), height());
    QLinearGradient g(bounds.topLeft(), bounds.bottomLeft());
    g.setColorAt(0, firstColor);
    g.setColorAt(1, secondColor);
    painter->fillRect(bounds, g);
}

// ---- BoxGradient

BoxGradient::BoxGradient(QQuickItem* parent)
    : View(parent) {
    connect(this, &BoxGradient::styleChanged, this, [this] { update(); });
}

void BoxGradient::setFirstColor(const QColor& c) {
    m_firstColor = c;
    // paint reads the colours from m_gradientColors, not from the property fields, so both are
    // updated.
    m_gradientColors[0] = c;
    Q_EMIT styleChanged();
}

void BoxGradient::setSecondColor(const QColor& c) {
    m_secondColor = c;
    m_gradientColors[1] = c;
    Q_EMIT styleChanged();
}

void BoxGradient::setStartPoint(const QPointF& p) {
    m_startPoint = p;
    Q_EMIT styleChanged();
}

void BoxGradient::setEndPoint(const QPointF& p) {
    m_endPoint = p;
    Q_EMIT styleChanged();
}

void BoxGradient::firstDraw() {
    // Nothing is drawn until firstDraw has run; after that every paint draws the gradient.
    m_applied = true;
    update();
}

void BoxGradient::paint(QPainter* painter) {
    View::paint(painter);
    if (!m_applied)
        return;
    const QRectF bounds(0, 0, width(), height());
    // Start and end points are percentages of the bounds: (0, 0) to (100, 100) runs corner to
    // corner, and (50, 0) in a 200-wide view starts at x 100.
    QLinearGradient g(bounds.left() + m_startPoint.x() * 0.01 * bounds.width(),
                      bounds.top() + m_startPoint.y() * 0.01 * bounds.height(),
                      bounds.left() + m_endPoint.x() * 0.01 * bounds.width(),
                      bounds.top() + m_endPoint.y() * 0.01 * bounds.height());
    g.setColorAt(0, m_gradientColors.value(0));
    g.setColorAt(1, m_gradientColors.value(1));
    painter->setRenderHint(QPainter::Antialiasing);
    if (isStroke) {
        // Only an outline of the gradient shows: the mask is a border of strokeW inside the bounds.
        const QPainterPath outer = rounded(bounds, cornerR);
        const QPainterPath inner =
            rounded(bounds.adjusted(strokeW, strokeW, -strokeW, -strokeW), std::max(0.0, cornerR - strokeW));
        painter->fillPath(outer.subtracted(inner), g);
    } else {
        painter->fillRect(bounds, g);
    }
}

// ---- TextGradient

TextGradient::TextGradient(QQuickItem* parent)
    : platform::Label(parent) {
    connect(this, &TextGradient::styleChanged, this, [this] { update(); });
}

void TextGradient::setFirstColor(const QColor& c) {
    m_firstColor = c;
    m_gradientColors[0] = c;
    Q_EMIT styleChanged();
}
void TextGradient::setSecondColor(const QColor& c) {
    m_secondColor = c;
    m_gradientColors[1] = c;
    Q_EMIT styleChanged();
}
void TextGradient::setStartPoint(const QPointF& p) {
    m_startPoint = p;
    Q_EMIT styleChanged();
}
void TextGradient::setEndPoint(const QPointF& p) {
    m_endPoint = p;
    Q_EMIT styleChanged();
}

void TextGradient::paint(QPainter* painter) {
    const QSize size(qCeil(width()), qCeil(height()));
    if (size.isEmpty() || text().isEmpty())
        return;
    // The glyphs are the mask through which the gradient shows.
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    // The glyphs go in opaque black on a transparent layer; SourceIn then keeps the gradient only
    // where they have alpha, with antialiased edges keeping partial coverage.
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    p.setPen(Qt::black);
    drawText(&p);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // Unlike BoxGradient, the points here are fractions of the size from 0 to 1, not percentages.
    QLinearGradient g(m_startPoint.x() * size.width(), m_startPoint.y() * size.height(),
                      m_endPoint.x() * size.width(), m_endPoint.y() * size.height());
    g.setColorAt(0, m_gradientColors.value(0));
    g.setColorAt(1, m_gradientColors.value(1));
    p.fillRect(layer.rect(), g);
    p.end();
    // The base Label paint is not called, so only the gradient text appears.
    painter->drawImage(QPointF(0, 0), layer);
}

TextViewGradient::TextViewGradient(QQuickItem* parent)
    : platform::TextView(parent) {}

void TextViewGradient::setFirstColor(const QColor& c) {
    m_gradientColors[0] = c;
    Q_EMIT styleChanged();
}
void TextViewGradient::setSecondColor(const QColor& c) {
    m_gradientColors[1] = c;
    Q_EMIT styleChanged();
}
void TextViewGradient::setStartPoint(const QPointF& p) {
    m_startPoint = p;
    Q_EMIT styleChanged();
}
void TextViewGradient::setEndPoint(const QPointF& p) {
    m_endPoint = p;
    Q_EMIT styleChanged();
}

QColor TextViewGradient::editorTextColor() const {
    // Under the gradient only the glyphs' coverage counts.
    return m_layered ? QColor(Qt::white) : m_gradientColors.value(0);
}

void TextViewGradient::editorMade() {
    layerGradient();
}

void TextViewGradient::itemChange(ItemChange change, const ItemChangeData& value) {
    platform::TextView::itemChange(change, value);
    // Joining a window is when the renderer becomes known, so the effect is tried again then.
    if (change == ItemSceneChange && value.window)
        layerGradient();
}

void TextViewGradient::layerGradient() {
    // Only the hardware renderer draws the layer; the window tells which one draws.
    if (m_layered || !editor())
        return;
    QObject* layer = editor()->property("layer").value<QObject*>();
    QQmlComponent* effect = platform::effectComponent(platform::engineFor(this), "gradientGlyphs");
    if (!layer || !effect || !window() || !platform::drawsWithHardware(window()))
        return;
    layer->setProperty("effect", QVariant::fromValue(effect));
    layer->setProperty("enabled", true);
    m_layered = true;
    // applyStyle runs after m_layered is set, so it sees the layered state.
    applyStyle();
}

// ---- IconGradient

IconGradient::IconGradient(QQuickItem* parent)
    : View(parent) {
    connect(this, &IconGradient::styleChanged, this, [this] { update(); });
}

void IconGradient::setImage(const QImage& image) {
    m_image = image;
    Q_EMIT styleChanged();
}

void IconGradient::setSource(const QUrl& source) {
    m_source = source;
    // Local files use their path and qrc URLs the ':' resource form; anything else is passed as
    // the URL string, and a path QImage cannot load leaves a null image that paint skips.
    QString path = source.isLocalFile() ? source.toLocalFile() : source.toString();
    if (source.scheme() == QLatin1String("qrc"))
        path = QLatin1Char(':') + source.path();
    setImage(QImage(path));
}

void IconGradient::paint(QPainter* painter) {
    View::paint(painter);
    const QSize size(qCeil(width()), qCeil(height()));
    if (size.isEmpty() || m_image.isNull())
        return;
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF drawn = m_image.size();
    // The image is scaled to fit keeping its ratio, then centred: a 96×96 image in a 200×100 view
    // is drawn 100×100 from x 50.
    drawn.scale(size, Qt::KeepAspectRatio);
    p.drawImage(QRectF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2,
                       drawn.width(), drawn.height()),
                m_image);
    // SourceIn keeps the gradient only where the image has alpha, so the image's own colours are
    // replaced.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QLinearGradient g(startPoint.x() * size.width(), startPoint.y() * size.height(),
                      endPoint.x() * size.width(), endPoint.y() * size.height());
    g.setColorAt(0, color1);
    g.setColorAt(1, color2);
    p.fillRect(layer.rect(), g);
    p.end();
    painter->drawImage(QPointF(0, 0), layer);
}

// ---- UIStackViewShadow

UIStackViewShadow::UIStackViewShadow(QQuickItem* parent)
    : platform::StackView(parent)
    , m_shadow(new LayerShadow(this)) {
    connect(&platform::InterfaceStyle::shared(), &platform::InterfaceStyle::changed, this,
            &UIStackViewShadow::traitCollectionDidChange);
}

void UIStackViewShadow::traitCollectionDidChange() {
    // Re-applied on every interface style change, with a fixed blur radius of 20, no offset and
    // the view's corner radius as the path corner.
    m_shadow->setShadow(color, 1, QPointF(0, 0), 20, cornerRadius());
}

void UIStackViewShadow::firstDraw() {
    // The shadow is applied once on first draw without waiting for a style change.
    traitCollectionDidChange();
}

void UIStackViewShadow::layoutSubviews() {
    platform::StackView::layoutSubviews();
    // Only the placement follows a resize; paint rebuilds the blur when the size differs.
    m_shadow->place();
}

// ---- UIVisualOpacity

void UIVisualOpacity::setOpac(double percent) {
    m_opac = percent;
    // The value is a percentage: 50 gives an item opacity of 0.5.
    setOpacity(percent / 100);
    Q_EMIT styleChanged();
}

// ---- BlurEffectView

BlurEffectView::BlurEffectView(QQuickItem* parent)
    : View(parent)
    , m_effect(new platform::VisualEffectView(this)) {
    setBackgroundColor(Qt::transparent);
    setUserInteractionEnabled(false);
    m_effect->setEffectStyle(platform::VisualEffectView::Dark);
    m_effect->setUserInteractionEnabled(false);
}

void BlurEffectView::setIntensity(double value) {
    // Intensity is the effect view's opacity, so 0 hides the blur and 1 shows it fully.
    m_effect->setOpacity(value);
    Q_EMIT styleChanged();
}

void BlurEffectView::layoutSubviews() {
    m_effect->setPosition({0, 0});
    // Keeps the effect covering the whole view after each layout.
    m_effect->setSize(size());
}

// ---- UIImageViewBlur

void UIImageViewBlur::setImage(const QImage& image) {
    // The image is blurred as it is set, using the value of blur at the time of this call.
    platform::ImageView::setImage(blurredPicture(image, blur));
}

QImage UIImageViewBlur::blurredPicture(const QImage& image, double radius) {
    auto filter = platform::Filter::named(QStringLiteral("CIGaussianBlur"));
    const platform::FilterImage input = platform::FilterImage::fromPicture(image);
    // Each failure, whether no filter, no input, no output, an empty inset rect or a failed
    // render, returns the picture unblurred.
    if (!filter || input.isNull())
        return image;
    // Edges clamped so that they do not fade, then cropped to the picture inset by 10 on every side.
    filter->setValue(QStringLiteral("inputImage"), input.clampedToExtent());
    filter->setValue(QStringLiteral("inputRadius"), radius);
    // The result is smaller than the input: a 300×180 picture yields 280×160, and a side of 20
    // pixels or less fails isValid and returns the picture unchanged.
    const QRect inner = input.extent().adjusted(10, 10, -10, -10);
    const platform::FilterImage output = filter->outputImage();
    if (output.isNull() || !inner.isValid())
        return image;
    const QImage blurred = platform::FilterContext().render(output.cropped(inner));
    return blurred.isNull() ? image : blurred;
}

// ---- UITextViewPlaceholder

UITextViewPlaceholder::UITextViewPlaceholder(QQuickItem* parent)
    : platform::TextView(parent)
    , m_label(new platform::Label()) {
    // The label is a QObject child at once but only joins the visual tree in firstDraw.
    m_label->setParent(this);
    m_label->setUserInteractionEnabled(false);
    connect(this, &platform::TextView::textChanged, this, &UITextViewPlaceholder::refreshPlaceholder);
}

void UITextViewPlaceholder::setPlaceHolder(const QString& text) {
    // Equal values return early, with no refresh or notification.
    if (m_placeHolder == text)
        return;
    m_placeHolder = text;
    refreshPlaceholder();
    Q_EMIT styleChanged();
}

void UITextViewPlaceholder::setPlaceHolderColor(const QColor& color) {
    if (m_placeHolderColor == color)
        return;
    m_placeHolderColor = color;
    m_label->setTextColor(color);
    Q_EMIT styleChanged();
}

void UITextViewPlaceholder::refreshPlaceholder() {
    // The label shows the placeholder only while the text is empty.
    m_label->setText(text().isEmpty() ? m_placeHolder : QString());
}

void UITextViewPlaceholder::firstDraw() {
    // The placeholder in the text view's own font and colour, where the text starts.
    m_label->setParentItem(this);
    m_label->setFont(font());
    m_label->setTextColor(m_placeHolderColor);
    // Later style changes keep the label's font in step; using the label as context ends the
    // connection when the label is destroyed.
    connect(this, &platform::TextView::styleChanged, m_label, [this] { m_label->setFont(font()); });
    refreshPlaceholder();
}

void UITextViewPlaceholder::layoutSubviews() {
    platform::TextView::layoutSubviews();
    const qreal h = m_label->implicitHeight();
    // The label is centred vertically at its own height and spans the width between the insets,
    // never below 0.
    m_label->setPosition({insetLeft(), (height() - h) / 2});
    m_label->setSize({std::max<qreal>(0, width() - insetLeft() - insetRight()), h});
}

} // namespace ui
