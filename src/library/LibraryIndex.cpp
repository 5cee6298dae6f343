#include "library/LibraryIndex.h"

#include "library/ArtList.h"
#include "library/EncodedRecords.h"
#include "library/LibraryFolder.h"
#include "library/LibraryLock.h"
#include "platform/Foundation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMultiHash>

#include <sys/stat.h>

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
    contents.document = document.array();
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

namespace {

// A copy kept aside earlier from the same file with exactly these bytes.
QString identicalCopy(const QString& path) {
    const QFileInfo source(path);
    const qint64 size = source.size();
    QFile original(path);
    QByteArray bytes;
    const QStringList found =
        source.dir().entryList({source.fileName() + QStringLiteral(".*-*")}, QDir::Files | QDir::Hidden);
    for (const QString& name : found) {
        const QString candidate = source.dir().filePath(name);
        if (QFileInfo(candidate).size() != size || name.contains(QLatin1String(".tmp-"))) {
            continue;
        }
        if (bytes.isNull()) {
            if (!original.open(QIODevice::ReadOnly)) {
                return QString();
            }
            bytes = original.readAll();
            if (original.error() != QFileDevice::NoError) {
                return QString();
            }
        }
        QFile copy(candidate);
        if (copy.open(QIODevice::ReadOnly) && copy.readAll() == bytes &&
            copy.error() == QFileDevice::NoError) {
            return candidate;
        }
    }
    return QString();
}

} // namespace

QString keepAside(const QString& path, const QString& reason, bool move) {
    // Kept at every launch that finds the same damage, copies would pile up (and each is read again).
    if (const QString earlier = identicalCopy(path); !earlier.isEmpty()) {
        if (move) {
            QFile::remove(path);
        }
        return earlier;
    }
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

FileStamp FileStamp::of(const QString& path) {
    FileStamp stamp;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return stamp;
    }
    stamp.exists = true;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return stamp;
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
        {name + QStringLiteral(".unreadable-*"), name + QStringLiteral(".damaged-*"),
         name + QStringLiteral(".unnamed-*"), name + QStringLiteral(".backup.unreadable-*"),
         name + QStringLiteral(".backup.damaged-*")},
        QDir::Files);
    for (const QString& entry : found) {
        paths.append(index.dir().filePath(entry));
    }
    return paths;
}

// A name cut this short says too little to protect anything by itself.
constexpr qsizetype kShortestCutName = 8;

} // namespace

namespace {

struct CopyNames {
    QStringList texts;
    QStringList cutNames;
};

// What one copy may name: every piece between quotes, and the pieces between them too (a superset of the
// texts, whatever escapes or damage broke the alternation), of those only what could be a picture's name.
CopyNames namesOfCopy(const QByteArray& bytes) {
    CopyNames names;
    QSet<QString> seen;
    const QList<QByteArray> pieces = bytes.split('"');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QByteArray& piece = pieces.at(i);
        if (piece.isEmpty() || piece.size() > 1024) {
            continue;
        }
        const QString text = QString::fromUtf8(piece);
        if (i == pieces.size() - 1 && i > 0 && text.size() >= kShortestCutName) {
            names.cutNames.append(text);
        }
        if (isPlainFileName(text) && !seen.contains(text)) {
            seen.insert(text);
            names.texts.append(text);
        }
    }
    return names;
}

QString keptNamesPath(const QString& indexPath) {
    return indexPath + QStringLiteral(".kept-names");
}

} // namespace

KeptAsideIndexes KeptAsideIndexes::scan(const QString& indexPath) {
    KeptAsideIndexes result;
    const QString cachePath = keptNamesPath(indexPath);
    QJsonObject cache;
    {
        QFile file(cachePath);
        if (file.open(QIODevice::ReadOnly)) {
            cache = QJsonDocument::fromJson(file.readAll()).object();
        }
    }
    bool changed = false;
    QJsonObject kept;
    for (const QString& path : keptAsideCopies(indexPath)) {
        ++result.m_count;
        const QFileInfo info(path);
        const QDateTime modified = info.lastModified();
        if (modified.isValid() && (!result.m_newest.isValid() || modified > result.m_newest)) {
            result.m_newest = modified;
        }
        const qint64 size = info.size();
        const qint64 modifiedMs = modified.isValid() ? modified.toMSecsSinceEpoch() : -1;
        QJsonObject entry = cache.value(info.fileName()).toObject();
        CopyNames names;
        if (!entry.isEmpty() && entry.value(QLatin1String("size")).toInteger(-1) == size &&
            entry.value(QLatin1String("modified")).toInteger(-2) == modifiedMs) {
            for (const QJsonValue& v : entry.value(QLatin1String("texts")).toArray()) {
                names.texts.append(v.toString());
            }
            for (const QJsonValue& v : entry.value(QLatin1String("cut")).toArray()) {
                names.cutNames.append(v.toString());
            }
        } else {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                // Nothing can be read, so only the time protects what it named; try again next time.
                continue;
            }
            const QByteArray bytes = file.readAll();
            if (file.error() != QFileDevice::NoError) {
                continue;
            }
            names = namesOfCopy(bytes);
            entry = QJsonObject{{QLatin1String("size"), size},
                                {QLatin1String("modified"), modifiedMs},
                                {QLatin1String("texts"), QJsonArray::fromStringList(names.texts)},
                                {QLatin1String("cut"), QJsonArray::fromStringList(names.cutNames)}};
            changed = true;
        }
        kept.insert(info.fileName(), entry);
        for (const QString& text : std::as_const(names.texts)) {
            result.m_texts.insert(text);
        }
        result.m_cutNames.append(names.cutNames);
    }
    if (changed || kept.size() != cache.size()) {
        if (kept.isEmpty()) {
            QFile::remove(cachePath);
        } else {
            // Losing it only costs reading the copies again.
            platform::replaceFileAtomically(cachePath, QJsonDocument(kept).toJson(QJsonDocument::Compact));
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
    // Another program's save must not be seen half done, nor its temporary file taken for a stale one.
    const LibraryLock lock(indexPath);
    const QFileInfo index(indexPath);
    if (lock.isLocked()) {
        // Left by a write that was interrupted (the process killed mid-save): never a valid index.
        for (const QString& stale :
             index.dir().entryList({index.fileName() + QStringLiteral(".tmp-*")}, QDir::Files)) {
            QFile::remove(index.dir().filePath(stale));
        }
    }
    const FileStamp before = FileStamp::of(indexPath);
    outcome.contents = readIndex(indexPath, themes);
    outcome.indexStatus = outcome.contents.status;
    if (outcome.indexStatus == Status::whole) {
        outcome.indexStamp = before;
    }
    if (outcome.indexStatus == Status::unreadable) {
        outcome.keptAside = keepAside(indexPath, QStringLiteral("unreadable"), true);
    } else if (outcome.indexStatus == Status::partial) {
        // The good records stay in place and are saved again; the copy keeps what the skipped parts held.
        outcome.keptAside = keepAside(indexPath, QStringLiteral("damaged"), false);
    }
    if (outcome.indexStatus == Status::unreadable || outcome.indexStatus == Status::absent) {
        // The index as it was one save earlier: a damaged index costs at most the last change.
        const QString backup = backupPath(indexPath);
        IndexContents contents = readIndex(backup, themes);
        outcome.backupStatus = contents.status;
        if (contents.status == Status::unreadable) {
            outcome.backupKeptAside = keepAside(backup, QStringLiteral("unreadable"), true);
        } else if (contents.status == Status::partial) {
            outcome.backupKeptAside = keepAside(backup, QStringLiteral("damaged"), false);
        }
        if (contents.status == Status::whole || contents.status == Status::partial) {
            outcome.contents = std::move(contents);
            outcome.fromBackup = true;
        } else if (outcome.indexStatus == Status::absent) {
            // Pictures with no index and no backup that could name them: arts of a library whose index
            // was lost, not orphans.
            const QDir art(index.dir().filePath(QStringLiteral("ArtImages")));
            QStringList pictures =
                art.exists() ? art.entryList(QDir::Files | QDir::Hidden | QDir::System) : QStringList();
            outcome.picturesWithoutIndex = !pictures.isEmpty();
            if (outcome.picturesWithoutIndex && lock.isLocked()) {
                // Their names, kept aside like a damaged index, so that no later launch sweeps them either
                // once an index exists again: only the user may decide they are not wanted. Pictures of the
                // last minute are work in progress (another program's art under work, claimed or about to
                // be), not a lost library's.
                const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-60);
                const QSet<QString> claimed = othersClaims(index.absolutePath());
                pictures.removeIf([&](const QString& name) {
                    const QDateTime modified = QFileInfo(art.filePath(name)).lastModified();
                    return claimed.contains(name) || !modified.isValid() || modified > recent;
                });
                pictures.sort();
                const QByteArray list = QJsonDocument(QJsonArray::fromStringList(pictures)).toJson();
                const QString stamp =
                    QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
                QString path;
                for (const QString& earlier :
                     pictures.isEmpty()
                         ? QStringList()
                         : index.dir().entryList({index.fileName() + QStringLiteral(".unnamed-*")},
                                                 QDir::Files)) {
                    QFile file(index.dir().filePath(earlier));
                    if (file.open(QIODevice::ReadOnly) && file.readAll() == list) {
                        path = file.fileName(); // the same pictures, listed at an earlier launch
                    }
                }
                if (path.isEmpty() && !pictures.isEmpty()) {
                    path = indexPath + QStringLiteral(".unnamed-") + stamp;
                    if (!platform::replaceFileAtomically(path, list)) {
                        path.clear();
                    }
                }
                outcome.keptAside = pictures.isEmpty() ? QString() : path;
            }
        }
    }
    outcome.protectedNames = KeptAsideIndexes::scan(indexPath);
    return outcome;
}

} // namespace library
