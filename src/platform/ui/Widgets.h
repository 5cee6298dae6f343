// The platform's ready-made views: label, picture view, gradient layer, stack view, scroll view (pan and
// pinch-zoom), visual-effect view and button. All are Views (see View.h); main thread only.
#pragma once

#include "platform/ui/Gestures.h"
#include "platform/ui/View.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>

namespace platform {

class Label : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY textChanged FINAL)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY textChanged FINAL)
    Q_PROPERTY(int alignment READ alignment WRITE setAlignment NOTIFY textChanged FINAL)
    Q_PROPERTY(int numberOfLines READ numberOfLines WRITE setNumberOfLines NOTIFY textChanged FINAL)
public:
    explicit Label(QQuickItem* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    int alignment() const { return int(m_alignment); }
    void setAlignment(int alignment);
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines);
    // The size the text needs, wrapped at `maxWidth` (unbounded when ≤ 0).
    QSizeF sizeThatFits(qreal maxWidth = 0) const;
    // The lines as drawn: one line ends in "…" when it is wider than the label; several wrap at the width
    // (a word longer than a line breaks inside), as many as numberOfLines (0: any) and the height hold, the
    // last ending in "…" when text is left over. Never a glyph cut by the label's edge: a box lower than
    // the font's letters takes the font smaller (to three quarters at most) and the lines are moved inside.
    QStringList displayedLines() const;
    // Where the glyphs of the displayed lines are drawn, in the label's coordinates.
    QRectF inkRect() const;
    // The font the lines are drawn in (the label's, or smaller in a box lower than its letters).
    QFont displayedFont() const;
    QStringList animatableProperties() const override;
    void paint(QPainter* painter) override;
Q_SIGNALS:
    void textChanged();

protected:
    // Draws the displayed lines in the painter's pen (the label's font and alignment).
    void drawText(QPainter* painter) const;

private:
    struct Placed {
        QFont font;
        QStringList lines;
        QList<QPointF> origins; // each line's baseline start
        QRectF ink;
    };
    Placed placeText() const;
    QStringList wrappedLines(const QFont& font) const;
    void updateImplicitSize();
    QString m_text;
    QColor m_textColor = Qt::black;
    QFont m_font;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int m_lines = 1;
};

class ImageView : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY imageChanged FINAL)
    Q_PROPERTY(int contentMode READ contentMode WRITE setContentMode NOTIFY imageChanged FINAL)
    Q_PROPERTY(bool templateImage READ isTemplate WRITE setTemplate NOTIFY imageChanged FINAL)
public:
    enum ContentMode { ScaleToFill = 0, ScaleAspectFit = 1, ScaleAspectFill = 2, Center = 4 };
    Q_ENUM(ContentMode)
    explicit ImageView(QQuickItem* parent = nullptr);
    QImage image() const { return m_image; }
    virtual void setImage(const QImage& image);
    QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    int contentMode() const { return m_mode; }
    void setContentMode(int mode);
    // A template image is drawn in the tint colour (its alpha is the shape).
    bool isTemplate() const { return m_template; }
    void setTemplate(bool on);
    void paint(QPainter* painter) override;
    // The picture as this view draws it into `size`, tint applied.
    QImage rendered(const QSize& size) const;
Q_SIGNALS:
    void imageChanged();

protected:
    QImage m_image;

private:
    QUrl m_source;
    int m_mode = ScaleAspectFit;
    bool m_template = false;
};

// A linear gradient between colours at locations, from startPoint to endPoint in unit coordinates of the
// bounds (the platform's gradient layer).
class GradientLayer : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList colors READ colorList WRITE setColorList NOTIFY gradientChanged FINAL)
    Q_PROPERTY(QPointF startPoint READ startPoint WRITE setStartPoint NOTIFY gradientChanged FINAL)
    Q_PROPERTY(QPointF endPoint READ endPoint WRITE setEndPoint NOTIFY gradientChanged FINAL)
public:
    explicit GradientLayer(QQuickItem* parent = nullptr);
    QList<QColor> colors() const { return m_colors; }
    void setColors(const QList<QColor>& colors);
    QList<qreal> locations() const { return m_locations; }
    void setLocations(const QList<qreal>& locations);
    QVariantList colorList() const;
    void setColorList(const QVariantList& colors);
    QPointF startPoint() const { return m_start; }
    void setStartPoint(const QPointF& point);
    QPointF endPoint() const { return m_end; }
    void setEndPoint(const QPointF& point);
    QLinearGradient brushFor(const QRectF& rect) const;
    void paint(QPainter* painter) override;
Q_SIGNALS:
    void gradientChanged();

private:
    QList<QColor> m_colors;
    QList<qreal> m_locations;
    QPointF m_start{0.5, 0};
    QPointF m_end{0.5, 1};
};

// Arranges its items (its child items, in order) along one axis.
class StackView : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int axis READ axis WRITE setAxis NOTIFY arrangementChanged FINAL)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY arrangementChanged FINAL)
    Q_PROPERTY(int distribution READ distribution WRITE setDistribution NOTIFY arrangementChanged FINAL)
    Q_PROPERTY(int alignment READ alignment WRITE setAlignment NOTIFY arrangementChanged FINAL)
public:
    enum Axis { Horizontal = 0, Vertical = 1 };
    Q_ENUM(Axis)
    enum Distribution { Fill = 0, FillEqually = 1, EqualSpacing = 3 };
    Q_ENUM(Distribution)
    enum Alignment { AlignFill = 0, AlignCenter = 3 };
    Q_ENUM(Alignment)
    explicit StackView(QQuickItem* parent = nullptr);
    // Child items with this property set to true are drawn but not arranged (shadows and other helpers).
    static constexpr const char* notArrangedProperty = "velumoNotArranged";
    int axis() const { return m_axis; }
    void setAxis(int axis);
    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);
    int distribution() const { return m_distribution; }
    void setDistribution(int distribution);
    int alignment() const { return m_alignment; }
    void setAlignment(int alignment);
    QList<QQuickItem*> arrangedSubviews() const;
    void addArrangedSubview(QQuickItem* item);
Q_SIGNALS:
    void arrangementChanged();

protected:
    void layoutSubviews() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    int m_axis = Horizontal;
    qreal m_spacing = 0;
    int m_distribution = Fill;
    int m_alignment = AlignFill;
};

// A scroll view: its child items scroll by contentOffset; one finger pans, two fingers pinch-zoom between
// minimumZoomScale and maximumZoomScale. Declared child items move into its content view. A released pan
// glides on and bounces at the ends with the physics of every scrolling surface (`FlickPhysics`); dragged
// past an end, the content follows the finger at half its pace. An axis bounces only when its content is
// longer than the view. A wheel glides by a few lines per notch, a touchpad's pixel deltas move it directly.
class ScrollView : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QPointF contentOffset READ contentOffset WRITE setContentOffset NOTIFY scrolled FINAL)
    Q_PROPERTY(QSizeF contentSize READ contentSize WRITE setContentSize NOTIFY contentSizeChanged FINAL)
    Q_PROPERTY(qreal zoomScale READ zoomScale WRITE setZoomScale NOTIFY zoomed FINAL)
    Q_PROPERTY(qreal minimumZoomScale MEMBER m_minZoom NOTIFY zoomed FINAL)
    Q_PROPERTY(qreal maximumZoomScale MEMBER m_maxZoom NOTIFY zoomed FINAL)
    Q_PROPERTY(bool scrollEnabled MEMBER m_scrollEnabled NOTIFY scrolled FINAL)
    Q_PROPERTY(qreal decelerationRate MEMBER m_deceleration NOTIFY scrolled FINAL)
    Q_PROPERTY(bool decelerating READ isDecelerating NOTIFY decelerationChanged FINAL)
public:
    enum class Gesture { Pan, Pinch };
    explicit ScrollView(QQuickItem* parent = nullptr);
    QQuickItem* contentView() const { return m_content; }
    void addSubview(QQuickItem* item);
    QPointF contentOffset() const { return m_offset; }
    // Moves the content there at once; a glide under way stops.
    void setContentOffset(const QPointF& offset);
    QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(const QSizeF& size);
    qreal zoomScale() const { return m_zoom; }
    void setZoomScale(qreal scale);
    bool isDragging() const { return m_active == Active::Pan; }
    bool isZooming() const { return m_active == Active::Pinch; }
    // Gliding, bouncing or returning to an end after a release or a wheel turn.
    bool isDecelerating() const { return m_flick->isRunning(); }
    // The offsets the content may rest at (the view's own extent taken off the zoomed content).
    QPointF maximumContentOffset() const;
    // The deceleration of a glide in points per second² (`FlickPhysics::DECELERATION` by default,
    // `FlickPhysics::FAST_DECELERATION` for rows that should stop soon).
    qreal decelerationRate() const { return m_deceleration; }
    void setDecelerationRate(qreal deceleration) { m_deceleration = deceleration; }
    // Glides as a release at `velocity` (points per second, in the direction the offset grows) would.
    void flick(const QPointF& velocity);

    // Delegate hooks (the scroll view's delegate).
    std::function<void(ScrollView*)> didScroll;
    std::function<void(ScrollView*)> willBeginDragging;
    // At the release of a pan: the release velocity and where the glide will rest, which the delegate may
    // change (a row snapping to its items).
    std::function<void(ScrollView*, const QPointF& velocity, QPointF* targetOffset)> willEndDragging;
    // At the release of a pan, whether a glide follows.
    std::function<void(ScrollView*, bool decelerate)> didEndDragging;
    // The glide (or the return to an end) has come to rest.
    std::function<void(ScrollView*)> didEndDecelerating;
    std::function<void(ScrollView*, QQuickItem*, qreal)> didEndZooming;

    // Whether a gesture of this scroll view may begin, with the touches in scene coordinates.
    virtual bool gestureRecognizerShouldBegin(Gesture gesture, const QList<QPointF>& scenePoints);

Q_SIGNALS:
    void scrolled();
    void zoomed();
    void contentSizeChanged();
    void decelerationChanged();

protected:
    void componentComplete() override;
    void touchEvent(QTouchEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // A press on a child (a cell, a chip) stays the child's until it moves far enough along an axis that
    // scrolls: then the pan is the scroll view's and the child's press is cancelled.
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
    void layoutSubviews() override;

private:
    enum class Active { None, Pan, Pinch, Refused };
    // A drag that began on a child becomes this view's pan from where the pointer is now.
    void takeFromChild(QPointerEvent* pointer, QEventPoint& point);
    void begin(const QList<QPointF>& points);
    void move(const QList<QPointF>& points);
    void end(const QList<QPointF>& points, bool cancelled);
    QPointF clampOffset(const QPointF& offset) const;
    // Beyond an end the content follows the finger at half its pace, on the axes that bounce.
    QPointF dragOffset(const QPointF& unbounded) const;
    bool bounces(Qt::Orientation axis) const;
    void glide(const QPointF& velocity, bool fromDrag);
    void moveContent(const QPointF& offset);
    void flickRested();
    void applyContentTransform();
    QQuickItem* m_content;
    QPointF m_offset;
    QSizeF m_contentSize;
    qreal m_zoom = 1;
    qreal m_minZoom = 1;
    qreal m_maxZoom = 1;
    bool m_scrollEnabled = true;
    Active m_active = Active::None;
    QPointF m_startOffset;
    QList<QPointF> m_startPoints;
    qreal m_startZoom = 1;
    int m_pointCount = 0;
    qreal m_deceleration = FlickPhysics::DECELERATION;
    FlickAnimation* m_flick;
    FlickVelocity m_velocity;
    qint64 m_eventMs = 0;                   // the timestamp of the pointer event being handled
    std::optional<QPointF> m_eventVelocity; // its velocity as Qt measured it, when it came through Qt
    qint64 m_wheelMs = -1;
    bool m_childPressed = false;
    QPointF m_childPressScene;
    QList<QPointF> m_wheelSamples;
};

// A visual-effect view: a live blur of what lies behind it, with the style's tint, cut to its corner radius.
// What lies behind is `backdrop` when a layout sets it (an item that is not one of the pane's ancestors),
// else the item drawn just below the pane (or below its nearest ancestor that has one): for a sheet, the
// screen it covers; for a bar over a grid, the grid. With the hardware renderer the blur is real (the
// backdrop's rectangle under the pane captured live, blurred with a Gaussian of `blurRadius` points); the
// software renderer has no way to read what it drew, so there the pane is the style's tint alone, more
// opaque. Its contentView holds its content.
class VisualEffectView : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int effectStyle READ effectStyle WRITE setEffectStyle NOTIFY effectChanged FINAL)
    Q_PROPERTY(QQuickItem* backdrop READ backdrop WRITE setBackdrop NOTIFY effectChanged FINAL)
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY effectChanged FINAL)
    Q_PROPERTY(bool blursBackdrop READ blursBackdrop NOTIFY effectChanged FINAL)
public:
    enum Style { ExtraLight = 0, Light = 1, Dark = 2, Regular = 4, Prominent = 5 };
    Q_ENUM(Style)
    explicit VisualEffectView(QQuickItem* parent = nullptr);
    int effectStyle() const { return m_style; }
    void setEffectStyle(int style);
    QQuickItem* backdrop() const { return m_backdrop; }
    void setBackdrop(QQuickItem* item);
    qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal radius);
    View* contentView() const { return m_contentView; }
    // Whether the pane shows a real blur now (hardware renderer, effect made).
    bool blursBackdrop() const { return m_blur != nullptr; }
    // The item whose pixels are blurred now: `backdrop` when usable, else the item drawn just below.
    QQuickItem* effectiveBackdrop() const;
    // The style's tint over the blur (`blurred`), or the pane's whole colour without blur.
    QColor tintColorFor(bool blurred) const;
    void paint(QPainter* painter) override;
Q_SIGNALS:
    void effectChanged();

protected:
    void layoutSubviews() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void attachBlur();
    void updateCapture();
    int m_style = Regular;
    qreal m_blurRadius = 20;
    QPointer<QQuickItem> m_backdrop;
    QPointer<QQuickItem> m_blur;
    QMetaObject::Connection m_frameConnection;
    View* m_contentView;
};

// A button: a title, highlighted while pressed, "touch up inside" when released within it.
class Button : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged FINAL)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY titleChanged FINAL)
    Q_PROPERTY(bool highlighted READ isHighlighted NOTIFY highlightedChanged FINAL)
public:
    enum HorizontalAlignment { AlignCenter = 0, AlignLeft = 1, AlignRight = 2, AlignFill = 3 };
    Q_ENUM(HorizontalAlignment)
    explicit Button(QQuickItem* parent = nullptr);
    QString title() const;
    void setTitle(const QString& title);
    Label* titleLabel() const { return m_label; }
    QFont font() const { return m_label->font(); }
    void setFont(const QFont& font) {
        m_label->setFont(font);
        Q_EMIT titleChanged();
    }
    int contentHorizontalAlignment() const { return m_hAlign; }
    void setContentHorizontalAlignment(int alignment);
    bool isHighlighted() const { return m_highlighted; }
    // Subclasses see highlight changes here.
    virtual void setHighlighted(bool highlighted);
    // Sends the "touch up inside" event as if the user had tapped.
    void sendTouchUpInside() { Q_EMIT touchUpInside(); }
Q_SIGNALS:
    void touchUpInside();
    void titleChanged();
    void highlightedChanged();

protected:
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    Label* m_label;
    int m_hAlign = AlignCenter;
    bool m_highlighted = false;
};

} // namespace platform
