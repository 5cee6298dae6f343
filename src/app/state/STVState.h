// The small shared state objects of the screens, each one instance created on first use and never replaced.
// Main thread only; no locks. STVHome, STVStory and STVPreview have their own headers.
#pragma once

#include <QRectF>
#include <QString>

#include <optional>

// Names the family of shared screen-state objects; holds nothing.
class STVManager {};

// The theme picker popups: the name taken from the theme tile last picked.
class STVPopup {
public:
    static STVPopup& shared();
    QString modelName;
};

// Bounds of the strength slider.
class STVStrength {
public:
    static constexpr double MAX_SLIDER = 1.0;
    static constexpr double MIN_SLIDER = 0.0;
};

// Where the progress screen's picture sits, so the loading effect can start from it.
class STVLoad {
public:
    struct Info {
        QRectF frame;
        double corner = 0;
    };
    static STVLoad& shared();
    std::optional<Info> info;
};
