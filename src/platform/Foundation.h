// Small Foundation-like helpers: identity texts, the documents folder, HMAC.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// A new UUID in upper-case text form, 36 characters (8-4-4-4-12).
QString uuidString();

// The documents folder of the app: the override set by setDocumentsDirectory, else the environment variable
// VELUMO_DOCUMENTS, else the user's documents folder. Main thread for the setter; the getter is thread-safe.
QString documentsDirectory();
void setDocumentsDirectory(const QString& path);

// HMAC with SHA-256.
QByteArray hmacSha256(const QByteArray& key, const QByteArray& message);

// Base64url without padding ("+" → "-", "/" → "_", "=" removed).
QByteArray base64Url(const QByteArray& bytes);

// Replaces the file at `path` with `bytes` as a whole, so a reader sees either the old file or the whole new
// one: written to a temporary file beside it, every byte checked, flushed to the disk, then renamed over.
// False (and the old file untouched, no temporary left) when any step fails, for example a full disk.
// QSaveFile is not used because it was seen to commit a short write as if it were whole.
// With `syncFolder` the folder entry is flushed too; callers that write many files into one folder flush it
// once instead (syncFolder below) before anything refers to them.
// A symbolic link at `path` is followed: the file it points to is replaced and the link stays.
bool replaceFileAtomically(const QString& path, const QByteArray& bytes, bool syncFolder = false);
// The path with symbolic links at its last component followed (a chain of up to 40 links, relative targets
// taken from the link's folder); the path itself when it is no link or the chain cannot be followed.
QString followedLinks(const QString& path);
// Flushes a folder's entries (new and renamed files) to the disk.
void syncFolder(const QString& folder);

// Seconds since 1970-01-01 00:00 UTC, with fraction.
double secondsSince1970();

} // namespace platform
