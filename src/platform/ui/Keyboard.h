// The keyboard on the screens. The controls (Accessibility.h) of the top-most overlay, else of the screen on
// top, form the focus chain in reading order (rows from the top, left to right):
//
//   Tab, Shift+Tab        the next / previous control, shown by a focus ring
//   Space, Return         activates the focused control (a text field keeps them for its text)
//   arrows                step a value control (a slider); elsewhere move to the nearest control that way
//                         (grids, chip rows)
//   Esc                   closes the top-most overlay (alert, menu, sheet); with none, the key goes on
//                         (the window's own back action)
//   Return, none focused  the top-most overlay's default button
//
// Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QQuickItem;
class QQuickWindow;

namespace platform {

class View;

// An overlay a screen shows over itself (alert, menu, sheet). While it stands (visible, in a window, not
// unmarked), the keyboard works inside it: Tab stays among its controls, Esc runs `dismiss`, Return with no
// control focused runs `confirm` when set.
void markOverlay(QQuickItem* overlay, std::function<void()> dismiss, std::function<void()> confirm = {});
// The overlay is on its way out (closing animation): the keyboard no longer counts it.
void unmarkOverlay(QQuickItem* overlay);
// The overlay marked last that still stands in `window`, or null.
QQuickItem* topOverlay(const QQuickWindow* window);
// Runs the top-most overlay's dismissal; false when none stands.
bool dismissTopOverlay(const QQuickWindow* window);

// The controls under `root` that the keyboard can reach now (shown, enabled, inside the window and inside
// their clipping ancestors), in reading order.
QList<QQuickItem*> focusableControls(QQuickItem* root);

class KeyboardNavigator : public QObject {
    Q_OBJECT
public:
    // `screenView` answers the view of the screen on top (the scope when no overlay stands).
    KeyboardNavigator(QQuickWindow* window, std::function<QQuickItem*()> screenView,
                      QObject* parent = nullptr);
    ~KeyboardNavigator() override;

    // Where the keyboard works now: the top-most overlay, else the screen on top.
    QQuickItem* scope() const;
    QList<QQuickItem*> focusChain() const { return focusableControls(scope()); }
    // The control holding the keyboard focus inside the scope, or null.
    QQuickItem* focusedControl() const;
    // Tab / Shift+Tab.
    bool moveFocus(bool forward);
    // To the nearest control in the arrow's direction from the focused one.
    bool moveFocusToward(int arrowKey);
    // The ring drawn around the focused control (visible while the keyboard moved the focus last).
    View* focusRing() const { return m_ring; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focus(QQuickItem* control);
    void placeRing();
    QQuickWindow* m_window;
    std::function<QQuickItem*()> m_screenView;
    View* m_ring = nullptr;
    QPointer<QQuickItem> m_ringTarget;
};

} // namespace platform
