/*
 * Turns art records into pictures for sharing and writes them as JPEG files. composeForSharing
 * loads the art's pictures if needed and renders its adjustments onto the output. It places the
 * result in the recorded frame when there is a frame size and an input, falls back to the plain
 * adjusted output, and unloads what it loaded. writeSharedPictures composes every art, drops the
 * null results, and names and writes the rest.
 */
#include "screens/home/HomeShare.h"

#include "imaging/Framing.h"
#include "imaging/ModelAdjustManager.h"
#include "platform/Picture.h"

#include <QDir>

namespace screens {

QImage composeForSharing(const ModelPtr& art) {
    if (!art)
        return {};
    // The record keeps pictures only while some screen shows it: load them for this export and leave the
    // record as it was found.
    const bool wasLoaded = art->didLoad;
    if (!wasLoaded)
        art->loadPictures();
    QImage result;
    const QImage adjusted =
        art->imageOutput.isNull() ? QImage() : art->adjusts().renderImage(art->imageOutput);
    if (!adjusted.isNull()) {
        // A frame counts only when both dimensions are positive; a zero size means the whole
        // output is used.
        const bool framed = art->frame.inSize.width() > 0 && art->frame.inSize.height() > 0;
        if (framed && art->_imageInput) {
            result = imaging::composeFrame(art->_imageInput->inputPicture(), adjusted, art->frame.before,
                                           art->frame.after, art->frame.inSize, art->preview);
        }
        // This also covers composeFrame answering a null image.
        if (result.isNull())
            result = adjusted;
    }
    // Only pictures that this call loaded are unloaded.
    if (!wasLoaded)
        art->unloadPictures();
    return result;
}

QStringList writeSharedPictures(const ModelList& arts, const QString& folder) {
    QList<QImage> pictures;
    for (const ModelPtr& art : arts) {
        const QImage picture = composeForSharing(art);
        if (!picture.isNull())
            pictures << picture;
    }
    QStringList written;
    const QDir dir(folder);
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        // Names are counted over the composed pictures, not over the arts. For three arts where
        // the middle one has no picture, the files are Sample 1 and Sample 2.
        const QString name = pictures.size() == 1 ? QStringLiteral("Sample.jpeg")
                                                  : QStringLiteral("Sample %1.jpeg").arg(i + 1);
        const QString path = dir.filePath(name);
        // A failed write is left out of the result, but the numbering does not change, so the
        // names written may skip a number.
        if (platform::writeJpeg(pictures[i], path))
            written << path;
    }
    return written;
}

} // namespace screens
