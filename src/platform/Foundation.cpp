#include "platform/Foundation.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QStandardPaths>
#include <QUuid>

#include <cstdio>
#include <unistd.h>

namespace platform {

namespace {
QMutex documentsMutex;
QString documentsOverride;
} // namespace

QString uuidString() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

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

bool replaceFileAtomically(const QString& path, const QByteArray& bytes) {
    const QString temporary = path + QStringLiteral(".tmp-") + uuidString();
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // QSaveFile was seen to report success on a full disk with a truncated file, so every step is checked
    // here and the size is read back before the rename.
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!written || file.error() != QFileDevice::NoError || QFileInfo(temporary).size() != bytes.size() ||
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

double secondsSince1970() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace platform
