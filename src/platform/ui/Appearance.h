// Light and dark appearance, the palette of named colours, the app's fonts and haptic feedback.
//
// The named colours here are a stand-in table until the catalogue's colour assets land; every screen asks
// for colours by name only, so the table can be replaced without touching them.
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
class Appearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY changed FINAL)

public:
    static Appearance& shared();
    static Appearance* create(QQmlEngine*, QJSEngine*);

    bool isDark() const;
    // Forces light (false) or dark (true); nullopt follows the system again.
    void setOverride(std::optional<bool> dark);
    std::optional<bool> override() const { return m_override; }

    // A named colour of the palette ("Background", "Purple", …) in the present appearance; an unknown name
    // answers magenta so that the mistake shows.
    Q_INVOKABLE QColor color(const QString& name, bool dark) const;
    QColor color(const QString& name) const { return color(name, isDark()); }
    // A font by its face name ("Outfit-SemiBold", …) and size in points; the bold system font of that size
    // when the family is not installed.
    Q_INVOKABLE QFont font(const QString& face, qreal size) const;

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Appearance();
    bool systemIsDark() const;
    std::optional<bool> m_override;
    bool m_lastDark = false;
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
