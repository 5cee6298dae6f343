/*
 * Finds picture files under a root folder, orders them by capture time, groups them into albums by
 * top-level sub-folder, and keeps the result current. fetch() queues handlers. startScan() runs
 * the static scan() on the global queue with a copy of the capture-date cache, and finishScan() on
 * the main queue stores the result and cache, updates the folder watcher and answers the handlers.
 * A generation counter that setRoot() bumps lets finishScan() discard reads of an old root.
 * Watcher events and local edits restart a single-shot timer whose timeout emits libraryDidChange.
 */
#include "platform/photos/PhotoLibrary.h"

#include "platform/Foundation.h"
#include "platform/Picture.h"
#include "platform/Queues.h"
#include "platform/UserDefaults.h"
#include "platform/photos/PictureInfo.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace platform {

namespace {

const QString kFavoritesKey = QStringLiteral("photoFavorites");
const QString kRootKey = QStringLiteral("picturesFolder");
const QString kScreenshotsFolder = QStringLiteral("Screenshots");
const QString kAppAlbum = QStringLiteral("Velumo");

// How long the folder must stay quiet before a change is announced: a camera import or a copy of many
// files becomes one rescan.
constexpr int kSettleMs = 300;

// Built once: each wanted suffix is kept only if an installed image reader reports it, and jpg is
// also accepted when only jpeg is listed.
const QSet<QString>& pictureSuffixes() {
    static const QSet<QString> suffixes = [] {
        QSet<QString> wanted{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                             QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif")};
        QSet<QString> readable;
        const auto formats = QImageReader::supportedImageFormats();
        for (const QByteArray& f : formats)
            readable.insert(QString::fromLatin1(f).toLower());
        QSet<QString> result;
        for (const QString& s : std::as_const(wanted))
            if (readable.contains(s) ||
                (s == QLatin1String("jpg") && readable.contains(QStringLiteral("jpeg"))))
                result.insert(s);
        return result;
    }();
    return suffixes;
}

bool olderFirst(const PhotoAssetPtr& a, const PhotoAssetPtr& b) {
    // Ties fall back to the relative path, so the order is strict and the same across scans.
    if (a->creationDate != b->creationDate)
        return a->creationDate < b->creationDate;
    return a->localIdentifier < b->localIdentifier;
}

bool canList(const QString& path) {
    // Reading the entries needs read permission; opening them needs search (execute) permission.
    const QFileInfo info(path);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

} // namespace

PhotoLibrary& PhotoLibrary::shared() {
    // Created on first use and never destroyed.
    static PhotoLibrary* library = new PhotoLibrary(defaultRoot());
    return *library;
}

QString PhotoLibrary::defaultRoot() {
    // The environment variable wins over the stored setting, which in turn wins over the standard
    // pictures location.
    const QString env = qEnvironmentVariable("VELUMO_PICTURES");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    const QString set = UserDefaults::standard().stringForKey(kRootKey);
    if (!set.isEmpty())
        return QDir(set).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

PhotoLibrary::PhotoLibrary(QString root, QObject* parent)
    : QObject(parent)
    , m_root(std::move(root))
    , m_alive(std::make_shared<PhotoLibrary*>(this)) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &PhotoLibrary::libraryDidChange);
    // Every directory change restarts the timer, so a burst of changes spaced closer than
    // kSettleMs ends in a single signal.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_settle.start(); });
}

PhotoLibrary::~PhotoLibrary() {
    *m_alive = nullptr;
}

void PhotoLibrary::setRoot(const QString& root) {
    if (root == m_root)
        return;
    m_root = root;
    m_cache.clear();
    m_last = {};
    const QStringList watched = m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    // A scan that is already running keeps the old generation; finishScan() then throws its result
    // away and reads again.
    ++m_generation;
}

PhotoAuthorizationStatus PhotoLibrary::authorizationStatus() const {
    const QFileInfo info(m_root);
    if (!info.exists())
        return PhotoAuthorizationStatus::notDetermined;
    return canList(m_root) ? PhotoAuthorizationStatus::authorized : PhotoAuthorizationStatus::denied;
}

void PhotoLibrary::requestAuthorization(StatusHandler handler) {
    // The mkpath result is not checked; the status read afterwards tells whether the folder now
    // exists and can be listed.
    if (!QFileInfo::exists(m_root))
        QDir().mkpath(m_root);
    const PhotoAuthorizationStatus status = authorizationStatus();
    mainQueue().async([handler = std::move(handler), status] {
        // A root that is still missing after the attempt is reported as denied, so callers never
        // receive notDetermined here.
        if (handler)
            handler(status == PhotoAuthorizationStatus::notDetermined ? PhotoAuthorizationStatus::denied
                                                                      : status);
    });
}

bool PhotoLibrary::isPictureFile(const QString& fileName) {
    if (fileName.startsWith(QLatin1Char('.')))
        return false;
    // A name needs a dot after its first character: photo.JPG gives the suffix jpg, while a name
    // without a dot gives -1 and is rejected.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && pictureSuffixes().contains(fileName.mid(dot + 1).toLower());
}

bool PhotoLibrary::isScreenshot(const QString& relativePath) {
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    const QString name = parts.last();
    if (name.startsWith(QLatin1String("Screenshot"), Qt::CaseInsensitive))
        return true;
    // Without a dot, lastIndexOf gives -1 and left(-1) keeps the whole name; for shot_scrot.png
    // the base is shot_scrot, which matches.
    const QString base = name.left(name.lastIndexOf(QLatin1Char('.')));
    if (base.endsWith(QLatin1String("_scrot"), Qt::CaseInsensitive))
        return true;
    // Only folder parts are checked, since the last part is the file name, so a/Screenshots/b.png
    // matches at any depth.
    for (int i = 0; i + 1 < parts.size(); ++i)
        if (parts.at(i).compare(kScreenshotsFolder, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

PhotoFetchResult PhotoLibrary::scan(const QString& root, const QSet<QString>& favourites, ScanCache* cache) {
    PhotoFetchResult result;
    // A root that cannot be listed gives an empty result with no folders, and the caller's cache
    // is left unchanged.
    if (!canList(root))
        return result;
    const QDir rootDir(root);
    ScanCache fresh;
    QHash<QString, PhotoAssetList> byTopFolder;
    result.folders.append(rootDir.absolutePath());

    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = rootDir.relativeFilePath(info.absoluteFilePath());
        // Hidden files and everything under a hidden folder stay out (thumbnail caches, trash).
        if (relative.startsWith(QLatin1Char('.')) || relative.contains(QLatin1String("/.")))
            continue;
        if (info.isDir()) {
            // Links to folders are not recorded for watching, and because the iterator is not told
            // to follow links it does not descend into them either.
            if (!info.isSymLink())
                result.folders.append(info.absoluteFilePath());
            continue;
        }
        if (!isPictureFile(info.fileName()) || info.size() == 0)
            continue;
        auto asset = std::make_shared<PhotoAsset>();
        asset->localIdentifier = relative;
        asset->path = info.absoluteFilePath();
        asset->modificationDate = info.lastModified();
        asset->fileSize = info.size();
        // The capture date costs a file read; keep it while the file is unchanged.
        const auto known = cache ? cache->constFind(asset->path) : ScanCache::const_iterator();
        // The cached capture date is reused only when both the modification time and the size
        // match the entry for the same absolute path.
        if (cache && known != cache->cend() && known->modified == asset->modificationDate &&
            known->size == asset->fileSize) {
            asset->creationDate = known->created;
        } else {
            const QDateTime exif = exifCaptureDate(asset->path);
            // A file without a readable EXIF date falls back to its modification time.
            asset->creationDate = exif.isValid() ? exif : asset->modificationDate;
        }
        // Every picture found goes into the new cache, so entries for deleted files disappear when
        // it replaces the old one.
        fresh.insert(asset->path, {asset->modificationDate, asset->fileSize, asset->creationDate});
        if (isScreenshot(relative))
            asset->mediaSubtypes |= PhotoAsset::photoScreenshot;
        asset->isFavorite = favourites.contains(relative);
        PhotoAssetPtr shared = std::move(asset);
        result.assets.append(shared);
        const int slash = relative.indexOf(QLatin1Char('/'));
        // Only files inside a sub-folder have a slash after a non-empty first part; pictures
        // directly in the root belong to no album.
        if (slash > 0)
            byTopFolder[relative.left(slash)].append(shared);
    }
    std::sort(result.assets.begin(), result.assets.end(), olderFirst);

    QStringList names = byTopFolder.keys();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = QString::localeAwareCompare(a, b);
        // Names that compare equal under the locale are ordered by code units, so the album order
        // is strict.
        return c != 0 ? c < 0 : a < b;
    });
    for (const QString& name : std::as_const(names)) {
        // A top-level Screenshots folder, in any letter case, does not become a user album.
        if (name.compare(kScreenshotsFolder, Qt::CaseInsensitive) == 0)
            continue;
        PhotoAssetCollection album;
        album.localizedTitle = name;
        album.path = rootDir.absoluteFilePath(name);
        album.assets = byTopFolder.value(name);
        std::sort(album.assets.begin(), album.assets.end(), olderFirst);
        result.albums.append(std::move(album));
    }
    if (cache)
        *cache = std::move(fresh);
    return result;
}

void PhotoLibrary::fetch(FetchHandler handler) {
    m_waiting.append(std::move(handler));
    // A handler that arrives during a read waits for the next read, rather than getting a result
    // that may predate its call.
    if (m_fetching) {
        m_again = true;
        return;
    }
    startScan();
}

void PhotoLibrary::startScan() {
    m_fetching = true;
    m_again = false;
    // The handlers present now are the ones this read will answer; any added later stay in
    // m_waiting.
    m_running = std::move(m_waiting);
    m_waiting.clear();
    const QString root = m_root;
    const QSet<QString> favourites = favoriteIdentifiers();
    const quint64 generation = m_generation;
    std::weak_ptr<PhotoLibrary*> alive = m_alive;
    // The worker gets its own copy of the cache and the current generation; m_cache itself changes
    // only on the main thread.
    globalQueue().async([root, favourites, cache = m_cache, generation, alive]() mutable {
        PhotoFetchResult result = scan(root, favourites, &cache);
        mainQueue().async(
            [result = std::move(result), cache = std::move(cache), generation, alive]() mutable {
                const auto self = alive.lock();
                if (self && *self)
                    (*self)->finishScan(std::move(result), std::move(cache), generation);
            });
    });
}

void PhotoLibrary::finishScan(PhotoFetchResult result, ScanCache cache, quint64 generation) {
    // This is cleared before the handlers run, so a handler that calls fetch() starts a fresh read
    // at once.
    m_fetching = false;
    // A read of a folder the library has since left answers nobody; the handlers wait for the new folder.
    if (generation == m_generation) {
        m_last = std::move(result);
        m_cache = std::move(cache);
        watch(m_last.folders);
        const QList<FetchHandler> answered = std::move(m_running);
        m_running.clear();
        for (const FetchHandler& h : answered)
            if (h)
                h(m_last);
    } else {
        // Handlers of the discarded read go ahead of newer ones and are answered by the read of
        // the new root.
        m_waiting = m_running + m_waiting;
        m_running.clear();
        m_again = true;
    }
    // A request queued during this read, or a discarded read, starts the next read straight away.
    if (m_again || !m_waiting.isEmpty())
        startScan();
}

void PhotoLibrary::watch(const QStringList& folders) {
    // Only the differences are applied: folders no longer listed are removed and new ones are
    // added, so unchanged folders stay watched.
    const QStringList old = m_watcher.directories();
    const QSet<QString> wanted(folders.begin(), folders.end());
    QStringList gone;
    for (const QString& f : old)
        if (!wanted.contains(f))
            gone.append(f);
    if (!gone.isEmpty())
        m_watcher.removePaths(gone);
    QStringList added;
    const QSet<QString> have(old.begin(), old.end());
    for (const QString& f : folders)
        if (!have.contains(f))
            added.append(f);
    if (!added.isEmpty())
        m_watcher.addPaths(added);
}

QSet<QString> PhotoLibrary::favoriteIdentifiers() const {
    const QStringList list = UserDefaults::standard().stringListForKey(kFavoritesKey);
    return QSet<QString>(list.begin(), list.end());
}

void PhotoLibrary::setFavorite(const QString& localIdentifier, bool favorite) {
    QStringList list = UserDefaults::standard().stringListForKey(kFavoritesKey);
    // Removing first keeps each identifier in the stored list at most once.
    list.removeAll(localIdentifier);
    if (favorite)
        list.append(localIdentifier);
    UserDefaults::standard().setStringList(kFavoritesKey, list);
    // Restarting the settle timer makes listeners fetch again, so isFavorite picks up the change.
    m_settle.start();
}

QString PhotoLibrary::appAlbumFolder() const {
    return QDir(m_root).absoluteFilePath(kAppAlbum);
}

QString PhotoLibrary::addPicture(const QImage& picture) {
    if (picture.isNull())
        return {};
    const QString folder = appAlbumFolder();
    if (!QDir().mkpath(folder))
        return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path;
    // Tries Velumo-<stamp>.jpg, then Velumo-<stamp>-1.jpg, -2 and so on until a name is unused, so
    // pictures saved in the same second do not overwrite each other.
    for (int n = 0;; ++n) {
        path = QDir(folder).absoluteFilePath(
            QStringLiteral("Velumo-%1%2.jpg").arg(stamp, n ? QStringLiteral("-%1").arg(n) : QString()));
        if (!QFileInfo::exists(path))
            break;
    }
    if (!replaceFileAtomically(path, jpegData(picture), true))
        return {};
    // Announces the change without waiting for the watcher.
    m_settle.start();
    return path;
}

bool PhotoLibrary::openInFileManager() const {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(m_root));
}

} // namespace platform
