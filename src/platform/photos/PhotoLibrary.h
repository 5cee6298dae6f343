// The device photo library on the desktop: the user's pictures folder.
//
// - Root: VELUMO_PICTURES, else the settings-store key "picturesFolder", else the XDG pictures folder.
// - Pictures: JPEG, PNG, WebP and HEIF files (those the installed image plug-ins read) anywhere under the
//   root; hidden files and folders are skipped and symbolic links to folders are not followed. Videos are
//   left out: the library holds still pictures only.
// - Fetch order: oldest first by capture time (the EXIF capture date, else the file's modification time),
//   ties by path, so that a list shown in reverse shows the newest first.
// - User albums: each direct sub-folder of the root that holds pictures (at any depth below it), titled by
//   the folder's name, in name order. A top-level "Screenshots" folder is the screenshot album instead.
// - Screenshots: files whose name starts with "Screenshot" (GNOME, KDE Spectacle, Xfce, Flameshot), ends in
//   "_scrot", or that lie in a folder named "Screenshots" (GNOME's own folder).
// - Favourites: the pictures the user starred, by their path below the root, in the settings-store key
//   "photoFavorites".
// - Access: a root that can be listed is authorised; one that exists but cannot be listed (no permission,
//   or not a folder) is denied; a root that does not exist yet is not determined, and asking for access
//   creates it.
//
// Threads: main thread, except that a fetch reads the folder on the global queue and answers on the main
// queue. The folder is watched while anyone has fetched; changes are announced once they settle.
#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace platform {

// One picture of the library (the platform's asset). Immutable once fetched.
struct PhotoAsset {
    enum MediaSubtype : quint32 { photoScreenshot = 4 };
    QString localIdentifier; // path below the root, "/"-separated
    QString path;            // absolute
    QDateTime creationDate;
    QDateTime modificationDate;
    qint64 fileSize = 0;
    quint32 mediaSubtypes = 0;
    bool isFavorite = false;
};
using PhotoAssetPtr = std::shared_ptr<const PhotoAsset>;
using PhotoAssetList = QList<PhotoAssetPtr>;

// A user album: a folder of the library.
struct PhotoAssetCollection {
    QString localizedTitle;
    QString path;
    PhotoAssetList assets; // fetch order
};

// What one fetch found.
struct PhotoFetchResult {
    PhotoAssetList assets; // every picture, fetch order
    QList<PhotoAssetCollection> albums;
    QStringList folders; // every folder read (the watcher's list)
};

enum class PhotoAuthorizationStatus {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
    limited = 4
};

class PhotoLibrary : public QObject {
    Q_OBJECT
public:
    using StatusHandler = std::function<void(PhotoAuthorizationStatus)>;
    using FetchHandler = std::function<void(const PhotoFetchResult&)>;

    static PhotoLibrary& shared();
    // The root of the shared library: VELUMO_PICTURES, the setting, else the XDG pictures folder.
    static QString defaultRoot();
    explicit PhotoLibrary(QString root, QObject* parent = nullptr);
    ~PhotoLibrary() override;

    QString root() const { return m_root; }
    // Moves the library (tests, the setting); the next fetch reads the new folder.
    void setRoot(const QString& root);

    PhotoAuthorizationStatus authorizationStatus() const;
    // Desktop folders need no prompt: a missing root is created; the answer comes on the main queue.
    void requestAuthorization(StatusHandler handler);

    // Reads the whole library off the main thread and answers on the main queue. Calls made while a read
    // runs are answered by a read that starts after it, so every answer reflects the folder as it was at
    // or after the call.
    void fetch(FetchHandler handler);
    // The last answer of fetch.
    const PhotoFetchResult& lastFetch() const { return m_last; }
    bool isFetching() const { return m_fetching; }

    // The same folder read on the calling thread (used by fetch; public for tools and tests).
    struct ScanCacheEntry {
        QDateTime modified;
        qint64 size = 0;
        QDateTime created;
    };
    using ScanCache = QHash<QString, ScanCacheEntry>;
    static PhotoFetchResult scan(const QString& root, const QSet<QString>& favourites, ScanCache* cache);
    static bool isPictureFile(const QString& fileName);
    static bool isScreenshot(const QString& relativePath);

    QSet<QString> favoriteIdentifiers() const;
    void setFavorite(const QString& localIdentifier, bool favorite);

    // The app's own album folder (root + "Velumo") and adding a picture to it: a JPEG at quality 1.0
    // written atomically under a new name. Answers the new file's path, empty when it could not be written.
    QString appAlbumFolder() const;
    QString addPicture(const QImage& picture);

    // Shows the root in the desktop's file manager (the stand-in for the system's settings page).
    bool openInFileManager() const;

Q_SIGNALS:
    // The folder changed on disk (debounced); listeners fetch again.
    void libraryDidChange();

private:
    void startScan();
    void finishScan(PhotoFetchResult result, ScanCache cache, quint64 generation);
    void watch(const QStringList& folders);

    QString m_root;
    PhotoFetchResult m_last;
    ScanCache m_cache;
    QList<FetchHandler> m_waiting;
    QList<FetchHandler> m_running;
    bool m_fetching = false;
    bool m_again = false;
    quint64 m_generation = 0;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    std::shared_ptr<PhotoLibrary*> m_alive;
};

} // namespace platform
