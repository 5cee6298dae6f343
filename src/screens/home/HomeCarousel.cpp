/*
 * Shows the preview themes as a horizontal strip of cards over a long run of item indexes, each
 * index t showing theme t % n and the strip opening near item 500 on the current theme. The
 * content offset drives everything: tile recycles cells between a visible map and a pool, places
 * them, and updateCards scales each card by its distance from the centre and makes the centred one
 * current, posting a change notification. Drags, whether pressed on the carousel or taken over
 * from a card through the child event filter, track their speed, and on release animate to the
 * nearest card. Wheel input and step move one card at a time, and a filter-change notification
 * reconfigures the visible cards.
 */
#include "screens/home/HomeCarousel.h"

#include "app/state/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animator.h"
#include "screens/home/HomeCarouselCell.h"
#include "screens/home/HomeThemePageWipe.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QStyleHints>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace screens {

namespace {
// The fast deceleration of a released drag: the content runs on for about a tenth of a second of its speed.
constexpr qreal kDecelerationSeconds = 0.099;
// The fastest fling a finger gives, in points a second. Moves that reach the carousel in one burst (after the
// event loop was held up) measure as a speed no finger has: it flung the carousel hundreds of cards on, past
// its last card, where it came to rest on no card at all and the theme named was the one before the swipe.
constexpr qreal kFastestFling = 8000;
// The length of a snap in milliseconds; animateTo multiplies it by Animator::timeScale, and a zero
// scale jumps straight there.
constexpr int kSnapMilliseconds = 300;
} // namespace

HomeCarousel::HomeCarousel(QQuickItem* parent)
    : View(parent) {
    STVPreview& preview = STVPreview::shared();
    m_cols = preview.collections;
    m_currentIndex = preview.currentIndex().value_or(0);
    setClipsToBounds(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    // Lets drags that start on a card reach childMouseEventFilter before the card handles them.
    setFiltersChildMouseEvents(true);
    platform::NotificationCenter::defaultCenter().addObserver(this, notification::homePreviewColFilterChange,
                                                              [this](const auto&) { reloadData(); });
}

HomeCarousel::~HomeCarousel() {
    // Stops the observer added in the constructor, whose handler captures this, from running after
    // destruction.
    platform::NotificationCenter::defaultCenter().removeObservers(this);
}

qreal HomeCarousel::itemX(int t) const {
    // The left edge of item t in content coordinates: for a card 200 wide and a spacing of 10,
    // item 3 is at 630.
    return t * (cardWidth() + m_spacing);
}

int HomeCarousel::startItem() const {
    const int n = int(m_cols.size());
    if (n == 0)
        return 0;
    // Starts near item 500 on a card of the current theme: with 3 themes, lround(166.67) is 167,
    // and 167 × 3 = 501, so theme 1 opens on item 502, and 502 % 3 = 1.
    return int(std::lround(500.0 / n)) * n + m_currentIndex;
}

void HomeCarousel::setContentOffsetX(qreal x) {
    // An unchanged offset neither retiles nor emits scrolled.
    if (m_offset == x)
        return;
    m_offset = x;
    tile();
    Q_EMIT scrolled();
}

void HomeCarousel::scrollToItem(int t, bool animated) {
    // Centres item t: with a card 200 wide, a spacing of 10 and a width of 400, item 3 gives 630 +
    // 100 - 200 = 530.
    const qreal x = itemX(t) + cardWidth() / 2 - width() / 2;
    if (animated)
        animateTo(x);
    else
        setContentOffsetX(x);
}

qreal HomeCarousel::restingOffset(qreal proposed) const {
    const qreal h = cardWidth(), sp = m_spacing, W = width();
    // Always on a card: never before the first or after the last.
    const qreal k =
        std::clamp<qreal>(std::round((proposed + W / 2 - h / 2 + sp / 2) / (sp + h)), 0, itemCount - 1);
    return k * (sp + h) + h / 2 - W / 2;
}

int HomeCarousel::centredItem() const {
    const qreal h = cardWidth();
    return int(std::round((m_offset + width() / 2 - h / 2) / (h + m_spacing)));
}

HomeCarouselCell* HomeCarousel::cardForItem(int t) const {
    return m_visible.value(t, nullptr);
}

QList<HomeCarouselCell*> HomeCarousel::visibleCards() const {
    return m_visible.values();
}

void HomeCarousel::firstDraw() {
    scrollToItem(startItem(), false);
    tile();
}

void HomeCarousel::layoutSubviews() {
    tile();
}

void HomeCarousel::configure(HomeCarouselCell* cell, int t) {
    const int n = int(m_cols.size());
    const STVPreview::CollectionPtr& theme = m_cols[t % n];
    // A theme with no filter at its index gets empty before and after pictures.
    const CSImageFilterPtr set = theme->imageFilters.value(theme->index);
    cell->configure(theme, set ? set->before : platform::AssetPicture(),
                    set ? set->after : platform::AssetPicture());
}

void HomeCarousel::tile() {
    const int n = int(m_cols.size());
    if (n == 0 || width() <= 0 || height() <= 0)
        return;
    const qreal h = cardWidth();
    // The items overlapping the screen: an offset of 530 and a width of 400 with a 210 stride
    // gives items 2 to 4, clamped to the item range.
    const int first = std::max(0, int(std::floor(m_offset / (h + m_spacing))));
    const int last = std::min(itemCount - 1, int(std::floor((m_offset + width()) / (h + m_spacing))));
    // Cards that left the screen go back to the pool.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (it.key() < first || it.key() > last) {
            it.value()->setVisible(false);
            it.value()->item = -1;
            m_pool.append(it.value());
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    for (int t = first; t <= last; ++t) {
        if (m_visible.contains(t))
            continue;
        // Cells are reused from the pool before a new one is made, so only about a screenful of
        // cells ever exists.
        HomeCarouselCell* cell = m_pool.isEmpty() ? new HomeCarouselCell(this) : m_pool.takeLast();
        cell->setVisible(true);
        cell->item = t;
        m_visible.insert(t, cell);
        // The cards next to the opening one start slightly smaller and keep it.
        for (int side : {499, 501})
            if (HomeCarouselCell* c = m_visible.value(side, nullptr))
                c->imageV()->setViewTransform(platform::ViewTransform::scale(0.9));
        configure(cell, t);
    }
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it) {
        // Every visible card is repositioned on each tile, since the offset moves them all.
        it.value()->setPosition({itemX(it.key()) - m_offset, 0});
        it.value()->setSize({h, height()});
    }
    updateCards();
}

void HomeCarousel::updateCards() {
    const int n = int(m_cols.size());
    if (n == 0)
        return;
    const qreal h = cardWidth();
    const qreal centre = width() / 2 + m_offset;
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it) {
        const int t = it.key();
        const qreal d = std::abs(itemX(t) + h / 2 - centre);
        // The scale runs from 1.0 on the centre down to 0.79 (0.7 + 0.3 × 0.3) at 0.7 of a card's
        // width away or more.
        const qreal s = 0.7 + 0.3 * (1 - std::min(d / h, 0.7));
        it.value()->setViewTransform(platform::ViewTransform::scale(s));
        // A card within half a card's width of the centre becomes current only when its theme
        // differs, so the shared model name, the signal and the notification fire once per change.
        if (d < h / 2 && t % n != m_currentIndex) {
            m_currentIndex = t % n;
            STVPreview::shared().modelName = m_cols[m_currentIndex]->name;
            Q_EMIT currentChanged();
            platform::NotificationCenter::defaultCenter().post(notification::homePreviewColChange);
        }
    }
}

void HomeCarousel::reloadData() {
    // Only visible cells are reconfigured; others are configured when tile brings them on screen.
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it)
        configure(it.value(), it.key());
}

void HomeCarousel::step(int direction) {
    const int target = std::clamp(centredItem() + (direction < 0 ? -1 : 1), 0, itemCount - 1);
    scrollToItem(target, true);
}

void HomeCarousel::animateTo(qreal x) {
    // The animation is made once and reused; each value it produces goes through
    // setContentOffsetX, so cards are tiled and scaled as it runs.
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { setContentOffsetX(v.toReal()); });
    }
    m_animation->stop();
    const int duration = int(kSnapMilliseconds * platform::Animator::timeScale());
    if (duration <= 0) {
        setContentOffsetX(x);
        return;
    }
    m_animation->setDuration(duration);
    m_animation->setStartValue(m_offset);
    m_animation->setEndValue(x);
    m_animation->start();
}

void HomeCarousel::mousePressEvent(QMouseEvent* event) {
    if (m_animation)
        m_animation->stop();
    m_pressed = true;
    m_dragging = false;
    m_pressScene = event->scenePosition();
    m_pressOffset = m_offset;
    m_lastX = event->scenePosition().x();
    m_velocity = 0;
    m_samples.clear();
    m_moveTimer.start();
    event->accept();
}

void HomeCarousel::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed)
        return;
    const qreal x = event->scenePosition().x();
    // Movement within the platform's drag distance leaves the press as a tap.
    if (!m_dragging && std::abs(x - m_pressScene.x()) > QGuiApplication::styleHints()->startDragDistance())
        m_dragging = true;
    if (!m_dragging)
        return;
    // The speed over the last tenth of a second of the drag.
    const qint64 now = m_moveTimer.nsecsElapsed();
    m_samples.append({now, x});
    // Samples older than a tenth of a second are dropped, but two are always kept so a speed can
    // be measured.
    while (m_samples.size() > 2 && now - m_samples.first().first > 100'000'000)
        m_samples.removeFirst();
    const qint64 span = now - m_samples.first().first;
    // Points a second, positive when the finger moves left: from x 300 to 200 over 50 ms gives
    // (300 - 200) × 1e9 / 5e7 = 2000.
    m_velocity = span > 0 ? (m_samples.first().second - x) * 1e9 / qreal(span) : 0;
    m_lastX = x;
    // The offset follows the finger one for one from where it was at the press.
    setContentOffsetX(m_pressOffset - (x - m_pressScene.x()));
}

void HomeCarousel::mouseReleaseEvent(QMouseEvent*) {
    endDrag();
}

void HomeCarousel::mouseUngrabEvent() {
    // Losing the mouse to another item ends the drag like a release, so the strip still settles on
    // a card.
    endDrag();
}

void HomeCarousel::endDrag() {
    if (!m_pressed)
        return;
    m_pressed = false;
    if (!m_dragging)
        return;
    m_dragging = false;
    // A finger that stopped before lifting leaves no speed.
    const bool stopped =
        m_samples.isEmpty() || m_moveTimer.nsecsElapsed() - m_samples.last().first > 100'000'000;
    const qreal velocity = stopped ? 0 : std::clamp(m_velocity, -kFastestFling, kFastestFling);
    m_samples.clear();
    // The release is projected forward before snapping: 2000 points a second carries about 198
    // points on, then restingOffset picks the nearest card.
    animateTo(restingOffset(m_offset + velocity * kDecelerationSeconds));
}

bool HomeCarousel::childMouseEventFilter(QQuickItem* item, QEvent* event) {
    Q_UNUSED(item);
    // A drag that starts on a card (or its button) belongs to the carousel once it moves far enough.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_animation)
            m_animation->stop();
        m_pressed = true;
        m_dragging = false;
        m_pressScene = me->scenePosition();
        m_pressOffset = m_offset;
        m_lastX = me->scenePosition().x();
        m_velocity = 0;
        m_samples.clear();
        m_moveTimer.start();
        // The card still receives the press, so a tap on it or its button works as usual.
        return false;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_pressed && !m_dragging &&
            std::abs(me->scenePosition().x() - m_pressScene.x()) >
                QGuiApplication::styleHints()->startDragDistance()) {
            // Past the drag distance the carousel takes the mouse, moves the strip at once and
            // swallows this move from the card.
            grabMouse();
            m_dragging = true;
            mouseMoveEvent(me);
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        // A release without a drag clears the press here and goes on to the card.
        if (!m_dragging)
            m_pressed = false;
        return false;
    default:
        return false;
    }
}

void HomeCarousel::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // Pixel deltas are preferred, otherwise the angle delta halved, so a standard 120-unit notch
    // counts 60; the horizontal part is used unless it is zero.
    const qreal dx = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                      : (angle.x() != 0 ? angle.x() : angle.y()) / 2.0;
    // A wheel notch (or a trackpad's worth of a card's width in small steps) moves one card.
    m_wheel += dx;
    if (std::abs(m_wheel) >= 60) {
        // Positive accumulated input steps back one card, negative steps forward, and the total
        // restarts from zero.
        step(m_wheel > 0 ? -1 : 1);
        m_wheel = 0;
    }
}

} // namespace screens
