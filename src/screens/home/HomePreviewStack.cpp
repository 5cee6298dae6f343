/*
 * Builds and keeps a horizontal strip of square ThemeWipe items, one per sample set of
 * STVPreview's current collection. firstDraw rebuilds the items from each set's before picture,
 * lets the base attach taps, and subscribes modelChange to homePreviewColChange. A tap reaches
 * switchTypeWithG, which sets m_isAnimate, restyles the items through showChosen, stores the
 * collection's index and posts homePreviewColFilterChange. m_isAnimate is cleared when an item's
 * cross-dissolve completes, and modelChange does not restart a choice while it is set.
 * layoutSubviews places the visible items as squares as tall as the strip.
 */
#include "screens/home/HomePreviewStack.h"

#include "app/state/NotificationNames.h"
#include "app/state/STVPreview.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "screens/home/HomeThemePageWipe.h"

#include <QPointer>

namespace screens {

HomePreviewStack::HomePreviewStack(QQuickItem* parent)
    : UIStackViewHighlight(parent) {
    setSpacing(10);
    // Each appearance change fetches the named colour again and sets it on every item, so the
    // borders follow the new appearance.
    connect(&platform::InterfaceStyle::shared(), &platform::InterfaceStyle::changed, this, [this] {
        for (ThemeWipe* item : items())
            item->setBorderColor(platform::namedColor(QStringLiteral("Adaptive_Black")));
    });
}

HomePreviewStack::~HomePreviewStack() {
    // The observer that firstDraw adds captures this, so it is removed here and the center cannot
    // call modelChange on a destroyed strip.
    platform::NotificationCenter::defaultCenter().removeObservers(this);
}

QList<ThemeWipe*> HomePreviewStack::items() const {
    QList<ThemeWipe*> out;
    // switchTypeWithG finds its index in arrangedSubviews, but showChosen indexes this list. The
    // two agree because the strip holds only ThemeWipe items, as firstDraw builds it.
    for (QQuickItem* item : arrangedSubviews())
        if (auto* wipe = qobject_cast<ThemeWipe*>(item))
            out << wipe;
    return out;
}

bool HomePreviewStack::hidesLastOnBuild(const QString& name) {
    // The list is built on the first call and reused after that. Matching is exact and
    // case-sensitive.
    static const QStringList names{QStringLiteral("Yukata"), QStringLiteral("Suit"),
                                   QStringLiteral("Soldier"), QStringLiteral("2077")};
    return names.contains(name);
}

bool HomePreviewStack::hidesLastOnChange(const QString& name) {
    static const QStringList names{QStringLiteral("Yukata"), QStringLiteral("Suit"),
                                   QStringLiteral("Soldier")};
    return names.contains(name);
}

void HomePreviewStack::setAnimate(bool on) {
    // No signal is sent when the value does not change.
    if (m_isAnimate == on)
        return;
    m_isAnimate = on;
    Q_EMIT animateChanged();
}

void HomePreviewStack::firstDraw() {
    // The old items are deleted through a copy of the list, so a rebuild never keeps items from a
    // former collection.
    const auto old = arrangedSubviews();
    for (QQuickItem* item : old)
        delete item;
    const STVPreview::CollectionPtr c = STVPreview::shared().currentCollection();
    // With no current collection the strip stays empty, because the old items are already gone.
    if (!c)
        return;
    for (int i = 0; i < c->imageFilters.size(); ++i) {
        auto* item = new ThemeWipe();
        item->setObjectName(QStringLiteral("sample%1").arg(i));
        item->setContentMode(2);
        item->setBorderColor(platform::namedColor(QStringLiteral("Adaptive_Black")));
        item->setCornerRadius(8);
        // Every item starts on its before picture; only showChosen switches one item to its after
        // picture.
        item->setStill(c->imageFilters[i]->before);
        addArrangedSubview(item);
    }
    const auto built = items();
    // The last item is hidden before the base's firstDraw and the layout run, so a hidden item
    // never takes space.
    if (!built.isEmpty())
        built.last()->setVisible(!hidesLastOnBuild(c->name));
    // The base attaches one tap per item and chooses the first as if it had been tapped.
    UIStackViewHighlight::firstDraw();
    // The subscription is added each time firstDraw runs.
    platform::NotificationCenter::defaultCenter().addObserver(this, notification::homePreviewColChange,
                                                              [this](const auto&) { modelChange(); });
    layoutSubviews();
}

void HomePreviewStack::layoutSubviews() {
    // The side of each square is the strip's height. For example, with height 60, spacing 10 and
    // three visible items, the items sit at x 0, 70 and 140. The loop ends with x at 210, so the
    // width is 200.
    const qreal side = height();
    qreal x = 0;
    for (ThemeWipe* item : items()) {
        if (!item->isVisible())
            continue;
        item->setPosition({x, 0});
        item->setSize({side, side});
        x += side + spacing();
    }
    // With no visible item x stays 0, so the width is 0 and not minus the spacing.
    setImplicitWidth(x > 0 ? x - spacing() : 0);
}

void HomePreviewStack::showChosen(int chosen) {
    const STVPreview::CollectionPtr c = STVPreview::shared().currentCollection();
    if (!c)
        return;
    const QList<ThemeWipe*> list = items();
    // The completion may run after the strip is destroyed, so it checks a guarded pointer.
    QPointer<HomePreviewStack> self(this);
    for (int i = 0; i < list.size(); ++i) {
        ThemeWipe* item = list[i];
        const bool tapped = i == chosen;
        platform::Animator::spring(0.25, [item, tapped] { item->setBorderWidth(tapped ? chosenBorder : 0); });
        // value(i) gives a null pointer when the collection has fewer sets than there are items,
        // and that item then gets an empty picture.
        const CSImageFilterPtr set = c->imageFilters.value(i);
        // The item's picture cross-dissolves as it arrives; the strip counts as animating until then.
        item->setStill(set ? (tapped ? set->after : set->before) : platform::AssetPicture());
        // The first cross-dissolve to complete clears m_isAnimate for the whole strip.
        platform::Animator::transitionCrossDissolve(item, 0.25, {}, [self](bool) {
            if (self)
                self->setAnimate(false);
        });
    }
}

void HomePreviewStack::switchTypeWithG(platform::GestureRecognizer* g) {
    const STVPreview::CollectionPtr c = STVPreview::shared().currentCollection();
    if (!c || !g || !g->view())
        return;
    const int i = int(arrangedSubviews().indexOf(g->view()));
    // The gesture's view is not one of the strip's subviews.
    if (i < 0)
        return;
    // The strip is marked as animating before the restyle, so a modelChange arriving during the
    // cross-dissolve leaves the choice alone.
    setAnimate(true);
    showChosen(i);
    c->index = i;
    platform::NotificationCenter::defaultCenter().post(notification::homePreviewColFilterChange);
}

void HomePreviewStack::modelChange() {
    const STVPreview::CollectionPtr c = STVPreview::shared().currentCollection();
    if (!c)
        return;
    const QList<ThemeWipe*> list = items();
    // The loop is bounded by both sizes, so sets without items and items without sets are left
    // untouched.
    for (int i = 0; i < c->imageFilters.size() && i < list.size(); ++i)
        list[i]->setStill(c->imageFilters[i]->before);
    const int chosen = c->index;
    if (chosen >= 0 && chosen < list.size()) {
        // While a choice is animating, modelChange returns here, so the last item's visibility and
        // the layout stay as they were.
        if (m_isAnimate)
            return;
        setAnimate(true);
        showChosen(chosen);
    }
    if (!list.isEmpty()) {
        // This uses the change list rather than the build list. The relayout then closes up the
        // visible items.
        list.last()->setVisible(!hidesLastOnChange(c->name));
        layoutSubviews();
    }
}

} // namespace screens
