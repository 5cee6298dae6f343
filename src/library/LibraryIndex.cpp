#include "library/LibraryIndex.h"

#include "library/ArtList.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace library {

IndexContents readIndex(const QString& path, const Model::ThemeLookup& themes) {
    IndexContents contents;
    QFile file(path);
    if (!file.exists()) {
        return contents;
    }
    contents.status = IndexContents::Status::unreadable;
    if (!file.open(QIODevice::ReadOnly)) {
        return contents;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return contents;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return contents;
    }
    contents.status = IndexContents::Status::whole;
    const auto damaged = [&contents] { contents.status = IndexContents::Status::partial; };

    ModelList allImages;
    const QJsonArray elements = document.array();
    for (const QJsonValue& element : elements) {
        const QJsonValue nameValue = element.toObject().value(QLatin1String("name"));
        const QJsonValue modelsValue = element.toObject().value(QLatin1String("models"));
        if (!element.isObject() || !nameValue.isString() || !modelsValue.isArray()) {
            damaged();
            continue;
        }
        const QString name = nameValue.toString();
        ModelList records;
        const QJsonArray objects = modelsValue.toArray();
        records.reserve(objects.size());
        for (const QJsonValue& object : objects) {
            if (!object.isObject()) {
                damaged();
                continue;
            }
            records.append(Model::decode(object.toObject(), themes));
        }
        if (name == kAllImages) {
            allImages.append(records);
        } else {
            auto album = std::make_shared<Album>(name);
            mergeArts(album->models, records);
            contents.albums.append(album);
        }
    }
    mergeArts(contents.allImages, allImages);
    return contents;
}

QString keepAside(const QString& path, const QString& reason) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = path + QLatin1Char('.') + reason + QLatin1Char('-') + stamp;
    QString target = base;
    for (int n = 1; QFile::exists(target); ++n) {
        target = base + QLatin1Char('-') + QString::number(n);
    }
    if (QFile::rename(path, target) || QFile::copy(path, target)) {
        return target;
    }
    return QString();
}

} // namespace library
