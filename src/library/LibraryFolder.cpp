/*
 * Lays out the library under the documents folder (the root, its data.json index, the ArtImages
 * picture folder), creating folders as they are asked for. Each file write through replaceFile
 * takes a rising stamp per path in one process-wide table, so writtenSince lets a sweep spare
 * files written after its save was issued. Each picture name is also claimed in this process's
 * claims file in the root before its bytes are written; othersClaims reads other live processes'
 * files, while updateClaims and releaseClaims rewrite or drop this one's.
 */
#include "library/LibraryFolder.h"

#include "platform/Foundation.h"
#include "platform/Picture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace library {

namespace {

// mkpath's result is not checked: the path comes back even when the folder could not be made.
QString ensured(const QString& path) {
    QDir().mkpath(path);
    return path;
}

} // namespace

QString rootFolder() {
    QString documents = platform::documentsDirectory();
    // With no documents directory, the library lives under the current directory.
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

// The 255 limit counts UTF-8 bytes: 100 CJK characters take 300 bytes and are refused. '\n' is a
// control character, so every accepted name fits on one claims line.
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
    // `last` rises with every replaceFile, the first write taking 1; byPath keeps each path's
    // latest stamp until forgetWritesUpTo drops it.
    quint64 last = 0;
    QHash<QString, quint64> byPath;
    QString claimRoot;     // the library the claims below are for
    QSet<QString> claimed; // picture names
};

const QLatin1String kClaimsPrefix{"data.json.claims-"};

// With pid 4123 the file is <root>/data.json.claims-4123, one per process.
QString claimsPath(const QString& root) {
    return root + QLatin1Char('/') + kClaimsPrefix + QString::number(::getpid());
}

// With the stamps' mutex held.
void writeClaims(WriteStamps& s) {
    const QString path = claimsPath(s.claimRoot);
    // An empty claim set deletes the file rather than leaving an empty one.
    if (s.claimed.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QByteArray text;
    for (const QString& name : std::as_const(s.claimed)) {
        text += name.toUtf8() + '\n';
    }
    platform::replaceFileAtomically(path, text);
}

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
    // A temporary file counts as its target: "x.jpg.tmp-7" takes the stamp of "x.jpg". Unknown
    // paths read as 0, so they are never written since; keys compare as strings and must be
    // spelled as replaceFile was given them.
    const qsizetype tmp = path.lastIndexOf(QLatin1String(".tmp-"));
    if (tmp > 0) {
        target = path.left(tmp);
    }
    std::lock_guard lock(stamps().mutex);
    return stamps().byPath.value(target, 0) > stamp;
}

void forgetWritesUpTo(quint64 stamp) {
    std::lock_guard lock(stamps().mutex);
    // Newer entries stay, so writes issued after that save still count as written since.
    stamps().byPath.removeIf(
        [stamp](const QHash<QString, quint64>::iterator it) { return it.value() <= stamp; });
}

bool replaceFile(const QString& path, const QByteArray& bytes, bool syncFolder_) {
    const QString root = rootFolder();
    const QString art = root + QStringLiteral("/ArtImages/");
    {
        // Stamp and claim are recorded before the bytes are written, so a sweep listing the folder
        // meanwhile already spares the file; the write runs outside the lock.
        std::lock_guard lock(stamps().mutex);
        WriteStamps& s = stamps();
        s.byPath.insert(path, ++s.last);
        if (path.startsWith(art)) {
            if (s.claimRoot != root) {
                s.claimRoot = root;
                s.claimed.clear();
            }
            const QString name = path.mid(art.size());
            if (!s.claimed.contains(name)) {
                s.claimed.insert(name);
                writeClaims(s);
            }
        }
    }
    return platform::replaceFileAtomically(path, bytes, syncFolder_);
}

void updateClaims(const QString& root, const QSet<QString>& keep) {
    std::lock_guard lock(stamps().mutex);
    WriteStamps& s = stamps();
    const QString art = root + QStringLiteral("/ArtImages/");
    // `keep` plus every picture whose stamp is not yet forgotten; the file is rewritten only when
    // the set or the root changed.
    QSet<QString> claimed = keep;
    for (auto it = s.byPath.cbegin(); it != s.byPath.cend(); ++it) {
        if (it.key().startsWith(art)) {
            claimed.insert(it.key().mid(art.size()));
        }
    }
    if (s.claimRoot == root && claimed == s.claimed) {
        return;
    }
    s.claimRoot = root;
    s.claimed = claimed;
    writeClaims(s);
}

void releaseClaims() {
    std::lock_guard lock(stamps().mutex);
    WriteStamps& s = stamps();
    if (!s.claimRoot.isEmpty()) {
        s.claimed.clear();
        writeClaims(s);
    }
}

QSet<QString> othersClaims(const QString& root) {
    QSet<QString> names;
    const QDir folder(root);
    const QString own = kClaimsPrefix + QString::number(::getpid());
    for (const QString& entry : folder.entryList({kClaimsPrefix + QLatin1Char('*')}, QDir::Files)) {
        // Temporary files of a claims rewrite are skipped, and the suffix must parse as a positive
        // pid.
        if (entry == own || entry.contains(QLatin1String(".tmp-"))) {
            continue;
        }
        bool ok = false;
        const qint64 pid = entry.mid(kClaimsPrefix.size()).toLongLong(&ok);
        if (!ok || pid <= 0) {
            continue;
        }
        // ESRCH means no process has that pid; any other failure, such as EPERM, still reads its
        // claims.
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
            QFile::remove(folder.filePath(entry)); // its program is gone, and with it its art under work
            continue;
        }
        QFile file(folder.filePath(entry));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                names.insert(QString::fromUtf8(line));
            }
        }
    }
    return names;
}

void syncFolder(const QString& folder) {
    platform::syncFolder(folder);
}

bool writePicture(const QImage& picture, const QString& path) {
    // An empty encoding writes nothing and answers false; the folder is not synced per picture,
    // since IndexWriter syncs it once before the index.
    const QByteArray bytes = platform::jpegData(picture);
    return !bytes.isEmpty() && replaceFile(path, bytes, false);
}

} // namespace library
