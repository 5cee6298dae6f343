#include "library/LibraryFolder.h"

#include "platform/Foundation.h"
#include "platform/Picture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
