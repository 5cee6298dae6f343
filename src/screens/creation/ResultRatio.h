// The two ratio pickers of the result screen: one item per frame ratio (its "<raw>_Fill" icon and its raw
// value), the art's ratio marked in "Purple" at 1.1 times, the others in "Gray_50". A tap sets the art's
// ratio with the picker's preview and announces it ("STV.result.ratio.set").
#pragma once

#include "app/state/STVResult.h"
#include "ui/UIStackViewHighlight.h"

#include <QtQml/qqmlregistration.h>

namespace screens {

class ResultRatioPicker : public ui::UIStackViewHighlight {
    Q_OBJECT
public:
    ResultRatioPicker(STVResult::Preview preview, QQuickItem* parent);

    // Taps an item: the art takes that ratio with this picker's preview.
    void choose(STVResult::Ratio ratio);
    void switchTypeWithG(platform::GestureRecognizer* g) override;
    // Marks the art's present ratio without changing anything.
    void markCurrent(bool animated);
    QQuickItem* item(STVResult::Ratio ratio) const;
    STVResult::Preview preview() const { return m_preview; }

    // The icon's picture name for a ratio: its raw value with ":" as "_", and "_Fill".
    static QString iconName(STVResult::Ratio ratio);

protected:
    void firstDraw() override;

private:
    void applyColours();
    STVResult::Preview m_preview;
};

class ResultSingleRatio : public ResultRatioPicker {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ResultSingleRatio(QQuickItem* parent = nullptr)
        : ResultRatioPicker(STVResult::Preview::single, parent) {}
};

class ResultTwinRatio : public ResultRatioPicker {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ResultTwinRatio(QQuickItem* parent = nullptr)
        : ResultRatioPicker(STVResult::Preview::twin, parent) {}
};

} // namespace screens
