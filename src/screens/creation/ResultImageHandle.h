// The result panes: the framed picture area of the result screen (ResultGallery) and its two pannable,
// zoomable panes (ResultImageHandle, "before" with the source photo and "after" with the adjusted art).
//
// The gallery sizes its frame from the art's ratio and preview (STVResult::fitSize), stacks the panes in a
// row or a column, and records what each pane shows into the art's frame, so the exported picture is what
// the panes show. While the user adjusts, the after pane shows display renders of exactly the part it
// shows, at its own pixel size (ModelAdjustManager's region render), over a base picture of the whole art
// at the pane's size.
//
// Main thread only. The gallery observes the result notifications for as long as it lives.
#pragma once

#include "imaging/ModelAdjustManager.h"
#include "platform/ui/Widgets.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace screens {

class ResultImageHandle;

class ResultImageHandleDelegate {
public:
    virtual ~ResultImageHandleDelegate() = default;
    // The pane's visible rectangle after a re-fit, a zoom or a scroll (the picture's rectangle in the
    // pane's coordinates).
    virtual void paneReportsVisibleRect(ResultImageHandle* pane, const QRectF& rect) = 0;
    virtual void paneMoverChanged(ResultImageHandle* pane, bool on) = 0;
    // A scroll or zoom has come to rest: what the pane shows changed.
    virtual void paneViewSettled(ResultImageHandle* pane) = 0;
};

// The pane's scroll area: pans only while the mover is on; Ctrl + wheel zooms about the pointer.
class ResultPaneScroll : public platform::ScrollView {
    Q_OBJECT
public:
    explicit ResultPaneScroll(QQuickItem* parent = nullptr);
    bool takesTouches = false;
    // A drag or a wheel turn came to rest (after its glide, when it glides).
    std::function<void()> didSettle;
    // A press released where it began (scene coordinates); when set, such a release is not a settle.
    std::function<void(const QPointF&)> didTap;
    bool gestureRecognizerShouldBegin(Gesture gesture, const QList<QPointF>& scenePoints) override;
    // Zooms to `scale` keeping the content point under `anchor` (in the scroll view's coordinates) in place.
    void zoomAbout(qreal scale, const QPointF& anchor);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF m_pressScene;
};

class ResultImageHandle : public platform::View {
    Q_OBJECT
public:
    static constexpr qreal MIN_ZOOM = 1;
    static constexpr qreal MAX_ZOOM = 5;

    explicit ResultImageHandle(QQuickItem* parent = nullptr);

    ResultImageHandleDelegate* delegate = nullptr;
    // The last visible rectangle reported.
    std::optional<QRectF> rect;

    // The picture shown normally and while "Compare" is held (none for the before pane). `image` decides
    // the geometry; `base` is what is drawn for it (the same picture, or the art rendered at the pane's
    // size), and `display` covers the pane with a render of exactly what it shows.
    void setPictures(const QImage& image, const QImage& toggleImage, const QImage& base = {});
    const QImage& image() const { return m_image; }
    const QImage& toggleImage() const { return m_toggle; }
    // A display render of `sourceRect` (picture pixels) for the pane's current view; ignored when the pane
    // has moved on since it was asked for.
    void showDisplay(const QImage& render, const QRectF& sourceRect);
    void setBase(const QImage& base);
    bool showsDisplay() const;

    ResultPaneScroll* scroll() const { return m_scroll; }
    platform::ImageView* imageView() const { return m_imageView; }
    platform::ImageView* displayView() const { return m_display; }
    platform::View* mover() const { return m_mover; }
    platform::View* done() const { return m_done; }
    platform::View* switcher() const { return m_switcher; }

    bool isMoving() const { return m_moving; }
    void setMover(bool on);
    bool isComparing() const { return m_comparing; }
    void compare(bool held);
    // "Compare" exists only in the single view.
    void setCompareAvailable(bool available);

    // Sized to cover the pane, centred, zoom 1; then reports.
    void refit();
    void report();

    // What the pane shows, in the picture's pixels, and the pane's size in device pixels.
    QRectF visibleSourceRect() const;
    QSize pixelSize() const;

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    View* makeButton(const QString& icon, const QString& objectName, bool light);
    void viewChanged();

    ResultPaneScroll* m_scroll;
    platform::ImageView* m_imageView;
    platform::ImageView* m_display;
    platform::View* m_buttons;
    View* m_mover;
    View* m_done;
    View* m_switcher;
    QImage m_image;
    QImage m_toggle;
    QImage m_base;
    QRectF m_displayRect; // source rectangle the display render shows
    QSizeF m_fittedSize;
    bool m_moving = false;
    bool m_comparing = false;
    bool m_compareAvailable = true;
};

// The frame with its panes and the adjustment-name badge.
class ResultGallery : public platform::View, public ResultImageHandleDelegate {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ResultGallery(QQuickItem* parent = nullptr);

    platform::View* content() const { return m_content; }
    platform::StackView* stack() const { return m_stack; }
    ResultImageHandle* before() const { return m_before; }
    ResultImageHandle* after() const { return m_after; }
    platform::View* filterName() const { return m_badge; }
    platform::Label* filterLabel() const { return m_badgeLabel; }

    // The buttons the mover dims (the screen's allButton); set by the screen.
    QList<QPointer<platform::View>> allButton;

    // Both panes take their pictures from the art under work afresh.
    void reloadPictures();
    // Frame size, row or column, and (on a ratio change) the before pane in or out; then the panes re-fit.
    void frameLayout(bool ratioChanged);
    // The after pane's display render for its current view (throttled while a control is dragged).
    void renderDisplay(bool throttled);

    void paneReportsVisibleRect(ResultImageHandle* pane, const QRectF& rect) override;
    void paneMoverChanged(ResultImageHandle* pane, bool on) override;
    void paneViewSettled(ResultImageHandle* pane) override;

Q_SIGNALS:
    // A display render reached the after pane (tests and the latency bench wait on it).
    void displayed();

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    void refreshBase();
    void placeBadge(const QSizeF& frame);

    platform::View* m_content;
    platform::StackView* m_stack;
    ResultImageHandle* m_before;
    ResultImageHandle* m_after;
    platform::View* m_badge;
    platform::Label* m_badgeLabel;
    imaging::DisplaySource m_source; // the art's generated picture, for display renders
    QSizeF m_laidOutFor;
};

} // namespace screens
