#include "library/IndexWriter.h"

#include "library/LibraryFolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace library {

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

bool IndexWriter::write(const Save& save) {
    if (!m_indexWritable) {
        return false;
    }
    // Pictures are written without flushing their folder; flush it once, before the index names them.
    syncFolder(save.artFolder);
    if (m_indexGood && !rotateBackup(save.indexPath)) {
        qWarning().noquote() << "Library backup" << backupPath(save.indexPath) << "could not be written.";
    }
    if (!replaceFile(save.indexPath, save.document)) {
        // The previous index is intact and still names its files: leave them all.
        return false;
    }
    m_indexGood = true;
    if (m_sweepAllowed) {
        sweep(save);
    }
    return true;
}

void IndexWriter::sweep(const Save& save) {
    const QDir folder(save.artFolder);
    if (!folder.exists()) {
        return;
    }
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString& name : names) {
        if (save.indexNames.contains(name) || save.alsoKeep.contains(name)) {
            continue;
        }
        const QString path = folder.filePath(name);
        if (!m_keptAside.isEmpty() && m_keptAside.protects(name, QFileInfo(path).lastModified())) {
            continue;
        }
        QFile::remove(path);
    }
}

} // namespace library
