// Screens: a screen (view controller) with the platform's lifecycle, made by layout name and identifier
// through one registry; full-screen modal presentation; navigation stacks; the window host with its idiom.
// A screen's view comes from its QML layout, whose root declares `required property ViewController screen`.
// Main thread only. A screen owns its view item and deletes it when it dies.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace platform {

class NavigationController;
class WindowHost;

class ViewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Screens are made by the screen registry")
    Q_PROPERTY(QString layoutName READ layoutName CONSTANT FINAL)
    Q_PROPERTY(QString identifier READ identifier CONSTANT FINAL)
    Q_PROPERTY(bool isPad READ isPad NOTIFY idiomChanged FINAL)

public:
    using Completion = std::function<void()>;
    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    QString layoutName() const { return m_layoutName; }
    QString identifier() const { return m_identifier; }

    // The root view, loaded (and viewDidLoad run) on first access.
    QQuickItem* view();
    bool isViewLoaded() const { return m_view != nullptr; }

    // How this screen covers its presenter: full screen (it slides up and what lies below is no longer drawn)
    // or over full screen (it fades in above the presenter, which stays drawn and keeps its appearance; for
    // popups with a see-through backdrop).
    enum class PresentationStyle { FullScreen, OverFullScreen };
    void setModalPresentationStyle(PresentationStyle style) { m_presentationStyle = style; }
    PresentationStyle modalPresentationStyle() const { return m_presentationStyle; }

    // Modal presentation. A screen presents at most one screen at a time; a second request
    // while one is shown is refused with a console line and no completion.
    void present(ViewController* screen, bool animated, Completion completion = {});
    // Dismisses the screen this one presented (with everything it presented in turn), or, when it presents
    // nothing, this screen itself from its presenter.
    Q_INVOKABLE void dismiss(bool animated = true) { dismiss(animated, {}); }
    void dismiss(bool animated, Completion completion);

    ViewController* presentingViewController() const { return m_presenting; }
    ViewController* presentedViewController() const { return m_presented; }
    NavigationController* navigationController() const;
    ViewController* parentViewController() const { return m_parentController; }
    WindowHost* host() const;
    bool isPad() const;
    bool isVisible() const { return m_visible; }

Q_SIGNALS:
    void viewLoaded();
    void willAppear(bool animated);
    void didAppear(bool animated);
    void willDisappear(bool animated);
    void didDisappear(bool animated);
    void didLayoutSubviews();
    void idiomChanged();
    // What the screen ended with, for the screen that opened it (a camera's picture): the typed join between
    // rooms that do not include each other's headers.
    void outcome(const QVariant& value);

protected:
    // The layout to load; the registry sets it. Subclasses without a layout make their view in loadView.
    virtual QQuickItem* loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}
    virtual void viewDidLayoutSubviews() {}
    // Forgets the view without deleting it, for screens that show a view someone else owns.
    void releaseView() { m_view = nullptr; }

private:
    friend class ScreenRegistry;
    friend class NavigationController;
    friend class WindowHost;
    void beginAppearance(bool appearing, bool animated);
    void endAppearance(bool appearing, bool animated);
    ViewController* topVisible();

    QString m_layoutName;
    QString m_identifier;
    QUrl m_layoutUrl;
    QQuickItem* m_view = nullptr;
    QPointer<ViewController> m_presenting;
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_parentController; // the navigation stack holding it
    QPointer<WindowHost> m_host;
    bool m_visible = false;
    PresentationStyle m_presentationStyle = PresentationStyle::FullScreen;
};

// A stack of screens: the top one is shown; push slides in from the right, pop back.
class NavigationController : public platform::ViewController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Navigation stacks are made in C++")
public:
    explicit NavigationController(ViewController* root = nullptr, QObject* parent = nullptr);
    QList<ViewController*> viewControllers() const;
    ViewController* topViewController() const;
    void pushViewController(ViewController* screen, bool animated, Completion completion = {});
    // Answers the popped screen (kept alive until the caller or its parent deletes it); none at the root.
    ViewController* popViewController(bool animated, Completion completion = {});
    void setViewControllers(const QList<ViewController*>& screens);
    bool isTransitioning() const { return m_transitioning; }

protected:
    QQuickItem* loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void attach(ViewController* screen);
    QList<QPointer<ViewController>> m_stack;
    bool m_transitioning = false;
};

// Makes screens by layout name and identifier ("StrengthAdjust" / "strength").
class ScreenRegistry {
public:
    using Factory = std::function<ViewController*()>;
    static ScreenRegistry& shared();

    void setEngine(QQmlEngine* engine) { m_engine = engine; }
    QQmlEngine* engine() const { return m_engine; }

    // `layout` is the QML file of the screen's view (may be empty for screens that make their own view).
    void registerScreen(const QString& layoutName, const QString& identifier, const QUrl& layout,
                        Factory factory = {});
    bool contains(const QString& layoutName, const QString& identifier) const;
    // A new screen, or none (with a console line) for an unknown pair.
    ViewController* instantiate(const QString& layoutName, const QString& identifier) const;

private:
    struct Entry {
        QUrl layout;
        Factory factory;
    };
    QHash<QString, Entry> m_entries;
    QQmlEngine* m_engine = nullptr;
};

// The window's owner of screens: the root screen fills the window, presented screens cover it.
class WindowHost : public QObject {
    Q_OBJECT
public:
    // Phone-shaped default size of a new window.
    static constexpr int defaultWidth = 390;
    static constexpr int defaultHeight = 844;
    // From this width on the window counts as a tablet.
    static constexpr int padWidth = 700;

    WindowHost(QQuickWindow* window, QObject* parent = nullptr);
    ~WindowHost() override;
    static QQuickWindow* createDefaultWindow();

    QQuickWindow* window() const { return m_window; }
    void setRootViewController(ViewController* screen);
    ViewController* rootViewController() const { return m_root; }
    // The screen on top (the last presented one, else the root).
    ViewController* topViewController() const;
    bool isPad() const;
    // Places a view over the whole window, above everything else (presented screens, overlays).
    void addCovering(QQuickItem* item);
    // Ends the window's screens while the window still stands: the root screen goes (deleted) with every
    // screen it pushed or presented and those on their way out, and their views and frames leave the
    // window's items. Views outliving their window would leave it after its event delivery is gone. For
    // the end of the app, before the window and the engine that made the layouts.
    void closeScreens();

Q_SIGNALS:
    void idiomChanged();

private:
    void fit();
    QQuickWindow* m_window;
    QPointer<ViewController> m_root;
    QList<QPointer<QQuickItem>> m_covering;
    bool m_wasPad = false;
};

// The first screen met walking up the responder chain from a view: a view's next responder is its screen
// when it is a screen's root view, else its superview.
ViewController* owningViewController(const QQuickItem* view);

} // namespace platform
