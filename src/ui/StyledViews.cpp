#include "ui/StyledViews.h"

#include "platform/ui/Appearance.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ui {

using platform::View;

// ---- blur and shadow

namespace {

// One horizontal box-blur pass of radius r over premultiplied ARGB rows, edges clamped.
void boxBlurRows(const QImage& src, QImage& dst, int r) {
    const int w = src.width();
    const int h = src.height();
    const int span = 2 * r + 1;
    for (int y = 0; y < h; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
        int sa = 0, sr = 0, sg = 0, sb = 0;
        for (int i = -r; i <= r; ++i) {
            const QRgb p = in[std::clamp(i, 0, w - 1)];
            sa += qAlpha(p), sr += qRed(p), sg += qGreen(p), sb += qBlue(p);
        }
        for (int x = 0; x < w; ++x) {
            out[x] = qRgba(sr / span, sg / span, sb / span, sa / span);
            const QRgb add = in[std::min(x + r + 1, w - 1)];
            const QRgb sub = in[std::max(x - r, 0)];
            sa += qAlpha(add) - qAlpha(sub);
            sr += qRed(add) - qRed(sub);
            sg += qGreen(add) - qGreen(sub);
            sb += qBlue(add) - qBlue(sub);
        }
    }
}

QImage transposed(const QImage& image) {
    return image.transformed(QTransform(0, 1, 1, 0, 0, 0));
}

QPainterPath rounded(const QRectF& r, qreal radius) {
    QPainterPath path;
    const qreal c = std::min(radius, std::min(r.width(), r.height()) / 2);
    if (c > 0)
        path.addRoundedRect(r, c, c);
    else
        path.addRect(r);
    return path;
}

bool isClear(const QColor& c) {
    return !c.isValid() || c.alpha() == 0;
}

} // namespace

QImage gaussianBlur(const QImage& picture, qreal radius) {
    if (picture.isNull() || radius <= 0)
        return picture;
    // Three box passes approximate a Gaussian of standard deviation radius / 2 (the platform's radius).
    const qreal sigma = radius / 2;
    const int r = std::max(1, int(std::lround(std::sqrt(12 * sigma * sigma / 3 + 1) / 2)));
    QImage a = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage b(a.size(), a.format());
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurRows(a, b, r);
        std::swap(a, b);
    }
    a = transposed(a);
    b = QImage(a.size(), a.format());
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurRows(a, b, r);
        std::swap(a, b);
    }
    return transposed(a);
}

LayerShadow::LayerShadow(QQuickItem* owner)
    : View(owner)
    , m_owner(owner) {
    setZ(-1);
    setProperty(platform::StackView::notArrangedProperty, true);
    setUserInteractionEnabled(false);
    setVisible(false);
}

void LayerShadow::setShadow(const QColor& color, qreal opacity, const QPointF& offset, qreal radius,
                            qreal pathCornerRadius) {
    m_color = color;
    m_opacity = opacity;
    m_offset = offset;
    m_radius = radius;
    m_pathRadius = pathCornerRadius;
    m_cacheSize = {};
    setVisible(!isClear(color) && opacity > 0);
    place();
    update();
}

void LayerShadow::place() {
    const qreal pad = m_radius * 1.5 + 1;
    setPosition(QPointF(-pad, -pad) + m_offset);
    setSize({m_owner->width() + 2 * pad, m_owner->height() + 2 * pad});
}

void LayerShadow::paint(QPainter* painter) {
    const QSize size(qCeil(width()), qCeil(height()));
    if (size.isEmpty())
        return;
    if (m_cacheSize != size) {
        QImage shape(size, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal pad = m_radius * 1.5 + 1;
        QColor c = m_color;
        c.setAlphaF(c.alphaF() * m_opacity);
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
    connect(this, &CustomView::styleChanged, this, [this] {
        update();
        setNeedsLayout();
    });
    // A layout's colour may arrive after the view joined its superview (bindings, appearance changes): it
    // moves to the background layer then too.
    connect(this, &View::appearanceChanged, this, [this] {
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
    if (!isClear(shadowColor))
        m_shadow->setShadow(shadowColor, 1, QPointF(0, shadowRadius), shadowRadius,
                            std::max(shadowCorner, shadowRadius));
    else
        m_shadow->setVisible(false);
}

void CustomView::paint(QPainter* painter) {
    const QRectF bounds(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = rounded(bounds, cornerRadius() > 0 ? cornerRadius() : 0);
    if (!isClear(m_bglayer))
        painter->fillPath(shape, m_bglayer);
    if (drawsGradient()) {
        QLinearGradient g(bounds.topLeft(), bounds.bottomLeft()); // the platform's default: top to bottom
        g.setColorAt(std::clamp(gradientStartLocation, 0.0, 1.0),
                     isClear(gradientStart) ? QColor(0, 0, 0, 0) : gradientStart);
        g.setColorAt(std::clamp(gradientEndLocation, 0.0, 1.0),
                     isClear(gradientEnd) ? QColor(0, 0, 0, 0) : gradientEnd);
        painter->fillPath(shape, g);
    }
    if (borderWidth() > 0 && !isClear(borderColor())) {
        const qreal half = borderWidth() / 2;
        painter->setPen(QPen(borderColor(), borderWidth()));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(
            rounded(bounds.adjusted(half, half, -half, -half), std::max<qreal>(0, cornerRadius() - half)));
    }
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
    if (!isClear(backgroundColor()))
        m_saved = backgroundColor();
    setBackgroundColor(Qt::transparent);
    update();
}

QColor CustomButton::shownColor() const {
    return isHighlighted() && !isClear(highLightColor) ? highLightColor : m_saved;
}

void CustomButton::setHighlighted(bool highlighted) {
    platform::Button::setHighlighted(highlighted);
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
        g.setColorAt(0, isClear(gradientStart) ? QColor(0, 0, 0, 0) : gradientStart);
        g.setColorAt(1, isClear(gradientEnd) ? QColor(0, 0, 0, 0) : gradientEnd);
        painter->fillPath(shape, g);
    }
    if (borderWidth() > 0 && !isClear(borderColor())) {
        const qreal half = borderWidth() / 2;
        painter->setPen(QPen(borderColor(), borderWidth()));
        painter->drawPath(
            rounded(bounds.adjusted(half, half, -half, -half), std::max<qreal>(0, cornerRadius() - half)));
    }
}

// ---- GradientView

GradientView::GradientView(QQuickItem* parent)
    : View(parent) {
    connect(this, &GradientView::styleChanged, this, [this] { update(); });
}

void GradientView::paint(QPainter* painter) {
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
    m_applied = true;
    update();
}

void BoxGradient::paint(QPainter* painter) {
    View::paint(painter);
    if (!m_applied)
        return;
    const QRectF bounds(0, 0, width(), height());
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
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    p.setPen(Qt::black);
    int flags = alignment();
    if (numberOfLines() != 1)
        flags |= Qt::TextWordWrap;
    p.drawText(QRectF(QPointF(0, 0), size), flags, text());
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QLinearGradient g(m_startPoint.x() * size.width(), m_startPoint.y() * size.height(),
                      m_endPoint.x() * size.width(), m_endPoint.y() * size.height());
    g.setColorAt(0, m_gradientColors.value(0));
    g.setColorAt(1, m_gradientColors.value(1));
    p.fillRect(layer.rect(), g);
    p.end();
    painter->drawImage(QPointF(0, 0), layer);
}

TextViewGradient::TextViewGradient(QQuickItem* parent)
    : TextGradient(parent) {
    m_startPoint = {0, 0.25};
    m_endPoint = {1, 0.5};
    setNumberOfLines(0);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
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
    drawn.scale(size, Qt::KeepAspectRatio);
    p.drawImage(QRectF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2,
                       drawn.width(), drawn.height()),
                m_image);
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
    m_shadow->setShadow(color, 1, QPointF(0, 0), 20, cornerRadius());
}

void UIStackViewShadow::firstDraw() {
    traitCollectionDidChange();
}

void UIStackViewShadow::layoutSubviews() {
    platform::StackView::layoutSubviews();
    m_shadow->place();
}

// ---- UIVisualOpacity

void UIVisualOpacity::setOpac(double percent) {
    m_opac = percent;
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
    m_effect->setOpacity(value);
    Q_EMIT styleChanged();
}

void BlurEffectView::layoutSubviews() {
    m_effect->setPosition({0, 0});
    m_effect->setSize(size());
}

// ---- UIImageViewBlur

void UIImageViewBlur::setImage(const QImage& image) {
    if (image.isNull()) {
        platform::ImageView::setImage(image);
        return;
    }
    const QImage blurred = gaussianBlur(image, blur);
    const QRect inner = image.rect().adjusted(10, 10, -10, -10);
    platform::ImageView::setImage(inner.isValid() ? blurred.copy(inner) : blurred);
}

// ---- UITextViewPlaceholder

UITextViewPlaceholder::UITextViewPlaceholder(QQuickItem* parent)
    : View(parent)
    , m_label(new platform::Label()) {
    m_label->setParent(this);
    m_label->setUserInteractionEnabled(false);
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlag(ItemAcceptsInputMethod, true);
    font.setPixelSize(15);
}

void UITextViewPlaceholder::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    refreshPlaceholder();
    update();
    Q_EMIT textChanged();
}

void UITextViewPlaceholder::setPlaceHolder(const QString& text) {
    m_placeHolder = text;
    refreshPlaceholder();
    Q_EMIT textChanged();
}

void UITextViewPlaceholder::refreshPlaceholder() {
    m_label->setText(m_text.isEmpty() ? m_placeHolder : QString());
}

void UITextViewPlaceholder::firstDraw() {
    m_label->setParentItem(this);
    m_label->setFont(font);
    m_label->setTextColor(placeHolderColor);
    refreshPlaceholder();
}

void UITextViewPlaceholder::layoutSubviews() {
    const qreal h = m_label->implicitHeight();
    m_label->setPosition({0, (height() - h) / 2});
    m_label->setSize({width(), h});
}

void UITextViewPlaceholder::paint(QPainter* painter) {
    View::paint(painter);
    if (m_text.isEmpty())
        return;
    painter->setFont(font);
    painter->setPen(textColor);
    painter->drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                      m_text);
}

void UITextViewPlaceholder::mousePressEvent(QMouseEvent* event) {
    forceActiveFocus(Qt::MouseFocusReason);
    event->accept();
}

void UITextViewPlaceholder::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace) {
        setText(m_text.left(m_text.size() - 1));
    } else if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        setText(m_text + event->text());
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace ui
