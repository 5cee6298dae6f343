/*
 * Builds the adjustment panel: a scrolling row of round adjustment items that snaps to an item and
 * selects it, and a ruler slider with a centred ruler for two-sided adjustments and a one-ended
 * ruler for the others. The row and the slider never call each other; once each has run firstDraw,
 * they talk through the notification center. Selecting an item posts its current normalized value
 * on the lead or mid switch, which positions and shows the matching ruler. Scrolling that ruler
 * posts resultAdjustChange with a position, which the row writes to STVResult for the selected
 * adjustment and shows on the item's ring and number.
 */
#include "screens/creation/ResultAdjust.h"

#include "app/state/NotificationNames.h"
#include "app/state/STVResult.h"
#include "imaging/ModelAdjustManager.h"
#include "library/Model.h"
#include "library/ModelManager.h"
#include "platform/Foundation.h"
#include "platform/NotificationCenter.h"
#include "platform/Queues.h"
#include "platform/ui/Animator.h"
#include "screens/creation/ResultIcon.h"
#include "screens/creation/ResultImageHandle.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace screens {

using imaging::ModelAdjustType;
using platform::Animator;
using platform::namedColor;

namespace {

// Duration handed to the springs that switch items and rulers.
constexpr double kControl = 0.25;

// True when there is no art under work; select and apply then do nothing.
bool noArt() {
    return !ModelManager::shared().model;
}

// The ticks of one ruler of width w: small ticks every w / count, special ticks at both ends (and at the
// centre of a centred ruler).
class RulerTicks : public platform::View {
public:
    RulerTicks(bool centred, qreal range, QQuickItem* parent)
        : platform::View(parent)
        , m_centred(centred)
        , m_range(range) {
        // Colours come from namedColor while painting, so a style change only needs a repaint.
        connect(&platform::InterfaceStyle::shared(), &platform::InterfaceStyle::changed, this,
                [this] { update(); });
    }
    void paint(QPainter* p) override {
        // The count is the range in tens, rounded and made even so the centre tick lands exactly
        // at half the range: range 250 rounds to 25, becomes 26, and centre 13 draws at 250 * 13 /
        // 26 = 125.
        int count = int(std::lround(m_range / 10));
        if (count % 2 != 0)
            ++count;
        const qreal cy = height() / 2;
        const int centre = (count - 1) / 2 + 1;
        p->setRenderHint(QPainter::Antialiasing);
        // Special ticks are taller (7 each way) and 2 wide in adaptive black; the others are 5
        // each way and 1 wide in gray.
        auto tick = [&](int i, bool special) {
            const qreal x = m_range * i / count;
            const qreal h = special ? 7 : 5;
            p->setPen(QPen(namedColor(special ? QStringLiteral("Adaptive_Black") : QStringLiteral("Gray_30")),
                           special ? 2 : 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p->drawLine(QPointF(x, cy - h), QPointF(x, cy + h));
        };
        // Inner ticks skip the centre slot of a centred ruler, so it is drawn only once, as a
        // special tick.
        for (int i = 1; i < count; ++i)
            if (!(m_centred && i == centre))
                tick(i, false);
        tick(0, true);
        tick(count, true);
        if (m_centred)
            tick(centre, true);
    }

private:
    bool m_centred;
    qreal m_range;
};

} // namespace

// ---- ResultAdjustRing

ResultAdjustRing::ResultAdjustRing(QQuickItem* parent)
    : platform::View(parent) {}

void ResultAdjustRing::setAmount(double n) {
    // Stored without clamping; paint reads it on the next repaint.
    m_n = n;
    update();
}

// 0.25 gives a quarter turn clockwise, -0.5 a half turn the other way.
double ResultAdjustRing::sweepDegrees() const {
    // A whole turn per unit of position; the sign is the direction (positive: clockwise on screen).
    return 360.0 * m_n;
}

void ResultAdjustRing::paint(QPainter* p) {
    // Just inside the item's 2-point border, which is drawn above its children: a ring on the border
    // itself would be hidden under it.
    const qreal r = width() / 2 - 3;
    // An item 56 wide gives a radius of 25; an item too small for a positive radius draws nothing.
    if (r <= 0)
        return;
    const QRectF box(width() / 2 - r, height() / 2 - r, 2 * r, 2 * r);
    QPainterPath arc;
    // Qt's angle 90 is the top of the circle, so the arc starts at twelve o'clock.
    arc.arcMoveTo(box, 90);
    // Qt's angles run counter-clockwise: a clockwise sweep on screen is a negative one.
    arc.arcTo(box, 90, -sweepDegrees());
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(namedColor(QStringLiteral("Purple")), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->drawPath(arc);
}

// ---- ResultAdjustItem

ResultAdjustItem::ResultAdjustItem(QQuickItem* parent)
    : platform::View(parent)
    , m_icon(new ResultIcon(this))
    , m_hover(new platform::View(this))
    , m_hoverFloat(new platform::Label(m_hover))
    , m_ring(new ResultAdjustRing(m_hover)) {
    setClipsToBounds(true);
    setBorderWidth(2);
    // The hover layer, holding the number and the ring, starts hidden; select shows it only on the
    // chosen item.
    m_hover->setOpacity(0);
    m_hoverFloat->setText(QStringLiteral("0"));
    m_hoverFloat->setFont(platform::appFont(QStringLiteral("Outfit-SemiBold"), 14));
    m_hoverFloat->setAlignment(Qt::AlignCenter);
    applyColours();
    connect(&platform::InterfaceStyle::shared(), &platform::InterfaceStyle::changed, this,
            &ResultAdjustItem::applyColours);
}

void ResultAdjustItem::applyColours() {
    setBorderColor(namedColor(QStringLiteral("Gray_10")));
    m_icon->setTintColor(namedColor(QStringLiteral("Adaptive_Black")));
    m_hoverFloat->setTextColor(namedColor(QStringLiteral("Purple")));
    // The ring reads its colour while painting, so it only needs a repaint.
    m_ring->update();
}

void ResultAdjustItem::setType(ModelAdjustType t) {
    type = t;
    // The object name and the icon both follow the type's raw value, the name with the prefix
    // adjust_.
    setObjectName(QStringLiteral("adjust_") + imaging::rawValue(t));
    m_icon->setName(imaging::rawValue(t));
}

void ResultAdjustItem::showPosition(double n) {
    m_ring->setAmount(n);
    // Only the number is clamped: 0.456 shows 46 and 1.3 shows 100, while the ring still gets 1.3
    // and sweeps 468 degrees.
    m_hoverFloat->setText(QString::asprintf("%.0f", std::max(-1.0, std::min(n, 1.0)) * 100));
}

void ResultAdjustItem::layoutSubviews() {
    // A corner radius of half the height turns a square item into a circle; the 28-point icon is
    // centred and the hover, ring and number fill the item.
    setCornerRadius(height() / 2);
    m_icon->setPosition({(width() - 28) / 2, (height() - 28) / 2});
    m_icon->setSize({28, 28});
    m_hover->setPosition({0, 0});
    m_hover->setSize(size());
    m_ring->setPosition({0, 0});
    m_ring->setSize(size());
    m_hoverFloat->setPosition({0, 0});
    m_hoverFloat->setSize(size());
}

// ---- ResultAdjustStack

ResultAdjustStack::ResultAdjustStack(QQuickItem* parent)
    : platform::View(parent)
    , m_scroll(new ResultPaneScroll(this))
    , m_stack(new platform::View()) {
    // The content row starts without a parent and becomes the scroll's subview; the largest zoom
    // is held at 1.
    auto* scroll = static_cast<ResultPaneScroll*>(m_scroll);
    scroll->takesTouches = true;
    scroll->setProperty("maximumZoomScale", 1.0);
    scroll->addSubview(m_stack);
    m_stack->setObjectName(QStringLiteral("adjustStack"));
    // One item per adjustment type, in the order allAdjustTypes gives.
    for (ModelAdjustType type : imaging::allAdjustTypes()) {
        auto* item = new ResultAdjustItem(m_stack);
        item->setType(type);
        m_items.append(item);
    }
    // A tap selects and centres the first item whose bounds contain the point, mapped from scene
    // coordinates.
    scroll->didTap = [this](const QPointF& scenePos) {
        for (ResultAdjustItem* item : std::as_const(m_items))
            if (item->contains(item->mapFromScene(scenePos))) {
                select(item, true);
                return;
            }
    };
    // When scrolling settles, the offset snaps to an item and that item is selected.
    scroll->didSettle = [this] { endDrag(m_scroll->contentOffset().x()); };
    // The row stops soon, and on an item: the glide's rest becomes the left edge of the item it falls in.
    scroll->setDecelerationRate(platform::FlickPhysics::FAST_DECELERATION);
    scroll->willEndDragging = [this](platform::ScrollView*, const QPointF&, QPointF* target) {
        const int i = snapIndex(target->x());
        if (i >= 0)
            target->setX(offsetFor(i));
    };
}

// Observers are registered on the first draw: slider changes go to apply, and the panel's
// appearance selects and centres the first item.
void ResultAdjustStack::firstDraw() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, notification::resultAdjustChange,
                       [this](const platform::Notification& n) { apply(n.object.toDouble()); });
    center.addObserver(this, notification::resultAdjustAppear, [this](const platform::Notification&) {
        if (!m_items.isEmpty())
            select(m_items.first(), true);
    });
}

void ResultAdjustStack::layoutSubviews() {
    const qreal w = width(), h = height();
    m_scroll->setPosition({0, 0});
    m_scroll->setSize(size());
    const qreal n = m_items.size();
    // Items are squares of side h with SPACING between them. The lead inset puts item 0 at the
    // centre when the offset is 0, and the same inset after the row lets the last item reach the
    // centre too.
    const qreal stackWidth = n * h + (n - 1) * SPACING;
    const qreal lead = w / 2 - h / 2;
    m_stack->setPosition({lead, 0});
    m_stack->setSize({stackWidth, h});
    for (int i = 0; i < m_items.size(); ++i) {
        m_items[i]->setPosition({i * (h + SPACING), 0});
        m_items[i]->setSize({h, h});
    }
    m_scroll->setContentSize({lead + stackWidth + lead, h});
}

qreal ResultAdjustStack::offsetFor(int i) const {
    // offsetFor(2) is 2 * (h + SPACING), which slides item 2 to where item 0 sits at offset 0, the
    // centre.
    return i * (height() + SPACING);
}

int ResultAdjustStack::snapIndex(qreal t) const {
    const int n = int(m_items.size());
    if (n == 0 || m_stack->width() <= 0)
        return -1;
    // The slot width is the row width over n, a little under h + SPACING, since the row has one
    // gap fewer than items.
    int i = int(t / (m_stack->width() / n)); // truncated toward zero
    // Out-of-range indexes are pulled in and then clamped: -1 becomes -2 and then 0; n becomes n -
    // 1.
    if (i < 0 || i >= n)
        i = i - 1;
    if (i < 0 || i >= n)
        i = i + 2;
    return std::clamp(i, 0, n - 1);
}

void ResultAdjustStack::endDrag(qreal t) {
    const int i = snapIndex(t);
    if (i < 0)
        return;
    // The offset is set exactly to the item's, so the item is selected without centring again.
    m_scroll->setContentOffset({offsetFor(i), 0});
    select(m_items[i], false);
}

void ResultAdjustStack::select(ResultAdjustItem* item, bool centre) {
    if (!item || !item->type || noArt())
        return;
    m_selected = item;
    const ModelAdjustType type = *item->type;
    // n is the adjustment's stored value, normalized; one-sided types send it on the lead switch
    // and the rest on the mid switch, so the slider shows the matching ruler at that value.
    const double n = ModelManager::shared().model->adjusts().adjust(type).normalizedValue();
    item->showPosition(n);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(imaging::isOneSided(type) ? notification::resultAdjustSwitchLead
                                          : notification::resultAdjustSwitchMid,
                n);
    center.post(notification::resultAdjustSwitch, imaging::rawValue(type));
    // In one spring the chosen item swaps its icon for the hover layer and every other item goes
    // back to its icon.
    Animator::spring(kControl, [this] {
        for (ResultAdjustItem* each : std::as_const(m_items)) {
            const bool chosen = each == m_selected;
            each->hover()->setOpacity(chosen ? 1 : 0);
            each->icon()->setOpacity(chosen ? 0 : 1);
        }
    });
    // Taps and the panel's appearance centre the item; endDrag has already set the offset itself.
    if (centre) {
        const int i = int(m_items.indexOf(item));
        m_scroll->setContentOffset({offsetFor(i), 0});
    }
}

void ResultAdjustStack::apply(double n) {
    // Changes are dropped when nothing is selected or no art is under work; otherwise the value is
    // written for the selected type and shown on its item.
    if (!m_selected || !m_selected->type || noArt())
        return;
    STVResult::shared().setAdjustNormalized(*m_selected->type, n);
    m_selected->showPosition(n);
}

// ---- ResultAdjustSlider

ResultAdjustSlider::ResultAdjustSlider(QQuickItem* parent)
    : platform::View(parent)
    , time(platform::secondsSince1970())
    , m_mid(new platform::ScrollView(this))
    , m_lead(new platform::ScrollView(this))
    , m_midTicks(new RulerTicks(true, MID_RANGE, nullptr))
    , m_leadTicks(new RulerTicks(false, LEAD_RANGE, nullptr))
    , m_marker(new platform::View(this)) {
    m_mid->setObjectName(QStringLiteral("scrollMid"));
    m_lead->setObjectName(QStringLiteral("scrollLead"));
    // The tick views start without a parent and become the rulers' content.
    m_mid->addSubview(m_midTicks);
    m_lead->addSubview(m_leadTicks);
    // The lead ruler starts transparent; the mid ruler shows until a switch says otherwise.
    m_lead->setOpacity(0);
    m_lead->setVisible(true);
    m_marker->setObjectName(QStringLiteral("markCenterSlider"));
    m_marker->setCornerRadius(1.25);
    m_marker->setBackgroundColor(namedColor(QStringLiteral("Sub_Yellow")));
    // Both rulers report every scroll to scrolled, which tells them apart by the flag.
    m_mid->didScroll = [this](platform::ScrollView*) { scrolled(false); };
    m_lead->didScroll = [this](platform::ScrollView*) { scrolled(true); };
}

// The lead and mid switches posted by the row pick the ruler and its position.
void ResultAdjustSlider::firstDraw() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, notification::resultAdjustSwitchLead,
                       [this](const platform::Notification& n) { showRuler(true, n.object.toDouble()); });
    center.addObserver(this, notification::resultAdjustSwitchMid,
                       [this](const platform::Notification& n) { showRuler(false, n.object.toDouble()); });
}

void ResultAdjustSlider::layoutSubviews() {
    const qreal half = m();
    for (auto [scroll, ticks, range] :
         {std::tuple{m_mid, m_midTicks, MID_RANGE}, std::tuple{m_lead, m_leadTicks, LEAD_RANGE}}) {
        // The current position is read before resizing and written back afterwards, with
        // m_snapping set so that restoring it posts no change.
        const qreal x = offset(scroll == m_lead);
        scroll->setPosition({0, 0});
        scroll->setSize(size());
        // The insets of m on both sides are part of the content here, so offsets stay at or above zero.
        ticks->setPosition({half, 0});
        ticks->setSize({range, height()});
        m_snapping = true;
        scroll->setContentSize({range + 2 * half, height()});
        scroll->setContentOffset({x + half, 0});
        m_snapping = false;
    }
    // The marker is a 2.5 by 20 bar centred at m() across, over the point of the ruler whose value
    // is shown.
    m_marker->setPosition({half - 1.25, (height() - 20) / 2});
    m_marker->setSize({2.5, 20});
}

// Lead ruler: content offset x + m from 0 to LEAD_RANGE maps to 0 to 1. Mid ruler: 0, MID_RANGE /
// 2 and MID_RANGE map to -1, 0 and 1. offsetFor is its inverse.
double ResultAdjustSlider::positionFor(bool lead, qreal x, qreal m) {
    return lead ? (x + m) / LEAD_RANGE : (x + m) / (MID_RANGE / 2) - 1;
}

qreal ResultAdjustSlider::offsetFor(bool lead, double n, qreal m) {
    return lead ? n * LEAD_RANGE - m : (n + 1) * (MID_RANGE / 2) - m;
}

// The same x that positionFor takes: the content offset less m().
qreal ResultAdjustSlider::offset(bool lead) const {
    return (lead ? m_lead : m_mid)->contentOffset().x() - m();
}

void ResultAdjustSlider::showRuler(bool lead, double n) {
    platform::ScrollView* scroll = lead ? m_lead : m_mid;
    // Positioned under m_snapping, so the jump posts no change back to the row.
    m_snapping = true;
    scroll->setContentOffset({offsetFor(lead, n, m()) + m(), 0});
    m_snapping = false;
    m_showsLead = lead;
    Animator::spring(kControl, [this, lead] {
        m_lead->setOpacity(lead ? 1 : 0);
        m_mid->setOpacity(lead ? 0 : 1);
    });
    // Only the ruler shown takes the drags.
    m_lead->setZ(lead ? 1 : 0);
    m_mid->setZ(lead ? 0 : 1);
}

void ResultAdjustSlider::scrollTo(bool lead, qreal x) {
    (lead ? m_lead : m_mid)->setContentOffset({x + m(), 0});
}

void ResultAdjustSlider::scrolled(bool lead) {
    // Scrolls are ignored while this code itself moves a ruler, before the slider has a width, and
    // within half a second of construction.
    if (m_snapping || width() <= 0)
        return;
    if (platform::secondsSince1970() - time < 0.5)
        return;
    const qreal half = m();
    const qreal range = lead ? LEAD_RANGE : MID_RANGE;
    qreal x = offset(lead);
    // The haptic is readied only while the ruler is within its range.
    if (x >= -half && x <= range - half)
        m_haptic.prepare();
    // Detents: the two ends of the lead ruler (positions 1 and 0), and the centre, far end and
    // near end of the mid ruler (0, 1 and -1).
    const QList<qreal> detents = lead ? QList<qreal>{LEAD_RANGE - half, -half}
                                      : QList<qreal>{MID_RANGE / 2 - half, MID_RANGE - half, -half};
    for (qreal d : detents) {
        // A detent catches only when within DETENT and approached, with x - previous and d - x of
        // one sign: previous 10, x 20 and d 25 give 50 and the ruler snaps to 25; moving from 30
        // to 20 gives -50 and it passes.
        if (std::abs(x - d) < DETENT && (x - previous) * (d - x) > 0) {
            m_snapping = true;
            (lead ? m_lead : m_mid)->setContentOffset({d + half, 0});
            m_snapping = false;
            x = d;
            m_haptic.impactOccurred();
            break;
        }
    }
    // A ruler bounced past its end shows the end's value, never one beyond the adjustment's range.
    platform::NotificationCenter::defaultCenter().post(
        notification::resultAdjustChange, positionFor(lead, std::clamp(x, -half, range - half), half));
    QPointer<ResultAdjustSlider> self(this);
    // previous catches up 200 ms later, so the direction test compares with where the ruler stood
    // then, not with the last event.
    platform::mainQueue().asyncAfter(200, [self, lead] {
        if (self)
            self->previous = self->offset(lead);
    });
}

} // namespace screens
