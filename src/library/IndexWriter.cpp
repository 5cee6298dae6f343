#include "library/IndexWriter.h"

#include "library/DiskQueue.h"
#include "library/LibraryFolder.h"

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
            write(*next);
        }
    });
}

void IndexWriter::adopt(const LoadOutcome& outcome) {
    using Status = IndexContents::Status;
    m_keptAside = outcome.protectedNames;
    switch (outcome.indexStatus) {
    case Status::whole:
        m_indexGood = true;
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
    const QByteArray index = QFile::encodeName(indexPath);
    const QByteArray backup = QFile::encodeName(backupPath(indexPath));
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
            for (const QLatin1String key :
                 {QLatin1String("inputName"), QLatin1String("outputName"), QLatin1String("outputPreview")}) {
                names.insert(object.value(key).toString());
            }
        }
    }
    return names;
}

bool IndexWriter::write(const Save& save) {
    if (!m_indexWritable) {
        return false;
    }
    const QByteArray text = QJsonDocument(save.document).toJson(QJsonDocument::Indented);
    // Pictures are written without flushing their folder; flush it once, before the index names them.
    syncFolder(save.artFolder);
    if (m_indexGood && !rotateBackup(save.indexPath)) {
        qWarning().noquote() << "Library backup" << backupPath(save.indexPath) << "could not be written.";
    }
    if (!replaceFile(save.indexPath, text)) {
        // The previous index is intact and still names its files: leave them all.
        return false;
    }
    m_indexGood = true;
    if (m_sweepAllowed) {
        sweep(save, namesIn(save.document));
    }
    forgetWritesUpTo(save.stamp);
    return true;
}

void IndexWriter::sweep(const Save& save, const QSet<QString>& named) {
    const QDir folder(save.artFolder);
    if (!folder.exists()) {
        return;
    }
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString& name : names) {
        if (named.contains(name) || save.alsoKeep.contains(name)) {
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
