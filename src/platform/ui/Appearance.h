// Light and dark appearance (the interface style), the palette's named colours and the app's fonts as the
// screens ask for them (both from the resources), and haptic feedback.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace platform {

// The app's appearance: follows the system's (the application palette; VELUMO_APPEARANCE=dark|light
// overrides it) unless an override is set. Main thread only.
class InterfaceStyle : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Appearance)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY changed FINAL)

public:
    static InterfaceStyle& shared();
    static InterfaceStyle* create(QQmlEngine*, QJSEngine*);

    bool isDark() const;
    // Forces light (false) or dark (true); nullopt follows the system again.
    void setOverride(std::optional<bool> dark);
    std::optional<bool> override() const { return m_override; }

    // A named colour of the palette ("Background", "Purple", …) in the given appearance; an unknown name
    // answers magenta so that the mistake shows.
    Q_INVOKABLE QColor color(const QString& name, bool dark) const;
    QColor color(const QString& name) const { return color(name, isDark()); }
    // A font by its face name ("Outfit-SemiBold", …) and size in points; the bold system font of that size
    // when the family is not installed.
    Q_INVOKABLE QFont font(const QString& face, qreal size) const;

    // The user's text size: every font the app asks for is this much larger (1 by default; the environment
    // variable VELUMO_TEXT_SCALE, from 0.5 to 3, sets it at start). Fonts already handed out keep their
    // size: set it before the screens are made.
    qreal textScale() const { return m_textScale; }
    void setTextScale(qreal scale);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InterfaceStyle();
    bool systemIsDark() const;
    std::optional<bool> m_override;
    bool m_lastDark = false;
    qreal m_textScale = 1;
};

QColor namedColor(const QString& name);
QFont appFont(const QString& face, qreal size);

// Haptic feedback: desktops have no actuator, so the generators only count what they were asked to do.
class ImpactFeedbackGenerator {
public:
    enum class Style { Light, Medium, Heavy, Soft, Rigid };
    explicit ImpactFeedbackGenerator(Style style = Style::Medium)
        : m_style(style) {}
    void prepare() {}
    void impactOccurred() { ++m_count; }
    int impactCount() const { return m_count; }
    Style style() const { return m_style; }

private:
    Style m_style;
    int m_count = 0;
};

} // namespace platform
