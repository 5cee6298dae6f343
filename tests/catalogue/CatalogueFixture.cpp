/*
 * Builds a temporary resource folder for catalogue tests. It writes raw files, JSON, solid-colour
 * pictures and a colour table. It also writes catalogue documents shaped as request collections,
 * where each theme is a POST whose form data has an "img" file field and a "data" text field
 * holding the theme's parameters as compact JSON. The helpers create missing parent directories,
 * and a file that cannot be opened or a picture that cannot be saved fails the current test.
 */
#include "CatalogueFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace cataloguetest {

ResourceFolder::ResourceFolder() {
    // Every path below lies inside this temporary directory, so the directory must have been
    // created.
    EXPECT_TRUE(m_dir.isValid());
}

void ResourceFolder::writeFile(const QString& relative, const QByteArray& bytes) const {
    const QString path = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncate replaces an earlier file with the same name, and on failure the ASSERT returns
    // early from this void function.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(bytes);
}

void ResourceFolder::writeJson(const QString& relative, const QJsonObject& object) const {
    writeFile(relative, QJsonDocument(object).toJson());
}

void ResourceFolder::writePicture(const QString& relative, QColor color, int width, int height) const {
    const QString path = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(color);
    ASSERT_TRUE(picture.save(path)) << qPrintable(path);
}

void ResourceFolder::writeColors(const QJsonObject& extra) const {
    QJsonObject table = extra;
    // "Purple" is always written with light and dark values, replacing any "Purple" entry in
    // `extra`.
    table.insert(QStringLiteral("Purple"), QJsonObject{{"light", "#7B4DFF"}, {"dark", "#8F68FF"}});
    writeJson(QStringLiteral("colors/colors.json"), table);
}

// For example, `requestItem("Sky", "{}")` gives a "Sky" item whose POST form data is an "img" file
// field followed by a "data" text field with the value "{}".
QJsonObject requestItem(const QString& name, const QJsonValue& valueText) {
    const QJsonArray formdata = {QJsonObject{{"key", "img"}, {"type", "file"}},
                                 QJsonObject{{"key", "data"}, {"type", "text"}, {"value", valueText}}};
    return QJsonObject{
        {"name", name},
        {"request", QJsonObject{{"method", "POST"},
                                {"body", QJsonObject{{"mode", "formdata"}, {"formdata", formdata}}}}}};
}

// The parameters become compact JSON text, so {"a":1} is stored as the string {"a":1}.
QJsonObject requestItem(const QString& name, const QJsonObject& parameters) {
    return requestItem(
        name, QJsonValue(QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))));
}

void ResourceFolder::writeDocument(const QString& fileName,
                                   const QList<std::pair<QString, QJsonObject>>& themes) const {
    QJsonArray items;
    for (const auto& [name, parameters] : themes) {
        items.append(requestItem(name, parameters));
    }
    writeJson(QStringLiteral("catalogue/") + fileName, QJsonObject{{"item", items}});
}

void ResourceFolder::writeAllDocuments(const QList<std::pair<QString, QJsonObject>>& themes) const {
    // The same themes go into all three documents.
    for (const char* file : {"all_filter_default.json", "all_filter_male.json", "all_filter_female.json"}) {
        writeDocument(QString::fromLatin1(file), themes);
    }
}

} // namespace cataloguetest
