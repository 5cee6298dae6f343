/*
 * Small platform helpers: upper-case UUID text, the documents folder with an override guarded by a
 * mutex, HMAC-SHA256 and unpadded base64url through Qt, and file replacement built from POSIX
 * calls. replaceFileAtomically resolves links with followedLinks, writes a temporary file beside
 * the target, flushes it, renames it over the target, and optionally flushes the folder with
 * syncFolder.
 */
#include "platform/Foundation.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
QMutex documentsMutex;
QString documentsOverride;
} // namespace

QString uuidString() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The lock is held only while reading the override. An empty override counts as unset, so the
// environment variable and then the standard location are consulted.
QString documentsDirectory() {
    {
        QMutexLocker lock(&documentsMutex);
        if (!documentsOverride.isEmpty()) {
            return documentsOverride;
        }
    }
    const QString fromEnv = qEnvironmentVariable("VELUMO_DOCUMENTS");
    if (!fromEnv.isEmpty()) {
        return fromEnv;
    }
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void setDocumentsDirectory(const QString& path) {
    QMutexLocker lock(&documentsMutex);
    documentsOverride = path;
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& message) {
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString followedLinks(const QString& path) {
    QByteArray current = QFile::encodeName(path);
    // At most 40 hops, so a cycle of links ends and falls back to `path`.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return QFile::decodeName(current);
        }
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(current.constData(), target.data(), size_t(target.size()));
        // A length that fills the whole buffer may be a truncated target, so the original path is
        // returned.
        if (length <= 0 || length >= target.size()) {
            return path;
        }
        target.truncate(length);
        // A relative target is taken from the link's folder: "/a/b/link" → "t" becomes "/a/b/t".
        if (!target.startsWith('/')) {
            const qsizetype slash = current.lastIndexOf('/');
            target = (slash >= 0 ? current.left(slash + 1) : QByteArray()) + target;
        }
        current = target;
    }
    return path;
}

bool replaceFileAtomically(const QString& path, const QByteArray& bytes, bool syncFolder_) {
    // Renaming over a link would replace the link with a plain file and leave the file it names stale.
    const QString resolved = followedLinks(path);
    const QByteArray target = QFile::encodeName(resolved);
    // The temporary file sits in the target's folder so the rename stays on one file system.
    // mkstemp replaces the X's in place.
    QByteArray temporary = target + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // Short writes are resumed, EINTR is retried, and a write of 0 counts as failure.
    while (ok && left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        ok = written > 0;
        if (ok) {
            data += written;
            left -= written;
        }
    }
    // mkstemp creates the file as 0600, so the usual file mode is set before the rename.
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // close is called even after a failure so the descriptor is released.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    if (syncFolder_) {
        // The rename itself reaches the disk with the folder.
        syncFolder(QFileInfo(resolved).absolutePath());
    }
    return true;
}

void syncFolder(const QString& folder) {
    // A folder that cannot be opened is skipped silently.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

double secondsSince1970() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace platform
