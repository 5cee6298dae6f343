#include "library/LibraryLock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace library {

QString lockPath(const QString& indexPath) {
    return indexPath + QStringLiteral(".lock");
}

LibraryLock::LibraryLock(const QString& indexPath, int timeoutMs)
    : m_path(lockPath(indexPath))
    , m_file(m_path) {
    // A holder that died is noticed by its process id at once; the age only matters for a holder that is
    // alive but stuck, and no save holds the lock for minutes.
    m_file.setStaleLockTime(5 * 60 * 1000);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        m_locked = m_file.tryLock(std::min<qint64>(250, std::max<qint64>(0, timeoutMs - waited.elapsed())));
        if (m_locked || m_file.error() != QLockFile::LockFailedError || waited.elapsed() >= timeoutMs) {
            break;
        }
        // A holder killed between making the lock file and writing its process id into it leaves a file
        // that names nobody: only its age would free it, minutes later. Writing those few bytes takes no
        // time, so such a file a second old belongs to no one.
        qint64 pid = 0;
        QString host, application;
        const QFileInfo info(m_path);
        if (!m_file.getLockInfo(&pid, &host, &application) && info.exists() &&
            info.lastModified().msecsTo(QDateTime::currentDateTime()) > 1000) {
            m_file.removeStaleLockFile();
        }
    }
    m_readOnly = !m_locked && m_file.error() == QLockFile::PermissionError;
}

LibraryLock::~LibraryLock() {
    if (m_locked) {
        m_file.unlock();
    }
}

} // namespace library
