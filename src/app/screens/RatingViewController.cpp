/*
 * Runs a three-step rating popup. On load, the popup card, its shadow and one button row per step
 * are looked up by object name, and the card starts transparent and lowered. Each step change
 * drops the visible card out and raises it again with that step's texts. Step 0 is shown the first
 * time the view will appear, the face buttons lead to step 1 or 2, and the closing buttons store
 * didRate before dismissing.
 */
#include "app/screens/RatingViewController.h"

#include "app/screens/UX.h"
#include "platform/Mail.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Animator.h"
#include "platform/ui/View.h"

#include <QQuickItem>

namespace app {

using platform::Animator;
using platform::View;

const QStringList& RatingViewController::questions() {
    // Indexed by step, so question() reads entry m_step; value() gives an empty string outside 0
    // to 2.
    static const QStringList texts{QStringLiteral("Please rate your experience"),
                                   QStringLiteral("Is there any problem?"), QStringLiteral("Thanks!")};
    return texts;
}

const QStringList& RatingViewController::subs() {
    static const QStringList texts{QStringLiteral("Thank you!"), QStringLiteral("We value your feedback."),
                                   QStringLiteral("Please rate this app.")};
    return texts;
}

RatingViewController::RatingViewController(QObject* parent)
    : platform::ViewController(parent) {}

void RatingViewController::viewDidLoad() {
    QQuickItem* root = view();
    // A missing item yields a null pointer, and each later use checks for it.
    auto outlet = [root](const char* name) { return root->findChild<View*>(QLatin1String(name)); };
    m_popupView = outlet("popupView");
    m_popupShadow = outlet("popupShadow");
    m_buttons = {outlet("buttons1"), outlet("buttons2"), outlet("buttons3")};
    // Card and shadow start transparent and the card sits 30 points low, so the first showStep
    // fades and slides it in.
    for (View* v : {m_popupView.data(), m_popupShadow.data()})
        if (v)
            v->setOpacity(0);
    if (m_popupView)
        m_popupView->setTransformTranslateY(hiddenOffset);
}

void RatingViewController::viewWillAppear(bool) {
    // viewWillAppear can run more than once; the flag keeps the popup from restarting at step 0.
    if (m_didAppear)
        return;
    m_didAppear = true;
    showStep(0);
}

void RatingViewController::showStep(int step) {
    // A visible card is first hidden over 0.05 s, then showStep runs again with opacity 0 and
    // takes the showing path. Example: with step 0 on screen, happyTouched hides the card, then
    // sets step 2 and raises it.
    if (m_popupView && m_popupView->opacity() > 0) {
        // The card drops out first, then rises again with the new texts.
        QPointer<RatingViewController> self(this);
        Animator::animate(
            0.05, Animator::Curve::EaseOut,
            [this] {
                m_popupView->setOpacity(0);
                if (m_popupShadow)
                    m_popupShadow->setOpacity(0);
                m_popupView->setTransformTranslateY(hiddenOffset);
            },
            [self, step](bool) {
                if (self)
                    self->showStep(step);
            });
        return;
    }
    // stepChanged makes step, question and subtitle re-read before the card rises, so it rises
    // with the new texts.
    m_step = step;
    Q_EMIT stepChanged();
    // Rows buttons1 to buttons3 map to steps 0 to 2; only the row of the current step stays
    // visible.
    for (int row = 0; row < m_buttons.size(); ++row)
        if (m_buttons[row])
            m_buttons[row]->setVisible(row == step);
    Animator::animate(0.3, Animator::Curve::EaseOut, [this] {
        if (m_popupView) {
            m_popupView->setOpacity(1);
            m_popupView->setTransformTranslateY(0);
        }
        if (m_popupShadow)
            m_popupShadow->setOpacity(1);
    });
}

// Both the sad and the normal answers lead to step 1.
void RatingViewController::sadTouched() {
    showStep(1);
}

void RatingViewController::normalTouched() {
    showStep(1);
}

void RatingViewController::happyTouched() {
    showStep(2);
}

void RatingViewController::markRated() {
    platform::UserDefaults::standard().setBool(QLatin1String(UX::didRateKey), true);
}

void RatingViewController::dismissTouched() {
    markRated();
    dismiss(true);
}

void RatingViewController::emailTouched() {
    // The feedback screen is presented from the screen under the popup once the popup is gone;
    // without a presenter nothing happens and didRate stays unset.
    QPointer<platform::ViewController> presenter = presentingViewController();
    if (!presenter)
        return;
    markRated();
    dismiss(false, [presenter] {
        if (presenter)
            UX::shared().sendFeedback(presenter);
    });
}

void RatingViewController::rateTouched() {
    markRated();
    // Read before dismiss, while the view may still be in a window, and passed on to the review
    // request.
    const bool inWindow = isViewLoaded() && view()->window() != nullptr;
    dismiss(true);
    platform::requestStoreReview(inWindow);
}

} // namespace app
