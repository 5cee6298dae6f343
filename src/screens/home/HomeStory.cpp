/*
 * Controls the full-screen story viewer. The position lives in STVStory::index, and forward and
 * back wrap it before showCurrent and colorStepBars refresh the view. viewWillAppear sets
 * isTimeTickInterval and ticks. Each tick advances once more than advanceSeconds have passed since
 * time, then reschedules itself while the flag stays true; scheduleTick keeps at most one tick
 * pending. The layout supplies its parts through setOutlets, and viewDidAppear then builds the
 * bars and gestures, once only. Dragging moves the container and fades the view through setDrag,
 * and close slides the content out before it emits closed and dismisses.
 */
#include "screens/home/HomeStory.h"

#include "app/state/STVStory.h"
#include "catalogue/Constants.h"
#include "catalogue/Defaults.h"
#include "platform/Queues.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Widgets.h"
#include "screens/home/HomeThemePage.h"
#include "screens/home/HomeThemePageWipe.h"

#include <QQuickItem>

namespace screens {

HomeStory::HomeStory(QObject* parent)
    : HomeStory(Defaults::story(), parent) {}

HomeStory::HomeStory(const CSImageFilterCollectionList& stories, QObject* parent)
    : platform::ViewController(parent)
    , time(QDateTime::currentDateTime())
    , m_stories(stories) {
    // The bar colours are recomputed on each appearance change.
    connect(&platform::InterfaceStyle::shared(), &platform::InterfaceStyle::changed, this,
            [this] { colorStepBars(); });
}

HomeStory::~HomeStory() {
    // Clearing the flag keeps a pending tick from scheduling another one.
    isTimeTickInterval = false;
}

int HomeStory::index() const {
    return STVStory::shared().index;
}

QString HomeStory::themeTitle() const {
    const int i = index();
    // An index out of range gives an empty title.
    return i >= 0 && i < m_stories.size() ? Constants::displayName(m_stories[i]->name) : QString();
}

void HomeStory::setOutlets(platform::View* container, platform::StackView* storyStep, ThemeWipe* imageView) {
    m_container = container;
    m_storyStep = storyStep;
    m_imageView = imageView;
    if (imageView)
        connect(imageView, &ThemeWipe::picturesArrived, this, &HomeStory::showTitle);
}

void HomeStory::showTitle() {
    const QString title = themeTitle();
    // No signal is sent when the title is unchanged, for example when the same story is shown
    // again.
    if (title == m_shownTitle)
        return;
    m_shownTitle = title;
    Q_EMIT shownTitleChanged();
}

qreal HomeStory::viewHeight() {
    QQuickItem* v = view();
    return v ? v->height() : 0;
}

void HomeStory::setDrag(qreal offset, qreal alpha) {
    if (m_container)
        m_container->setTransformTranslateY(offset);
    if (QQuickItem* v = view())
        v->setOpacity(alpha);
}

void HomeStory::viewDidLoad() {
    // Enters from below: the content starts one view height down and transparent, and springs up.
    const qreal h = viewHeight() > 0 ? viewHeight() : 844;
    setDrag(h, 0);
    QPointer<HomeStory> self(this);
    // The 100 ms delay scales with Animator::timeScale. self is checked in both callbacks, since
    // the controller may be gone before either runs.
    platform::mainQueue().asyncAfter(int(100 * platform::Animator::timeScale()), [self] {
        if (self)
            platform::Animator::spring(0.6, [self] {
                if (self)
                    self->setDrag(0, 1);
            });
    });
}

void HomeStory::viewWillAppear(bool) {
    isTimeTickInterval = true;
    tick();
}

void HomeStory::viewDidAppear(bool) {
    // This runs once; later appearances only restart the timer through viewWillAppear.
    if (m_didLoad)
        return;
    m_didLoad = true;
    showCurrent();
    buildStepBars();
    if (m_imageView) {
        // Any recognizers already on the picture are removed, so only these two respond.
        for (auto* g : m_imageView->gestureRecognizers())
            m_imageView->removeGestureRecognizer(g);
        m_imageView->addGestureRecognizer(new platform::TapGestureRecognizer(
            [this](platform::GestureRecognizer* g) { tapAt(g->locationIn(m_imageView)); }));
        m_imageView->addGestureRecognizer(
            new platform::PanGestureRecognizer([this](platform::GestureRecognizer* g) {
                const qreal t =
                    static_cast<platform::PanGestureRecognizer*>(g)->translationIn(m_imageView).y();
                // Changed makes the content follow the finger; Ended and Cancelled both count as a
                // release.
                if (g->state() == platform::GestureRecognizer::State::Changed)
                    dragChanged(t);
                else if (g->state() == platform::GestureRecognizer::State::Ended ||
                         g->state() == platform::GestureRecognizer::State::Cancelled)
                    dragEnded(t);
            }));
    }
}

void HomeStory::viewWillDisappear(bool) {
    isTimeTickInterval = false;
}

void HomeStory::scheduleTick() {
    // Without this guard, each call to tick from viewWillAppear would start another chain of
    // ticks.
    if (m_tickScheduled)
        return;
    m_tickScheduled = true;
    QPointer<HomeStory> self(this);
    platform::mainQueue().asyncAfter(tickMilliseconds, [self] {
        if (!self)
            return;
        self->m_tickScheduled = false;
        self->tick();
    });
}

void HomeStory::tick() {
    // The comparison is strict: a tick finding 4500 ms elapsed advances, but one finding exactly
    // 4000 ms does not.
    if (time.msecsTo(QDateTime::currentDateTime()) > qint64(advanceSeconds * 1000)) {
        forward();
        // The count restarts after the advance.
        time = QDateTime::currentDateTime();
    }
    if (isTimeTickInterval)
        scheduleTick();
}

void HomeStory::forward() {
    const int n = int(m_stories.size());
    if (n == 0)
        return;
    int& i = STVStory::shared().index;
    // For example, with n = 5, index 4 goes to 0; a negative index also goes to 0.
    i = i + 1 >= n || i < 0 ? 0 : i + 1;
    showCurrent();
    colorStepBars();
}

void HomeStory::back() {
    const int n = int(m_stories.size());
    if (n == 0)
        return;
    int& i = STVStory::shared().index;
    // Index 0 goes to n − 1, and an index of n or more also goes to the last story.
    i = i - 1 < 0 || i >= n ? n - 1 : i - 1;
    showCurrent();
    colorStepBars();
}

void HomeStory::showCurrent() {
    const int i = index();
    const CSImageFilterCollectionPtr story = i >= 0 && i < m_stories.size() ? m_stories[i] : nullptr;
    const platform::AssetPicture picture = story && !story->imageFilters.isEmpty()
                                               ? story->imageFilters.first()->after
                                               : platform::AssetPicture();
    if (m_imageView)
        m_imageView->setStill(picture); // cross-dissolves to the new picture, then shows its title
    // With a picture view and a non-null picture, the title waits for picturesArrived; otherwise
    // it is shown now.
    if (!m_imageView || picture.isNull())
        showTitle();
    Q_EMIT storyChanged();
}

void HomeStory::buildStepBars() {
    if (!m_storyStep)
        return;
    const auto old = m_storyStep->arrangedSubviews();
    for (QQuickItem* item : old)
        delete item;
    for (qsizetype k = 0; k < m_stories.size(); ++k) {
        auto* bar = new platform::View();
        bar->setCornerRadius(1.5);
        bar->setClipsToBounds(true);
        m_storyStep->addArrangedSubview(bar);
    }
    colorStepBars();
}

void HomeStory::colorStepBars() {
    if (!m_storyStep)
        return;
    const QColor unseen = platform::namedColor(QStringLiteral("UnSeen_Line"));
    const QColor seen = platform::namedColor(QStringLiteral("White"));
    const auto bars = m_storyStep->arrangedSubviews();
    for (int k = 0; k < bars.size(); ++k)
        if (auto* bar = qobject_cast<platform::View*>(bars[k]))
            bar->setBackgroundColor(k > index() ? unseen : seen);
    m_storyStep->layoutIfNeeded();
}

void HomeStory::tapAt(const QPointF& point) {
    time = QDateTime::currentDateTime();
    // Without a picture view the middle is 0, so any tap with a positive x goes forward.
    const qreal middle = m_imageView ? m_imageView->width() / 2 : 0;
    if (point.x() > middle)
        forward();
    else
        back();
}

qreal HomeStory::closeDistance() {
    // For example, a height of 844 gives 0.47 × 422 = 198.34.
    return 0.47 * (viewHeight() / 2);
}

void HomeStory::dragChanged(qreal t) {
    const qreal h = viewHeight();
    // Opacity falls linearly with the drag: a drag of half the height gives 0.5.
    setDrag(t, h > 0 ? 1 - t / h : 1);
}

void HomeStory::dragEnded(qreal t) {
    // A shorter release springs the content back into place.
    if (t > closeDistance()) {
        close();
        return;
    }
    QPointer<HomeStory> self(this);
    platform::Animator::spring(0.6, [self] {
        if (self)
            self->setDrag(0, 1);
    });
}

void HomeStory::close() {
    // m_closing is never reset, so a second close does nothing.
    if (m_closing)
        return;
    m_closing = true;
    const qreal h = viewHeight();
    QPointer<HomeStory> self(this);
    // The content slides down by the full height while fading out; only when the spring completes
    // does it emit closed and dismiss without animation.
    platform::Animator::spring(
        0.8,
        [self, h] {
            if (self)
                self->setDrag(h, 0);
        },
        [self](bool) {
            if (!self)
                return;
            Q_EMIT self->closed();
            self->dismiss(false);
        });
}

void HomeStory::tryPhoto() {
    // The timer stops even when no creation begins.
    isTimeTickInterval = false;
    const int i = index();
    if (i < 0 || i >= m_stories.size())
        return;
    if (!showcase::beginArt(m_stories[i]->name))
        return;
    // The presenter is captured before the dismissal, so the photo screen can be presented from it
    // once this viewer is gone.
    QPointer<platform::ViewController> presenter(presentingViewController());
    if (!presenter)
        return;
    dismiss(false, [presenter] {
        if (presenter)
            showcase::presentPhotoScreen(presenter);
    });
}

} // namespace screens
