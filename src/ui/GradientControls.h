// The gradient slider and switch: self-drawing controls whose filled parts are two-colour gradients. They
// build their subviews on their first drawing and report to an optional delegate. Main thread only.
#pragma once

#include "platform/ui/Widgets.h"

#include <optional>

namespace platform {
class GestureRecognizer;
}

namespace ui {

// Only pointers to these types appear here, so declarations suffice.
class LayerShadow;
class SliderGradient;
class SwitchGradient;

// Receives the slider's begin, change and end reports, each just before the matching began,
// changed or ended signal; every call passes the sending slider.
class SliderGradientDelegate {
public:
    virtual ~SliderGradientDelegate() = default;
    virtual void sliderGradientDidBegin(SliderGradient* slider) = 0;
    // Called after the new value is already set, for drags and accessibility steps. A plain
    // setValue from code calls none of these three.
    virtual void sliderGradientDidChange(SliderGradient* slider) = 0;
    virtual void sliderGradientDidEnd(SliderGradient* slider) = 0;
};

// Told each time the switch applies a state, from inside its animation block, including when
// setValue is called before the first drawing. It gets no arguments.
class SwitchGradientDelegate {
public:
    virtual ~SwitchGradientDelegate() = default;
    virtual void switchGradientDidChange() = 0;
};

// A horizontal slider over 0 to 1 whose active track and knob are two-colour gradients; all its
// appearance properties notify through lookChanged.
class SliderGradient : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double trackHeight READ trackHeight WRITE setTrackHeight NOTIFY lookChanged FINAL)
    Q_PROPERTY(double thumbSize READ thumbSize WRITE setThumbSize NOTIFY lookChanged FINAL)
    Q_PROPERTY(double thumbCenterSize READ thumbCenterSize WRITE setThumbCenterSize NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor trackBackColor READ trackBackColor WRITE setTrackBackColor NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor trackActive1st READ trackActive1st WRITE setTrackActive1st NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor trackActive2st READ trackActive2st WRITE setTrackActive2st NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor thumb1st READ thumb1st WRITE setThumb1st NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor thumb2st READ thumb2st WRITE setThumb2st NOTIFY lookChanged FINAL)
    Q_PROPERTY(
        QColor thumbCenterColor READ thumbCenterColor WRITE setThumbCenterColor NOTIFY lookChanged FINAL)
    Q_PROPERTY(QPointF startPoint READ startPoint WRITE setStartPoint NOTIFY lookChanged FINAL)
    Q_PROPERTY(QPointF endPoint READ endPoint WRITE setEndPoint NOTIFY lookChanged FINAL)
    Q_PROPERTY(double baseValuex10 READ baseValuex10 WRITE setBaseValuex10 NOTIFY lookChanged FINAL)
    Q_PROPERTY(int valueSnapCount READ valueSnapCount WRITE setValueSnapCount NOTIFY lookChanged FINAL)
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged FINAL)
    // For screen readers (Qt's value interface reads these names).
    Q_PROPERTY(double minimumValue READ minimumValue CONSTANT FINAL)
    Q_PROPERTY(double maximumValue READ maximumValue CONSTANT FINAL)
    Q_PROPERTY(double stepSize READ stepSize NOTIFY lookChanged FINAL)

public:
    // Subviews are created here but stay detached until firstDraw.
    explicit SliderGradient(QQuickItem* parent = nullptr);

    // A fixed range: setValue and every drag clamp to it.
    double minimumValue() const { return 0; }
    double maximumValue() const { return 1; }
    // One snap apart, or a tenth of the track for a continuous slider: what an arrow key moves.
    double stepSize() const;
    // Moves the value one step up (+1) or down (−1), reported as a drag of that step is (began, changed,
    // ended).
    void stepBy(int direction);

    // The appearance setters below store their value, reapply the look and request a layout once
    // the slider has been drawn.
    double trackHeight() const { return m_trackHeight; }
    void setTrackHeight(double v);
    double thumbSize() const { return m_thumbSize; }
    void setThumbSize(double v);
    double thumbCenterSize() const { return m_thumbCenterSize; }
    void setThumbCenterSize(double v);
    QColor trackBackColor() const { return m_trackBackColor; }
    void setTrackBackColor(const QColor& c);
    QColor trackActive1st() const { return m_trackActive1st; }
    void setTrackActive1st(const QColor& c);
    QColor trackActive2st() const { return m_trackActive2st; }
    void setTrackActive2st(const QColor& c);
    QColor thumb1st() const { return m_thumb1st; }
    void setThumb1st(const QColor& c);
    QColor thumb2st() const { return m_thumb2st; }
    void setThumb2st(const QColor& c);
    QColor thumbCenterColor() const { return m_thumbCenterColor; }
    void setThumbCenterColor(const QColor& c);
    QPointF startPoint() const { return m_startPoint; }
    void setStartPoint(const QPointF& p);
    QPointF endPoint() const { return m_endPoint; }
    void setEndPoint(const QPointF& p);
    // Ten times the starting value, read once at firstDraw: the default 1 starts the knob at 0.1.
    double baseValuex10() const { return m_baseValuex10; }
    void setBaseValuex10(double v);
    // Number of evenly spaced values, both ends included: 3 allows 0, 0.5 and 1. One or less (the
    // default −1) makes the slider continuous.
    int valueSnapCount() const { return m_valueSnapCount; }
    void setValueSnapCount(int n);
    double value() const { return m_value; }
    // Stores the clamped value and moves the knob (with a 0.25 s spring when snapping).
    void setValue(double v);

    // Kept as a plain pointer; each delegate call is skipped while it is null.
    void setDelegate(SliderGradientDelegate* delegate) { m_delegate = delegate; }
    SliderGradientDelegate* delegate() const { return m_delegate; }

    platform::View* track() const { return m_track; }
    platform::View* trackActive() const { return m_trackActive; }
    // Spans the whole track; the active part clips it to the stretch left of the knob.
    platform::GradientLayer* trackActiveGradient() const { return m_trackActiveGradient; }
    platform::View* thumb() const { return m_thumb; }
    platform::GradientLayer* thumbGradient() const { return m_thumbGradient; }
    platform::View* thumbCenterDot() const { return m_thumbCenterDot; }
    // The knob's leading offset (the constraint's constant); none before the first drawing.
    std::optional<double> thumbLeadingConstant() const { return m_thumbLeading; }
    // The view a point (in the slider's coordinates) goes to: the knob within 10 points of it, else the
    // track.
    platform::View* hitTest(const QPointF& point) const;

    // Handler of the knob's pan: records the start offset, maps movement to a value (snapped if
    // needed) and reports began, changed and ended.
    void dragWithG(platform::GestureRecognizer* g);

Q_SIGNALS:
    // Emitted by every appearance setter, baseValuex10 and valueSnapCount included; stepSize also
    // notifies through it.
    void lookChanged();
    // Emitted on every setValue, even when the clamped value is unchanged, and once at firstDraw.
    void valueChanged();
    // began, changed and ended come from drags and accessibility steps, each after the delegate's
    // matching call.
    void began();
    void changed();
    void ended();

protected:
    // Attaches the subviews, sets the starting value and installs the pan; layout and animated
    // moves wait for it.
    void firstDraw() override;
    void layoutSubviews() override;

private:
    void refreshAppearance();
    // Derives the knob offset from the value and lays out, animated when snapping and already
    // drawn.
    void applyValue();

    platform::View* m_track;
    platform::View* m_trackActive;
    platform::GradientLayer* m_trackActiveGradient;
    platform::View* m_thumb;
    platform::GradientLayer* m_thumbGradient;
    platform::View* m_thumbCenterDot;
    // Sizes in points; the track and knob radii are half of each.
    double m_trackHeight = 4;
    double m_thumbSize = 22;
    double m_thumbCenterSize = 6;
    QColor m_trackBackColor = QColor(142, 142, 147);
    QColor m_trackActive1st = QColor(52, 199, 89);
    QColor m_trackActive2st = QColor(0, 122, 255);
    QColor m_thumb1st = QColor(52, 199, 89);
    QColor m_thumb2st = QColor(0, 122, 255);
    QColor m_thumbCenterColor = Qt::black;
    QPointF m_startPoint{0.25, 0};
    QPointF m_endPoint{0.75, 1};
    double m_baseValuex10 = 1;
    double m_value = 0;
    int m_valueSnapCount = -1;
    SliderGradientDelegate* m_delegate = nullptr;
    std::optional<double> m_thumbLeading; // exists from the first drawing on
    // The knob's offset captured when a drag begins.
    double m_beginConstant = 0;
};

// A two-state switch: on fades its gradient in and moves the dot to the right; off fades it out
// and moves the dot 2 points from the left.
class SwitchGradient : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged FINAL)
    Q_PROPERTY(QColor color_1 READ color1 WRITE setColor1 NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor color_2 READ color2 WRITE setColor2 NOTIFY lookChanged FINAL)
    Q_PROPERTY(QColor dotColor READ dotColor WRITE setDotColor NOTIFY lookChanged FINAL)
    Q_PROPERTY(QPointF startPoint READ startPoint WRITE setStartPoint NOTIFY lookChanged FINAL)
    Q_PROPERTY(QPointF endPoint READ endPoint WRITE setEndPoint NOTIFY lookChanged FINAL)

public:
    // Creates the gradient, the dot and the dot's shadow; they are attached in firstDraw.
    explicit SwitchGradient(QQuickItem* parent = nullptr);
    bool value() const { return m_value; }
    // Stores the value and moves the dot and fades the gradient in a 0.25 s spring; tells the delegate.
    void setValue(bool on);
    QColor color1() const { return m_color1; }
    void setColor1(const QColor& c);
    QColor color2() const { return m_color2; }
    void setColor2(const QColor& c);
    QColor dotColor() const { return m_dotColor; }
    void setDotColor(const QColor& c);
    QPointF startPoint() const { return m_startPoint; }
    void setStartPoint(const QPointF& p);
    QPointF endPoint() const { return m_endPoint; }
    void setEndPoint(const QPointF& p);

    void setDelegate(SwitchGradientDelegate* delegate) { m_delegate = delegate; }
    platform::GradientLayer* gradient() const { return m_gradient; }
    platform::View* dot() const { return m_dot; }
    std::optional<double> leadingConstant() const { return m_leading; }

    // Invokable from QML; toggles the value with animation.
    Q_INVOKABLE void tap();

Q_SIGNALS:
    void valueChanged();
    void lookChanged();

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    void refreshAppearance();
    void applyState();

    // A new switch starts on.
    bool m_value = true;
    platform::GradientLayer* m_gradient;
    // Shadow attached to the dot; its geometry is set again at each layout.
    LayerShadow* m_dotShadow;
    platform::View* m_dot;
    QColor m_color1 = QColor(52, 199, 89);
    QColor m_color2 = QColor(0, 122, 255);
    QColor m_dotColor = Qt::white;
    QPointF m_startPoint{0.25, 0};
    QPointF m_endPoint{0.75, 1};
    // The dot's leading offset, empty until firstDraw; layout does nothing while it is empty.
    std::optional<double> m_leading;
    SwitchGradientDelegate* m_delegate = nullptr;
};

} // namespace ui
