#include "platform/UserDefaults.h"

#include "platform/Foundation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QtDebug>

namespace platform {

UserDefaults& UserDefaults::standard() {
    static UserDefaults* defaults = [] {
        QString path = qEnvironmentVariable("VELUMO_SETTINGS");
        if (path.isEmpty()) {
            path = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                   QStringLiteral("/preferences.json");
        }
        return new UserDefaults(path);
    }();
    return *defaults;
}

UserDefaults::UserDefaults(QString filePath)
    : m_path(std::move(filePath)) {
    reload();
}

void UserDefaults::reload() {
    m_values = {};
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (doc.isObject()) {
        m_values = doc.object();
    } else {
        qWarning("settings: %s is not a JSON object; starting from empty settings", qPrintable(m_path));
    }
}

bool UserDefaults::boolForKey(const QString& key, bool fallback) const {
    const QJsonValue v = m_values.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

double UserDefaults::doubleForKey(const QString& key, double fallback) const {
    const QJsonValue v = m_values.value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

qint64 UserDefaults::integerForKey(const QString& key, qint64 fallback) const {
    const QJsonValue v = m_values.value(key);
    return v.isDouble() ? v.toInteger(fallback) : fallback;
}

QString UserDefaults::stringForKey(const QString& key, const QString& fallback) const {
    const QJsonValue v = m_values.value(key);
    return v.isString() ? v.toString() : fallback;
}

QStringList UserDefaults::stringListForKey(const QString& key, const QStringList& fallback) const {
    const QJsonValue v = m_values.value(key);
    if (!v.isArray()) {
        return fallback;
    }
    QStringList out;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString()) {
            return fallback;
        }
        out.append(item.toString());
    }
    return out;
}

void UserDefaults::setStringList(const QString& key, const QStringList& value) {
    setValue(key, QJsonArray::fromStringList(value));
}

void UserDefaults::setValue(const QString& key, const QJsonValue& value) {
    m_values.insert(key, value);
    write();
}

void UserDefaults::removeValue(const QString& key) {
    m_values.remove(key);
    write();
}

void UserDefaults::write() const {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!replaceFileAtomically(m_path, QJsonDocument(m_values).toJson(QJsonDocument::Indented))) {
        qWarning("settings: cannot write %s", qPrintable(m_path));
    }
}

} // namespace platform
