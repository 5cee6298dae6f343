/*
 * Keeps the favourites strip in step with the favourites list. Every "favorites.number.change"
 * post runs reloadCol. It re-reads the list, shows or hides the strip, and rebuilds one cell per
 * favourite. layoutSubviews then lines the cells up and sets the strip's implicit width. A tap on
 * a cell opens the preview on the whole favourites list, starting at that cell's theme.
 */
#include "screens/home/FavoritePin.h"

#include "app/state/NotificationNames.h"
#include "app/state/STVPreview.h"
#include "catalogue/Favorites.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Gestures.h"
#include "screens/home/FavoritePinCell.h"
#include "screens/home/HomeThemePage.h"

namespace screens {

FavoritePin::FavoritePin(QQuickItem* parent)
    : View(parent) {
    setClipsToBounds(false);
    // Registered once here and removed in the destructor, so no post reaches a destroyed strip.
    platform::NotificationCenter::defaultCenter().addObserver(this, notification::favoritesNumberChange,
                                                              [this](const auto&) { reloadCol(); });
    reloadCol();
}

FavoritePin::~FavoritePin() {
    platform::NotificationCenter::defaultCenter().removeObservers(this);
}

QSizeF FavoritePin::itemSize() const {
    // A strip 80 high gives items 65 × 80.
    return {height() * 13 / 16, height()};
}

void FavoritePin::firstDraw() {
    // The favourites were read when the strip was made and follow every change since: nothing to re-read.
    layoutSubviews();
}

void FavoritePin::reloadCol() {
    m_themes = favoriteThemes();
    const bool shown = !m_themes.isEmpty();
    setVisible(shown);
    if (shown != m_shown) {
        m_shown = shown;
        Q_EMIT shownChanged();
    }
    // Cells are few (one per favourite); each reload makes them afresh.
    for (FavoritePinCell* cell : std::as_const(m_cells))
        cell->deleteLater();
    // Unparenting takes the old cells off screen at once, while deleteLater frees them after the
    // current event.
    for (FavoritePinCell* cell : std::as_const(m_cells))
        cell->setParentItem(nullptr);
    m_cells.clear();
    for (int r = 0; r < m_themes.size(); ++r) {
        auto* cell = new FavoritePinCell(this);
        cell->configure(m_themes[r], this);
        cell->addGestureRecognizer(new platform::TapGestureRecognizer(
            [this, cell](platform::GestureRecognizer*) { didSelectItem(int(m_cells.indexOf(cell))); }));
        m_cells.append(cell);
    }
    ++m_reloads;
    layoutSubviews();
    Q_EMIT reloaded();
}

void FavoritePin::didSelectItem(int r) {
    // Out-of-range rows are ignored.
    if (r < 0 || r >= m_themes.size())
        return;
    STVPreview& preview = STVPreview::shared();
    preview.modelName = m_themes[r]->name;
    preview.setCollections(m_themes);
    showcase::presentPreview(this);
}

void FavoritePin::layoutSubviews() {
    const QSizeF item = itemSize();
    qreal x = 0;
    for (FavoritePinCell* cell : std::as_const(m_cells)) {
        cell->setPosition({x, 0});
        cell->setSize(item);
        x += item.width() + m_spacing;
    }
    // At least one point wide while it has favourites, so that its first drawing can happen.
    setImplicitWidth(m_cells.isEmpty() ? 0 : std::max<qreal>(1, x - m_spacing));
}

} // namespace screens
