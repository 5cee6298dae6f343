// The rating popup ("UX"/"ratingView"): how was it (step 0), then either a question about problems (step 1)
// or a request to rate (step 2). Any answer but leaving the app stores "didRate". Presented over full screen
// by UX::askForReview; its outlets are the layout's items of the same object names.
#pragma once

#include "platform/ui/Screens.h"

#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace platform {
class View;
}

namespace app {

class RatingViewController : public platform::ViewController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen registry")
    Q_PROPERTY(int step READ step NOTIFY stepChanged FINAL)
    Q_PROPERTY(QString question READ question NOTIFY stepChanged FINAL)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY stepChanged FINAL)

public:
    static constexpr const char* layoutName = "UX";
    static constexpr const char* identifier = "ratingView";
    // The popup's hidden position: 30 points below its place.
    static constexpr qreal hiddenOffset = 30;

    static const QStringList& questions();
    static const QStringList& subs();

    explicit RatingViewController(QObject* parent = nullptr);

    int step() const { return m_step; }
    QString question() const { return questions().value(m_step); }
    QString subtitle() const { return subs().value(m_step); }

    Q_INVOKABLE void sadTouched();
    Q_INVOKABLE void normalTouched();
    Q_INVOKABLE void happyTouched();
    Q_INVOKABLE void dismissTouched();
    Q_INVOKABLE void emailTouched();
    Q_INVOKABLE void rateTouched();

Q_SIGNALS:
    void stepChanged();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void showStep(int step);
    void markRated();

    QPointer<platform::View> m_popupView;
    QPointer<platform::View> m_popupShadow;
    QList<QPointer<platform::View>> m_buttons;
    int m_step = 0;
    bool m_didAppear = false;
};

} // namespace app
