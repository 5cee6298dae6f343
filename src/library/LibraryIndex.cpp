#include "library/LibraryIndex.h"

#include "library/ArtList.h"
#include "library/EncodedRecords.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMultiHash>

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
    // An art kept in a user album and in "All Images" is written once per list; it must load as one
    // object, or a change made through one list (its ratio, say) would make the other a second art.
    QMultiHash<QString, ModelPtr> decoded;
    const auto shared = [&decoded](const ModelPtr& record) -> ModelPtr {
        for (auto it = decoded.constFind(record->id); it != decoded.cend() && it.key() == record->id; ++it) {
            if (it.value()->isEqual(*record)) {
                return it.value();
            }
        }
        decoded.insert(record->id, record);
        return record;
    };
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
            const ModelPtr decodedRecord = Model::decode(object.toObject(), themes);
            const ModelPtr record = shared(decodedRecord);
            if (record == decodedRecord) {
                // Encoded here, off the main thread, so the first save after the load only compares.
                encodedObject(*record);
            }
            records.append(record);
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

QString backupPath(const QString& indexPath) {
    return indexPath + QStringLiteral(".backup");
}

QString keepAside(const QString& path, const QString& reason, bool move) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = path + QLatin1Char('.') + reason + QLatin1Char('-') + stamp;
    QString target = base;
    for (int n = 1; QFile::exists(target); ++n) {
        target = base + QLatin1Char('-') + QString::number(n);
    }
    if (move && QFile::rename(path, target)) {
        return target;
    }
    if (!QFile::copy(path, target)) {
        return QString();
    }
    // The copy's time says which pictures the original could have named.
    QFile copy(target);
    const QDateTime modified = QFileInfo(path).lastModified();
    if (copy.open(QIODevice::ReadWrite) && modified.isValid()) {
        copy.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    return target;
}

QSet<QString> fileNames(const ModelList& arts) {
    QSet<QString> names;
    names.reserve(arts.size() * 3);
    for (const ModelPtr& art : arts) {
        if (art) {
            names.insert(art->inputName);
            names.insert(art->outputName);
            names.insert(art->previewName());
        }
    }
    return names;
}

QSet<QString> fileNames(const QList<AlbumPtr>& albums, const ModelList& allImages) {
    QSet<QString> names = fileNames(allImages);
    for (const AlbumPtr& album : albums) {
        if (album) {
            names.unite(fileNames(album->models));
        }
    }
    return names;
}

namespace {

QStringList keptAsideCopies(const QString& indexPath) {
    const QFileInfo index(indexPath);
    const QString name = index.fileName();
    QStringList paths;
    const QStringList found = index.dir().entryList(
        {name + QStringLiteral(".unreadable-*"), name + QStringLiteral(".damaged-*")}, QDir::Files);
    for (const QString& entry : found) {
        paths.append(index.dir().filePath(entry));
    }
    return paths;
}

// A name cut this short says too little to protect anything by itself.
constexpr qsizetype kShortestCutName = 8;

} // namespace

KeptAsideIndexes KeptAsideIndexes::scan(const QString& indexPath) {
    KeptAsideIndexes result;
    for (const QString& path : keptAsideCopies(indexPath)) {
        ++result.m_count;
        const QDateTime modified = QFileInfo(path).lastModified();
        if (modified.isValid() && (!result.m_newest.isValid() || modified > result.m_newest)) {
            result.m_newest = modified;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // Nothing can be read, so only the time protects what it named.
            continue;
        }
        const QByteArray bytes = file.readAll();
        // Every piece between quotes, and the pieces between them too: a superset of the texts, whatever
        // escapes or damage broke the alternation.
        const QList<QByteArray> pieces = bytes.split('"');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const QByteArray& piece = pieces.at(i);
            if (piece.isEmpty() || piece.size() > 1024) {
                continue;
            }
            const QString text = QString::fromUtf8(piece);
            if (i == pieces.size() - 1 && i > 0 && text.size() >= kShortestCutName) {
                result.m_cutNames.append(text);
            }
            result.m_texts.insert(text);
        }
    }
    return result;
}

bool KeptAsideIndexes::protects(const QString& name, const QDateTime& modified) const {
    if (m_count == 0) {
        return false;
    }
    if (m_texts.contains(name)) {
        return true;
    }
    for (const QString& cut : m_cutNames) {
        if (name.startsWith(cut)) {
            return true;
        }
    }
    return !modified.isValid() || !m_newest.isValid() || modified <= m_newest;
}

LoadOutcome loadIndex(const QString& indexPath, const Model::ThemeLookup& themes) {
    using Status = IndexContents::Status;
    LoadOutcome outcome;
    // Left by a write that was interrupted (the process killed mid-save): never a valid index.
    const QFileInfo index(indexPath);
    for (const QString& stale :
         index.dir().entryList({index.fileName() + QStringLiteral(".tmp-*")}, QDir::Files)) {
        QFile::remove(index.dir().filePath(stale));
    }
    outcome.contents = readIndex(indexPath, themes);
    outcome.indexStatus = outcome.contents.status;
    if (outcome.indexStatus == Status::unreadable) {
        outcome.keptAside = keepAside(indexPath, QStringLiteral("unreadable"), true);
    } else if (outcome.indexStatus == Status::partial) {
        // The good records stay in place and are saved again; the copy keeps what the skipped parts held.
        outcome.keptAside = keepAside(indexPath, QStringLiteral("damaged"), false);
    }
    if (outcome.indexStatus == Status::unreadable || outcome.indexStatus == Status::absent) {
        // The index as it was one save earlier: a damaged index costs at most the last change.
        IndexContents backup = readIndex(backupPath(indexPath), themes);
        if (backup.status == Status::whole || backup.status == Status::partial) {
            outcome.contents = std::move(backup);
            outcome.fromBackup = true;
        }
    }
    outcome.protectedNames = KeptAsideIndexes::scan(indexPath);
    return outcome;
}

} // namespace library
