#include "library/LibraryLock.h"

namespace library {

QString lockPath(const QString& indexPath) {
    return indexPath + QStringLiteral(".lock");
}

LibraryLock::LibraryLock(const QString& indexPath, int timeoutMs)
    : m_file(lockPath(indexPath)) {
    // A holder that died is noticed by its process id at once; the age only matters for a holder that is
    // alive but stuck, and no save holds the lock for minutes.
    m_file.setStaleLockTime(5 * 60 * 1000);
    m_locked = m_file.tryLock(timeoutMs);
    m_readOnly = !m_locked && m_file.error() == QLockFile::PermissionError;
}

LibraryLock::~LibraryLock() {
    if (m_locked) {
        m_file.unlock();
    }
}

} // namespace library
