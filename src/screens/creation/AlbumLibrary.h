// The reader of the device photo library for the photo screen: its albums, the selected album's pictures
// and picture requests, over the platform's pictures-folder library. One shared instance, used by Photo,
// PhotoAlbum and PhotoCell. Main thread only; completions run on the main queue.
//
// Unlike the phone's synchronous fetch, the folder is read off the main thread (thousands of pictures would
// freeze the window): reload and authorizeAndLoad answer once the read is done.
#pragma once

#include "platform/photos/ImageManager.h"
#include "platform/photos/PhotoLibrary.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// One device album as the app sees it.
class Collection {
public:
    platform::PhotoAssetList photos; // fetch order
    QString localizedTitle;
};

class AlbumLibrary : public QObject {
    Q_OBJECT
public:
    using Status = platform::PhotoAuthorizationStatus;
    using DeliveryMode = platform::ImageManager::DeliveryMode;
    using ResizeMode = platform::ImageManager::ResizeMode;

    static AlbumLibrary& shared();
    AlbumLibrary(platform::PhotoLibrary& library, platform::ImageManager& images, QObject* parent = nullptr);

    QList<Collection> albums;
    // The selected album's pictures, newest first (its photos reversed): the grid's data.
    platform::PhotoAssetList album;
    int index = 0;

    // Checks access and loads when allowed; the completion gets the status once the albums are read.
    void authorizeAndLoad(std::function<void(Status)> completion = {});
    // Shows the pictures folder in the file manager (the settings page of the desktop); when access is
    // allowed, reloads and then completes.
    void openSettingsAndReload(std::function<void()> completion = {});
    // Re-reads every album, then selects `index` again.
    void reload(std::function<void()> completion = {});
    // A position past the end changes nothing.
    void selectAlbum(int position);
    // A width below 0 means full size. The completion may run twice in the opportunistic mode (a quick
    // picture, then the final one); null pictures are dropped, and `failed` (if any) runs instead when the
    // picture cannot be decoded. Answers an id for cancelRequest.
    int requestImage(const platform::PhotoAssetPtr& asset, DeliveryMode deliveryMode, ResizeMode resizeMode,
                     double width, double height, std::function<void(const QImage&)> completion,
                     std::function<void()> failed = {});
    void cancelRequest(int id);

    // The album list of one read: "Recents" always, then "Screenshots" and "Favorites" when non-empty (their
    // titles are not translated), then the user albums that hold pictures.
    static QList<Collection> collections(const platform::PhotoFetchResult& fetched);

    platform::PhotoLibrary& photoLibrary() { return m_library; }
    platform::ImageManager& imageManager() { return m_images; }

private:
    platform::PhotoLibrary& m_library;
    platform::ImageManager& m_images;
};
