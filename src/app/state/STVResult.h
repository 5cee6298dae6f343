// The result screen's shared state: the framing choice of the art under work, the frame geometry the panes
// record, the exported picture, and the adjustment operations the result screen's controls call.
//
// Main thread only. Acts on ModelManager::shared().model (the art under work); with no art under work the
// operations answer none or do nothing, as each says.
#pragma once

#include "imaging/ModelAdjustType.h"
#include "imaging/ResultValues.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class STVResult : public STVResultValues {
public:
    static STVResult& shared();

    // Where the picture stood on the progress screen, for the result screen's opening transition.
    struct Info {
        QRectF frame;
        double corner = 0;
    };
    std::optional<Info> info;

    // The frame size for an available area; none without an art under work, or for `original` when the art
    // has no generated picture.
    std::optional<QSizeF> fitSize(bool fit, double width, double height) const;

    // Sets the art's ratio and preview; with `notify` posts "STV.result.ratio.set". The text form takes a
    // ratio's raw value; any other text sets `original`.
    void setRatio(Ratio ratio, Preview preview, bool notify);
    void setRatio(const QString& rawRatio, Preview preview, bool notify);

    // A pane's visible rectangle (none for a hidden pane), recorded into the art's frame; then the frame's
    // size for the gallery's area becomes the art's frame size (0 × 0 when there is none).
    void recordVisibleRect(bool beforePane, const std::optional<QRectF>& rect, const QSizeF& galleryArea);

    // The exported picture: the frame as the panes show it, at 4 pixels per point. Null when there is no
    // art under work, it has no input record, or its adjusted picture cannot be rendered.
    QImage composeFinal() const;

    // Adjustments of the art under work; each posts "STV.result.adjust.set" (commit posts nothing).
    void setAdjustNormalized(imaging::ModelAdjustType type, double normalized);
    void revertAdjusts();
    void commitAdjusts();
};
