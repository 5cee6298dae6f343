// The lock that lets several programs (the app, velumo-cli, a second window) share one library: a lock file
// beside the index ("data.json.lock"), held from reading the index on disk to the end of a save and its
// sweep, and while a launch reads the index and keeps damaged copies aside. A lock left by a program that
// died is taken over at once (its process is gone), within a second when it died before naming itself in
// the file; a live holder is waited for. Any thread.
#pragma once

#include <QLockFile>
#include <QString>

namespace library {

class LibraryLock {
public:
    // Waits up to `timeoutMs` for the lock of the index at `indexPath`.
    explicit LibraryLock(const QString& indexPath, int timeoutMs = 60'000);
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    bool isLocked() const { return m_locked; }
    // The lock file could not even be made (a read-only folder): nobody can write this library then.
    bool folderReadOnly() const { return m_readOnly; }

private:
    QString m_path;
    QLockFile m_file;
    bool m_locked = false;
    bool m_readOnly = false;
};

// "data.json.lock" beside the index.
QString lockPath(const QString& indexPath);

} // namespace library
