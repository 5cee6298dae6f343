/*
 * Builds a view-controller hierarchy: each ViewController makes its view on first use from a
 * registered QML layout and wraps it in a ScreenFrame that fills its container. Presentation links
 * two screens through m_presented and m_presenting, NavigationController keeps its children in
 * m_stack, and WindowHost holds the root at z 0 with covering frames stacked above it. Each
 * transition runs the will-appearance callbacks at once and the did-appearance callbacks from a
 * finish lambda, which runs after the animation or on a later main-queue turn. By then any object
 * may be gone, so each is held through a QPointer. ScreenRegistry maps layout and identifier pairs
 * to factories and layout URLs.
 */
#include "platform/ui/Screens.h"

#include "platform/Queues.h"
#include "platform/ui/Animator.h"
#include "platform/ui/View.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace platform {

namespace {

// A dynamic property set on each loaded view; owningViewController finds its controller by walking
// parent items.
const char* const kControllerProperty = "velumoViewController";
// A sheet's spring (the platform's presentation length).
constexpr double kSheetDuration = 0.5;
// The cross-fade length for OverFullScreen presentations.
constexpr double kFadeDuration = 0.25;

// Holds one screen's view and keeps it the container's size.
class ScreenFrame : public View {
public:
    explicit ScreenFrame(QQuickItem* parent)
        : View(parent) {}

    // A frame only holds its screen's view.
    bool drawsContent() const override { return false; }

protected:
    void layoutSubviews() override {
        // Every child, normally the single screen view, fills the frame.
        for (QQuickItem* child : childItems()) {
            child->setPosition({0, 0});
            child->setSize(size());
        }
    }
};

ScreenFrame* frameOf(ViewController* screen) {
    // view() makes the view if it is not made yet; the result is null when its parent is not a
    // ScreenFrame.
    QQuickItem* v = screen->view();
    return v ? dynamic_cast<ScreenFrame*>(v->parentItem()) : nullptr;
}

// An existing frame is moved to the new parent, otherwise a new one is made; either way it is
// shown, fills the parent and lays out once, so the view has its size before it appears.
ScreenFrame* wrap(ViewController* screen, QQuickItem* parent) {
    QQuickItem* v = screen->view();
    if (!v)
        return nullptr;
    auto* frame = dynamic_cast<ScreenFrame*>(v->parentItem());
    if (!frame) {
        frame = new ScreenFrame(parent);
        v->setParentItem(frame);
    } else {
        frame->setParentItem(parent);
    }
    frame->setVisible(true);
    frame->setPosition({0, 0});
    frame->setSize(parent ? parent->size() : QSizeF());
    frame->layoutIfNeeded();
    return frame;
}

void callLater(const std::function<void()>& completion) {
    // The completion is posted to the main queue rather than called in place.
    if (completion)
        mainQueue().async(completion);
}

} // namespace

// ---- ViewController

ViewController::ViewController(QObject* parent)
    : QObject(parent) {}

ViewController::~ViewController() {
    // The frame is deleted only when it is a ScreenFrame, so a parent made elsewhere is left
    // alone.
    if (m_view) {
        QQuickItem* frame = m_view->parentItem();
        delete m_view;
        if (dynamic_cast<ScreenFrame*>(frame))
            delete frame;
    }
}

// Each failure path still returns a plain View, so view() never stores null.
QQuickItem* ViewController::loadView() {
    if (m_layoutUrl.isEmpty())
        return new View();
    QQmlEngine* engine = ScreenRegistry::shared().engine();
    if (!engine) {
        qWarning() << "screens: no QML engine for the layout" << m_layoutUrl;
        return new View();
    }
    QQmlComponent component(engine, m_layoutUrl);
    // The layout receives this controller as its `screen` property at creation.
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(this)}});
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        qWarning() << "screens: layout" << m_layoutUrl << "did not load:" << component.errorString();
        delete made;
        return new View();
    }
    // C++ ownership stops the QML engine's garbage collector from deleting the item that m_view
    // holds.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
}

QQuickItem* ViewController::view() {
    if (!m_view) {
        m_view = loadView();
        // The view is made once; every later width or height change runs viewDidLayoutSubviews and
        // didLayoutSubviews, and viewDidLoad follows the connections.
        m_view->setProperty(kControllerProperty, QVariant::fromValue<QObject*>(this));
        auto laidOut = [this] {
            viewDidLayoutSubviews();
            Q_EMIT didLayoutSubviews();
        };
        connect(m_view, &QQuickItem::widthChanged, this, laidOut);
        connect(m_view, &QQuickItem::heightChanged, this, laidOut);
        viewDidLoad();
        Q_EMIT viewLoaded();
    }
    return m_view;
}

NavigationController* ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller's own lookup finds the stack
    // that encloses it.
    for (ViewController* c = m_parentController; c; c = c->m_parentController)
        if (auto nav = qobject_cast<NavigationController*>(c))
            return nav;
    return nullptr;
}

WindowHost* ViewController::host() const {
    // The host is found on the screen itself, then up the parent chain, then through the
    // presenter.
    if (m_host)
        return m_host;
    if (m_parentController)
        return m_parentController->host();
    if (m_presenting)
        return m_presenting->host();
    return nullptr;
}

bool ViewController::isPad() const {
    WindowHost* h = host();
    return h && h->isPad();
}

void ViewController::beginAppearance(bool appearing, bool animated) {
    if (appearing) {
        viewWillAppear(animated);
        Q_EMIT willAppear(animated);
    } else {
        viewWillDisappear(animated);
        Q_EMIT willDisappear(animated);
    }
}

void ViewController::endAppearance(bool appearing, bool animated) {
    // m_visible changes only at the end of a transition, so it keeps the old value while the
    // will-callbacks run.
    m_visible = appearing;
    if (appearing) {
        viewDidAppear(animated);
        Q_EMIT didAppear(animated);
    } else {
        viewDidDisappear(animated);
        Q_EMIT didDisappear(animated);
    }
}

void ViewController::present(ViewController* screen, bool animated, Completion completion) {
    if (!screen || screen == this)
        return;
    // A presenter shows one screen at a time and a screen has one presenter; a second request is
    // refused with a warning and its completion does not run.
    if (m_presented || screen->m_presenting) {
        qWarning() << "screens: refused to present" << screen->layoutName() << screen->identifier()
                   << "because a presentation is already in place";
        return;
    }
    WindowHost* h = host();
    if (!h) {
        qWarning() << "screens: cannot present from a screen that is not in a window";
        return;
    }
    m_presented = screen;
    screen->m_presenting = this;
    // The presented screen becomes the presenter's QObject child unless it already has a parent;
    // dismiss deletes it only in that case.
    if (!screen->parent())
        screen->setParent(this);
    ScreenFrame* frame = wrap(screen, h->window()->contentItem());
    if (!frame)
        return;
    // addCovering puts the frame above every covering frame already in the window.
    h->addCovering(frame);
    ScreenFrame* below = frameOf(this);
    const bool over = screen->m_presentationStyle == PresentationStyle::OverFullScreen;

    // Over full screen the presenter stays on screen, so its appearance does not change.
    if (!over)
        beginAppearance(false, animated);
    screen->beginAppearance(true, animated);
    QPointer<ViewController> self(this);
    QPointer<ViewController> shown(screen);
    // The presenter's frame stays visible if the screen was dismissed or presented again before
    // the animation ended (shown->m_presenting no longer points to self).
    auto finish = [self, shown, below = QPointer<ScreenFrame>(below), animated, over, completion](bool) {
        // Full-screen presentation: what lies below is no longer drawn.
        if (!over && below && shown && shown->m_presenting == self)
            below->setVisible(false);
        if (self && !over)
            self->endAppearance(false, animated);
        if (shown)
            shown->endAppearance(true, animated);
        if (completion)
            completion();
    };
    const QPointer<ScreenFrame> guarded(frame);
    // OverFullScreen fades in from opacity 0 over 0.25 s; other styles slide up from one frame
    // height below, on the 0.5 s spring.
    if (animated && over) {
        frame->setOpacity(0);
        Animator::animate(
            kFadeDuration, Animator::Curve::EaseInOut,
            [guarded] {
                if (guarded)
                    guarded->setOpacity(1);
            },
            finish);
    } else if (animated) {
        frame->setY(frame->height());
        Animator::spring(
            kSheetDuration,
            [guarded] {
                if (guarded)
                    guarded->setY(0);
            },
            finish);
    } else {
        // Without animation, finish still runs on a later main-queue turn, after this method
        // returns.
        mainQueue().async([finish] { finish(true); });
    }
}

void ViewController::dismiss(bool animated, Completion completion) {
    // Called on the presented screen, dismissal goes to its presenter; with no relation either
    // way, only the completion runs, on a later turn.
    if (!m_presented) {
        if (m_presenting) {
            m_presenting->dismiss(animated, std::move(completion));
            return;
        }
        callLater(completion);
        return;
    }
    ViewController* target = m_presented;
    // A chain of presentations closes from the top: the deeper one is dismissed without animation
    // first.
    if (target->m_presented)
        target->dismiss(false);
    ScreenFrame* frame = frameOf(target);
    ScreenFrame* below = frameOf(this);
    const bool over = target->m_presentationStyle == PresentationStyle::OverFullScreen;
    // The presenter's frame is shown again before the animation, so it lies visible under the
    // frame moving away.
    if (below)
        below->setVisible(true);
    target->beginAppearance(false, animated);
    if (!over)
        beginAppearance(true, animated);
    QPointer<ViewController> self(this);
    QPointer<ViewController> gone(target);
    // The relation ends now so that a new presentation may start from the completion.
    m_presented = nullptr;
    target->m_presenting = nullptr;
    auto finish = [self, gone, frame = QPointer<ScreenFrame>(frame), animated, over, completion](bool) {
        if (frame)
            frame->setVisible(false);
        if (gone) {
            gone->endAppearance(false, animated);
            // Only a screen the presenter owns is deleted.
            if (gone->parent() == self.data())
                gone->deleteLater();
        }
        if (self && !over)
            self->endAppearance(true, animated);
        if (completion)
            completion();
    };
    const QPointer<ScreenFrame> guarded(frame);
    // Without a frame, nothing animates and finish is queued.
    if (animated && frame && over) {
        Animator::animate(
            kFadeDuration, Animator::Curve::EaseInOut,
            [guarded] {
                if (guarded)
                    guarded->setOpacity(0);
            },
            finish);
    } else if (animated && frame) {
        Animator::spring(
            kSheetDuration,
            [guarded] {
                // The sheet slides down by its own height.
                if (guarded)
                    guarded->setY(guarded->height());
            },
            finish);
    } else {
        mainQueue().async([finish] { finish(true); });
    }
}

ViewController* ViewController::topVisible() {
    // Presentations start from any screen, also from one inside a navigation stack (home, on the window's
    // root stack, presents the onboarding): both ways up are followed.
    ViewController* c = this;
    // Returns the first screen with nothing presented above it, either directly or through its
    // stack's top; a stack whose top presents nothing is returned itself.
    for (;;) {
        if (c->m_presented) {
            c = c->m_presented;
            continue;
        }
        if (auto* stack = qobject_cast<NavigationController*>(c))
            if (ViewController* top = stack->topViewController(); top && top->m_presented) {
                c = top->m_presented;
                continue;
            }
        return c;
    }
}

// ---- NavigationController

NavigationController::NavigationController(ViewController* root, QObject* parent)
    : ViewController(parent) {
    // The root is attached and stacked before any view exists; loadView makes its frame later.
    if (root) {
        attach(root);
        m_stack.append(root);
    }
}

QQuickItem* NavigationController::loadView() {
    // One frame per stacked screen, with only the top one visible; entries whose screen was
    // deleted are skipped.
    auto* v = new ScreenFrame(nullptr);
    for (const auto& screen : std::as_const(m_stack))
        if (screen)
            wrap(screen, v)->setVisible(screen == m_stack.last());
    return v;
}

void NavigationController::attach(ViewController* screen) {
    // The stack owns a screen only when nothing else already parents it.
    screen->m_parentController = this;
    if (!screen->parent())
        screen->setParent(this);
}

QList<ViewController*> NavigationController::viewControllers() const {
    // m_stack holds QPointers, so deleted screens are left out of the list.
    QList<ViewController*> list;
    for (const auto& s : m_stack)
        if (s)
            list << s.data();
    return list;
}

ViewController* NavigationController::topViewController() const {
    // The last entry that is still alive.
    for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it)
        if (*it)
            return it->data();
    return nullptr;
}

void NavigationController::setViewControllers(const QList<ViewController*>& screens) {
    // Old screens missing from the new list are hidden and deleted later; those kept are simply
    // stacked again.
    for (const auto& old : std::as_const(m_stack))
        if (old && !screens.contains(old.data())) {
            if (auto f = frameOf(old))
                f->setVisible(false);
            old->deleteLater();
        }
    m_stack.clear();
    for (ViewController* s : screens) {
        attach(s);
        m_stack.append(s);
        // Frames exist only once the stack's view is loaded; only the last screen is shown.
        if (isViewLoaded())
            wrap(s, view())->setVisible(s == screens.last());
    }
}

void NavigationController::pushViewController(ViewController* screen, bool animated, Completion completion) {
    // A screen already on the stack is ignored and its completion does not run.
    if (!screen || m_stack.contains(screen))
        return;
    ViewController* previous = topViewController();
    attach(screen);
    m_stack.append(screen);
    // With no view yet, the screen is only stacked; loadView makes its frame later.
    if (!isViewLoaded()) {
        callLater(completion);
        return;
    }
    // Guarded: the stack and its frames may be gone (the window closed) before a queued finish runs.
    QPointer<ScreenFrame> frame = wrap(screen, view());
    QPointer<ScreenFrame> below = previous ? frameOf(previous) : nullptr;
    // Appearance callbacks run only while the stack itself is visible.
    const bool shown = isVisible();
    if (shown) {
        if (previous)
            previous->beginAppearance(false, animated);
        screen->beginAppearance(true, animated);
    }
    // Stays true until finish runs.
    m_transitioning = true;
    QPointer<NavigationController> self(this);
    QPointer<ViewController> prev(previous);
    QPointer<ViewController> next(screen);
    auto finish = [=](bool) {
        // The covered frame is hidden and moved back to x 0, ready to be shown again by a pop.
        if (below) {
            below->setVisible(false);
            below->setX(0);
        }
        if (self)
            self->m_transitioning = false;
        if (shown) {
            if (prev)
                prev->endAppearance(false, animated);
            if (next)
                next->endAppearance(true, animated);
        }
        if (completion)
            completion();
    };
    if (animated && frame) {
        // The new frame starts one width to the right and springs to 0, while the one below drifts
        // left by 30% of its width (-120 for 400 wide).
        frame->setX(frame->width());
        Animator::spring(
            kSheetDuration,
            [frame, below] {
                if (frame)
                    frame->setX(0);
                if (below)
                    below->setX(-below->width() * 0.3);
            },
            finish);
    } else {
        mainQueue().async([finish] { finish(true); });
    }
}

ViewController* NavigationController::popViewController(bool animated, Completion completion) {
    // The root screen is never popped: with one screen or none, null is returned and the
    // completion does not run.
    if (m_stack.size() <= 1)
        return nullptr;
    ViewController* top = m_stack.takeLast();
    ViewController* previous = topViewController();
    // With no view, or a top screen already deleted, the entry is removed and the completion runs
    // later without animation.
    if (!isViewLoaded() || !top) {
        if (top)
            top->deleteLater();
        callLater(completion);
        return top;
    }
    QPointer<ScreenFrame> frame = frameOf(top);
    // wrap shows and sizes the previous frame, which the push had hidden.
    QPointer<ScreenFrame> below = previous ? wrap(previous, view()) : nullptr;
    const bool shown = isVisible();
    if (shown) {
        top->beginAppearance(false, animated);
        if (previous)
            previous->beginAppearance(true, animated);
    }
    m_transitioning = true;
    QPointer<NavigationController> self(this);
    QPointer<ViewController> prev(previous);
    QPointer<ViewController> gone(top);
    auto finish = [=](bool) {
        if (frame)
            frame->setVisible(false);
        if (self)
            self->m_transitioning = false;
        if (shown) {
            if (gone)
                gone->endAppearance(false, animated);
            if (prev)
                prev->endAppearance(true, animated);
        }
        // The popped screen is detached and deleted after its callbacks; the returned pointer
        // stays valid only until the deferred delete runs.
        if (gone) {
            gone->m_parentController = nullptr;
            gone->deleteLater();
        }
        if (completion)
            completion();
    };
    if (animated && frame) {
        // The push left the lower frame at x 0, so it starts again at -30% and springs back in.
        if (below)
            below->setX(-below->width() * 0.3);
        Animator::spring(
            kSheetDuration,
            [frame, below] {
                if (frame)
                    frame->setX(frame->width());
                if (below)
                    below->setX(0);
            },
            finish);
    } else {
        mainQueue().async([finish] { finish(true); });
    }
    return top;
}

void NavigationController::viewWillAppear(bool animated) {
    // The stack passes its own appearance on to its top screen.
    if (auto top = topViewController())
        top->beginAppearance(true, animated);
}
void NavigationController::viewDidAppear(bool animated) {
    if (auto top = topViewController())
        top->endAppearance(true, animated);
}
void NavigationController::viewWillDisappear(bool animated) {
    if (auto top = topViewController())
        top->beginAppearance(false, animated);
}
void NavigationController::viewDidDisappear(bool animated) {
    if (auto top = topViewController())
        top->endAppearance(false, animated);
}

// ---- ScreenRegistry

ScreenRegistry& ScreenRegistry::shared() {
    // A single registry for the process, made on first use.
    static ScreenRegistry registry;
    return registry;
}

static QString registryKey(const QString& layoutName, const QString& identifier) {
    // The key joins both names with a slash.
    return layoutName + QLatin1Char('/') + identifier;
}

void ScreenRegistry::registerScreen(const QString& layoutName, const QString& identifier, const QUrl& layout,
                                    Factory factory) {
    // Registering the same pair again replaces the earlier entry.
    m_entries.insert(registryKey(layoutName, identifier), {layout, std::move(factory)});
}

bool ScreenRegistry::contains(const QString& layoutName, const QString& identifier) const {
    return m_entries.contains(registryKey(layoutName, identifier));
}

ViewController* ScreenRegistry::instantiate(const QString& layoutName, const QString& identifier) const {
    const auto it = m_entries.constFind(registryKey(layoutName, identifier));
    if (it == m_entries.cend()) {
        qWarning() << "screens: no screen" << identifier << "in layout" << layoutName;
        return nullptr;
    }
    // With no factory a plain ViewController is made; a factory returning null yields null. The
    // names and URL are set after creation, so loadView sees them.
    ViewController* screen = it->factory ? it->factory() : new ViewController();
    if (!screen)
        return nullptr;
    screen->m_layoutName = layoutName;
    screen->m_identifier = identifier;
    screen->m_layoutUrl = it->layout;
    return screen;
}

// ---- WindowHost

WindowHost::WindowHost(QQuickWindow* window, QObject* parent)
    : QObject(parent)
    , m_window(window) {
    // The width class is recorded once so that resizes emit idiomChanged, on the host and on the
    // root, only when the width crosses padWidth.
    m_wasPad = isPad();
    auto resized = [this] {
        fit();
        if (isPad() != m_wasPad) {
            m_wasPad = isPad();
            Q_EMIT idiomChanged();
            if (m_root)
                Q_EMIT m_root->idiomChanged();
        }
    };
    connect(window->contentItem(), &QQuickItem::widthChanged, this, resized);
    connect(window->contentItem(), &QQuickItem::heightChanged, this, resized);
}

WindowHost::~WindowHost() = default;

QQuickWindow* WindowHost::createDefaultWindow() {
    auto* window = new QQuickWindow();
    window->resize(defaultWidth, defaultHeight);
    window->setMinimumSize(QSize(320, 480));
    window->setTitle(QStringLiteral("Velumo"));
    return window;
}

void WindowHost::setRootViewController(ViewController* screen) {
    if (m_root == screen)
        return;
    if (m_root) {
        // The old root gets a full disappearance without animation, its frame is hidden, and its
        // host link is cleared.
        m_root->beginAppearance(false, false);
        if (auto f = frameOf(m_root))
            f->setVisible(false);
        m_root->endAppearance(false, false);
        m_root->m_host = nullptr;
    }
    m_root = screen;
    if (!screen)
        return;
    screen->m_host = this;
    ScreenFrame* frame = wrap(screen, m_window->contentItem());
    // z 0 keeps the root below every covering frame, whose z starts at 1.
    frame->setZ(0);
    screen->beginAppearance(true, false);
    screen->endAppearance(true, false);
}

ViewController* WindowHost::topViewController() const {
    return m_root ? m_root->topVisible() : nullptr;
}

bool WindowHost::isPad() const {
    // The layout class depends only on the content width compared with padWidth.
    return m_window->contentItem()->width() >= padWidth;
}

void WindowHost::addCovering(QQuickItem* item) {
    item->setParentItem(m_window->contentItem());
    // z is one above the highest other covering item and at least 1: with items at 1 and 2, the
    // new one gets 3. Deleted items are pruned, and adding an item again keeps a single entry.
    qreal z = 1;
    for (const auto& other : std::as_const(m_covering))
        if (other && other != item)
            z = std::max(z, other->z() + 1);
    item->setZ(z);
    item->setPosition({0, 0});
    item->setSize(m_window->contentItem()->size());
    m_covering.removeAll(nullptr);
    if (!m_covering.contains(item))
        m_covering.append(item);
}

void WindowHost::closeScreens() {
    ViewController* root = m_root;
    setRootViewController(nullptr);
    // Popped and dismissed screens are deleted later; with the event loop over, now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete root;
    m_covering.removeAll(nullptr);
}

void WindowHost::fit() {
    // Only the root's frame and the covering items are resized; frames inside stacks follow their
    // own layoutSubviews.
    const QSizeF size = m_window->contentItem()->size();
    if (m_root)
        if (auto f = frameOf(m_root))
            f->setSize(size);
    for (const auto& item : std::as_const(m_covering))
        if (item) {
            item->setWidth(size.width());
            item->setHeight(size.height());
        }
}

// ---- responder chain

ViewController* owningViewController(const QQuickItem* view) {
    // The nearest ancestor view tagged with a controller decides; an untagged chain yields null.
    for (const QQuickItem* v = view; v; v = v->parentItem()) {
        const QVariant c = v->property(kControllerProperty);
        if (auto screen = qobject_cast<ViewController*>(c.value<QObject*>()))
            return screen;
    }
    return nullptr;
}

} // namespace platform
