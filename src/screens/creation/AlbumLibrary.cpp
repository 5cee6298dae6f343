/*
 * Reads the device photo library into albums for the photo screen and hands out picture requests.
 * A change the platform library reports is forwarded as the photoReload notification.
 * authorizeAndLoad and openSettingsAndReload check access and call reload, which fetches
 * asynchronously, rebuilds `albums` through collections and re-selects `index`. selectAlbum then
 * fills `album`, the grid's list. requestImage wraps the image manager so that null pictures never
 * reach the completion.
 */
#include "screens/creation/AlbumLibrary.h"

#include "app/state/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/Queues.h"

#include <algorithm>
#include <cmath>

using platform::PhotoAuthorizationStatus;

AlbumLibrary& AlbumLibrary::shared() {
    // Built on the first call from the platform's shared library and default image manager; every
    // later call returns that same instance.
    static AlbumLibrary* library =
        new AlbumLibrary(platform::PhotoLibrary::shared(), platform::ImageManager::defaultManager());
    return *library;
}

AlbumLibrary::AlbumLibrary(platform::PhotoLibrary& library, platform::ImageManager& images, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_images(images) {
    // A change on disk reads as the platform's library-change: the photo screen refreshes its album.
    connect(&m_library, &platform::PhotoLibrary::libraryDidChange, this,
            [] { platform::NotificationCenter::defaultCenter().post(QString(notification::photoReload)); });
}

void AlbumLibrary::authorizeAndLoad(std::function<void(Status)> completion) {
    const Status status = m_library.authorizationStatus();
    // Full or limited access loads straight away, with no prompt.
    if (status == PhotoAuthorizationStatus::authorized || status == PhotoAuthorizationStatus::limited) {
        reload([completion, status] {
            if (completion)
                completion(status);
        });
        return;
    }
    // Only an authorized answer reads the albums before completing; any other answer reaches the
    // completion at once, with no read.
    m_library.requestAuthorization([this, completion](Status answer) {
        if (answer == PhotoAuthorizationStatus::authorized) {
            reload([completion, answer] {
                if (completion)
                    completion(answer);
            });
            return;
        }
        if (completion)
            completion(answer);
    });
}

void AlbumLibrary::openSettingsAndReload(std::function<void()> completion) {
    m_library.openInFileManager();
    // The status is read right after the file manager opens; when access is not allowed, nothing
    // is reloaded and the completion is not called.
    const Status status = m_library.authorizationStatus();
    if (status == PhotoAuthorizationStatus::authorized || status == PhotoAuthorizationStatus::limited)
        reload(std::move(completion));
}

void AlbumLibrary::reload(std::function<void()> completion) {
    m_library.fetch([this, completion](const platform::PhotoFetchResult& fetched) {
        albums = collections(fetched);
        // Keeps the previous position across reads; a position past the new list leaves `index`
        // and `album` as they were.
        selectAlbum(index);
        if (completion)
            completion();
    });
}

void AlbumLibrary::selectAlbum(int position) {
    if (position < 0 || position >= albums.size())
        return;
    index = position;
    album = albums.at(position).photos;
    // Reversed from fetch order so the grid shows the newest first.
    std::reverse(album.begin(), album.end());
}

int AlbumLibrary::requestImage(const platform::PhotoAssetPtr& asset, DeliveryMode deliveryMode,
                               ResizeMode resizeMode, double width, double height,
                               std::function<void(const QImage&)> completion, std::function<void()> failed) {
    platform::ImageManager::Options options;
    options.deliveryMode = deliveryMode;
    options.resizeMode = resizeMode;
    options.networkAccessAllowed = true;
    // Fractions round up, so 120.4 × 90.1 asks for 121 × 91; a negative width asks for (-1, -1),
    // full size, and the height is then ignored.
    const QSize target = width < 0 ? QSize(-1, -1) : QSize(int(std::ceil(width)), int(std::ceil(height)));
    return m_images.requestImage(asset, target, platform::ImageManager::ContentMode::aspectFill, options,
                                 [completion, failed](const QImage& picture, bool degraded) {
                                     // A null degraded picture is dropped silently; only a null
                                     // final picture reaches `failed`.
                                     if (!picture.isNull()) {
                                         if (completion)
                                             completion(picture);
                                     } else if (!degraded && failed) {
                                         failed();
                                     }
                                 });
}

void AlbumLibrary::cancelRequest(int id) {
    m_images.cancelImageRequest(id);
}

QList<Collection> AlbumLibrary::collections(const platform::PhotoFetchResult& fetched) {
    QList<Collection> list;
    // Recents holds every fetched asset, in fetch order.
    Collection recents{fetched.assets, QStringLiteral("Recents")};
    Collection screenshots{{}, QStringLiteral("Screenshots")};
    Collection favorites{{}, QStringLiteral("Favorites")};
    for (const platform::PhotoAssetPtr& asset : fetched.assets) {
        // Exactly the screenshot subtype: a picture with further subtype bits is not a plain screenshot.
        if (asset->mediaSubtypes == platform::PhotoAsset::photoScreenshot)
            screenshots.photos.append(asset);
        // Checked independently of the screenshot test, so one asset can appear in both
        // Screenshots and Favorites.
        if (asset->isFavorite)
            favorites.photos.append(asset);
    }
    list.append(recents);
    if (!screenshots.photos.isEmpty())
        list.append(screenshots);
    if (!favorites.photos.isEmpty())
        list.append(favorites);
    // User albums keep the fetch's order; empty ones are skipped.
    for (const platform::PhotoAssetCollection& folder : fetched.albums)
        if (!folder.assets.isEmpty())
            list.append(Collection{folder.assets, folder.localizedTitle});
    return list;
}
