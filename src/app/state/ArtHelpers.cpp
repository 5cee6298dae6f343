#include "app/state/ArtHelpers.h"

#include "imaging/LoadImage2Handler.h"
#include "library/LibraryFolder.h"
#include "platform/Picture.h"

// Writes a picked picture as the input file of the art under work, but only when that art has a
// living input and the picture is over 50 points wide, and can also prepare the shared
// loading-effect processor with it.
bool storeInputPicture(const QImage& picture) {
    return storeInputPicture(ModelManager::shared(), picture);
}

bool storeInputPicture(ModelManager& manager, const QImage& picture) {
    if (picture.isNull()) {
        return false;
    }
    const ModelPtr art = manager.model;
    // An input whose owning model has expired counts as absent.
    if (!art || !art->_imageInput || art->_imageInput->model.expired()) {
        return false;
    }
    // Width is in points, not pixels; exactly 50 is refused.
    if (!(platform::pointSize(picture).width() > 50)) {
        return false;
    }
    return library::writePicture(picture, library::artFilePath(art->inputName));
}

void storeInputPictureAndPrepare(const QImage& picture) {
    if (picture.isNull()) {
        return;
    }
    // The write result is not checked; prepare runs even when the store was refused.
    storeInputPicture(picture);
    imaging::LoadImage2Handler::shared()->prepare(picture);
}
