// The view of the screens layer: a painted Qt Quick item with a background, rounded corners, a border, an
// alpha, a scale/translate transform about its centre, gesture recognisers and the "first drawing builds
// subviews once" rule. Views live on the main thread; their parent item owns them.
//
// A view that draws nothing but its background (a plain View, from C++ or a layout) is drawn with colour
// nodes, not a painted texture: no node without a background, a plain rectangle and, for rounded corners, the
// straight parts as rectangles with the four corners from one small antialiased picture (no texture to
// sample over the view's whole area, no transparent quad for a container). Subclasses that paint keep the
// painted texture.
//
// Drawing follows the platform's layers: the border lies above the view's children; `clipsToBounds` cuts
// the children to the view's bounds, rounded by `cornerRadius`. With the hardware renderer a rounded clip is
// a layer cut by a rounded-rectangle shader (smooth corners, children included); the software renderer only
// clips to rectangles, so there the corners outside the rounded rectangle are painted over in the colour
// behind the view.
#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <atomic>

namespace platform {

class GestureRecognizer;
class ViewTransformNode;
class ViewOverlay;

// A scale followed by a translation, applied about the view's centre (the platform's default anchor).
struct ViewTransform {
    qreal sx = 1;
    qreal sy = 1;
    qreal tx = 0;
    qreal ty = 0;

    static ViewTransform identity() { return {}; }
    static ViewTransform scale(qreal s) { return {s, s, 0, 0}; }
    static ViewTransform scaleThenTranslate(qreal s, qreal tx, qreal ty) { return {s, s, tx, ty}; }
    bool isIdentity() const { return sx == 1 && sy == 1 && tx == 0 && ty == 0; }
    bool operator==(const ViewTransform&) const = default;
};

class View : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(bool clipsToBounds READ clipsToBounds WRITE setClipsToBounds NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(QColor tintColor READ tintColor WRITE setTintColor NOTIFY appearanceChanged FINAL)
    Q_PROPERTY(bool userInteractionEnabled READ userInteractionEnabled WRITE setUserInteractionEnabled NOTIFY
                   appearanceChanged FINAL)
    Q_PROPERTY(
        qreal transformScaleX READ transformScaleX WRITE setTransformScaleX NOTIFY transformChanged FINAL)
    Q_PROPERTY(
        qreal transformScaleY READ transformScaleY WRITE setTransformScaleY NOTIFY transformChanged FINAL)
    Q_PROPERTY(qreal transformTranslateX READ transformTranslateX WRITE setTransformTranslateX NOTIFY
                   transformChanged FINAL)
    Q_PROPERTY(qreal transformTranslateY READ transformTranslateY WRITE setTransformTranslateY NOTIFY
                   transformChanged FINAL)
    Q_PROPERTY(bool didLoad READ didLoad NOTIFY loaded FINAL)

public:
    explicit View(QQuickItem* parent = nullptr);
    ~View() override;

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips);
    QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor& color);
    bool userInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled);

    ViewTransform viewTransform() const { return m_transform; }
    void setViewTransform(const ViewTransform& transform);
    qreal transformScaleX() const { return m_transform.sx; }
    void setTransformScaleX(qreal v);
    qreal transformScaleY() const { return m_transform.sy; }
    void setTransformScaleY(qreal v);
    qreal transformTranslateX() const { return m_transform.tx; }
    void setTransformTranslateX(qreal v);
    qreal transformTranslateY() const { return m_transform.ty; }
    void setTransformTranslateY(qreal v);

    // The frame as the transform shows it, in the parent's coordinates.
    QRectF presentedFrame() const;

    bool didLoad() const { return m_didLoad; }

    // Gesture recognisers receive the presses that reach this view. The view owns them.
    void addGestureRecognizer(GestureRecognizer* recognizer);
    void removeGestureRecognizer(GestureRecognizer* recognizer);
    const QList<GestureRecognizer*>& gestureRecognizers() const { return m_recognizers; }

    // Whether a point in this view's coordinates belongs to it; the touch-area classes override it. The
    // default answer: inside the bounds.
    virtual bool pointInside(const QPointF& point) const;
    bool contains(const QPointF& point) const override;

    // Runs the first drawing (once) and a layout pass now, instead of before the next frame.
    Q_INVOKABLE void layoutIfNeeded();
    void setNeedsLayout();

    // Names of the properties that animations interpolate; subclasses add their own.
    virtual QStringList animatableProperties() const;

    // How the children are clipped now (follows clipsToBounds, cornerRadius, the children and the renderer).
    enum class ClipMode { None, Rectangle, RoundedLayer, RoundedMasks };
    ClipMode clipMode() const { return m_clipMode; }
    // The colour this view paints under its content (subclasses that keep it elsewhere answer it).
    virtual QColor paintedBackgroundColor() const { return m_backgroundColor; }
    // The colour seen behind the view: the first opaque background among its superviews, else the window's.
    QColor colorBehind() const;
    // Whether an item is one of the view's own helpers (border overlay, shadow) rather than a subview.
    static bool isHelperItem(const QQuickItem* item);

    // Whether the view draws anything besides its background colour. Every subclass does unless it says
    // otherwise (containers and cells that only hold subviews answer false); a plain View does not.
    virtual bool drawsContent() const;

    // Every view alive on the main thread (animations snapshot them).
    static const QList<View*>& liveViews();

    void paint(QPainter* painter) override;

    // The raw touch sequence that reaches this view (scene coordinates); nothing by default. Views that take
    // touches over from another view (a scroll view's pass-through) call these on it.
    virtual void touchesBegan(const QList<QPointF>& scenePoints);
    virtual void touchesMoved(const QList<QPointF>& scenePoints);
    virtual void touchesEnded(const QList<QPointF>& scenePoints);
    virtual void touchesCancelled(const QList<QPointF>& scenePoints);

Q_SIGNALS:
    void appearanceChanged();
    void transformChanged();
    void loaded();
    void laidOut();

protected:
    // Builds the subviews: runs once, on the first drawing with a window and a non-empty size.
    virtual void firstDraw() {}
    // Places the subviews; runs before drawing after every size change or setNeedsLayout.
    virtual void layoutSubviews() {}
    // Runs when the view has been put into a new parent item.
    virtual void didMoveToSuperview() {}

    void paintBackground(QPainter* painter) const;
    QPainterPath roundedPath(const QRectF& rect, qreal radius) const;

    void updatePolish() override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    friend class ViewOverlay;
    void updateAcceptedButtons();
    bool runFirstDrawIfReady();
    void updateClip();
    void setRoundedLayer(bool on);
    void markLayerEffect();
    bool hasSubviews() const;
    void syncHasContents();

    QColor m_backgroundColor = Qt::transparent;
    qreal m_cornerRadius = 0;
    qreal m_borderWidth = 0;
    QColor m_borderColor = Qt::transparent;
    QColor m_tintColor;
    bool m_userInteractionEnabled = true;
    // The buttons a view that handles presses itself (a button, a sheet) asked for in its constructor; kept
    // so that turning interaction off and on again gives them back.
    Qt::MouseButtons m_ownButtons = Qt::NoButton;
    bool m_ownButtonsKnown = false;
    bool m_didLoad = false;
    bool m_inFirstDraw = false;
    ViewTransform m_transform;
    ViewTransformNode* m_transformNode = nullptr;
    bool m_clipsToBounds = false;
    ClipMode m_clipMode = ClipMode::None;
    bool m_layerPending = false; // the layer follows m_clipMode at the next polish
    ViewOverlay* m_overlay = nullptr;
    // Set and read while the render thread syncs (the main thread waits): a colour node is in the scene.
    std::atomic<bool> m_backgroundNode = false;
    QList<GestureRecognizer*> m_recognizers;
    QList<QPointer<GestureRecognizer>> m_tracking;
};

// Asks a subview whether a point (in the subview's coordinates) belongs to it: the view's own rule for our
// views, the item's contains() for any other item.
bool subviewContains(const QQuickItem* item, const QPointF& point);

// The items below a view in the order they are drawn (the platform's subviews), without the view's own
// helper items.
QList<QQuickItem*> subviews(const QQuickItem* item);

} // namespace platform
