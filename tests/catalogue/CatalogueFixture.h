// A resources folder made in a temporary directory: catalogue documents, pictures and colours written by
// the test, so each case shows exactly the content it is about.
#pragma once

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <utility>

namespace cataloguetest {

class ResourceFolder {
public:
    ResourceFolder();

    QString root() const { return m_dir.path(); }
    // Writes `relative` (e.g. "catalogue/datas.json") with the given bytes.
    void writeFile(const QString& relative, const QByteArray& bytes) const;
    void writeJson(const QString& relative, const QJsonObject& object) const;
    // A small picture of one colour, as JPEG or PNG by the suffix of `relative`.
    void writePicture(const QString& relative, QColor color, int width = 8, int height = 8) const;
    // The palette file with "Purple" (and whatever else is given).
    void writeColors(const QJsonObject& extra = {}) const;

    // One catalogue document: items of (theme name, parameter object).
    void writeDocument(const QString& fileName, const QList<std::pair<QString, QJsonObject>>& themes) const;
    // The same three documents for every variant.
    void writeAllDocuments(const QList<std::pair<QString, QJsonObject>>& themes) const;

private:
    QTemporaryDir m_dir;
};

// An item of an exported request collection whose second form field holds `valueText`.
QJsonObject requestItem(const QString& name, const QJsonValue& valueText);
// An item holding `parameters` as JSON text.
QJsonObject requestItem(const QString& name, const QJsonObject& parameters);

} // namespace cataloguetest
