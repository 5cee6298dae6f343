// The settings store: the user's small persistent state (flags, favourites). A JSON object in one file,
// written whole and atomically on every change, so a crash never leaves half a file. A file that cannot be
// read as a JSON object is never written over: the first change moves it aside
// ("<file>.unreadable-<UTC time>") and starts a new one.
// Typed reads answer the caller's default when the key is absent or holds another type.
// Main thread only.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace platform {

class UserDefaults {
public:
    // The store of this process: the file named by VELUMO_SETTINGS, else "preferences.json" in the user's
    // configuration folder of the application.
    static UserDefaults& standard();

    explicit UserDefaults(QString filePath);

    bool boolForKey(const QString& key, bool fallback = false) const;
    double doubleForKey(const QString& key, double fallback = 0.0) const;
    qint64 integerForKey(const QString& key, qint64 fallback = 0) const;
    QString stringForKey(const QString& key, const QString& fallback = {}) const;
    // A list of texts; absent, mistyped, or holding a non-text element → fallback.
    QStringList stringListForKey(const QString& key, const QStringList& fallback = {}) const;
    QJsonValue valueForKey(const QString& key) const { return m_values.value(key); }
    bool contains(const QString& key) const { return m_values.contains(key); }

    void setBool(const QString& key, bool value) { setValue(key, QJsonValue(value)); }
    void setDouble(const QString& key, double value) { setValue(key, QJsonValue(value)); }
    void setInteger(const QString& key, qint64 value) { setValue(key, QJsonValue(value)); }
    void setString(const QString& key, const QString& value) { setValue(key, QJsonValue(value)); }
    void setStringList(const QString& key, const QStringList& value);
    void setValue(const QString& key, const QJsonValue& value);
    void removeValue(const QString& key);

    QString filePath() const { return m_path; }
    // Re-reads the file (tests, and a second process writing the same file).
    void reload();

private:
    void write();

    QString m_path;
    QJsonObject m_values;
    bool m_unreadable = false; // the file exists but did not read as an object; not yet kept aside
};

} // namespace platform
