// The theme picker's row of tiles: one round picture with its name per theme of the "aiVelumo" section.
// A tap makes a new art under work for that theme and carries the photo, the gender and the strength over.
// Main thread only; tile pictures are decoded on the global queue.
#pragma once

#include "platform/ui/Widgets.h"

#include <QImage>
#include <QtQml/qqmlregistration.h>

namespace platform {
class GestureRecognizer;
}

namespace screens {

class StrengthTheme : public platform::StackView {
    Q_OBJECT
    QML_ELEMENT

public:
    static constexpr double TILE_WIDTH = 76;
    static constexpr double TILE_SPACING = 14;

    explicit StrengthTheme(QQuickItem* parent = nullptr);

    // A picture cut to a circle `side` pixels wide (aspect fill), with a ring of `ringWidth` pixels.
    static QImage roundPicture(const QImage& picture, int side, double ringWidth, const QColor& ring);

    // The tile for a sample-set name, or none.
    platform::View* tile(const QString& name) const;
    // What a tap on the tile of `name` does (see the class comment); posts the gender change and the
    // "theme selected" notification.
    static void pickTheme(const QString& name);

    void popupWithG(platform::GestureRecognizer* g);

protected:
    void firstDraw() override;
};

// The theme picker's container: while it is open, a touch anywhere in the window outside it closes the
// picker ("strengthAdjust.theme.selected"); the touch itself goes on to whatever lies under it. Only presses
// count: the pointer merely hovering over the screen closes nothing.
class StrengthThemePopup : public platform::View {
    Q_OBJECT
    QML_ELEMENT
public:
    using platform::View::View;

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace screens
