// The preview's strip of the previewed theme's sample sets: one square item per set showing its before
// picture; the chosen item shows its after picture with a 3-point border. Choosing an item sets the theme's
// `index` and posts "home.preview.col.filter.change" (the carousel's cards switch sets); when the carousel
// centres another theme ("home.preview.col.change") the items show that theme's sets. Main thread only.
#pragma once

#include "ui/UIStackViewHighlight.h"

namespace screens {

class ThemeWipe;

class HomePreviewStack : public ui::UIStackViewHighlight {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isAnimate READ isAnimate NOTIFY animateChanged FINAL)

public:
    static constexpr qreal chosenBorder = 3;

    explicit HomePreviewStack(QQuickItem* parent = nullptr);
    ~HomePreviewStack() override;

    bool isAnimate() const { return m_isAnimate; }
    QList<ThemeWipe*> items() const;
    // Whether the last item is hidden for a theme of this name when the strip is built, resp. when the
    // carousel reaches the theme ("2077" only in the first list).
    static bool hidesLastOnBuild(const QString& name);
    static bool hidesLastOnChange(const QString& name);

    void switchTypeWithG(platform::GestureRecognizer* g) override;
    // The carousel centred another theme.
    void modelChange();

Q_SIGNALS:
    void animateChanged();

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    void setAnimate(bool on);
    // Border and picture of every item for item `chosen` of the current theme.
    void showChosen(int chosen);
    bool m_isAnimate = false;
};

} // namespace screens
