/*
 * Runs the theme preview sheet. Its content view starts a full view height below, slides up when
 * the sheet appears and follows a vertical pan, then closes beyond closeDistance or jumps back.
 * The title is derived from STVPreview's model name and is announced again on each
 * homePreviewColChange. Picking a photo and taking a camera picture both start an art for that
 * model first; the sheet then goes and the next screen is shown from the screen below it.
 */
#include "screens/home/HomePreview.h"

#include "app/state/ArtHelpers.h"
#include "app/state/NotificationNames.h"
#include "app/state/STVPreview.h"
#include "catalogue/Constants.h"
#include "platform/NotificationCenter.h"
#include "platform/Queues.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Gestures.h"
#include "screens/home/HomeCarousel.h"
#include "screens/home/HomeThemePage.h"

#include <QQuickItem>

namespace screens {

HomePreview::HomePreview(QObject* parent)
    : platform::ViewController(parent) {
    platform::NotificationCenter::defaultCenter().addObserver(this, notification::homePreviewColChange,
                                                              [this](const auto&) { Q_EMIT themeChanged(); });
}

HomePreview::~HomePreview() {
    platform::NotificationCenter::defaultCenter().removeObservers(this);
}

QString HomePreview::themeTitle() const {
    return Constants::displayName(STVPreview::shared().modelName);
}

void HomePreview::setOutlets(platform::View* contentV, HomeCarousel* col) {
    m_contentV = contentV;
    m_col = col;
}

qreal HomePreview::viewHeight() {
    QQuickItem* v = view();
    // Falls back to 844 points while the view has no height yet.
    return v && v->height() > 0 ? v->height() : 844;
}

void HomePreview::viewDidLoad() {
    // Starts one view height down, so viewWillAppear can slide it up to 0.
    if (m_contentV)
        m_contentV->setTransformTranslateY(viewHeight());
    if (m_contentV) {
        QPointer<HomePreview> self(this);
        m_contentV->addGestureRecognizer(
            new platform::PanGestureRecognizer([self](platform::GestureRecognizer* g) {
                if (!self)
                    return;
                // The translation is measured in the content view; only the Changed, Ended and
                // Cancelled states act, so the pan's start moves nothing.
                const qreal t =
                    static_cast<platform::PanGestureRecognizer*>(g)->translationIn(self->m_contentV).y();
                if (g->state() == platform::GestureRecognizer::State::Changed)
                    self->dragChanged(t);
                else if (g->state() == platform::GestureRecognizer::State::Ended ||
                         g->state() == platform::GestureRecognizer::State::Cancelled)
                    self->dragEnded(t);
            }));
    }
}

void HomePreview::viewWillAppear(bool) {
    QPointer<platform::View> content(m_contentV);
    // The sheet slides up.
    platform::Animator::spring(0.5, [content] {
        if (content)
            content->setTransformTranslateY(0);
    });
}

void HomePreview::viewDidAppear(bool) {
    if (m_col)
        m_col->reloadData();
}

void HomePreview::viewDidLayoutSubviews() {
    // After a size change (rotation) the cards are laid out again half a second later.
    QQuickItem* v = view();
    const QSizeF size = v ? v->size() : QSizeF();
    // The first layout only records the size, and so does a layout at an unchanged size; a
    // different later size schedules the relayout through a guarded pointer, in case the carousel
    // is gone by then.
    if (m_lastSize.isEmpty() || size == m_lastSize) {
        m_lastSize = size;
        return;
    }
    m_lastSize = size;
    QPointer<HomeCarousel> col(m_col);
    platform::mainQueue().asyncAfter(500, [col] {
        if (col) {
            col->setNeedsLayout();
            col->updateCards();
        }
    });
}

void HomePreview::dragChanged(qreal t) {
    if (m_contentV)
        m_contentV->setTransformTranslateY(t);
}

void HomePreview::dragEnded(qreal t) {
    // Example: a release at 160 closes the sheet, while one at 150 or less, or an upward one
    // (negative), sets the content back to 0 without animation.
    if (t > closeDistance) {
        close();
        return;
    }
    if (m_contentV)
        m_contentV->setTransformTranslateY(0);
}

void HomePreview::close() {
    // m_closing lets the slide-out start only once; any later close or drag release is ignored,
    // and the flag is never reset.
    if (m_closing)
        return;
    m_closing = true;
    const qreal h = viewHeight();
    QPointer<HomePreview> self(this);
    // Slides down by the full height, then dismisses without a second animation.
    platform::Animator::spring(
        0.5,
        [self, h] {
            if (self && self->m_contentV)
                self->m_contentV->setTransformTranslateY(h);
        },
        [self](bool) {
            if (self)
                self->dismiss(false);
        });
}

void HomePreview::pickPhoto() {
    // Nothing happens when the art cannot be started for the centred theme.
    if (!showcase::beginArt(STVPreview::shared().modelName))
        return;
    // Captured before dismissing, because the photo screen is shown from it after the sheet is
    // gone.
    QPointer<platform::ViewController> presenter(presentingViewController());
    if (!presenter)
        return;
    dismiss(false, [presenter] {
        if (presenter)
            showcase::presentPhotoScreen(presenter);
    });
}

void HomePreview::openCam() {
    platform::ViewController* camera =
        platform::ScreenRegistry::shared().instantiate(QStringLiteral("Camera"), QStringLiteral("camera"));
    if (!camera)
        return;
    // The camera screen is another room's: its picture arrives as the screen's outcome, once it has gone.
    connect(camera, &platform::ViewController::outcome, this,
            [this](const QVariant& picture) { cameraDidFinish(picture.value<QImage>()); });
    present(camera, true);
}

void HomePreview::cameraDidFinish(const QImage& picture) {
    if (picture.isNull())
        return;
    if (!showcase::beginArt(STVPreview::shared().modelName))
        return;
    // The picture is stored before the navigation stack is looked up, so it stays stored even when
    // no screen opens.
    storeInputPicture(picture);
    platform::ViewController* below = presentingViewController();
    QPointer<platform::NavigationController> navigation(navigationController());
    // Looks for a stack in this order: this screen's own, the screen below when it is itself a
    // stack, then the stack of the screen below.
    if (!navigation && below)
        navigation = qobject_cast<platform::NavigationController*>(below);
    if (!navigation && below)
        navigation = below->navigationController();
    if (!navigation)
        return;
    auto push = [navigation] {
        if (!navigation)
            return;
        if (platform::ViewController* strength = platform::ScreenRegistry::shared().instantiate(
                QStringLiteral("StrengthAdjust"), QStringLiteral("strength")))
            navigation->pushViewController(strength, true);
    };
    // With a screen below, the push waits until the sheet is dismissed; otherwise it happens at
    // once.
    if (below)
        dismiss(false, push);
    else
        push();
}

} // namespace screens
