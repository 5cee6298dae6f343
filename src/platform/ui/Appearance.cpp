#include "platform/ui/Appearance.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QQmlEngine>

namespace platform {

namespace {

struct Pair {
    QColor light;
    QColor dark;
};

// Temporary stand-in values of the palette's named colours (light, dark).
const QHash<QString, Pair>& palette() {
    static const QHash<QString, Pair> table{
        {QStringLiteral("White"), {QColor(255, 255, 255), QColor(255, 255, 255)}},
        {QStringLiteral("Black"), {QColor(0, 0, 0), QColor(0, 0, 0)}},
        {QStringLiteral("Adaptive_Black"), {QColor(18, 18, 22), QColor(245, 245, 248)}},
        {QStringLiteral("Pink"), {QColor(255, 94, 170), QColor(255, 110, 180)}},
        {QStringLiteral("Purple"), {QColor(134, 84, 255), QColor(150, 104, 255)}},
        {QStringLiteral("UnSeen_Line"), {QColor(230, 230, 236), QColor(52, 52, 60)}},
        {QStringLiteral("Overlay"), {QColor(0, 0, 0, 110), QColor(0, 0, 0, 150)}},
        {QStringLiteral("Background"), {QColor(255, 255, 255), QColor(28, 28, 32)}},
        {QStringLiteral("Gray_5"), {QColor(242, 242, 246), QColor(38, 38, 44)}},
        {QStringLiteral("Gray_10"), {QColor(228, 228, 234), QColor(54, 54, 62)}},
        {QStringLiteral("Gray_30"), {QColor(178, 178, 188), QColor(96, 96, 106)}},
        {QStringLiteral("Gray_50"), {QColor(128, 128, 138), QColor(142, 142, 152)}},
        {QStringLiteral("Dark_Blur"), {QColor(20, 20, 24, 190), QColor(10, 10, 12, 200)}},
        {QStringLiteral("Sub_Red"), {QColor(242, 72, 72), QColor(255, 92, 92)}},
        {QStringLiteral("Sub_Yellow"), {QColor(255, 196, 46), QColor(255, 206, 76)}},
        {QStringLiteral("Highlight"), {QColor(255, 226, 90), QColor(255, 226, 90)}},
    };
    return table;
}

} // namespace

Appearance::Appearance() {
    if (qApp)
        qApp->installEventFilter(this);
    m_lastDark = isDark();
}

Appearance& Appearance::shared() {
    static Appearance* instance = new Appearance();
    return *instance;
}

Appearance* Appearance::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

bool Appearance::systemIsDark() const {
    const QByteArray forced = qgetenv("VELUMO_APPEARANCE").toLower();
    if (forced == "dark")
        return true;
    if (forced == "light")
        return false;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}

bool Appearance::isDark() const {
    return m_override ? *m_override : systemIsDark();
}

void Appearance::setOverride(std::optional<bool> dark) {
    m_override = dark;
    if (isDark() != m_lastDark) {
        m_lastDark = isDark();
        Q_EMIT changed();
    }
}

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && isDark() != m_lastDark) {
        m_lastDark = isDark();
        Q_EMIT changed();
    }
    return false;
}

QColor Appearance::color(const QString& name, bool dark) const {
    const auto it = palette().constFind(name);
    if (it == palette().cend())
        return QColor(255, 0, 255);
    return dark ? it->dark : it->light;
}

QFont Appearance::font(const QString& face, qreal size) const {
    return appFont(face, size);
}

QColor namedColor(const QString& name) {
    return Appearance::shared().color(name);
}

QFont appFont(const QString& face, qreal size) {
    // "Outfit-SemiBold" → family "Outfit", weight demi-bold; "Semibold" is the menu's spelling of the same.
    const QString family = face.section(QLatin1Char('-'), 0, 0);
    const QString style = face.section(QLatin1Char('-'), 1).toLower();
    QFont font;
    font.setPixelSize(qMax(1, qRound(size)));
    if (QFontDatabase::families().contains(family)) {
        font.setFamily(family);
        if (style == QLatin1String("semibold"))
            font.setWeight(QFont::DemiBold);
        else if (style == QLatin1String("medium"))
            font.setWeight(QFont::Medium);
        else if (style == QLatin1String("bold"))
            font.setWeight(QFont::Bold);
        else
            font.setWeight(QFont::Normal);
    } else {
        font.setWeight(QFont::Bold);
    }
    return font;
}

} // namespace platform
