// The progress screen's mascot: the light and the dark animation, both looping, each visible only in its
// own appearance (re-applied when the appearance changes). Main thread only.
#pragma once

#include "platform/ui/LottieView.h"

namespace screens {

class LoadSticker : public platform::View {
    Q_OBJECT
    QML_ELEMENT

public:
    static constexpr const char* LIGHT_ANIMATION = "Nubo_Loading.json";
    static constexpr const char* DARK_ANIMATION = "Nubo_LoadingDark.json";

    explicit LoadSticker(QQuickItem* parent = nullptr);

    platform::LottieView* animV() const { return m_animV; }
    platform::LottieView* animV2() const { return m_animV2; }

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    void applyAppearance();
    platform::LottieView* m_animV;
    platform::LottieView* m_animV2;
};

} // namespace screens
