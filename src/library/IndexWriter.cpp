#include "library/IndexWriter.h"

#include "library/DiskQueue.h"
#include "library/IndexMerge.h"
#include "library/LibraryFolder.h"
#include "library/LibraryLock.h"
#include "platform/Foundation.h"
#include "platform/Queues.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace library {

namespace {
constexpr qint64 kTemporaryLifeNs = qint64(600) * 1'000'000'000;
} // namespace

qint64 IndexWriter::fileClockNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

IndexWriter::~IndexWriter() {
    waitForDiskWrites();
}

void IndexWriter::submit(Save save) {
    bool start = false;
    {
        std::lock_guard lock(m_queuedMutex);
        start = !m_queued.has_value();
        if (!start) {
            // The waiting save's changes are in this one too: measured from the older base, with both
            // completions.
            save.base = m_queued->base;
            save.done = m_queued->done + save.done;
        }
        m_queued = std::move(save);
    }
    if (!start) {
        return; // the save waiting in the queue takes this newer one instead
    }
    // The owner waits for the queue before it destroys this writer.
    diskQueue().async([this] {
        std::optional<Save> next;
        {
            std::lock_guard lock(m_queuedMutex);
            next.swap(m_queued);
        }
        if (next) {
            const bool written = write(*next);
            if (!next->done.isEmpty()) {
                platform::mainQueue().async([done = next->done, written] {
                    for (const auto& f : done) {
                        f(written);
                    }
                });
            }
        }
    });
}

void IndexWriter::adopt(const LoadOutcome& outcome) {
    using Status = IndexContents::Status;
    m_keptAside = outcome.protectedNames;
    if (outcome.indexStatus == Status::whole) {
        m_diskStamp = outcome.indexStamp;
        m_diskDocument = outcome.contents.document;
    }
    if (outcome.backupStatus != Status::absent) {
        m_backupChecked = true;
        if (outcome.backupStatus == Status::unreadable || outcome.backupStatus == Status::partial) {
            m_sweepAllowed = false;
            m_backupWritable = !outcome.backupKeptAside.isEmpty();
        }
    }
    if (outcome.picturesWithoutIndex) {
        m_sweepAllowed = false;
    }
    switch (outcome.indexStatus) {
    case Status::whole:
        break;
    case Status::unreadable:
        m_sweepAllowed = false;
        // Could not be moved or copied aside: writing over it would destroy the only copy.
        m_indexWritable = !outcome.keptAside.isEmpty();
        break;
    case Status::partial:
        m_sweepAllowed = false;
        break;
    case Status::absent:
        break;
    }
    if (outcome.fromBackup) {
        m_sweepAllowed = false;
    }
}

bool IndexWriter::rotateBackup(const QString& indexPath) {
    if (!QFile::exists(indexPath)) {
        return true;
    }
    // A second name for the index's file: its bytes were flushed when it was written, so this costs no
    // copy. The temporary name is one the load clears away after a crash.
    // Through a linked index to the file itself: a second name for the link would follow the new index.
    const QByteArray index = QFile::encodeName(platform::followedLinks(indexPath));
    const QByteArray backup = QFile::encodeName(platform::followedLinks(backupPath(indexPath)));
    const QByteArray link = index + ".tmp-link";
    ::unlink(link.constData());
    if (::link(index.constData(), link.constData()) == 0) {
        if (::rename(link.constData(), backup.constData()) == 0) {
            return true;
        }
        ::unlink(link.constData());
    }
    QFile file(indexPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    return file.error() == QFileDevice::NoError && replaceFile(backupPath(indexPath), bytes, false);
}

QSet<QString> IndexWriter::namesIn(const QJsonArray& document) {
    QSet<QString> names;
    for (const QJsonValue& album : document) {
        const QJsonArray models = album.toObject().value(QLatin1String("models")).toArray();
        names.reserve(names.size() + models.size() * 3);
        for (const QJsonValue& record : models) {
            const QJsonObject object = record.toObject();
            for (const QLatin1String key : {QLatin1String("inputName"), QLatin1String("outputName"),
                                            QLatin1String("outputPreview"), QLatin1String("output")}) {
                names.insert(object.value(key).toString());
            }
            names.insert(
                object.value(QLatin1String("input")).toObject().value(QLatin1String("image")).toString());
        }
    }
    return names;
}

bool IndexWriter::isWhole(const QJsonArray& document) {
    for (const QJsonValue& element : document) {
        const QJsonObject object = element.toObject();
        if (!element.isObject() || !object.value(QLatin1String("name")).isString() ||
            !object.value(QLatin1String("models")).isArray()) {
            return false;
        }
        for (const QJsonValue& record : object.value(QLatin1String("models")).toArray()) {
            if (!record.isObject()) {
                return false;
            }
        }
    }
    return true;
}

namespace {

enum class DiskIndex { absent, whole, partial, unreadable };

DiskIndex readDiskIndex(const QString& path, QJsonArray& document) {
    QFile file(path);
    if (!file.exists()) {
        return DiskIndex::absent;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return DiskIndex::unreadable;
    }
    const QByteArray bytes = file.readAll();
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
    if (file.error() != QFileDevice::NoError || error.error != QJsonParseError::NoError ||
        !parsed.isArray()) {
        return DiskIndex::unreadable;
    }
    document = parsed.array();
    return IndexWriter::isWhole(document) ? DiskIndex::whole : DiskIndex::partial;
}

} // namespace

void IndexWriter::keepDamagedAside(const QString& path, const QString& indexPath, bool unreadable) {
    const QString kept =
        keepAside(path, unreadable ? QStringLiteral("unreadable") : QStringLiteral("damaged"), unreadable);
    qWarning().noquote() << "Library index" << path << "could not be read whole before a save;"
                         << (kept.isEmpty() ? QStringLiteral("it could not be copied")
                                            : "a copy is kept at " + kept)
                         << "(no picture file will be removed until the next start).";
    m_sweepAllowed = false;
    m_keptAside = KeptAsideIndexes::scan(indexPath);
}

void IndexWriter::checkBackupOnce(const QString& indexPath) {
    if (m_backupChecked) {
        return;
    }
    m_backupChecked = true;
    QJsonArray ignored;
    const QString backup = backupPath(indexPath);
    switch (readDiskIndex(backup, ignored)) {
    case DiskIndex::unreadable:
        keepDamagedAside(backup, indexPath, true);
        m_backupWritable = !QFile::exists(backup);
        break;
    case DiskIndex::partial:
        keepDamagedAside(backup, indexPath, false);
        break;
    default:
        break;
    }
}

bool IndexWriter::write(const Save& save) {
    if (!m_indexWritable) {
        return false;
    }
    const LibraryLock lock(save.indexPath);
    if (!lock.isLocked()) {
        qWarning().noquote() << "Library" << save.indexPath << "is locked by another program; not saved.";
        if (!m_carriedBase) {
            m_carriedBase = save.base;
        }
        return false;
    }
    const QJsonArray base = m_carriedBase.value_or(save.base);
    // What another program may have written since this one last read or wrote the index.
    QJsonArray theirs = m_diskDocument;
    DiskIndex onDisk = DiskIndex::whole;
    const FileStamp stamp = FileStamp::of(save.indexPath);
    if (!stamp.exists) {
        onDisk = DiskIndex::absent;
    } else if (!(stamp == m_diskStamp)) {
        onDisk = readDiskIndex(save.indexPath, theirs);
    }
    QJsonArray merged = save.document;
    switch (onDisk) {
    case DiskIndex::whole:
        merged = mergeIndexes(base, save.document, theirs);
        break;
    case DiskIndex::partial:
        // Its good parts are merged; the copy keeps what the rest held.
        keepDamagedAside(save.indexPath, save.indexPath, false);
        merged = mergeIndexes(base, save.document, theirs);
        break;
    case DiskIndex::unreadable:
        keepDamagedAside(save.indexPath, save.indexPath, true);
        if (QFile::exists(save.indexPath)) {
            m_indexWritable = false; // could not be moved or copied aside: the only copy stays
            return false;
        }
        break;
    case DiskIndex::absent:
        break; // removed by hand: nothing of another program to take over
    }
    const QByteArray text = QJsonDocument(merged).toJson(QJsonDocument::Indented);
    // Pictures are written without flushing their folder; flush it once, before the index names them.
    syncFolder(save.artFolder);
    // Only an index that reads whole becomes the backup, and never over a damaged backup's bytes.
    if (onDisk == DiskIndex::whole) {
        checkBackupOnce(save.indexPath);
        if (m_backupWritable && !rotateBackup(save.indexPath)) {
            qWarning().noquote() << "Library backup" << backupPath(save.indexPath) << "could not be written.";
        }
    }
    if (!replaceFile(save.indexPath, text)) {
        // The previous index is intact and still names its files: leave them all.
        if (!m_carriedBase) {
            m_carriedBase = save.base;
        }
        return false;
    }
    m_carriedBase.reset();
    m_diskStamp = FileStamp::of(save.indexPath);
    m_diskDocument = merged;
    if (m_sweepAllowed) {
        sweep(save, namesIn(merged));
    }
    forgetWritesUpTo(save.stamp);
    updateClaims(QFileInfo(save.indexPath).absolutePath(), save.alsoKeep);
    if (merged != save.document && onDiskChanged) {
        onDiskChanged(merged, save.document, save.sequence);
    }
    return true;
}

void IndexWriter::checkDisk(const QString& indexPath, const QJsonArray& relativeTo, quint64 sequence) {
    const LibraryLock lock(indexPath);
    if (!lock.isLocked()) {
        return;
    }
    const FileStamp stamp = FileStamp::of(indexPath);
    if (!stamp.exists || stamp == m_diskStamp) {
        return;
    }
    QJsonArray document;
    if (readDiskIndex(indexPath, document) != DiskIndex::whole) {
        return; // the next save keeps it aside
    }
    m_diskStamp = stamp;
    m_diskDocument = document;
    const QJsonArray from = m_carriedBase.value_or(relativeTo);
    if (document != from && onDiskChanged) {
        onDiskChanged(document, from, sequence);
    }
}

void IndexWriter::sweep(const Save& save, const QSet<QString>& named) {
    const QDir folder(save.artFolder);
    if (!folder.exists()) {
        return;
    }
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    // Read after the listing: a program claims a picture before it writes it.
    const QSet<QString> claimed = othersClaims(QFileInfo(save.indexPath).absolutePath());
    for (const QString& name : names) {
        if (named.contains(name) || save.alsoKeep.contains(name) || claimed.contains(name)) {
            continue;
        }
        const QString path = folder.filePath(name);
        // Written after the save was issued (a new art under work, a picture being written right now),
        // whoever wrote it: a save's sweep only judges the files it could have known of.
        if (writtenSince(path, save.stamp)) {
            continue;
        }
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
            continue;
        }
        const qint64 modifiedNs = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        if (modifiedNs > save.issuedNs) {
            continue;
        }
        // A temporary file of a write in progress elsewhere; one left by a crash goes once it is old.
        if (name.contains(QLatin1String(".tmp-")) && modifiedNs > save.issuedNs - kTemporaryLifeNs) {
            continue;
        }
        if (!m_keptAside.isEmpty() && m_keptAside.protects(name, QFileInfo(path).lastModified())) {
            continue;
        }
        QFile::remove(path);
    }
}

} // namespace library
