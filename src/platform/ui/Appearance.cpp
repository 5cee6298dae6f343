#include "platform/ui/Appearance.h"

#include "platform/resources/Fonts.h"
#include "platform/resources/Resources.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QQmlEngine>

namespace platform {

InterfaceStyle::InterfaceStyle() {
    if (qApp)
        qApp->installEventFilter(this);
    m_lastDark = isDark();
}

InterfaceStyle& InterfaceStyle::shared() {
    static InterfaceStyle* instance = new InterfaceStyle();
    return *instance;
}

InterfaceStyle* InterfaceStyle::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

bool InterfaceStyle::systemIsDark() const {
    const QByteArray forced = qgetenv("VELUMO_APPEARANCE").toLower();
    if (forced == "dark")
        return true;
    if (forced == "light")
        return false;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}

bool InterfaceStyle::isDark() const {
    return m_override ? *m_override : systemIsDark();
}

void InterfaceStyle::setOverride(std::optional<bool> dark) {
    m_override = dark;
    if (isDark() != m_lastDark) {
        m_lastDark = isDark();
        Q_EMIT changed();
    }
}

bool InterfaceStyle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && isDark() != m_lastDark) {
        m_lastDark = isDark();
        Q_EMIT changed();
    }
    return false;
}

QColor InterfaceStyle::color(const QString& name, bool dark) const {
    return Resources::shared().colorValue(name, dark ? Appearance::Dark : Appearance::Light);
}

QFont InterfaceStyle::font(const QString& face, qreal size) const {
    return appFont(face, size);
}

QColor namedColor(const QString& name) {
    return InterfaceStyle::shared().color(name);
}

QFont appFont(const QString& face, qreal size) {
    // Loaded once per process; later calls are free.
    fonts::loadApplicationFonts(Resources::shared());
    return fonts::font(face, size);
}

} // namespace platform
