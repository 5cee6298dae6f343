// The onboarding's progress screen ("OnBoarding"/"load"): the generation runs as on the plain progress
// screen (the same failure alerts, retry on a moved host, cancel after five seconds, write failures told),
// but the art is shown here as a before/after wipe with a save button instead of the result screen. Saving
// keeps the art, closes the onboarding, may ask for a rating and records that the onboarding is done.
//
// Main thread only.
#pragma once

#include "platform/ui/Widgets.h"
#include "screens/creation/BeforeAfterPreview.h"
#include "screens/creation/Load.h"

#include <QPointer>

namespace app {

class OnBoardingLoad : public screens::Load {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen registry")

public:
    static constexpr const char* layoutName = "OnBoarding";
    static constexpr const char* identifier = "load";
    // Set once the onboarding's art is saved; while it is not true the home screen shows the onboarding.
    static constexpr const char* showNeededKey = "showNeeded";

    explicit OnBoardingLoad(QObject* parent = nullptr);

    // The save button: the art into the library, the onboarding closed.
    Q_INVOKABLE void saveAc();
    // The back button: once the art is shown, back to the onboarding's first screen (where a failure leads
    // too) to try another photo or strength; the art stays in the library, as every art whose picture
    // arrived does.
    Q_INVOKABLE void backAc();

    bool isSuccess() const { return m_success; }
    screens::BeforeAfterPreview* comparison() const { return m_imageView; }
    platform::View* saveButton() const { return m_save; }

Q_SIGNALS:
    void saved();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void delivered(const QImage& picture, bool animated) override;

private:
    QPointer<platform::ImageView> m_imageBack;
    QPointer<screens::BeforeAfterPreview> m_imageView;
    QPointer<platform::View> m_loader;
    QPointer<platform::View> m_save;
    bool m_success = false;
    bool m_saving = false;
};

} // namespace app
