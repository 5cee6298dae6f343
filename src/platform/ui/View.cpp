#include "platform/ui/View.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Rendering.h"

#include <QEventPoint>
#include <QMatrix4x4>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQuickTransform>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGSimpleRectNode>
#include <QtQml/qqmlprivate.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include <utility>

namespace platform {

namespace {

// Marks the items a view makes for itself (stack views skip them too: the same name as
// StackView::notArrangedProperty).
constexpr const char* helperProperty = "velumoNotArranged";
// Above every subview a layout may declare.
constexpr qreal overlayZ = 1e6;
} // namespace

// Drawn above the view's children: the border and, where only rectangular clips exist, the corners
// outside the rounded rectangle in the colour behind the view.
class ViewOverlay : public QQuickPaintedItem {
public:
    explicit ViewOverlay(View* view)
        : QQuickPaintedItem(nullptr)
        , m_view(view) {
        setParent(view);
        setProperty(helperProperty, true);
        setZ(overlayZ);
        setAntialiasing(true);
        setAcceptedMouseButtons(Qt::NoButton);
        follow();
        connect(view, &QQuickItem::widthChanged, this, &ViewOverlay::follow);
        connect(view, &QQuickItem::heightChanged, this, &ViewOverlay::follow);
        // The colour behind may follow the appearance.
        connect(&InterfaceStyle::shared(), &InterfaceStyle::changed, this, [this] { update(); });
    }
    void follow() {
        setPosition({0, 0});
        setSize(m_view->size());
        update();
    }
    void paint(QPainter* painter) override {
        const QRectF bounds(0, 0, m_view->width(), m_view->height());
        painter->setRenderHint(QPainter::Antialiasing);
        if (m_view->clipMode() == View::ClipMode::RoundedMasks) {
            QPainterPath corners;
            corners.addRect(bounds);
            painter->fillPath(corners.subtracted(m_view->roundedPath(bounds, m_view->cornerRadius())),
                              m_view->colorBehind());
        }
        if (m_view->borderWidth() > 0 && m_view->borderColor().alpha() > 0) {
            const qreal half = m_view->borderWidth() / 2;
            painter->setPen(QPen(m_view->borderColor(), m_view->borderWidth()));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(m_view->roundedPath(bounds.adjusted(half, half, -half, -half),
                                                  std::max<qreal>(0, m_view->cornerRadius() - half)));
        }
    }

private:
    View* m_view;
};

class ViewTransformNode : public QQuickTransform {
public:
    explicit ViewTransformNode(View* view)
        : QQuickTransform(view)
        , m_view(view) {}
    void applyTo(QMatrix4x4* matrix) const override {
        const ViewTransform t = m_view->viewTransform();
        if (t.isIdentity())
            return;
        const qreal cx = m_view->width() / 2;
        const qreal cy = m_view->height() / 2;
        matrix->translate(float(cx + t.tx), float(cy + t.ty));
        matrix->scale(float(t.sx), float(t.sy));
        matrix->translate(float(-cx), float(-cy));
    }
    void changed() { update(); }

private:
    View* m_view;
};

namespace {

// The background of a view that draws nothing else, as colour nodes: without rounding one rectangle; with
// it the straight parts as rectangles and the corners from one antialiased picture of a circle of the
// radius (a view too small for that takes one picture of the whole shape).
class BackgroundNode : public QSGNode {
public:
    ~BackgroundNode() override {
        clear();
        delete m_texture;
    }

    void sync(QQuickWindow* window, const QSizeF& size, qreal radius, const QColor& colour) {
        const qreal dpr = window->effectiveDevicePixelRatio();
        if (size == m_size && radius == m_radius && colour == m_colour && dpr == m_dpr && firstChild())
            return;
        m_batched = drawsWithHardware(window);
        const bool shapeChanges = radius != m_radius || colour != m_colour || dpr != m_dpr;
        m_size = size;
        m_radius = radius;
        m_colour = colour;
        m_dpr = dpr;

        // The parts: rectangles of the colour and pieces of the picture.
        struct Part {
            QRectF rect;
            QRectF source; // in the picture's pixels; none for a rectangle
        };
        QList<Part> parts;
        QSGTexture* oldTexture = nullptr;
        const qreal w = size.width(), h = size.height();
        const qreal r = std::min(radius, std::min(w, h) / 2);
        // The corner in whole pixels, so that the picture's pixels meet the screen's.
        const qreal c = std::ceil(std::max<qreal>(0, r) * dpr);
        const qreal cp = c / dpr;
        if (r <= 0) {
            parts.append({QRectF(0, 0, w, h), {}});
        } else if (2 * cp > w || 2 * cp > h) {
            // Too small for separate corners: the whole shape as one picture (it is small).
            const QSize pixels(std::max(1, int(std::ceil(w * dpr))), std::max(1, int(std::ceil(h * dpr))));
            oldTexture = std::exchange(m_texture, window->createTextureFromImage(shape(
                                                      pixels, QRectF(0, 0, w * dpr, h * dpr), r * dpr)));
            m_whole = true;
            parts.append({QRectF(0, 0, w, h), QRectF(QPointF(), pixels)});
        } else {
            if (shapeChanges || m_whole || !m_texture) {
                oldTexture = std::exchange(
                    m_texture, window->createTextureFromImage(shape(QSize(int(2 * c), int(2 * c)),
                                                                    QRectF(0, 0, 2 * c, 2 * c), r * dpr)));
                m_whole = false;
            }
            parts.append({QRectF(0, 0, cp, cp), QRectF(0, 0, c, c)});
            parts.append({QRectF(w - cp, 0, cp, cp), QRectF(c, 0, c, c)});
            parts.append({QRectF(0, h - cp, cp, cp), QRectF(0, c, c, c)});
            parts.append({QRectF(w - cp, h - cp, cp, cp), QRectF(c, c, c, c)});
            if (h - 2 * cp > 0)
                parts.append({QRectF(0, cp, w, h - 2 * cp), {}});
            if (w - 2 * cp > 0) {
                parts.append({QRectF(cp, 0, w - 2 * cp, cp), {}});
                parts.append({QRectF(cp, h - cp, w - 2 * cp, cp), {}});
            }
        }

        // The same parts as before are changed in place; another set is made anew.
        bool same = childCount() == int(parts.size());
        QSGNode* child = firstChild();
        for (const Part& part : std::as_const(parts)) {
            if (!same)
                break;
            same = (dynamic_cast<QSGImageNode*>(child) != nullptr) == !part.source.isNull();
            child = child->nextSibling();
        }
        if (!same) {
            clear();
            for (const Part& part : std::as_const(parts))
                appendChildNode(part.source.isNull() ? rectNode() : imageNode(window));
        }
        child = firstChild();
        for (const Part& part : std::as_const(parts)) {
            if (auto* image = dynamic_cast<QSGImageNode*>(child)) {
                image->setTexture(m_texture);
                image->setRect(part.rect);
                image->setSourceRect(part.source);
            } else {
                auto* rect = static_cast<QSGSimpleRectNode*>(child);
                rect->setRect(part.rect);
                rect->setColor(colour);
                // Blended even when opaque, as the painted background was (setting the colour decides
                // again): drawn opaque, a rectangle went to the renderer's opaque pass, and translucent
                // views painted before it (a picture fading in behind a label's capsule in a row) were
                // then laid over it, washing it out.
                if (m_batched)
                    rect->material()->setFlag(QSGMaterial::Blending);
            }
            child = child->nextSibling();
        }
        delete oldTexture; // no node shows it any more
    }

private:
    QImage shape(const QSize& pixels, const QRectF& rect, qreal radius) const {
        QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        painter.fillPath(path, m_colour);
        return picture;
    }
    // The nodes are kept out of merged batches: a merged batch places each node by the matrix the last
    // renderer left on it, and a layer that draws the same nodes (a rounded clip, an effect's source)
    // leaves its own, so after a change the background showed at the layer's origin, the window's corner.
    // (The software renderer neither batches nor has materials.)
    void keepUnmerged(QSGMaterial* material) const {
        if (material && m_batched)
            material->setFlag(QSGMaterial::RequiresFullMatrix);
    }
    QSGNode* rectNode() const {
        auto* node = new QSGSimpleRectNode();
        keepUnmerged(node->material());
        return node;
    }
    QSGNode* imageNode(QQuickWindow* window) const {
        QSGImageNode* node = window->createImageNode();
        node->setOwnsTexture(false);
        node->setFiltering(QSGTexture::Linear);
        keepUnmerged(node->material());
        keepUnmerged(node->opaqueMaterial());
        return node;
    }
    void clear() {
        while (QSGNode* child = firstChild()) {
            removeChildNode(child);
            delete child;
        }
    }

    QSizeF m_size;
    qreal m_radius = -1;
    QColor m_colour;
    qreal m_dpr = 0;
    QSGTexture* m_texture = nullptr;
    bool m_whole = false;
    bool m_batched = false;
};

} // namespace

namespace {
QList<View*>& registry() {
    static QList<View*> views;
    return views;
}
} // namespace

View::View(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    registry().append(this);
    setAntialiasing(true);
    m_transformNode = new ViewTransformNode(this);
    m_transformNode->appendToItem(this);
    setAcceptedMouseButtons(Qt::NoButton);
}

View::~View() {
    registry().removeOne(this);
}

const QList<View*>& View::liveViews() {
    return registry();
}

bool View::drawsContent() const {
    // A view made from a layout is Qt's wrapper of the class, not the class itself.
    const std::type_info& type = typeid(*this);
    return type != typeid(View) && type != typeid(QQmlPrivate::QQmlElement<View>);
}

void View::syncHasContents() {
    // A view without a background draws nothing; one whose colour node is still in the scene keeps
    // contents until the next sync takes the node away (the scene graph only asks items with contents).
    setFlag(QQuickItem::ItemHasContents,
            drawsContent() || m_backgroundColor.alpha() > 0 || m_backgroundNode.load());
}

void View::setBackgroundColor(const QColor& color) {
    if (m_backgroundColor == color)
        return;
    m_backgroundColor = color;
    syncHasContents();
    update();
    Q_EMIT appearanceChanged();
}

void View::setCornerRadius(qreal radius) {
    if (qFuzzyCompare(m_cornerRadius + 1, radius + 1))
        return;
    m_cornerRadius = radius;
    update();
    updateClip();
    Q_EMIT appearanceChanged();
}

void View::setBorderWidth(qreal width) {
    if (qFuzzyCompare(m_borderWidth + 1, width + 1))
        return;
    m_borderWidth = width;
    updateClip();
    Q_EMIT appearanceChanged();
}

void View::setBorderColor(const QColor& color) {
    if (m_borderColor == color)
        return;
    m_borderColor = color;
    updateClip();
    Q_EMIT appearanceChanged();
}

void View::setClipsToBounds(bool clips) {
    if (m_clipsToBounds == clips)
        return;
    m_clipsToBounds = clips;
    updateClip();
    Q_EMIT appearanceChanged();
}

bool View::isHelperItem(const QQuickItem* item) {
    return item && item->property(helperProperty).toBool();
}

bool View::hasSubviews() const {
    const auto children = childItems();
    return std::any_of(children.begin(), children.end(), [](QQuickItem* c) { return !isHelperItem(c); });
}

QColor View::colorBehind() const {
    // The superviews' backgrounds down to the first opaque one (else the window's colour), laid over
    // each other from the outermost in: a dimming overlay behind the view counts.
    QList<QColor> layers;
    QColor base = window() ? window()->color() : QColor(Qt::white);
    for (const QQuickItem* p = parentItem(); p; p = p->parentItem())
        if (auto view = qobject_cast<const View*>(p)) {
            const QColor c = view->paintedBackgroundColor();
            if (!c.isValid() || c.alpha() == 0)
                continue;
            if (c.alpha() == 255) {
                base = c;
                break;
            }
            layers.prepend(c);
        }
    for (const QColor& c : std::as_const(layers)) {
        const qreal a = c.alphaF();
        base =
            QColor::fromRgbF(c.redF() * a + base.redF() * (1 - a), c.greenF() * a + base.greenF() * (1 - a),
                             c.blueF() * a + base.blueF() * (1 - a));
    }
    return base;
}

void View::updateClip() {
    // Without children a rounded clip has nothing to cut: the view draws its own content rounded.
    ClipMode mode = ClipMode::None;
    if (m_clipsToBounds) {
        if (m_cornerRadius <= 0 || !hasSubviews())
            mode = ClipMode::Rectangle;
        else if (window() && drawsWithHardware(window()))
            mode = ClipMode::RoundedLayer;
        else
            mode = ClipMode::RoundedMasks;
    }
    if (mode != m_clipMode) {
        const bool layerChanges = (mode == ClipMode::RoundedLayer) != (m_clipMode == ClipMode::RoundedLayer);
        m_clipMode = mode;
        setClip(mode == ClipMode::Rectangle || mode == ClipMode::RoundedMasks);
        // The layer puts its effect items beside the view, into the superview. Done from here they could
        // join the superview's children while Qt walks them to hand out the window (this runs inside that
        // walk when the view arrives with its superview): those items would count the window twice and
        // keep it after they leave it, and use it after it is gone. The polish before the next frame
        // switches the layer outside any such walk.
        if (layerChanges) {
            m_layerPending = true;
            polish();
        }
    }
    const bool overlay = mode == ClipMode::RoundedMasks ||
                         (m_borderWidth > 0 && m_borderColor.isValid() && m_borderColor.alpha() > 0);
    if (overlay && !m_overlay) {
        m_overlay = new ViewOverlay(this);
        m_overlay->setParentItem(this);
    }
    if (m_overlay) {
        m_overlay->setVisible(overlay);
        m_overlay->update();
    }
}

void View::setRoundedLayer(bool on) {
    auto* layer = property("layer").value<QObject*>();
    if (!layer)
        return;
    if (on) {
        QQmlComponent* effect = effectComponent(engineFor(this), "roundedClip");
        if (!effect) {
            // No engine to make the effect in: a rectangular clip is the best left.
            m_clipMode = ClipMode::Rectangle;
            setClip(true);
            return;
        }
        layer->setProperty("smooth", true);
        layer->setProperty("effect", QVariant::fromValue(effect));
    }
    layer->setProperty("enabled", on);
    markLayerEffect();
}

void View::markLayerEffect() {
    if (m_clipMode != ClipMode::RoundedLayer || !parentItem())
        return;
    // The layer draws the view through an effect item that it places beside the view, in the superview
    // (once the view is complete): mark it as a helper so that stack views do not arrange it.
    for (QQuickItem* sibling : parentItem()->childItems()) {
        auto* source = sibling->property("source").value<QObject*>();
        if (source && source->property("sourceItem").value<QQuickItem*>() == this)
            sibling->setProperty(helperProperty, true);
    }
}

void View::componentComplete() {
    QQuickPaintedItem::componentComplete();
    syncHasContents();
    markLayerEffect();
    // A layout's TapHandler makes the view a button as a tap recogniser does; activating it is its tap.
    if (!accessibility::isControl(this))
        for (QObject* child : children())
            if (child->inherits("QQuickTapHandler")) {
                QPointer<QObject> handler(child);
                accessibility::setControl(this, QAccessible::Button, QString(), [handler] {
                    if (handler && handler->property("enabled").toBool())
                        QMetaObject::invokeMethod(handler, "tapped", Q_ARG(QEventPoint, QEventPoint()),
                                                  Q_ARG(Qt::MouseButton, Qt::LeftButton));
                });
                break;
            }
    accessibility::refresh(this);
}

void View::setTintColor(const QColor& color) {
    if (m_tintColor == color)
        return;
    m_tintColor = color;
    update();
    Q_EMIT appearanceChanged();
}

void View::setUserInteractionEnabled(bool enabled) {
    if (m_userInteractionEnabled == enabled)
        return;
    m_userInteractionEnabled = enabled;
    updateAcceptedButtons();
    Q_EMIT appearanceChanged();
}

void View::setViewTransform(const ViewTransform& transform) {
    if (m_transform == transform)
        return;
    m_transform = transform;
    m_transformNode->changed();
    Q_EMIT transformChanged();
}

void View::setTransformScaleX(qreal v) {
    ViewTransform t = m_transform;
    t.sx = v;
    setViewTransform(t);
}
void View::setTransformScaleY(qreal v) {
    ViewTransform t = m_transform;
    t.sy = v;
    setViewTransform(t);
}
void View::setTransformTranslateX(qreal v) {
    ViewTransform t = m_transform;
    t.tx = v;
    setViewTransform(t);
}
void View::setTransformTranslateY(qreal v) {
    ViewTransform t = m_transform;
    t.ty = v;
    setViewTransform(t);
}

QRectF View::presentedFrame() const {
    const QRectF frame(x(), y(), width(), height());
    const QPointF c = frame.center();
    const qreal w = width() * m_transform.sx;
    const qreal h = height() * m_transform.sy;
    return QRectF(c.x() + m_transform.tx - w / 2, c.y() + m_transform.ty - h / 2, w, h);
}

void View::addGestureRecognizer(GestureRecognizer* recognizer) {
    if (!recognizer || m_recognizers.contains(recognizer))
        return;
    recognizer->setParent(this);
    recognizer->m_view = this;
    m_recognizers.append(recognizer);
    updateAcceptedButtons();
    // A tappable view is a button to a screen reader and to the keyboard; a tap is what activating it does.
    if (qobject_cast<TapGestureRecognizer*>(recognizer) && !accessibility::isControl(this)) {
        QPointer<GestureRecognizer> tap(recognizer);
        accessibility::setControl(this, QAccessible::Button, QString(), [tap] {
            if (tap && tap->isEnabled())
                tap->perform();
        });
    }
}

void View::removeGestureRecognizer(GestureRecognizer* recognizer) {
    if (!m_recognizers.removeOne(recognizer))
        return;
    recognizer->m_view = nullptr;
    recognizer->deleteLater();
    updateAcceptedButtons();
    const bool tappable = std::any_of(m_recognizers.begin(), m_recognizers.end(), [](GestureRecognizer* r) {
        return qobject_cast<TapGestureRecognizer*>(r) != nullptr;
    });
    if (qobject_cast<TapGestureRecognizer*>(recognizer) && !tappable)
        accessibility::clearControl(this);
}

void View::updateAcceptedButtons() {
    if (!m_ownButtonsKnown) {
        m_ownButtons = acceptedMouseButtons();
        m_ownButtonsKnown = true;
    }
    // A view without recognisers lets presses pass on to the views behind and above it, as the platform's
    // recognisers of superviews would still see them; one that takes presses itself keeps them.
    Qt::MouseButtons buttons = m_ownButtons;
    if (!m_recognizers.isEmpty())
        buttons |= Qt::LeftButton;
    setAcceptedMouseButtons(m_userInteractionEnabled ? buttons : Qt::NoButton);
}

bool View::pointInside(const QPointF& point) const {
    return QRectF(0, 0, width(), height()).contains(point);
}

bool View::contains(const QPointF& point) const {
    if (!m_userInteractionEnabled || !isVisible() || opacity() <= 0.01)
        return false;
    return pointInside(point);
}

bool subviewContains(const QQuickItem* item, const QPointF& point) {
    if (auto view = qobject_cast<const View*>(item))
        return view->contains(point);
    return item->isVisible() && item->contains(point);
}

QList<QQuickItem*> subviews(const QQuickItem* item) {
    QList<QQuickItem*> items = item->childItems();
    items.removeIf([](QQuickItem* i) { return View::isHelperItem(i); });
    return items;
}

QStringList View::animatableProperties() const {
    static const QStringList names{QStringLiteral("x"),
                                   QStringLiteral("y"),
                                   QStringLiteral("width"),
                                   QStringLiteral("height"),
                                   QStringLiteral("opacity"),
                                   QStringLiteral("backgroundColor"),
                                   QStringLiteral("borderColor"),
                                   QStringLiteral("tintColor"),
                                   QStringLiteral("transformScaleX"),
                                   QStringLiteral("transformScaleY"),
                                   QStringLiteral("transformTranslateX"),
                                   QStringLiteral("transformTranslateY")};
    return names;
}

bool View::runFirstDrawIfReady() {
    if (m_didLoad || m_inFirstDraw || !window() || width() <= 0 || height() <= 0)
        return false;
    m_inFirstDraw = true;
    m_didLoad = true;
    firstDraw();
    m_inFirstDraw = false;
    Q_EMIT loaded();
    return true;
}

void View::layoutIfNeeded() {
    runFirstDrawIfReady();
    layoutSubviews();
    for (QQuickItem* child : childItems())
        if (auto view = qobject_cast<View*>(child))
            view->layoutIfNeeded();
    Q_EMIT laidOut();
}

void View::setNeedsLayout() {
    polish();
}

void View::updatePolish() {
    if (std::exchange(m_layerPending, false))
        setRoundedLayer(m_clipMode == ClipMode::RoundedLayer);
    runFirstDrawIfReady();
    layoutSubviews();
    Q_EMIT laidOut();
}

void View::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        m_transformNode->changed();
        update();
        polish();
        if (m_clipMode == ClipMode::RoundedMasks && m_overlay)
            m_overlay->update();
    }
}

void View::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange && value.window) {
        syncHasContents();
        polish();
        updateClip();
        accessibility::refresh(this);
    }
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange)
        updateClip();
    if (change == ItemDevicePixelRatioHasChanged)
        update();
    if (change == ItemParentHasChanged && value.item) {
        markLayerEffect();
        didMoveToSuperview();
    }
}

QPainterPath View::roundedPath(const QRectF& rect, qreal radius) const {
    QPainterPath path;
    const qreal r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    if (r > 0)
        path.addRoundedRect(rect, r, r);
    else
        path.addRect(rect);
    return path;
}

void View::paintBackground(QPainter* painter) const {
    const QRectF bounds(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_backgroundColor.alpha() > 0)
        painter->fillPath(roundedPath(bounds, m_cornerRadius), m_backgroundColor);
    // The border is the overlay's: it lies above the children.
}

QSGNode* View::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) {
    if (drawsContent())
        return QQuickPaintedItem::updatePaintNode(old, data);
    auto* node = static_cast<BackgroundNode*>(old);
    if (m_backgroundColor.alpha() == 0 || width() <= 0 || height() <= 0 || !window()) {
        delete node;
        m_backgroundNode = false;
        return nullptr;
    }
    if (!node)
        node = new BackgroundNode;
    node->sync(window(), size(), m_cornerRadius, m_backgroundColor);
    m_backgroundNode = true;
    return node;
}

void View::paint(QPainter* painter) {
    paintBackground(painter);
}

void View::touchesBegan(const QList<QPointF>&) {}
void View::touchesMoved(const QList<QPointF>&) {}
void View::touchesEnded(const QList<QPointF>&) {}
void View::touchesCancelled(const QList<QPointF>&) {}

void View::mousePressEvent(QMouseEvent* event) {
    m_tracking.clear();
    for (GestureRecognizer* r : std::as_const(m_recognizers))
        if (r->isEnabled())
            m_tracking.append(r);
    if (m_tracking.isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
    const QPointF scene = event->scenePosition();
    for (const auto& r : std::as_const(m_tracking))
        if (r)
            r->pressed(scene);
}

void View::mouseMoveEvent(QMouseEvent* event) {
    const QPointF scene = event->scenePosition();
    for (const auto& r : std::as_const(m_tracking))
        if (r)
            r->moved(scene);
}

void View::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF scene = event->scenePosition();
    const auto tracking = m_tracking;
    m_tracking.clear();
    for (const auto& r : tracking)
        if (r)
            r->released(scene);
}

void View::mouseUngrabEvent() {
    const auto tracking = m_tracking;
    m_tracking.clear();
    for (const auto& r : tracking)
        if (r)
            r->cancelled();
}

} // namespace platform
