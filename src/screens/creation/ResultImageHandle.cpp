/*
 * Shows the result's art in one or two panes inside a rounded frame, and keeps a sharp render of
 * exactly what the after pane shows. ResultGallery listens to the result notifications, lays the
 * frame out from STVResult's fit, and hands each pane its pictures. Each ResultImageHandle wraps a
 * ResultPaneScroll that holds a base image, and lays an exact-render image over it. Pans and zooms
 * go from the scroll view to viewChanged, which hides a render that no longer matches and reports
 * the visible rectangle to the gallery, which records it in STVResult. When the after pane
 * settles, the gallery asks the art's adjustments for a render of that rectangle, and the pane
 * shows it only if its view has not moved since.
 */
#include "screens/creation/ResultImageHandle.h"

#include "app/state/NotificationNames.h"
#include "app/state/STVResult.h"
#include "imaging/Framing.h"
#include "library/Model.h"
#include "library/ModelManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Picture.h"
#include "platform/Queues.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "screens/creation/ResultIcon.h"

#include <QQuickWindow>
#include <QWheelEvent>

namespace screens {

using platform::Animator;
using platform::namedColor;
using platform::View;

namespace {

// The duration passed to every Animator call in this file: badge fades, badge text cross-dissolves
// and frame re-layouts.
constexpr double kControl = 0.25;
// How far two renders' rectangles may differ (picture pixels) and still count as the same view.
constexpr double kSameView = 0.75;

// Each of the four components must differ by less than 0.75. For example, (10, 10, 100, 100) and
// (10.5, 10, 100, 100.7) count as the same view, but a shift of x to 10.8 does not.
bool sameRect(const QRectF& a, const QRectF& b) {
    return std::abs(a.x() - b.x()) < kSameView && std::abs(a.y() - b.y()) < kSameView &&
           std::abs(a.width() - b.width()) < kSameView && std::abs(a.height() - b.height()) < kSameView;
}

} // namespace

// ---- ResultPaneScroll

ResultPaneScroll::ResultPaneScroll(QQuickItem* parent)
    : platform::ScrollView(parent) {
    // Zoom limits shared by every pane; zoomAbout and the scroll view's own pinch both stay inside
    // them.
    setProperty("minimumZoomScale", ResultImageHandle::MIN_ZOOM);
    setProperty("maximumZoomScale", ResultImageHandle::MAX_ZOOM);
    // A release that glides settles where the glide (or the return from an end) comes to rest.
    didEndDecelerating = [this](platform::ScrollView*) {
        if (didSettle)
            didSettle();
    };
}

// Pans and pinches start only while takesTouches is set, which setMover turns on for move mode.
bool ResultPaneScroll::gestureRecognizerShouldBegin(Gesture gesture, const QList<QPointF>& scenePoints) {
    return takesTouches && platform::ScrollView::gestureRecognizerShouldBegin(gesture, scenePoints);
}

// setZoomScale may clamp to the limits, so the scale actually reached is read back, and nothing
// moves if it did not change. Example: before 1, after 2, offset (0, 0), anchor (50, 50) gives
// content point (50, 50) and a new offset of (50, 50), which is then clamped to the scrollable
// range.
void ResultPaneScroll::zoomAbout(qreal scale, const QPointF& anchor) {
    const qreal before = zoomScale();
    setZoomScale(scale);
    const qreal after = zoomScale();
    if (qFuzzyCompare(before, after))
        return;
    // The content point under the anchor stays under it; no bounce past the edges.
    const QPointF point = (contentOffset() + anchor) / before;
    QPointF offset = point * after - anchor;
    const qreal maxX = std::max<qreal>(0, contentSize().width() * after - width());
    const qreal maxY = std::max<qreal>(0, contentSize().height() * after - height());
    offset = {std::clamp(offset.x(), 0.0, maxX), std::clamp(offset.y(), 0.0, maxY)};
    setContentOffset(offset);
}

// Outside move mode the wheel event is ignored so it can pass on rather than scroll the pane.
void ResultPaneScroll::wheelEvent(QWheelEvent* event) {
    if (!takesTouches) {
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // 120 angle units make one notch, and each notch multiplies the zoom by 1.25: two notches
        // up give ×1.5625, one notch down gives ÷1.25.
        const qreal steps = event->angleDelta().y() / 120.0;
        zoomAbout(zoomScale() * std::pow(1.25, steps), event->position());
    } else {
        platform::ScrollView::wheelEvent(event);
    }
    event->accept();
    // A wheel step settles at once unless a glide is still running; in that case
    // didEndDecelerating reports the settle when the glide ends.
    if (didSettle && !isDecelerating())
        didSettle();
}

void ResultPaneScroll::mousePressEvent(QMouseEvent* event) {
    m_pressScene = event->scenePosition();
    platform::ScrollView::mousePressEvent(event);
}

// A release within the tap tolerance of the press counts as a tap and goes to didTap. Any other
// release settles immediately, or later through didEndDecelerating if it glides.
void ResultPaneScroll::mouseReleaseEvent(QMouseEvent* event) {
    platform::ScrollView::mouseReleaseEvent(event);
    const bool tap = QLineF(m_pressScene, event->scenePosition()).length() <=
                     platform::TapGestureRecognizer::allowableMovement;
    if (tap && didTap)
        didTap(event->scenePosition());
    else if (didSettle && !isDecelerating())
        didSettle();
}

// ---- ResultImageHandle

ResultImageHandle::ResultImageHandle(QQuickItem* parent)
    : View(parent)
    , m_scroll(new ResultPaneScroll(this))
    , m_imageView(new platform::ImageView())
    , m_display(new platform::ImageView(this))
    , m_buttons(new platform::View(this))
    , m_mover(nullptr)
    , m_done(nullptr)
    , m_switcher(nullptr) {
    // Clipping keeps a zoomed image inside the pane. The display view is stretched to the pane's
    // size because its render already covers exactly the pane's visible rectangle at the pane's
    // pixel size.
    setClipsToBounds(true);
    m_scroll->addSubview(m_imageView);
    m_imageView->setContentMode(platform::ImageView::ScaleAspectFill);
    m_display->setContentMode(platform::ImageView::ScaleToFill);
    m_display->setVisible(false);
    m_mover = makeButton(QStringLiteral("Move"), QStringLiteral("mover"), false);
    m_switcher = makeButton(QStringLiteral("Compare"), QStringLiteral("switcher"), false);
    m_done = makeButton(QStringLiteral("Done"), QStringLiteral("done"), true);
    m_done->setVisible(false);
    m_mover->addGestureRecognizer(
        new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) { setMover(true); }));
    m_done->addGestureRecognizer(
        new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) { setMover(false); }));
    // With no minimum duration, the long press begins on touch-down, so the toggle picture shows
    // only while the button is held and compare(false) runs on end or cancel.
    auto* press = new platform::LongPressGestureRecognizer([this](platform::GestureRecognizer* g) {
        using State = platform::GestureRecognizer::State;
        compare(g->state() == State::Began || g->state() == State::Changed);
    });
    press->minimumPressDuration = 0;
    m_switcher->addGestureRecognizer(press);

    connect(m_scroll, &platform::ScrollView::scrolled, this, &ResultImageHandle::viewChanged);
    connect(m_scroll, &platform::ScrollView::zoomed, this, &ResultImageHandle::viewChanged);
    // Both the end of a scroll and the end of a zoom tell the delegate that the view has come to
    // rest.
    m_scroll->didSettle = [this] {
        if (delegate)
            delegate->paneViewSettled(this);
    };
    m_scroll->didEndZooming = [this](platform::ScrollView*, QQuickItem*, qreal) {
        if (delegate)
            delegate->paneViewSettled(this);
    };
}

// Each button is a 36-point circle (radius 18) holding a 20-point icon inset by 8. A light button
// is white with a black icon; the others use the dark blur with a white icon.
View* ResultImageHandle::makeButton(const QString& icon, const QString& objectName, bool light) {
    auto* button = new View(m_buttons);
    button->setObjectName(objectName);
    button->setSize({36, 36});
    button->setCornerRadius(18);
    button->setClipsToBounds(true);
    button->setBackgroundColor(namedColor(light ? QStringLiteral("White") : QStringLiteral("Dark_Blur")));
    auto* picture = new ResultIcon(button);
    picture->setName(icon);
    picture->setTintColor(namedColor(light ? QStringLiteral("Black") : QStringLiteral("White")));
    picture->setLineWidth(2);
    picture->setPosition({8, 8});
    picture->setSize({20, 20});
    return button;
}

void ResultImageHandle::firstDraw() {
    refit();
}

// The scroll and display views always fill the pane; the buttons hang from the top trailing
// corner.
void ResultImageHandle::layoutSubviews() {
    m_scroll->setPosition({0, 0});
    m_scroll->setSize(size());
    m_display->setPosition({0, 0});
    m_display->setSize(size());
    // Move, Compare, Done from the top, 12 points from the top and trailing edges; hidden ones take no room.
    m_buttons->setPosition({width() - 12 - 36, 12});
    // Example: with Move and Compare visible and Done hidden, the buttons sit at y 0, 44 and 88,
    // and y ends at 88, so the column is 80 points tall.
    qreal y = 0;
    for (View* b : {m_mover, m_switcher, m_done}) {
        b->setPosition({0, y});
        if (b->isVisible())
            y += 36 + 8;
    }
    m_buttons->setSize({36, std::max<qreal>(0, y - 8)});
    // The pane refits only when its size changes; a plain re-layout, such as the one setMover
    // triggers, keeps the current pan and zoom.
    if (m_fittedSize != size()) {
        m_fittedSize = size();
        refit();
    }
}

// base defaults to the image itself, and any earlier display render is dropped. The toggle picture
// is shown instead of the base only while comparing and only if one was given.
void ResultImageHandle::setPictures(const QImage& image, const QImage& toggleImage, const QImage& base) {
    m_image = image;
    m_toggle = toggleImage;
    m_base = base.isNull() ? image : base;
    m_display->setVisible(false);
    m_displayRect = {};
    m_imageView->setImage(m_comparing && !m_toggle.isNull() ? m_toggle : m_base);
}

// While the toggle picture is being shown, the new base is stored but not shown until compare
// ends.
void ResultImageHandle::setBase(const QImage& base) {
    m_base = base;
    if (!m_comparing || m_toggle.isNull())
        m_imageView->setImage(m_base);
}

// A render for a rectangle that no longer matches the visible one is dropped. A render that
// arrives while comparing is stored but stays hidden.
void ResultImageHandle::showDisplay(const QImage& render, const QRectF& sourceRect) {
    if (render.isNull() || !sameRect(sourceRect, visibleSourceRect()))
        return; // the pane has moved on; a newer render is on its way
    m_displayRect = sourceRect;
    m_display->setImage(render);
    m_display->setVisible(!m_comparing);
}

bool ResultImageHandle::showsDisplay() const {
    return m_display->isVisible();
}

// Move mode lets the pane take touches, swaps Compare for Done, and re-lays the buttons so hidden
// ones take no room.
void ResultImageHandle::setMover(bool on) {
    m_moving = on;
    m_scroll->takesTouches = on;
    m_done->setVisible(on);
    m_switcher->setVisible(!on && m_compareAvailable);
    layoutSubviews();
    if (delegate)
        delegate->paneMoverChanged(this, on);
}

// Repeated calls with the same state do nothing. Once the toggle picture is gone, the display
// render comes back only if it still matches the current view.
void ResultImageHandle::compare(bool held) {
    if (held == m_comparing)
        return;
    m_comparing = held;
    const bool toggled = held && !m_toggle.isNull();
    m_imageView->setImage(toggled ? m_toggle : m_base);
    m_display->setVisible(!toggled && !m_displayRect.isNull() &&
                          sameRect(m_displayRect, visibleSourceRect()));
}

// Compare is offered only outside move mode; withdrawing it also ends a press that is still held.
void ResultImageHandle::setCompareAvailable(bool available) {
    m_compareAvailable = available;
    m_switcher->setVisible(available && !m_moving);
    if (!available)
        compare(false);
    layoutSubviews();
}

void ResultImageHandle::refit() {
    // With no picture or no size, the content is emptied and nothing is reported.
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        m_scroll->setContentSize({0, 0});
        m_imageView->setSize({0, 0});
        return;
    }
    // Each refit starts again from zoom 1 with the content size and offset that paneFit gives for
    // the picture and the pane.
    const imaging::PaneFit fit = imaging::paneFit(platform::pointSize(m_image), size());
    {
        // One report for the whole re-fit, not one per step.
        const QSignalBlocker block(m_scroll);
        m_scroll->setZoomScale(1);
        m_scroll->setContentSize(fit.contentSize);
        m_scroll->setContentOffset(fit.contentOffset);
    }
    // After the scroll view has laid out, exactly one viewChanged reports the fitted view.
    m_scroll->layoutIfNeeded();
    m_imageView->setPosition({0, 0});
    m_imageView->setSize(fit.contentSize);
    viewChanged();
}

void ResultImageHandle::viewChanged() {
    // A display render shows one exact view; any other view shows the base until the next one arrives.
    if (m_display->isVisible() && !sameRect(m_displayRect, visibleSourceRect()))
        m_display->setVisible(false);
    report();
}

void ResultImageHandle::report() {
    // The latest visible rectangle is kept in rect, then passed to the delegate.
    rect = imaging::visibleRect(m_scroll->contentSize(), m_scroll->zoomScale(), m_scroll->contentOffset());
    if (delegate)
        delegate->paneReportsVisibleRect(this, *rect);
}

// Converts the pane's view into picture pixels. Example: a 3000-pixel-wide picture on 300-point
// content gives k = 10; at zoom 2 with offset (100, 0) and a 300 × 400 pane, the result is (500,
// 0, 1500, 2000).
QRectF ResultImageHandle::visibleSourceRect() const {
    const QSizeF content = m_scroll->contentSize();
    if (m_image.isNull() || content.isEmpty())
        return {};
    const qreal zoom = m_scroll->zoomScale();
    const qreal k = m_image.width() / content.width(); // picture pixels per content point at zoom 1
    const QPointF o = m_scroll->contentOffset();
    return {o.x() / zoom * k, o.y() / zoom * k, width() / zoom * k, height() / zoom * k};
}

// Rounding up keeps a fractional edge covered: 300.3 points at ratio 3 gives 901 pixels. Without a
// window the ratio is taken as 1.
QSize ResultImageHandle::pixelSize() const {
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
}

// ---- ResultGallery

ResultGallery::ResultGallery(QQuickItem* parent)
    : View(parent)
    , m_content(new View(this))
    , m_stack(new platform::StackView(m_content))
    , m_before(new ResultImageHandle())
    , m_after(new ResultImageHandle())
    , m_badge(new View(m_content))
    , m_badgeLabel(new platform::Label(m_badge)) {
    // The panes are children of the stack view, which splits the frame equally between the visible
    // ones. The before pane stays hidden until a twin preview is laid out, and the badge stays
    // transparent until adjusting starts.
    m_content->setObjectName(QStringLiteral("galleryContent"));
    m_content->setCornerRadius(12);
    m_content->setClipsToBounds(true);
    m_stack->setDistribution(platform::StackView::FillEqually);
    m_stack->setBackgroundColor(namedColor(QStringLiteral("Gray_5")));
    m_before->setObjectName(QStringLiteral("beforePane"));
    m_after->setObjectName(QStringLiteral("afterPane"));
    m_before->setParentItem(m_stack);
    m_after->setParentItem(m_stack);
    m_before->setVisible(false);
    m_before->delegate = this;
    m_after->delegate = this;

    m_badge->setObjectName(QStringLiteral("filterName"));
    m_badge->setBackgroundColor(namedColor(QStringLiteral("Dark_Blur")));
    m_badge->setCornerRadius(8);
    m_badge->setClipsToBounds(true);
    m_badge->setOpacity(0);
    m_badgeLabel->setText(QStringLiteral("VELUMO"));
    m_badgeLabel->setFont(platform::appFont(QStringLiteral("Outfit-SemiBold"), 13));
    m_badgeLabel->setTextColor(namedColor(QStringLiteral("White")));
    m_badgeLabel->setAlignment(Qt::AlignCenter);
    // The stack's colour is looked up only when set, so it is set again on each interface style
    // change.
    connect(&platform::InterfaceStyle::shared(), &platform::InterfaceStyle::changed, this,
            [this] { m_stack->setBackgroundColor(namedColor(QStringLiteral("Gray_5"))); });
}

void ResultGallery::firstDraw() {
    // Observers are registered on first draw, so notifications posted before it are not seen.
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, notification::resultRatioSet,
                       [this](const platform::Notification&) { frameLayout(true); });
    // A new model reloads the pictures and resets the ratio to original, using the art's preview
    // kind, or single when there is no art.
    center.addObserver(this, notification::resultModelSet, [this](const platform::Notification&) {
        reloadPictures();
        const ModelPtr art = ModelManager::shared().model;
        STVResult::shared().setRatio(STVResult::Ratio::original,
                                     art ? art->preview : STVResult::Preview::single, true);
    });
    center.addObserver(this, notification::resultAdjustSet,
                       [this](const platform::Notification&) { renderDisplay(true); });
    center.addObserver(this, notification::resultAdjustSwitch, [this](const platform::Notification& n) {
        // The adjustment name is shown in upper case; the badge is re-sized and re-centred inside
        // the cross-dissolve.
        const QString text = n.object.toString().toUpper();
        Animator::transitionCrossDissolve(m_badgeLabel, kControl, [this, text] {
            m_badgeLabel->setText(text);
            placeBadge(m_content->size());
        });
    });
    center.addObserver(this, notification::resultAdjustAppear, [this](const platform::Notification&) {
        Animator::spring(kControl, [this] { m_badge->setOpacity(1); });
    });
    // When adjusting ends, the base is rendered again so pans and zooms show the adjusted art.
    center.addObserver(this, notification::resultAdjustDisappear, [this](const platform::Notification&) {
        Animator::spring(kControl, [this] { m_badge->setOpacity(0); });
        refreshBase();
    });
    reloadPictures();
    frameLayout(true);
}

void ResultGallery::reloadPictures() {
    const ModelPtr art = ModelManager::shared().model;
    QImage photo;
    // The photo prefers imageInput and falls back to inputPicture when that is null.
    QImage output;
    if (art) {
        output = art->imageOutput;
        if (art->_imageInput)
            photo = art->_imageInput->imageInput().isNull() ? art->_imageInput->inputPicture()
                                                            : art->_imageInput->imageInput();
    }
    m_source = imaging::DisplaySource(output);
    m_before->setPictures(photo, {});
    // Until the first render of the adjusted art arrives, the after pane shows the plain one.
    m_after->setPictures(output, photo);
    refreshBase();
}

// Nothing is rendered without art or a display source.
void ResultGallery::refreshBase() {
    const ModelPtr art = ModelManager::shared().model;
    if (!art || m_source.isNull())
        return;
    // The whole art at the size it covers the pane: what pans and zooms show around a display render.
    const QSizeF pane = m_after->size().isEmpty() ? size() : m_after->size();
    const QSizeF cover = imaging::paneFit(QSizeF(m_source.size()), pane).contentSize;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The base is rendered at 1.5 times the pixels that cover the pane, at least 1 on each side.
    // Example: a 400 × 300 cover at ratio 2 asks for 1200 × 900.
    const QSize target(std::max(1, int(std::ceil(cover.width() * dpr * 1.5))),
                       std::max(1, int(std::ceil(cover.height() * dpr * 1.5))));
    const QRectF whole(QPointF(0, 0), QSizeF(m_source.size()));
    QPointer<ResultGallery> self(this);
    const imaging::DisplaySource source = m_source;
    art->adjusts().renderForDisplay(false, source, whole, target, [self, source](QImage base) {
        // The render is used only if the gallery still exists and its source has the same size and
        // picture, so a render for an earlier model is discarded.
        if (self && self->m_source.size() == source.size() && self->m_source.picture() == source.picture())
            self->m_after->setBase(base);
    });
}

// Asks for exactly the after pane's visible picture rectangle at the pane's pixel size. It does
// nothing without art, a source, a width, or a non-empty rectangle and target.
void ResultGallery::renderDisplay(bool throttled) {
    const ModelPtr art = ModelManager::shared().model;
    if (!art || m_source.isNull() || m_after->width() <= 0)
        return;
    const QRectF part = m_after->visibleSourceRect();
    const QSize target = m_after->pixelSize();
    if (part.isEmpty() || target.isEmpty())
        return;
    QPointer<ResultGallery> self(this);
    // part travels with the request so showDisplay can check it against the view as it stands when
    // the render arrives. displayed is emitted after every callback while the gallery exists.
    art->adjusts().renderForDisplay(throttled, m_source, part, target, [self, part](QImage render) {
        if (!self)
            return;
        self->m_after->showDisplay(render, part);
        Q_EMIT self->displayed();
    });
}

void ResultGallery::placeBadge(const QSizeF& frame) {
    // Centred on the frame, its bottom 10 points above the frame's bottom.
    const QSizeF label = m_badgeLabel->sizeThatFits();
    // The padding is 8 points across and 4 down. Example: a 60 × 16 label gives a 76 × 24 badge,
    // placed at (112, 366) in a 300 × 400 frame.
    const QSizeF badge(label.width() + 16, label.height() + 8);
    m_badge->setPosition({(frame.width() - badge.width()) / 2, frame.height() - 10 - badge.height()});
    m_badge->setSize(badge);
    m_badgeLabel->setPosition({8, 4});
    m_badgeLabel->setSize(label);
}

// The frame is laid out again only when the gallery's size changes, never for other layout passes.
void ResultGallery::layoutSubviews() {
    if (m_laidOutFor != size()) {
        m_laidOutFor = size();
        frameLayout(false);
    }
}

void ResultGallery::frameLayout(bool ratioChanged) {
    const ModelPtr art = ModelManager::shared().model;
    // With no fit the frame is zero-sized. The stack runs vertically when isColumn says the frame
    // is a column, otherwise horizontally.
    const std::optional<QSizeF> fit = STVResult::shared().fitSize(true, width(), height());
    const QSizeF frame = fit.value_or(QSizeF(0, 0));
    const bool twin = art && art->preview == STVResult::Preview::twin;
    auto apply = [this, frame, twin, ratioChanged] {
        m_content->setPosition({(width() - frame.width()) / 2, (height() - frame.height()) / 2});
        m_content->setSize(frame);
        m_stack->setPosition({0, 0});
        m_stack->setSize(frame);
        m_stack->setAxis(imaging::isColumn(frame) ? platform::StackView::Vertical
                                                  : platform::StackView::Horizontal);
        // The before pane is shown or hidden only when the ratio changes, not when the size alone
        // changes.
        if (ratioChanged)
            m_before->setVisible(twin);
        placeBadge(frame);
        m_stack->layoutIfNeeded();
    };
    // Compare is offered only in the single-pane preview.
    if (ratioChanged) {
        for (ResultImageHandle* pane : {m_before, m_after})
            pane->setCompareAvailable(!twin);
    }
    // The panes re-fit once the new layout stands (they also follow their size while it animates).
    QPointer<ResultGallery> self(this);
    auto refit = [self] {
        if (!self)
            return;
        self->m_stack->layoutIfNeeded();
        for (ResultImageHandle* pane : {self->m_before, self->m_after}) {
            pane->layoutIfNeeded();
            pane->refit();
        }
        // A hidden before pane records no rectangle, so STVResult is not left holding a stale one.
        if (!self->m_before->isVisible())
            STVResult::shared().recordVisibleRect(true, std::nullopt, self->size());
        self->renderDisplay(false);
    };
    // Ratio changes after loading animate, and the panes refit after the spring ends plus a short
    // delay; the first layout and size changes apply and refit at once.
    if (ratioChanged && didLoad()) {
        Animator::spring(kControl, apply, [refit](bool) { platform::mainQueue().asyncAfter(10, refit); });
    } else {
        apply();
        refit();
    }
}

void ResultGallery::paneReportsVisibleRect(ResultImageHandle* pane, const QRectF& rect) {
    // A hidden pane reports no rectangle even if its scroll view moved.
    const bool before = pane == m_before;
    STVResult::shared().recordVisibleRect(
        before, pane->isVisible() ? std::optional<QRectF>(rect) : std::nullopt, size());
}

void ResultGallery::paneMoverChanged(ResultImageHandle*, bool on) {
    // While either pane is in move mode, both panes hide their Move buttons and re-lay out so the
    // button column closes up.
    for (ResultImageHandle* pane : {m_before, m_after})
        pane->mover()->setVisible(!on);
    for (ResultImageHandle* pane : {m_before, m_after}) {
        pane->setNeedsLayout();
        pane->layoutIfNeeded();
    }
    // All other registered buttons dim to 0.2 and stop taking input until move mode ends; buttons
    // already destroyed are skipped.
    Animator::spring(kControl, [this, on] {
        for (const QPointer<View>& button : std::as_const(allButton))
            if (button)
                button->setOpacity(on ? 0.2 : 1);
    });
    for (const QPointer<View>& button : std::as_const(allButton))
        if (button)
            button->setUserInteractionEnabled(!on);
}

// Only the after pane gets display renders, so the before pane's settling triggers nothing.
void ResultGallery::paneViewSettled(ResultImageHandle* pane) {
    if (pane == m_after)
        renderDisplay(true);
}

} // namespace screens
