/*
 * Implements the result screen's state over ModelManager::shared().model, read afresh on each
 * call, so every operation acts on whatever art is current then. Geometry flows from
 * recordVisibleRect through fitSize into the art's frame, which composeFinal reads with the
 * rendered adjustments; the adjustment setters post notifications so screens redraw.
 */
#include "app/state/STVResult.h"

#include "app/state/NotificationNames.h"
#include "imaging/Framing.h"
#include "imaging/ModelAdjustManager.h"
#include "library/Model.h"
#include "library/ModelManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Picture.h"

STVResult& STVResult::shared() {
    static STVResult state;
    return state;
}

namespace {

// The point size of the art's generated picture, or none while it has none; passed on to
// frameAspect.
std::optional<QSizeF> generatedSize(const Model& art) {
    if (art.imageOutput.isNull()) {
        return std::nullopt;
    }
    return platform::pointSize(art.imageOutput);
}

} // namespace

std::optional<QSizeF> STVResult::fitSize(bool fit, double width, double height) const {
    const ModelPtr art = ModelManager::shared().model;
    if (!art) {
        return std::nullopt;
    }
    return imaging::fitSize(fit, width, height,
                            imaging::frameAspect(art->ratio, art->preview, generatedSize(*art)));
}

void STVResult::setRatio(Ratio ratio, Preview preview, bool notify) {
    if (const ModelPtr art = ModelManager::shared().model) {
        art->ratio = ratio;
        art->preview = preview;
    }
    // Posted even when no art is under work, so listeners may receive it with nothing changed.
    if (notify) {
        platform::NotificationCenter::defaultCenter().post(notification::resultRatioSet);
    }
}

void STVResult::setRatio(const QString& rawRatio, Preview preview, bool notify) {
    // An unknown raw value becomes Ratio::original rather than being ignored.
    setRatio(ratioFromRawValue(rawRatio).value_or(Ratio::original), preview, notify);
}

void STVResult::recordVisibleRect(bool beforePane, const std::optional<QRectF>& rect,
                                  const QSizeF& galleryArea) {
    const ModelPtr art = ModelManager::shared().model;
    if (!art) {
        return;
    }
    (beforePane ? art->frame.before : art->frame.after) = rect;
    // Recomputed on every pane report with `fit` on and the art's current ratio; when fitSize
    // gives none, 0 × 0 is stored.
    art->frame.inSize = fitSize(true, galleryArea.width(), galleryArea.height()).value_or(QSizeF(0, 0));
}

QImage STVResult::composeFinal() const {
    const ModelPtr art = ModelManager::shared().model;
    if (!art || !art->_imageInput) {
        return {};
    }
    // Adjusts render over the generated output; a null result stops the export before the input
    // photo is read.
    const QImage adjusted = art->adjusts().renderImage(art->imageOutput);
    if (adjusted.isNull()) {
        return {};
    }
    const QImage photo = art->_imageInput->inputPicture();
    return imaging::composeFrame(photo, adjusted, art->frame.before, art->frame.after, art->frame.inSize,
                                 art->preview);
}

void STVResult::setAdjustNormalized(imaging::ModelAdjustType type, double normalized) {
    if (const ModelPtr art = ModelManager::shared().model) {
        art->adjusts().adjust(type).setNormalized(normalized);
    }
    // Posted even with no art under work, unlike revertAdjusts, which returns first.
    platform::NotificationCenter::defaultCenter().post(notification::resultAdjustSet);
}

void STVResult::revertAdjusts() {
    const ModelPtr art = ModelManager::shared().model;
    if (!art) {
        return;
    }
    art->adjusts().revertValues();
    platform::NotificationCenter::defaultCenter().post(notification::resultAdjustSet);
}

void STVResult::commitAdjusts() {
    if (const ModelPtr art = ModelManager::shared().model) {
        art->adjusts().commitValues();
    }
}
