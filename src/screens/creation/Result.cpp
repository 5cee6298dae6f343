/*
 * Drives the result screen: it registers itself with the screen registry, finds its controls by
 * object name in the loaded layout and binds taps on them to its actions. Opened after a
 * generation, showResult lays a grab of the progress screen and a copy of the photo over the new
 * screen. The first viewDidAppear that finds that grab schedules animAppear, whose timer of about
 * 60 ticks a second calls revealTick until a rendered frame per tick has turned the photo into the
 * art and flown it into the gallery frame. Panel opening and closing share m_openPanel and a
 * counter of springs. close commits the art under work and then leaves the flow by dismissal, by
 * popping, or not at all.
 */
#include "screens/creation/Result.h"

#include "screens/creation/CreationFlow.h"

#include "app/state/NotificationNames.h"
#include "app/state/STVHome.h"
#include "app/state/STVResult.h"
#include "imaging/LoadImage2Handler.h"
#include "imaging/ModelAdjustManager.h"
#include "library/ModelManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Picture.h"
#include "platform/Queues.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Widgets.h"
#include "screens/creation/ResultImageHandle.h"
#include "screens/creation/ResultSaveImage.h"

#include <QQuickWindow>
#include <QSet>
#include <QUrl>

namespace screens {

using platform::Animator;
using platform::View;
using platform::ViewController;

namespace {

// Duration handed to the springs and cross-dissolves of the controls; the flight of the reveal
// uses 0.5 instead.
constexpr double kControl = 0.25;
// Object name of the progress-screen grab that showResult adds; viewDidAppear starts the reveal
// only on a screen holding a child of this name, so a screen opened from the gallery never runs
// it.
const char* const kSnapshotName = "LoadSnapShot";

} // namespace

Result::Result(QObject* parent)
    : ViewController(parent) {
    // Integer division gives 16 ms, so the 72 ticks take about 1.15 s rather than exactly 1.2 s;
    // the precise timer type keeps each interval near that value.
    m_revealTimer.setInterval(1000 / 60);
    m_revealTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_revealTimer, &QTimer::timeout, this, &Result::revealTick);
}

Result::~Result() = default;

// Returns early when the plain screen is already registered, so a second call adds nothing. The
// navigation entry has no layout of its own: its factory asks the registry for the plain screen
// and wraps it in a NavigationController, which is how openResult gets a screen to present without
// a stack.
void Result::registerScreens() {
    auto& registry = platform::ScreenRegistry::shared();
    const QString name = QString::fromLatin1(layoutName);
    if (registry.contains(name, QString::fromLatin1(identifier)))
        return;
    registry.registerScreen(name, QString::fromLatin1(identifier),
                            QUrl(QStringLiteral("qrc:/Velumo/Screens/Creation/Result.qml")),
                            [] { return new Result(); });
    registry.registerScreen(name, QString::fromLatin1(navigationIdentifier), QUrl(), [] {
        ViewController* root = platform::ScreenRegistry::shared().instantiate(
            QString::fromLatin1(layoutName), QString::fromLatin1(identifier));
        return new platform::NavigationController(root);
    });
}

// Re-read by the layout whenever previewChanged is emitted; without an art under work it reports
// the single preview.
QString Result::previewTitle() const {
    const ModelPtr art = ModelManager::shared().model;
    return STVResult::rawValue(art ? art->preview : STVResult::Preview::single);
}

// Searches every descendant of the root item for a View with that object name; null when the view
// is not built yet or the layout has no such item, and every caller checks for that.
View* Result::outlet(const char* name) const {
    QQuickItem* root = const_cast<Result*>(this)->view();
    return root ? root->findChild<View*>(QString::fromLatin1(name)) : nullptr;
}

void Result::viewDidLoad() {
    // Loading: the art's pictures, then the outlets of the layout.
    if (const ModelPtr art = ModelManager::shared().model)
        art->loadPictures();
    // qobject_cast leaves m_gallery null if the item named gallery is not a ResultGallery, and
    // every later use checks for that.
    m_gallery = qobject_cast<ResultGallery*>(outlet("gallery"));
    m_single = outlet("single");
    m_twin = outlet("twin");
    m_botUp = outlet("botUp");
    m_botDown = outlet("botDown");
    m_changePhotoB = outlet("changePhotoB");
    m_panels = {outlet("aspectPanel"), outlet("adjustPanel")};

    // Object names of the layout's buttons and the member each tap calls; a name the layout lacks
    // is skipped by the loop below.
    const std::pair<const char*, void (Result::*)()> actions[] = {
        {"closeB", &Result::close},
        {"previewToggle", &Result::singleTwinToggle},
        {"albumB", &Result::saveProject},
        {"aspectB", &Result::toAspect},
        {"adjustB", &Result::toAdjust},
        {"restyleB", &Result::toStrength},
        {"saveB", &Result::saveImage},
        {"changePhotoB", &Result::pickImage},
        {"closeAspect", &Result::closeAspect},
        {"doneAspect", &Result::doneAspect},
        {"closeAdjust", &Result::closeAdjust},
        {"doneAdjust", &Result::doneAdjust},
    };
    for (const auto& [name, action] : actions) {
        View* button = outlet(name);
        if (!button)
            continue;
        // The action is copied into the capture by name because a structured binding cannot be
        // captured directly before C++20; the lambda calls it through the member pointer on this.
        button->addGestureRecognizer(new platform::TapGestureRecognizer(
            [this, action = action](platform::GestureRecognizer*) { (this->*action)(); }));
        // The test is case-sensitive: "aspectB" and "adjustB" stay in the dimming group, while
        // "closeAspect" or "doneAdjust" leave it.
        const QString n = QString::fromLatin1(name);
        // Every button of the screen dims together; the panels' own controls and the hidden change-photo
        // button are not among them.
        if (!n.contains(QLatin1String("Aspect")) && !n.contains(QLatin1String("Adjust")) &&
            n != QLatin1String("changePhotoB"))
            m_allButton.append(button);
    }
    // The gallery is handed the dimming group only after the loop has completed it.
    if (m_gallery)
        m_gallery->allButton = m_allButton;
    if (m_changePhotoB)
        m_changePhotoB->setOpacity(0);
    // The single and twin previews start with the art's saved mode showing; with no art the single
    // one shows.
    const ModelPtr art = ModelManager::shared().model;
    const bool twin = art && art->preview == STVResult::Preview::twin;
    if (m_single)
        m_single->setOpacity(twin ? 0 : 1);
    if (m_twin)
        m_twin->setOpacity(twin ? 1 : 0);
    // A ratio set elsewhere can change the preview mode, so the title property is told to re-read.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, notification::resultRatioSet,
        [this](const platform::Notification&) { Q_EMIT previewChanged(); });
}

// Each appearance trims the steps between; the reveal is set up at most once, and only on a screen
// that showResult gave a snapshot. The 100 ms delay goes through a QPointer, so a screen destroyed
// before then is skipped.
void Result::viewDidAppear(bool) {
    dropStepsBetween();
    if (m_didLoad)
        return;
    QQuickItem* root = view();
    if (!root || !root->findChild<QQuickItem*>(QString::fromLatin1(kSnapshotName)))
        return;
    m_didLoad = true;
    QPointer<Result> self(this);
    platform::mainQueue().asyncAfter(100, [self] {
        if (self)
            self->animAppear();
    });
}

void Result::dropStepsBetween() {
    // The strength and progress screens between the photo screens and this one leave the stack.
    platform::NavigationController* nav = navigationController();
    if (!nav)
        return;
    const QList<ViewController*> screens = nav->viewControllers();
    QList<ViewController*> kept;
    for (ViewController* s : screens)
        if (s == this ||
            (s->layoutName() != QLatin1String("StrengthAdjust") && s->layoutName() != QLatin1String("Load")))
            kept.append(s);
    // Example: a stack [Home, Photo, StrengthAdjust, Load, Result] becomes [Home, Photo, Result].
    // The stack is rewritten only when something was dropped and this screen is still on top, so a
    // screen pushed above it leaves the stack as it is.
    if (kept.size() != screens.size() && kept.last() == this)
        nav->setViewControllers(kept);
}

// ---- opening

Result* Result::showResult(ViewController* progress) {
    // Needs a progress screen with a view, whose window is grabbed; otherwise nothing is created
    // and null comes back.
    if (!progress || !progress->view())
        return nullptr;
    auto* screen = qobject_cast<Result*>(platform::ScreenRegistry::shared().instantiate(
        QString::fromLatin1(layoutName), QString::fromLatin1(identifier)));
    // A screen without a view is still returned, but it is neither decorated nor pushed.
    if (!screen || !screen->view())
        return screen;
    QQuickItem* root = screen->view();
    QQuickWindow* window = progress->view()->window();
    // A picture of the progress screen under this one, faded out as the art flies into its frame.
    auto* snapshot = new platform::ImageView(root);
    snapshot->setObjectName(QString::fromLatin1(kSnapshotName));
    snapshot->setContentMode(platform::ImageView::ScaleToFill);
    if (window)
        snapshot->setImage(window->grabWindow());
    snapshot->setSize(root->size());
    // A z of -1 keeps the grab beneath the layout's own items, so the screen's controls draw over
    // it until the flight fades it.
    snapshot->setZ(-1);
    screen->m_snapshot = snapshot;
    // The grab follows the root's size; with the snapshot as the context object, both connections
    // go when the snapshot is deleted at the end of the reveal.
    QObject::connect(root, &QQuickItem::widthChanged, snapshot,
                     [snapshot, root] { snapshot->setSize(root->size()); });
    QObject::connect(root, &QQuickItem::heightChanged, snapshot,
                     [snapshot, root] { snapshot->setSize(root->size()); });

    const ModelPtr art = ModelManager::shared().model;
    // The flying copy is made only when STVResult holds a start frame and corner and the art has
    // an input; it starts at that frame, at z 500 above everything, showing the edited input or,
    // when that is null, the input picture. Gallery and buttons go transparent until the flight
    // brings them back.
    if (const auto& info = STVResult::shared().info; info && art && art->_imageInput) {
        auto* flying = new platform::ImageView(root);
        flying->setObjectName(QStringLiteral("imageTran"));
        flying->setImage(art->_imageInput->imageInput().isNull() ? art->_imageInput->inputPicture()
                                                                 : art->_imageInput->imageInput());
        flying->setContentMode(platform::ImageView::ScaleAspectFill);
        flying->setCornerRadius(info->corner);
        flying->setClipsToBounds(true);
        flying->setPosition(info->frame.topLeft());
        flying->setSize(info->frame.size());
        flying->setZ(500);
        screen->m_imageTran = flying;
        if (screen->m_gallery)
            screen->m_gallery->setOpacity(0);
        for (const QPointer<View>& button : std::as_const(screen->m_allButton))
            if (button)
                button->setOpacity(0);
    }
    // Pushed without animation, so the grab stands in for the progress screen at once; without a
    // stack the screen is presented animated instead.
    if (platform::NavigationController* nav = progress->navigationController())
        nav->pushViewController(screen, false);
    else
        progress->present(screen, true);
    return screen;
}

Result* Result::openResult(ViewController* from, const ModelPtr& art) {
    ModelManager& manager = ModelManager::shared();
    // The previous art is unloaded only when it is another one. The art becomes the art under work
    // before any screen exists, so it stays set even when null is returned.
    if (manager.model && manager.model != art)
        manager.model->unloadPictures();
    manager.model = art;
    if (art)
        art->loadPictures();
    auto& registry = platform::ScreenRegistry::shared();
    // With a stack the plain screen is pushed on it; otherwise the registry's navigation entry
    // builds a container with its own Result root, which is presented and returned.
    if (from && from->navigationController()) {
        auto* screen = qobject_cast<Result*>(
            registry.instantiate(QString::fromLatin1(layoutName), QString::fromLatin1(identifier)));
        from->navigationController()->pushViewController(screen, true);
        return screen;
    }
    ViewController* container =
        registry.instantiate(QString::fromLatin1(layoutName), QString::fromLatin1(navigationIdentifier));
    auto* nav = qobject_cast<platform::NavigationController*>(container);
    if (!from || !nav)
        return nullptr;
    from->present(nav, true);
    return qobject_cast<Result*>(nav->topViewController());
}

// ---- the reveal

void Result::animAppear() {
    const ModelPtr art = ModelManager::shared().model;
    // Without an art or input there is nothing to blend: the tick jumps to the end so revealTick
    // does nothing, the gallery shows, and the timer never starts.
    if (!art || !art->_imageInput) {
        m_tick = REVEAL_TICKS;
        if (m_gallery)
            m_gallery->setOpacity(1);
        return;
    }
    const QImage photo = art->_imageInput->imageInput().isNull() ? art->_imageInput->inputPicture()
                                                                 : art->_imageInput->imageInput();
    // Both ends of the blend are shrunk to fit 300 by 300: the photo, and the art's output
    // rendered through its adjustments. revealFrame blends every frame from these two copies.
    m_smallPhoto = platform::scaledPicture(photo, QSizeF(300, 300), false);
    m_smallResult =
        platform::scaledPicture(art->adjusts().renderImage(art->imageOutput), QSizeF(300, 300), false);
    m_tick = 0;
    m_revealTimer.start();
}

void Result::revealTick() {
    const int n = REVEAL_TICKS;
    // Extra timer calls after the last tick return at once.
    if (m_tick >= n)
        return;
    const int b = m_tick;
    // p1 climbs over the first tenth and then falls over the rest: with n 72, b 3 gives 3/7 ≈
    // 0.43, b 8 gives 64/64 = 1 and b 71 gives 1/64.
    const double p1 = b < n / 10 ? double(b) / (n / 10) : double(n - b) / (n * 9 / 10);
    m_tick = b + 1;
    // b 9 is the tenth tick, after which m_tick is 10, the value sent with revealFlightStarted.
    // One 0.5 spring moves the flying copy onto the gallery's content frame mapped into root
    // coordinates, takes that frame's corner radius, fades the grab and brings the buttons back.
    if (b == 9) {
        Q_EMIT revealFlightStarted(m_tick);
        QPointer<Result> self(this);
        QQuickItem* root = view();
        Animator::animate(0.5, Animator::Curve::Spring, [self, root] {
            if (!self)
                return;
            if (self->m_imageTran && self->m_gallery && root) {
                View* frame = self->m_gallery->content();
                const QRectF target =
                    frame->mapRectToItem(root, QRectF(0, 0, frame->width(), frame->height()));
                self->m_imageTran->setPosition(target.topLeft());
                self->m_imageTran->setSize(target.size());
                self->m_imageTran->setCornerRadius(frame->cornerRadius());
            }
            if (self->m_snapshot)
                self->m_snapshot->setOpacity(0);
            for (const QPointer<View>& button : std::as_const(self->m_allButton))
                if (button)
                    button->setOpacity(1);
        });
    }
    // The second progress stays 0 until the tick after the flight starts: m_tick 11 gives 1/36,
    // m_tick 46 gives 36/36 = 1.
    const double p2 = m_tick >= 11 ? double(m_tick - 10) / (n / 2) : 0;
    // k fixes the tick this frame belongs to. The reveal ends when the frame for the last tick
    // arrives, not when the last tick is sent, so the timer is stopped from inside that callback.
    const int k = m_tick;
    QPointer<Result> self(this);
    imaging::LoadImage2Handler::shared()->revealFrame(
        m_smallPhoto, m_smallResult, p1, p2, [self, k, n](const QImage& frame) {
            if (!self)
                return;
            if (self->m_imageTran && !frame.isNull())
                self->m_imageTran->setImage(frame);
            Q_EMIT self->revealFrameShown(k);
            if (k != n)
                return;
            self->m_revealTimer.stop();
            if (self->m_gallery)
                self->m_gallery->setOpacity(1);
            // Hides each overlay, detaches it from the scene at once, deletes it later and clears
            // the pointer, so the getters report null after the reveal.
            auto finish = [self] {
                if (!self)
                    return;
                for (QPointer<platform::ImageView>* v : {&self->m_snapshot, &self->m_imageTran}) {
                    if (platform::ImageView* gone = v->data()) {
                        gone->setVisible(false);
                        gone->setParentItem(nullptr);
                        gone->deleteLater();
                        *v = nullptr;
                    }
                }
                Q_EMIT self->revealFinished();
            };
            // The flying copy fades out over 0.25 before the overlays go; without one they go at
            // once.
            if (self->m_imageTran)
                Animator::transitionCrossDissolve(
                    self->m_imageTran, 0.25, [self] { self->m_imageTran->setOpacity(0); },
                    [finish](bool) { finish(); });
            else
                finish();
        });
}

// ---- actions

void Result::singleTwinToggle() {
    const ModelPtr art = ModelManager::shared().model;
    if (!art)
        return;
    const auto next =
        art->preview == STVResult::Preview::single ? STVResult::Preview::twin : STVResult::Preview::single;
    // The art's ratio is passed back unchanged; only the preview mode flips. The title label
    // cross-dissolves while previewChanged makes it re-read, and the two previews swap opacity in
    // a spring of the same duration.
    STVResult::shared().setRatio(art->ratio, next, true);
    if (auto* label = qobject_cast<View*>(
            view() ? view()->findChild<QQuickItem*>(QStringLiteral("previewLabel")) : nullptr))
        Animator::transitionCrossDissolve(label, kControl, [this] { Q_EMIT previewChanged(); });
    else
        Q_EMIT previewChanged();
    const bool twin = next == STVResult::Preview::twin;
    Animator::spring(kControl, [this, twin] {
        if (m_single)
            m_single->setOpacity(twin ? 0 : 1);
        if (m_twin)
            m_twin->setOpacity(twin ? 1 : 0);
    });
}

// Example: m_openPanel 1 leaves the ratio panel at 0, the adjustment panel at 1 and both bottom
// bars at 0; -1 hides both panels and shows the bars.
void Result::applyPanelState() {
    for (int i = 0; i < m_panels.size(); ++i)
        if (m_panels[i])
            m_panels[i]->setOpacity(i == m_openPanel ? 1 : 0);
    for (View* bar : {m_botUp.data(), m_botDown.data()})
        if (bar)
            bar->setOpacity(m_openPanel < 0 ? 1 : 0);
}

void Result::showPanel(int index) {
    m_openPanel = index;
    animatePanels();
}

void Result::closePanels() {
    m_openPanel = -1;
    animatePanels();
}

void Result::animatePanels() {
    // A panel opened while the previous one still closes (or the reverse): a value the earlier spring has
    // not moved yet looks unchanged to the new one, which then leaves it to the earlier spring and its old
    // end value. The last spring started puts the state of now when it ends.
    const int spring = ++m_panelSprings;
    const QPointer<Result> self(this);
    Animator::spring(
        kControl, [this] { applyPanelState(); },
        [self, spring](bool) {
            // Example: opening the ratio panel starts spring 1, and closing it before that ends
            // starts spring 2. Spring 1's completion sees the counter at 2 and does nothing;
            // spring 2's puts the -1 state in place.
            if (self && self->m_panelSprings == spring)
                self->applyPanelState();
        });
}

void Result::toAspect() {
    // Indexes 0 and 1 follow the order of m_panels: ratio panel, then adjustment panel.
    showPanel(0);
}

void Result::closeAspect() {
    closePanels();
}

void Result::doneAspect() {
    closePanels();
}

void Result::toAdjust() {
    showPanel(1);
    // The adjustment row answers this by selecting and centring its first adjustment.
    platform::NotificationCenter::defaultCenter().post(notification::resultAdjustAppear);
}

void Result::closeAdjust() {
    closePanels();
    // Both ways out close the panel first; cancel reverts the adjustments and done commits them,
    // and then resultAdjustDisappear is posted.
    STVResult::shared().revertAdjusts();
    platform::NotificationCenter::defaultCenter().post(notification::resultAdjustDisappear);
}

void Result::doneAdjust() {
    closePanels();
    STVResult::shared().commitAdjusts();
    platform::NotificationCenter::defaultCenter().post(notification::resultAdjustDisappear);
}

void Result::saveImage() {
    if (!ModelManager::shared().model)
        return;
    // Nothing opens without an art under work; the sheet is shown over this screen's view.
    ResultSaveImage::showSaveSheet(view());
}

void Result::saveProject() {
    ModelManager& manager = ModelManager::shared();
    if (!manager.model)
        return;
    // The album sheet dismisses the whole flow when it adds, so this screen's close never runs: the art is
    // kept in the library first, or removing it from that album later would delete its files.
    manager.commitArt();
    auto& registry = platform::ScreenRegistry::shared();
    const QString sheet = QStringLiteral("HomeAlbumAdd");
    // The sheet is looked up with its name as both layout and identifier; when it is absent
    // nothing is shown, though the art has already been committed.
    if (!registry.contains(sheet, sheet))
        return;
    ViewController* add = registry.instantiate(sheet, sheet);
    if (!add)
        return;
    // Filed into an album, the art is done with: the flow closes as with the close button. (The sheet
    // lives in the home room, so it is joined by the name of its signal.)
    if (add->metaObject()->indexOfSignal("addedToAlbum()") >= 0)
        connect(add, SIGNAL(addedToAlbum()), this, SLOT(leaveAfterAlbum()));
    present(add, true);
}

void Result::leaveAfterAlbum() {
    close();
}

void Result::pickImage() {
    auto& registry = platform::ScreenRegistry::shared();
    // The photo screen is presented only when it is registered; otherwise the tap does nothing.
    if (ViewController* photo = registry.contains(QStringLiteral("Photo"), QStringLiteral("photo"))
                                    ? registry.instantiate(QStringLiteral("Photo"), QStringLiteral("photo"))
                                    : nullptr)
        present(photo, true);
}

void Result::toStrength() {
    auto& registry = platform::ScreenRegistry::shared();
    // Same as pickImage, for the strength screen under the identifier "restrength".
    if (ViewController* strength =
            registry.contains(QStringLiteral("StrengthAdjust"), QStringLiteral("restrength"))
                ? registry.instantiate(QStringLiteral("StrengthAdjust"), QStringLiteral("restrength"))
                : nullptr)
        present(strength, true);
}

ViewController* Result::flowPresenter() {
    return creationFlowPresenter(this);
}

void Result::close() {
    // m_closing is never cleared, so a screen closes at most once and later taps do nothing.
    if (m_closing)
        return;
    m_closing = true;
    QPointer<Result> self(this);
    // keep runs when the dismissal or pop finishes, or directly; it holds a QPointer because the
    // screen may be deleted by then, and the art is committed even when it is.
    auto keep = [self] {
        // The art is kept, its pictures unloaded, and it is no longer the art under work: the next photo
        // pick must not overwrite a kept art's files.
        ModelManager& manager = ModelManager::shared();
        // The gallery below reloads for the kept art from the list the library posts; the reload asked for
        // without one right after that is one too many.
        STVHome::galleryFirstShow() = false;
        if (ModelPtr art = manager.model) {
            manager.commitArt();
            art->unloadPictures();
            manager.model = nullptr;
        }
        if (self)
            Q_EMIT self->closed();
    };
    // First choice is to dismiss the presenter the creation flow reports, with keep run after the
    // dismissal.
    if (ViewController* presenter = flowPresenter()) {
        presenter->dismiss(true, keep);
        return;
    }
    if (platform::NavigationController* nav = navigationController()) {
        // Back past every screen of the flow on this stack.
        QList<ViewController*> screens = nav->viewControllers();
        QList<ViewController*> kept;
        for (ViewController* s : screens) {
            if (isCreationFlowScreen(s))
                break;
            kept.append(s);
        }
        // Example: with [A, B, this] and B the first screen for which isCreationFlowScreen holds,
        // the stack becomes [A, this] and the animated pop lands on A. When the very first screen
        // is such a screen, nothing is kept and keep runs without leaving.
        if (!kept.isEmpty()) {
            kept.append(this);
            nav->setViewControllers(kept);
            nav->popViewController(true, keep);
            return;
        }
    }
    // No presenter and no stack to go back in: the art is still kept and closed is still emitted.
    keep();
}

} // namespace screens
