// The loading effect on screen: the user's photo with two glowing contour lines sweeping over it, clocked by
// LoadEffectSweep every 20 ms and drawn by the shared LoadImage2Handler off the main thread. A tick that
// finds the processor still busy with the previous frame is dropped, never queued.
//
// Its first child item (from the layout) is the photo's image view; the two line layers are added over it.
// Main thread only.
#pragma once

#include "imaging/LoadImage2Handler.h"
#include "platform/ui/Widgets.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace screens {

class LoadImage2 : public platform::View {
    Q_OBJECT
    QML_ELEMENT

public:
    // The photo's margins on the progress screen: 32 points each side, and 450 points of the height kept
    // for the mascot, the texts and the cancel button.
    static constexpr double SIDE_MARGINS = 64;
    static constexpr double KEPT_HEIGHT = 450;

    explicit LoadImage2(QQuickItem* parent = nullptr);
    ~LoadImage2() override;

    // The photo's size on a screen of `screen` points: the width less the margins, unless the height would
    // then reach the kept part, in which case the height is what remains. Empty for an empty photo.
    static QSizeF photoSizeFor(const QSizeF& photo, const QSizeF& screen);
    // Re-sizes the photo (and this view, which wraps it) for the screen's present size.
    void layoutForScreen(const QSizeF& screen);

    // Ends the effect: the clock stops, the lines fade out over 0.1 s, then `completion` runs (at once when
    // the effect never started).
    void finish(std::function<void()> completion);
    // Stops the clock (the progress screen's cancel).
    void stop();

    bool isSweeping() const { return m_timer.isActive(); }
    platform::ImageView* imageView() const { return m_imageView; }
    platform::ImageView* imageEffect1() const { return m_imageEffect1; }
    platform::ImageView* imageEffect2() const { return m_imageEffect2; }
    const imaging::LoadEffectSweep& sweep() const { return m_sweep; }
    int ticks() const { return m_ticks; }
    int framesShown() const { return m_framesShown; }

Q_SIGNALS:
    void frameShown();

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    void tick();

    std::shared_ptr<imaging::LoadImage2Handler> m_handler;
    QPointer<platform::ImageView> m_imageView;
    platform::ImageView* m_imageEffect1 = nullptr;
    platform::ImageView* m_imageEffect2 = nullptr;
    imaging::LoadEffectSweep m_sweep;
    QTimer m_timer;
    QSizeF m_screen;
    int m_ticks = 0;
    int m_framesShown = 0;
};

} // namespace screens
