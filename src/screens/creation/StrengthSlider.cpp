/*
 * Shows and sets the art's strength, which is stored on its image input. The slider keeps only
 * m_value, the step on show, for comparison. m_thumb is the full-size purple pill and m_track the
 * square knob that carries the percent label, with dots spread across the pill. Pan drags,
 * accessibility steps, and gender or theme notifications each move the knob with a spring and emit
 * placed. knobCentre maps a strength to a knob centre, and dragValue maps a drag to a tenth
 * between 0 and 1.
 */
#include "screens/creation/StrengthSlider.h"

#include "app/state/NotificationNames.h"
#include "app/state/STVState.h"
#include "library/ModelManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Queues.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Screens.h"
#include "ui/AlertView.h"

#include <algorithm>
#include <cmath>

namespace screens {

using platform::Animator;

namespace {

// Null when there is no art or no image input; callers fall back to 0.5.
std::optional<double> artStrength() {
    const ModelPtr art = ModelManager::shared().model;
    if (art && art->_imageInput)
        return art->_imageInput->strength;
    return std::nullopt;
}

} // namespace

StrengthSlider::StrengthSlider(QQuickItem* parent)
    : View(parent)
    , m_percentT(new platform::Label())
    , m_track(new platform::View())
    , m_thumb(new platform::View()) {
    m_percentT->setTextColor(platform::namedColor(QStringLiteral("Purple")));
    m_percentT->setFont(platform::appFont(QStringLiteral("Outfit-Bold"), 13));
    m_percentT->setAlignment(int(Qt::AlignCenter));
    m_track->setBackgroundColor(platform::namedColor(QStringLiteral("White")));
    m_track->setClipsToBounds(true);
    m_thumb->setBackgroundColor(platform::namedColor(QStringLiteral("Purple")));
    m_thumb->setBorderWidth(2);
    m_thumb->setBorderColor(QColor(255, 255, 255, int(255 * 0.15)));
    for (int i = 0; i < DOT_COUNT; ++i) {
        auto* dot = new platform::View();
        dot->setSize(QSizeF(4, 4));
        dot->setBackgroundColor(QColor(0, 0, 0, int(255 * 0.15)));
        dot->setCornerRadius(2);
        dot->setUserInteractionEnabled(false);
        m_dots << dot;
    }
    for (QQuickItem* item : {static_cast<QQuickItem*>(m_percentT), static_cast<QQuickItem*>(m_track),
                             static_cast<QQuickItem*>(m_thumb)})
        item->setParent(this);
    for (platform::View* dot : std::as_const(m_dots))
        dot->setParent(this);
    // The named colours follow the appearance.
    connect(&platform::InterfaceStyle::shared(), &platform::InterfaceStyle::changed, this, [this] {
        m_percentT->setTextColor(platform::namedColor(QStringLiteral("Purple")));
        m_thumb->setBackgroundColor(platform::namedColor(QStringLiteral("Purple")));
    });
    platform::accessibility::setControl(this, QAccessible::Slider, QStringLiteral("Strength"), {});
    // Accessibility increments and decrements come in as stepBy with a signed direction.
    platform::accessibility::setAdjustable(this, [this](int direction) { stepBy(direction); });
}

double StrengthSlider::strength() const {
    return artStrength().value_or(0.5);
}

double StrengthSlider::minimumValue() const {
    return STVStrength::MIN_SLIDER;
}

double StrengthSlider::maximumValue() const {
    return STVStrength::MAX_SLIDER;
}

void StrengthSlider::stepBy(int direction) {
    const ModelPtr art = ModelManager::shared().model;
    if (!art || !art->_imageInput || direction == 0)
        return;
    const double now = art->_imageInput->strength;
    // Whole tenths, as a drag gives.
    const double next = std::clamp(std::round(now * 10 + (direction > 0 ? 1 : -1)) / 10,
                                   STVStrength::MIN_SLIDER, STVStrength::MAX_SLIDER);
    if (std::abs(next - now) < 1e-9)
        return;
    art->_imageInput->strength = next;
    m_value = next;
    m_percentT->setText(format(next));
    m_haptic.impactOccurred();
    const double centre = knobCentre(next, width(), knobSide());
    Animator::spring(0.25, [this, centre] { placeKnob(centre); });
    Q_EMIT placed();
}

double StrengthSlider::knobCentre(double strength, double width, double knob) {
    // Travel is the width minus both insets and the knob. The unclamped centre runs from INSET +
    // knob/2 at MIN_SLIDER upward in proportion to the strength.
    const double travel = width - 2 * INSET - knob;
    const double x =
        travel * (strength - STVStrength::MIN_SLIDER) / (STVStrength::MAX_SLIDER - STVStrength::MIN_SLIDER) +
        INSET + knob / 2;
    // The upper bound is never below the lower one, so a slider too narrow for the knob pins it at
    // the left start.
    return std::clamp(x, knob / 2 + INSET, std::max(knob / 2 + INSET, width - 2 * INSET - knob / 2));
}

double StrengthSlider::dragValue(double beginDrag, double translation, double width, double knob,
                                 double* unclamped) {
    const double travel = width - 2 * INSET - knob;
    // With no room to travel, every drag reads 0.
    if (!(travel > 0)) {
        if (unclamped)
            *unclamped = 0;
        return 0;
    }
    // r is the new centre as a fraction of the travel. Examples: r = 0.37 gives 3 steps and 0.3; r
    // = −0.15 gives ceil(−1.5) = −1, so −0.1 unclamped and 0 returned.
    const double r = (beginDrag + translation - INSET - knob / 2) / travel;
    // Steps of 0.1 cut toward zero; the tiny allowance keeps 0.3 of the travel from reading 0.29999….
    const double steps = r >= 0 ? std::floor(r * 10 + 1e-9) : std::ceil(r * 10 - 1e-9);
    const double q = steps / 10;
    if (unclamped)
        *unclamped = q;
    return std::clamp(q, 0.0, 1.0);
}

QString StrengthSlider::format(double strength) {
    // One decimal, so 0.5 shows as "0.5".
    return QString::asprintf("%.1f", strength);
}

QString StrengthSlider::percentText() const {
    return m_percentT->text();
}

double StrengthSlider::knobSide() const {
    // The knob is a square of the height minus both insets, never negative.
    return std::max(0.0, height() - 2 * INSET);
}

double StrengthSlider::knobCentreX() const {
    // The knob's current centre, recorded when a drag begins.
    return m_track->x() + m_track->width() / 2;
}

void StrengthSlider::firstDraw() {
    for (QQuickItem* item : {static_cast<QQuickItem*>(m_thumb)})
        item->setParentItem(this);
    for (platform::View* dot : std::as_const(m_dots))
        dot->setParentItem(this);
    m_track->setParentItem(this);
    // The percent label rides inside the knob, so it moves with it.
    m_percentT->setParentItem(m_track);
    auto* pan = new platform::PanGestureRecognizer([this](platform::GestureRecognizer* g) { panWithG(g); });
    // Only the knob takes the pan gesture.
    m_track->addGestureRecognizer(pan);
    auto& center = platform::NotificationCenter::defaultCenter();
    // Both notifications re-read the strength, which a gender change or a new theme may have
    // changed.
    center.addObserver(this, notification::strengthGenderChange, [this](const auto&) { genderChange(); });
    center.addObserver(this, notification::strengthAdjustThemeSelected,
                       [this](const auto&) { genderChange(); });
    // The knob starts at its left start; genderChange then springs it to the art's value.
    m_knobCentre = INSET + knobSide() / 2;
    layoutSubviews();
    genderChange();
    // Half a second after the slider first shows, the strength is explained once, over whatever screen is
    // on top by then.
    QPointer<StrengthSlider> self(this);
    // The delay follows the animation time scale. The alert is skipped once the user has confirmed
    // it (the key defaults to true) or when the slider is gone.
    platform::mainQueue().asyncAfter(int(500 * Animator::timeScale()), [self] {
        if (!self ||
            !platform::UserDefaults::standard().boolForKey(QString::fromLatin1(SHOW_ALERT_KEY), true))
            return;
        platform::ViewController* screen = platform::owningViewController(self);
        platform::WindowHost* host = screen ? screen->host() : nullptr;
        platform::ViewController* top = host ? host->topViewController() : screen;
        // A navigation stack shows its top screen; the explanation goes over that one.
        while (auto* stack = qobject_cast<platform::NavigationController*>(top))
            top = stack->topViewController();
        explainIntensity(top);
    });
}

void StrengthSlider::layoutSubviews() {
    const double w = width();
    const double h = height();
    m_thumb->setPosition({0, 0});
    m_thumb->setSize(QSizeF(w, h));
    // The pill's corners are h/2 − 1 and the knob's are h/2 − 5, each never negative.
    m_thumb->setCornerRadius(std::max(0.0, h / 2 - 1));
    const double k = knobSide();
    m_track->setSize(QSizeF(k, k));
    m_track->setCornerRadius(std::max(0.0, h / 2 - 5));
    // The knob is placed only once a non-negative centre is known.
    if (m_knobCentre >= 0)
        m_track->setPosition({m_knobCentre - k / 2, INSET});
    m_percentT->setPosition({0, 0});
    m_percentT->setSize(QSizeF(k, k));
    for (int i = 0; i < m_dots.size(); ++i) {
        // The width is split into DOT_COUNT + 1 equal parts, so no dot sits on either end; each 4
        // × 4 dot is centred on its point.
        const double cx = (i + 1) * w / (DOT_COUNT + 1);
        m_dots[i]->setPosition({cx - 2, h / 2 - 2});
    }
}

void StrengthSlider::placeKnob(double centre) {
    m_knobCentre = centre;
    const double k = knobSide();
    m_track->setPosition({centre - k / 2, INSET});
}

void StrengthSlider::genderChange() {
    const std::optional<double> strength = artStrength();
    const double s = strength.value_or(0.5);
    // The drag compares against the value on show, so a first drag back to where the knob already was
    // plays nothing and one to any other step always moves it.
    m_value = s;
    const double centre = knobCentre(s, width(), knobSide());
    Animator::spring(0.25, [this, centre] { placeKnob(centre); });
    m_percentT->setText(format(s));
    Q_EMIT placed();
}

void StrengthSlider::panWithG(platform::GestureRecognizer* g) {
    auto* pan = qobject_cast<platform::PanGestureRecognizer*>(g);
    if (!pan)
        return;
    // Began records the start centre. Only Changed moves the knob; every other state is ignored.
    if (pan->state() == platform::GestureRecognizer::State::Began) {
        m_beginDrag = knobCentreX();
        return;
    }
    if (pan->state() != platform::GestureRecognizer::State::Changed)
        return;
    const double w = width();
    const double k = knobSide();
    double q = 0;
    const double v = dragValue(m_beginDrag, pan->translationIn(this).x(), w, k, &q);
    // A drag that stays on the shown step gives no haptic and no move.
    if (std::abs(v - m_value) <= 0.01)
        return;
    m_value = v;
    const double travel = w - 2 * INSET - k;
    // The centre comes from the unclamped step and is then clamped, so a drag past either end pins
    // the knob there.
    const double centre =
        std::clamp(q * travel + INSET + k / 2, k / 2 + INSET, std::max(k / 2 + INSET, w - 2 * INSET - k / 2));
    const ModelPtr art = ModelManager::shared().model;
    // The 0–1 step is stored as a strength within MIN_SLIDER–MAX_SLIDER; the label shows the
    // stored value, or 0.5 with no art.
    if (art && art->_imageInput)
        art->_imageInput->strength =
            STVStrength::MIN_SLIDER + v * (STVStrength::MAX_SLIDER - STVStrength::MIN_SLIDER);
    m_percentT->setText(format(art && art->_imageInput ? art->_imageInput->strength : 0.5));
    m_haptic.impactOccurred();
    Animator::spring(0.25, [this, centre] { placeKnob(centre); });
    Q_EMIT placed();
}

void StrengthSlider::explainIntensity(platform::ViewController* screen) {
    using platform::namedColor;
    ui::showAlert(screen, QStringLiteral("Intensity"), namedColor(QStringLiteral("Adaptive_Black")),
                  QStringLiteral("Higher strength value can generate more beautiful art but will look less "
                                 "related to your photo."),
                  namedColor(QStringLiteral("Gray_50")),
                  {ui::StringStyle{QStringLiteral("OK"), namedColor(QStringLiteral("Purple"))}},
                  [](std::optional<int> choice) {
                      // Only the first button (OK) turns the alert off for good. A dismissal with
                      // no choice lets it show again.
                      if (choice && *choice == 0)
                          platform::UserDefaults::standard().setBool(QString::fromLatin1(SHOW_ALERT_KEY),
                                                                     false);
                  });
}

} // namespace screens
