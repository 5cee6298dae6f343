/*
 * Implements the gradient slider and switch. Each control creates its subviews at construction but
 * attaches them to the visual tree only in firstDraw, which also creates the optional leading
 * offset (m_thumbLeading or m_leading). Until that offset exists, layoutSubviews and the animated
 * state changes place nothing. Setters store a property, reapply colours, radii and gradient
 * points through refreshAppearance and emit lookChanged. Value changes go through setValue, which
 * moves the knob or dot, inside a 0.25 s spring when animated. Drags, steps and taps are reported
 * both to the optional delegate and as Qt signals; the slider reports in began, changed, ended
 * order.
 */
#include "ui/GradientControls.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Gestures.h"
#include "ui/StyledViews.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace ui {

using platform::Animator;
using platform::GradientLayer;
using platform::View;

namespace {

// The slider's knob answers presses within 10 points around it, so that a small knob is easy to catch.
class SliderThumb : public View {
public:
    using View::View;
    // The rectangle is the knob's own bounds grown by 10 on each side: a 22-point knob answers
    // from −10 to 32 on both axes.
    bool pointInside(const QPointF& p) const override {
        return QRectF(-10, -10, width() + 20, height() + 20).contains(p);
    }
};

// Duration in seconds of the spring used when a snapping slider's knob or the switch's dot moves.
constexpr double kControlSpring = 0.25;

} // namespace

// ---- SliderGradient

SliderGradient::SliderGradient(QQuickItem* parent)
    : View(parent)
    , m_track(new View())
    , m_trackActive(new View())
    , m_trackActiveGradient(new GradientLayer())
    , m_thumb(new SliderThumb())
    , m_thumbGradient(new GradientLayer())
    , m_thumbCenterDot(new View()) {
    // The subviews exist from creation but join the slider only on its first drawing.
    for (QQuickItem* item :
         {static_cast<QQuickItem*>(m_track), static_cast<QQuickItem*>(m_trackActive),
          static_cast<QQuickItem*>(m_trackActiveGradient), static_cast<QQuickItem*>(m_thumb),
          static_cast<QQuickItem*>(m_thumbGradient), static_cast<QQuickItem*>(m_thumbCenterDot)})
        item->setParent(this);
    // Exposed to assistive technology as a slider; an adjust request runs stepBy with the
    // direction it carries.
    platform::accessibility::setControl(this, QAccessible::Slider, QString(), {});
    platform::accessibility::setAdjustable(this, [this](int direction) { stepBy(direction); });
}

double SliderGradient::stepSize() const {
    // With 5 snap values the step is 1/4 = 0.25; a count of 1 or less (the default −1) means
    // continuous, stepping by 0.1.
    return m_valueSnapCount > 1 ? 1.0 / (m_valueSnapCount - 1) : 0.1;
}

void SliderGradient::stepBy(int direction) {
    const double step = stepSize();
    // Rounding after adding the direction lands on the grid: at 0.5 with step 0.25, 2 + 1 = 3
    // gives 0.75; an off-grid 0.33 gives round(2.32) = 2, so 0.5. The clamp holds the ends.
    const double next = std::clamp(std::round(m_value / step + direction) * step, 0.0, 1.0);
    // At an end the value cannot move, so nothing is reported at all, neither to the delegate nor
    // as signals.
    if (next == m_value)
        return;
    if (m_delegate)
        m_delegate->sliderGradientDidBegin(this);
    Q_EMIT began();
    setValue(next);
    if (m_delegate)
        m_delegate->sliderGradientDidChange(this);
    Q_EMIT changed();
    if (m_delegate)
        m_delegate->sliderGradientDidEnd(this);
    Q_EMIT ended();
}

// Each appearance setter stores its value, reapplies colours and radii (requesting a layout once
// drawn) and emits lookChanged.
#define SLIDER_SETTER(name, member, type)                                                                    \
    void SliderGradient::name(type v) {                                                                      \
        member = v;                                                                                          \
        refreshAppearance();                                                                                 \
        Q_EMIT lookChanged();                                                                                \
    }
SLIDER_SETTER(setTrackHeight, m_trackHeight, double)
SLIDER_SETTER(setThumbSize, m_thumbSize, double)
SLIDER_SETTER(setThumbCenterSize, m_thumbCenterSize, double)
SLIDER_SETTER(setTrackBackColor, m_trackBackColor, const QColor&)
SLIDER_SETTER(setTrackActive1st, m_trackActive1st, const QColor&)
SLIDER_SETTER(setTrackActive2st, m_trackActive2st, const QColor&)
SLIDER_SETTER(setThumb1st, m_thumb1st, const QColor&)
SLIDER_SETTER(setThumb2st, m_thumb2st, const QColor&)
SLIDER_SETTER(setThumbCenterColor, m_thumbCenterColor, const QColor&)
#undef SLIDER_SETTER

void SliderGradient::setStartPoint(const QPointF& p) {
    // Only the two gradient layers use the points, so they are set directly without a full
    // refreshAppearance.
    m_startPoint = p;
    m_trackActiveGradient->setStartPoint(p);
    m_thumbGradient->setStartPoint(p);
    Q_EMIT lookChanged();
}

void SliderGradient::setEndPoint(const QPointF& p) {
    m_endPoint = p;
    m_trackActiveGradient->setEndPoint(p);
    m_thumbGradient->setEndPoint(p);
    Q_EMIT lookChanged();
}

void SliderGradient::setBaseValuex10(double v) {
    // Read only in firstDraw, where it becomes the starting value divided by 10 (the default 1
    // gives 0.1); changing it later does not move the knob.
    m_baseValuex10 = v;
    Q_EMIT lookChanged();
}

void SliderGradient::setValueSnapCount(int n) {
    // Stored only: it takes effect on the next drag, step or setValue, not on the current knob
    // position.
    m_valueSnapCount = n;
    Q_EMIT lookChanged();
}

// m_thumbLeading is an optional, so the test below checks that it exists (after firstDraw), not
// that it is nonzero; a knob at offset 0 still gets its layout.
void SliderGradient::refreshAppearance() {
    // Sizes take effect through layoutSubviews (the constraints' constants), only once the subviews exist.
    if (m_thumbLeading)
        setNeedsLayout();
    m_track->setBackgroundColor(m_trackBackColor);
    m_thumbCenterDot->setBackgroundColor(m_thumbCenterColor);
    m_trackActiveGradient->setColors({m_trackActive1st, m_trackActive2st});
    m_thumbGradient->setColors({m_thumb1st, m_thumb2st});
    for (GradientLayer* g : {m_trackActiveGradient, m_thumbGradient}) {
        g->setLocations({0, 1});
        g->setStartPoint(m_startPoint);
        g->setEndPoint(m_endPoint);
    }
    // Half the height rounds the track into a pill and the knob and centre dot into circles: a
    // 22-point knob gets radius 11.
    m_track->setCornerRadius(m_trackHeight / 2);
    m_thumb->setCornerRadius(m_thumbSize / 2);
    m_thumbCenterDot->setCornerRadius(m_thumbCenterSize / 2);
    // Clipping is rectangular here, so the layers that fill a rounded view carry the same radius.
    m_trackActiveGradient->setCornerRadius(m_trackHeight / 2);
    m_thumbGradient->setCornerRadius(m_thumbSize / 2);
    // Clipping on the active part is what limits the track-wide gradient to the stretch left of
    // the knob.
    for (View* v : {m_track, m_trackActive, m_thumb, m_thumbCenterDot})
        v->setClipsToBounds(true);
}

void SliderGradient::setValue(double v) {
    // Out-of-range input is clamped, so 1.4 is stored as 1.
    m_value = std::clamp(v, 0.0, 1.0);
    applyValue();
    Q_EMIT valueChanged();
}

void SliderGradient::applyValue() {
    // With width 222 and a 22-point knob the knob travels 200 points, so 0.5 puts it at 100.
    // Before firstDraw the optional is empty and only the value is stored.
    if (m_thumbLeading)
        m_thumbLeading = m_value * (width() - m_thumbSize);
    // One snap value has no spacing between values: such a slider is continuous.
    if (m_valueSnapCount > 1 && m_thumbLeading)
        Animator::spring(kControlSpring, [this] { layoutIfNeeded(); });
    else
        setNeedsLayout();
}

void SliderGradient::firstDraw() {
    // The active part sits inside the track and clips the track gradient; the centre dot, attached
    // after the knob's gradient, lies above it.
    m_track->setParentItem(this);
    m_trackActive->setParentItem(m_track);
    m_trackActiveGradient->setParentItem(m_trackActive);
    m_thumb->setParentItem(this);
    m_thumbGradient->setParentItem(m_thumb);
    m_thumbCenterDot->setParentItem(m_thumb);
    // A zero offset lets layoutSubviews run once so the track and knob get the sizes that the
    // following lines read.
    m_thumbLeading = 0.0;
    layoutSubviews();

    // The starting value is baseValuex10 / 10, clamped: 5 gives 0.5, 15 gives 1. It replaces any
    // value set before drawing.
    m_value = std::clamp(m_baseValuex10 / 10, 0.0, 1.0);
    m_thumbLeading = m_value * (width() - m_thumbSize);
    layoutSubviews();
    Q_EMIT valueChanged();

    // The whole track's gradient, of which the active part shows what lies left of the knob.
    m_trackActiveGradient->setPosition({0, 0});
    // Sized to the full track rather than the active part, so the colour under a given point of
    // the track stays the same as the knob moves.
    m_trackActiveGradient->setSize(m_track->size());
    m_thumbGradient->setPosition({0, 0});
    m_thumbGradient->setSize(m_thumb->size());

    // Removing earlier recognizers first means a repeated firstDraw leaves one pan on the knob,
    // not two.
    for (auto* g : m_thumb->gestureRecognizers())
        m_thumb->removeGestureRecognizer(g);
    m_thumb->addGestureRecognizer(
        new platform::PanGestureRecognizer([this](platform::GestureRecognizer* g) { dragWithG(g); }));
    // Run last so colours and radii land on attached subviews; since the offset now exists, it
    // also requests a layout.
    refreshAppearance();
}

void SliderGradient::layoutSubviews() {
    // Before firstDraw there is nothing to place.
    if (!m_thumbLeading)
        return;
    const double W = width();
    const double H = height();
    // Example: a height of 30 with a 4-point track puts the track at y 13, and a 22-point knob at
    // y 4.
    m_track->setPosition({0, (H - m_trackHeight) / 2});
    m_track->setSize({W, m_trackHeight});
    m_thumb->setPosition({*m_thumbLeading, (H - m_thumbSize) / 2});
    m_thumb->setSize({m_thumbSize, m_thumbSize});
    // The active part ends where the knob begins.
    m_trackActive->setPosition({0, 0});
    // The active part's width equals the knob's leading offset, so it ends under the knob's left
    // edge.
    m_trackActive->setSize({std::max(0.0, *m_thumbLeading), m_trackHeight});
    // (22 − 6) / 2 = 8 centres the default 6-point dot in a 22-point knob.
    m_thumbCenterDot->setPosition(
        {(m_thumbSize - m_thumbCenterSize) / 2, (m_thumbSize - m_thumbCenterSize) / 2});
    m_thumbCenterDot->setSize({m_thumbCenterSize, m_thumbCenterSize});
}

View* SliderGradient::hitTest(const QPointF& point) const {
    // The same 10-point margin as the knob's own pointInside. Any other point, even one outside
    // the slider, goes to the track.
    const QRectF thumbFrame(m_thumb->x() - 10, m_thumb->y() - 10, m_thumb->width() + 20,
                            m_thumb->height() + 20);
    return thumbFrame.contains(point) ? m_thumb : m_track;
}

void SliderGradient::dragWithG(platform::GestureRecognizer* g) {
    using State = platform::GestureRecognizer::State;
    switch (g->state()) {
    case State::Began:
        // The knob's offset at the press; each Changed adds the pan's translation to this fixed
        // start.
        m_beginConstant = m_thumbLeading.value_or(0);
        if (m_delegate)
            m_delegate->sliderGradientDidBegin(this);
        Q_EMIT began();
        break;
    case State::Changed: {
        const double W = width();
        const double T = m_thumbSize;
        const double span = W - T;
        double translation = 0;
        // A recognizer that is not a pan gives no translation, which leaves the knob at its
        // starting offset.
        if (auto pan = qobject_cast<platform::PanGestureRecognizer*>(g))
            translation = pan->translationIn(this).x();
        // Example: width 222, knob 22, span 200. Beginning at 100 and moving 37 gives x 137 and a
        // fraction of 0.685. With 5 snap values, round(0.685 × 4) = 3 gives 0.75, so the knob is
        // placed at 150, not under the finger.
        const double x = std::max(0.0, std::min(span, m_beginConstant + translation));
        // A track no wider than the knob yields 0 instead of dividing by zero or a negative span.
        const double fraction = span > 0 ? x / span : 0;
        if (m_valueSnapCount <= 1) {
            m_value = fraction;
        } else {
            const int n = m_valueSnapCount;
            m_value = std::round(fraction * (n - 1)) / (n - 1);
        }
        // setValue clamps, moves the knob (springing to the snap position when snapping) and emits
        // valueChanged before the delegate and the changed signal hear of it.
        setValue(m_value);
        if (m_delegate)
            m_delegate->sliderGradientDidChange(this);
        Q_EMIT changed();
        break;
    }
    // A cancelled drag is reported like an ended one, and the value it reached stays.
    case State::Ended:
    case State::Cancelled:
        if (m_delegate)
            m_delegate->sliderGradientDidEnd(this);
        Q_EMIT ended();
        break;
    default:
        break;
    }
}

// ---- SwitchGradient

SwitchGradient::SwitchGradient(QQuickItem* parent)
    : View(parent)
    , m_gradient(new GradientLayer())
    , m_dot(new View()) {
    // Owned by the switch from construction, but attached to it as visual children only in
    // firstDraw.
    m_gradient->setParent(this);
    m_dot->setParent(this);
    // The dot's shadow belongs to the dot (it follows it) and is cut by the switch's rounded clip.
    m_dotShadow = new LayerShadow(m_dot);
    // Exposed as a check box whose press toggles the switch through tap; the checked state follows
    // every valueChanged through the connection below.
    platform::accessibility::setControl(this, QAccessible::CheckBox, QString(), [this] { tap(); });
    platform::accessibility::setChecked(this, m_value);
    connect(this, &SwitchGradient::valueChanged, this,
            [this] { platform::accessibility::setChecked(this, m_value); });
}

void SwitchGradient::setValue(bool on) {
    // The state is applied inside a 0.25 s spring, so the dot's slide and the gradient's fade
    // animate together.
    m_value = on;
    Animator::spring(kControlSpring, [this] { applyState(); });
    Q_EMIT valueChanged();
}

void SwitchGradient::tap() {
    // Reports through setValue: valueChanged is emitted and the delegate is told from applyState.
    setValue(!m_value);
}

void SwitchGradient::setColor1(const QColor& c) {
    m_color1 = c;
    refreshAppearance();
    Q_EMIT lookChanged();
}
void SwitchGradient::setColor2(const QColor& c) {
    m_color2 = c;
    refreshAppearance();
    Q_EMIT lookChanged();
}
void SwitchGradient::setDotColor(const QColor& c) {
    m_dotColor = c;
    refreshAppearance();
    Q_EMIT lookChanged();
}
void SwitchGradient::setStartPoint(const QPointF& p) {
    m_startPoint = p;
    m_gradient->setStartPoint(p);
    Q_EMIT lookChanged();
}
void SwitchGradient::setEndPoint(const QPointF& p) {
    m_endPoint = p;
    m_gradient->setEndPoint(p);
    Q_EMIT lookChanged();
}

void SwitchGradient::refreshAppearance() {
    const double H = height();
    m_gradient->setColors({m_color1, m_color2});
    m_dot->setBackgroundColor(m_dotColor);
    // Rounded by half the current height into a pill and clipped, so the gradient and the dot's
    // shadow follow the pill. The dot, 4 points smaller, becomes a circle.
    setCornerRadius(H / 2);
    setClipsToBounds(true);
    m_gradient->setCornerRadius(H / 2);
    m_dot->setCornerRadius((H - 4) / 2);
}

void SwitchGradient::applyState() {
    const double W = width();
    const double H = height();
    // As with the slider, this tests that the optional exists. With width 51 and height 31 the
    // 27-point dot sits at 22 when on, leaving 2 points on the right as on the left.
    if (m_leading)
        m_leading = m_value ? W + 2 - H : 2.0;
    // Off hides the gradient entirely rather than changing its colours.
    m_gradient->setOpacity(m_value ? 1 : 0);
    if (m_delegate)
        m_delegate->switchGradientDidChange();
    // Running layout inside the spring block is what animates the dot to its new offset.
    layoutIfNeeded();
}

void SwitchGradient::firstDraw() {
    const double W = width();
    const double H = height();
    // The dot is attached after the gradient so it lies above it.
    m_gradient->setParentItem(this);
    m_dot->setParentItem(this);
    // Computed directly rather than through applyState, so the first drawing neither animates nor
    // calls the delegate.
    m_leading = m_value ? W + 2 - H : 2.0;
    layoutSubviews();
    m_gradient->setPosition({0, 0});
    m_gradient->setSize(size());
    m_gradient->setLocations({0, 1});
    m_gradient->setStartPoint(m_startPoint);
    m_gradient->setEndPoint(m_endPoint);
    m_gradient->setOpacity(m_value ? 1 : 0);
    // A tap anywhere on the switch toggles it.
    addGestureRecognizer(new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) { tap(); }));
    refreshAppearance();
}

void SwitchGradient::layoutSubviews() {
    if (!m_leading)
        return;
    const double H = height();
    // The dot is as wide as it is high (H − 4) and keeps its leading offset; it is centred vertically.
    m_dot->setPosition({*m_leading, 2});
    m_dot->setSize({H - 4, H - 4});
    // The dot's shadow: black, opacity 0.5, offset (0, 3), radius 8, in the dot's round shape.
    m_dotShadow->setShadow(Qt::black, 0.5, QPointF(0, 3), 8, (H - 4) / 2);
}

} // namespace ui
