/*
 * Keeps the settings as one JSON object in memory and mirrors it to one file. The constructor and
 * reload fill the object from disk, the typed getters read it with a caller-given default, and
 * every setter or removal rewrites the whole file through write. The m_unreadable flag links
 * reading and writing: reload sets it when an existing file does not parse as an object, and the
 * next write first renames or copies that file aside, then clears the flag.
 */
#include "platform/UserDefaults.h"

#include "platform/Foundation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QtDebug>

namespace platform {

UserDefaults& UserDefaults::standard() {
    // The store is built once, on the first call, and never deleted, so VELUMO_SETTINGS is read
    // only then; changing it later has no effect on this process.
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
    // Clearing first means a missing or broken file leaves empty settings rather than the values
    // of an earlier read.
    m_values = {};
    m_unreadable = false;
    QFile file(m_path);
    // A missing file is an ordinary first launch: empty values, not flagged, so the first write
    // creates the file directly.
    if (!file.exists()) {
        return;
    }
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
    }
    // A file that cannot be opened leaves bytes empty, which fails to parse, so open errors, bad
    // JSON and a top-level array all end in the unreadable case below.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (file.error() == QFileDevice::NoError && error.error == QJsonParseError::NoError && doc.isObject()) {
        m_values = doc.object();
        return;
    }
    // Favourites and flags of an older launch may still be in there: the first write keeps it aside.
    m_unreadable = true;
    qWarning("settings: %s cannot be read as a JSON object; starting from empty settings",
             qPrintable(m_path));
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
    // toInteger gives the fallback for a number that is not a whole qint64: 3.0 reads as 3, 3.5
    // reads as the fallback.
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
    // One non-text element rejects the whole list: ["a", 1] answers the fallback, not ["a"].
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

void UserDefaults::write() {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_unreadable) {
        const QString stamp =
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        const QString base = m_path + QStringLiteral(".unreadable-") + stamp;
        QString target = base;
        // Suffixes -1, -2 and so on keep an earlier aside copy made within the same second from
        // being overwritten.
        for (int n = 1; QFile::exists(target); ++n) {
            target = base + QLatin1Char('-') + QString::number(n);
        }
        // Rename is tried first and copy second; when both fail the flag stays set, so the next
        // change tries again. A file that has vanished meanwhile needs nothing kept, and the flag
        // is cleared.
        if (QFile::exists(m_path) && !QFile::rename(m_path, target) && !QFile::copy(m_path, target)) {
            // Writing now would destroy the only copy; the values live in memory for this process.
            qWarning("settings: cannot keep %s aside; it is left untouched", qPrintable(m_path));
            return;
        }
        m_unreadable = false;
        qWarning("settings: the unreadable settings file is kept at %s", qPrintable(target));
    }
    // A failed write only logs; because the whole object is written each time, the next successful
    // change also saves this one.
    if (!replaceFileAtomically(m_path, QJsonDocument(m_values).toJson(QJsonDocument::Indented))) {
        qWarning("settings: cannot write %s", qPrintable(m_path));
    }
}

} // namespace platform
