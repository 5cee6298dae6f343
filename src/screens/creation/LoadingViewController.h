// A plain waiting screen: a spinner picture turning once every 0.8 s without end, faded in over 0.3 s when
// the screen shows. The spin restarts when the application becomes active again. Main thread only.
#pragma once

#include "platform/ui/Screens.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

namespace platform {
class ImageView;
}

namespace screens {

class LoadingViewController : public platform::ViewController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen registry")

public:
    static constexpr const char* layoutName = "Load";
    static constexpr const char* identifier = "loading";

    explicit LoadingViewController(QObject* parent = nullptr);

    platform::ImageView* loading() const;
    bool isSpinning() const { return m_spin.state() == QAbstractAnimation::Running; }
    // The spinner picture: a purple-to-pink arc on a faint ring, `side` pixels square.
    static QImage spinnerPicture(int side);

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void startSpin();
    QPointer<platform::ImageView> m_loading;
    QVariantAnimation m_spin;
};

} // namespace screens
