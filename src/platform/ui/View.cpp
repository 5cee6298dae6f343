#include "platform/ui/View.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Rendering.h"

#include <QMatrix4x4>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQuickTransform>
#include <QQuickWindow>
#include <QSet>

#include <utility>

namespace platform {

namespace {

// The views that have painted: their paint nodes exist, and the scene graph keeps a node whose item stops
// having contents, so from then on a lost background is painted transparent instead. Painting happens on the
// render thread (while the main thread waits), hence the lock.
struct Painted {
    QMutex lock;
    QSet<const View*> views;
    bool contains(const View* v) {
        QMutexLocker hold(&lock);
        return views.contains(v);
    }
};
Painted& painted() {
    static auto* p = new Painted; // views may outlive the statics at exit
    return *p;
}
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
    QMutexLocker hold(&painted().lock);
    painted().views.remove(this);
}

const QList<View*>& View::liveViews() {
    return registry();
}

namespace {

// A plain view (no subclass drawing content of its own) without a background paints a transparent picture;
// drawn anyway, it costs the renderer a blended quad of its size every frame — full-screen containers many
// times over on a software renderer. Such a view takes no paint node; its children draw as before.
void syncHasContents(View* view) {
    const bool plain = view->metaObject() == &View::staticMetaObject;
    const bool contents = !plain || view->backgroundColor().alpha() > 0;
    if (contents || !painted().contains(view))
        view->setFlag(QQuickItem::ItemHasContents, contents);
}

} // namespace

void View::setBackgroundColor(const QColor& color) {
    if (m_backgroundColor == color)
        return;
    m_backgroundColor = color;
    syncHasContents(this);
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
    syncHasContents(this);
    markLayerEffect();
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
}

void View::removeGestureRecognizer(GestureRecognizer* recognizer) {
    if (!m_recognizers.removeOne(recognizer))
        return;
    recognizer->m_view = nullptr;
    recognizer->deleteLater();
    updateAcceptedButtons();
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
        polish();
        if (m_clipMode == ClipMode::RoundedMasks && m_overlay)
            m_overlay->update();
    }
}

void View::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange && value.window) {
        syncHasContents(this);
        polish();
        updateClip();
    }
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange)
        updateClip();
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

void View::paint(QPainter* painter) {
    {
        QMutexLocker hold(&painted().lock);
        painted().views.insert(this);
    }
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
