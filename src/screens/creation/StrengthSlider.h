// The strength slider: a purple bar with a white knob showing the art's strength ("0.5"), seven marker dots,
// and a drag that moves the strength in steps of 0.1 (cut toward zero). It follows the art when its gender
// or theme changes, and the first time it shows it explains the strength once, unless the user already
// pressed "OK" on that explanation ("strengthShowAlert"). Main thread only.
#pragma once

#include "platform/ui/Appearance.h"
#include "platform/ui/Widgets.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace platform {
class GestureRecognizer;
class ViewController;
} // namespace platform

namespace screens {

class StrengthSlider : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString percentText READ percentText NOTIFY placed FINAL)
    // The art's strength, for screen readers (Qt's value interface reads these names).
    Q_PROPERTY(double value READ strength NOTIFY placed FINAL)
    Q_PROPERTY(double minimumValue READ minimumValue CONSTANT FINAL)
    Q_PROPERTY(double maximumValue READ maximumValue CONSTANT FINAL)
    Q_PROPERTY(double stepSize READ stepSize CONSTANT FINAL)

public:
    static constexpr const char* SHOW_ALERT_KEY = "strengthShowAlert";
    static constexpr int DOT_COUNT = 7;
    static constexpr double INSET = 4; // the knob's distance from the bar's ends and edges

    explicit StrengthSlider(QQuickItem* parent = nullptr);

    // The knob's centre for a strength on a slider `width` wide with a knob `knob` wide, kept inside.
    static double knobCentre(double strength, double width, double knob);
    // The slider value a drag reaches: from the knob centre at the drag's start moved by `translation`;
    // steps of 0.1 cut toward zero, limited to 0 … 1. `unclamped` receives the step before the limit.
    static double dragValue(double beginDrag, double translation, double width, double knob,
                            double* unclamped = nullptr);
    static QString format(double strength);

    // The explanation of the strength, with its one button; "OK" stores false under SHOW_ALERT_KEY.
    static void explainIntensity(platform::ViewController* screen);

    QString percentText() const;
    platform::Label* percentT() const { return m_percentT; }
    platform::View* track() const { return m_track; }
    platform::View* thumb() const { return m_thumb; }
    const QList<platform::View*>& dots() const { return m_dots; }
    double value() const { return m_value; }
    int impactCount() const { return m_haptic.impactCount(); }
    double knobCentreX() const;

    // Places the knob from the art under work (0.5 without one), animated.
    void genderChange();
    // The art's strength one step of 0.1 up (+1) or down (−1), within the slider's range: the arrow keys
    // and a screen reader's increase/decrease.
    void stepBy(int direction);
    double strength() const;
    double minimumValue() const;
    double maximumValue() const;
    double stepSize() const { return 0.1; }
    void panWithG(platform::GestureRecognizer* g);

Q_SIGNALS:
    void placed();

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    void placeKnob(double centre);
    double knobSide() const;
    platform::Label* m_percentT;
    platform::View* m_track;
    platform::View* m_thumb;
    QList<platform::View*> m_dots;
    double m_beginDrag = 0;
    double m_value = 0;
    double m_knobCentre = -1;
    platform::ImpactFeedbackGenerator m_haptic{platform::ImpactFeedbackGenerator::Style::Medium};
};

} // namespace screens
