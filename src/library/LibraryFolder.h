// Where the art library lives on disk: documents folder + "Velumo", with the index "data.json" and the art
// folder "ArtImages" (three JPEG files per art). Paths are computed afresh on every call, so moving the
// documents folder (tests, --library) takes effect at once. Thread-safe.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>

namespace library {

// The library root; created with its parents on first use (a failure to create is ignored).
QString rootFolder();
// root + "data.json".
QString indexPath();
// root + "ArtImages"; created on first use.
QString artFolder();
// artFolder() + "/" + name. Callers pass only names that isPlainFileName accepts.
QString artFilePath(const QString& name);

// A name that can only mean a file directly inside the art folder: not empty, no "/" or "\", not "." or
// "..", no NUL or other control character, and short enough for every file system. Names read from the
// index that fail this are replaced, so a tampered index can neither read nor delete files elsewhere.
bool isPlainFileName(const QString& name);

// Replaces the file as a whole: written to a temporary file beside it, every byte checked, flushed to the
// disk, then renamed over the old one. A failed, short (disk full) or interrupted write leaves the previous
// file intact and answers false. QSaveFile is not used because it commits a short write as if it were whole.
// With `syncFolder` the folder entry is flushed too; callers that write many files into one folder flush it
// once instead (syncFolder below) before anything refers to them.
bool replaceFile(const QString& path, const QByteArray& bytes, bool syncFolder = true);
// A picture as JPEG at quality 1.0 through replaceFile, without flushing the folder (the library flushes the
// art folder before every index write); a null picture writes nothing.
bool writePicture(const QImage& picture, const QString& path);
// Flushes a folder's entries (new and renamed files) to the disk.
void syncFolder(const QString& folder);

// Every file replaceFile writes is stamped with a rising number when its write starts, so a sweep running on
// another thread never removes a file written after the save it belongs to was issued. Thread-safe.
quint64 writeStamp();
// Whether `path` (or the file a temporary name "<path>.tmp-XXXXXX" is being written for) was written after
// `stamp` was taken.
bool writtenSince(const QString& path, quint64 stamp);
// Drops the stamps at or below `stamp` (no save issued later can need them).
void forgetWritesUpTo(quint64 stamp);

// Pictures of arts under work are in no index until they are kept, and another program sharing the library
// must not sweep them meanwhile. So every picture written into the art folder is first claimed in a file of
// this process beside the index ("data.json.claims-<pid>"); a save that lands drops the claims it covers,
// keeping `keep` (the art under work). A claim of a process that is gone counts no more.
void updateClaims(const QString& root, const QSet<QString>& keep);
// Drops this process's claims (at its end: an art under work left behind is an orphan like any other).
void releaseClaims();
// The names every other live process claims in the library at `root` (its claims files of dead processes
// are removed). Under the library's lock.
QSet<QString> othersClaims(const QString& root);

} // namespace library
