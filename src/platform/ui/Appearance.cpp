/*
 * Decides whether the app looks dark and hands out the palette's colours and the app's fonts. The
 * answer is the override when one is set; otherwise it is the appearance environment variable,
 * then the desktop's settings portal, then the lightness of the application palette. A palette
 * change (through the event filter) or a portal answer (through PortalScheme) re-evaluates it. The
 * style emits changed only when the resulting darkness differs from the last one seen.
 */
#include "platform/ui/Appearance.h"

#include "platform/resources/Fonts.h"
#include "platform/resources/Resources.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QQmlEngine>

#include <algorithm>

namespace platform {

namespace {

// The desktop's colour-scheme preference from the settings portal (GNOME, KDE and others publish it there;
// Qt of this version does not read it): 1 prefers dark, 2 prefers light, 0 or nothing leaves it to the
// palette.
std::optional<bool> portalPrefersDark;

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* portalInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
constexpr const char* schemeKey = "color-scheme";

// Strips any number of QDBusVariant wrappers, then accepts only 1 (dark) or 2 (light). A reply of
// 0, a non-number or another value gives nullopt, which leaves the choice to the palette.
std::optional<bool> schemeFrom(const QVariant& value) {
    QVariant v = value;
    // Read answers the value wrapped in one more variant than SettingChanged does.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok || (scheme != 1 && scheme != 2))
        return std::nullopt;
    return scheme == 1;
}

// Parented to the style, so it lives as long as the style. It subscribes to SettingChanged and
// sends one Read, and both paths end in apply.
class PortalScheme : public QObject {
    Q_OBJECT
public:
    explicit PortalScheme(InterfaceStyle* style)
        : QObject(style)
        , m_style(style) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a session bus no portal preference is ever set, and the palette alone decides.
        if (!bus.isConnected())
            return;
        bus.connect(QLatin1String(portalService), QLatin1String(portalPath), QLatin1String(portalInterface),
                    QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
        QDBusMessage read =
            QDBusMessage::createMethodCall(QLatin1String(portalService), QLatin1String(portalPath),
                                           QLatin1String(portalInterface), QStringLiteral("Read"));
        read << QLatin1String(appearanceNamespace) << QLatin1String(schemeKey);
        // Asynchronous: the first frame never waits for the bus; a dark desktop turns the window dark when
        // the answer comes, a moment after start.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
        // The Read has a 2000 ms timeout. An error or timeout leaves the preference as it was.
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            const QDBusPendingReply<QDBusVariant> reply = *call;
            if (!reply.isError())
                apply(schemeFrom(QVariant::fromValue(reply.value())));
            call->deleteLater();
        });
    }

private Q_SLOTS:
    // The portal signals every setting in every namespace; only the colour-scheme key of the
    // appearance namespace is acted on.
    void settingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
        if (ns == QLatin1String(appearanceNamespace) && key == QLatin1String(schemeKey))
            apply(schemeFrom(value.variant()));
    }

private:
    void apply(std::optional<bool> dark) {
        portalPrefersDark = dark;
        // Setting the override to its own value re-runs the darkness comparison, so changed is
        // emitted only if the portal's answer flips the look. An answer that agrees with the
        // palette emits nothing.
        m_style->setOverride(m_style->override()); // tells the screens when the answer changes the look
    }
    InterfaceStyle* m_style;
};

} // namespace

InterfaceStyle::InterfaceStyle() {
    if (qApp)
        qApp->installEventFilter(this);
    // Seeded here so that the first palette change or portal answer is compared against the real
    // starting look, not against the default false.
    m_lastDark = isDark();
    bool scaled = false;
    // An unset or non-numeric variable fails the conversion and leaves the scale at 1. A set value
    // is clamped by setTextScale, so 5 becomes 3.
    const double scale = qEnvironmentVariable("VELUMO_TEXT_SCALE").toDouble(&scaled);
    if (scaled)
        setTextScale(scale);
    // When the environment variable forces the look, the portal would be ignored anyway, so it is
    // not asked.
    if (qApp && !qEnvironmentVariableIsSet("VELUMO_APPEARANCE"))
        new PortalScheme(this);
}

InterfaceStyle& InterfaceStyle::shared() {
    // Made with new and never deleted, so it outlives any QML engine that uses it.
    static InterfaceStyle* instance = new InterfaceStyle();
    return *instance;
}

InterfaceStyle* InterfaceStyle::create(QQmlEngine*, QJSEngine*) {
    // Keeps the QML engine from deleting the shared style when the engine is torn down.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

bool InterfaceStyle::systemIsDark() const {
    const QByteArray forced = qgetenv("VELUMO_APPEARANCE").toLower();
    if (forced == "dark")
        return true;
    if (forced == "light")
        return false;
    if (portalPrefersDark)
        return *portalPrefersDark;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255. A window colour with lightness 32 counts as dark; one with 240
    // counts as light.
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
    // Returning false lets the palette event continue to its other receivers; the filter only
    // watches.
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

void InterfaceStyle::setTextScale(qreal scale) {
    m_textScale = std::clamp(scale, 0.5, 3.0);
}

QColor namedColor(const QString& name) {
    return InterfaceStyle::shared().color(name);
}

QFont appFont(const QString& face, qreal size) {
    // Loaded once per process; later calls are free.
    fonts::loadApplicationFonts(Resources::shared());
    // The requested size is multiplied by the text scale. For example, 17 pt at a scale of 1.2
    // gives a 20.4 pt font.
    return fonts::font(face, size * InterfaceStyle::shared().textScale());
}

} // namespace platform

#include "Appearance.moc"
