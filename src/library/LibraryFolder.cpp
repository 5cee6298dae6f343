#include "library/LibraryFolder.h"

#include "platform/Foundation.h"
#include "platform/Picture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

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

namespace {

struct WriteStamps {
    std::mutex mutex;
    quint64 last = 0;
    QHash<QString, quint64> byPath;
};

WriteStamps& stamps() {
    static WriteStamps s;
    return s;
}

} // namespace

quint64 writeStamp() {
    std::lock_guard lock(stamps().mutex);
    return stamps().last;
}

bool writtenSince(const QString& path, quint64 stamp) {
    QString target = path;
    const qsizetype tmp = path.lastIndexOf(QLatin1String(".tmp-"));
    if (tmp > 0) {
        target = path.left(tmp);
    }
    std::lock_guard lock(stamps().mutex);
    return stamps().byPath.value(target, 0) > stamp;
}

void forgetWritesUpTo(quint64 stamp) {
    std::lock_guard lock(stamps().mutex);
    stamps().byPath.removeIf(
        [stamp](const QHash<QString, quint64>::iterator it) { return it.value() <= stamp; });
}

bool replaceFile(const QString& path, const QByteArray& bytes, bool syncFolder_) {
    {
        std::lock_guard lock(stamps().mutex);
        stamps().byPath.insert(path, ++stamps().last);
    }
    return platform::replaceFileAtomically(path, bytes, syncFolder_);
}

void syncFolder(const QString& folder) {
    platform::syncFolder(folder);
}

bool writePicture(const QImage& picture, const QString& path) {
    const QByteArray bytes = platform::jpegData(picture);
    return !bytes.isEmpty() && replaceFile(path, bytes, false);
}

} // namespace library
