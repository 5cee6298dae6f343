#include "platform/Foundation.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QStandardPaths>
#include <QUuid>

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

double secondsSince1970() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace platform
