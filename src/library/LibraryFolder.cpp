#include "library/LibraryFolder.h"

#include "platform/Foundation.h"
#include "platform/Picture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace library {

namespace {

QString ensured(const QString& path) {
    QDir().mkpath(path);
    return path;
}

} // namespace

QString rootFolder() {
    QString documents = platform::documentsDirectory();
    if (documents.isEmpty()) {
        documents = QStringLiteral(".");
    }
    return ensured(QDir(documents).filePath(QStringLiteral("Velumo")));
}

QString indexPath() {
    return QDir(rootFolder()).filePath(QStringLiteral("data.json"));
}

QString artFolder() {
    return ensured(QDir(rootFolder()).filePath(QStringLiteral("ArtImages")));
}

QString artFilePath(const QString& name) {
    return artFolder() + QLatin1Char('/') + name;
}

bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    // Lone surrogates cannot be encoded as a file name and would map two index entries to one file.
    return name.isValidUtf16() && name.toUtf8().size() <= 255;
}

bool replaceFile(const QString& path, const QByteArray& bytes, bool syncFolder_) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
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
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    if (syncFolder_) {
        // The rename itself reaches the disk with the folder.
        syncFolder(QFileInfo(path).absolutePath());
    }
    return true;
}

void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool writePicture(const QImage& picture, const QString& path) {
    const QByteArray bytes = platform::jpegData(picture);
    return !bytes.isEmpty() && replaceFile(path, bytes, false);
}

} // namespace library
