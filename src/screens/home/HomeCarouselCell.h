// One card of the preview carousel: the theme's before/after wipe with a favourite button. The button shows
// "FavoritesOn" for a favourite theme and "FavoritesOff" otherwise (drawn as a filled or outlined heart);
// a tap toggles the favourite and bounces the button. Main thread only.
#pragma once

#include "app/state/STVPreview.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <memory>

namespace screens {

class ThemeWipe;

class HomeCarouselCell : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the carousel")
public:
    static constexpr qreal cardRadius = 16;
    static constexpr qreal buttonSide = 44;

    explicit HomeCarouselCell(QQuickItem* parent = nullptr);

    // The card's theme and the pictures of the sample set it shows (reduced to cover 512 on arrival).
    void configure(const STVPreview::CollectionPtr& theme, const platform::AssetPicture& before,
                   const platform::AssetPicture& after);

    ThemeWipe* imageV() const { return m_imageV; }
    platform::View* favB() const { return m_favB; }
    STVPreview::CollectionPtr filter() const { return m_filter.lock(); }
    // "FavoritesOn" or "FavoritesOff", as the button shows it now.
    QString favoritePictureName() const;
    // The item of the carousel this card shows, or −1 when it is in the reuse pool.
    int item = -1;

    // The favourite button's tap.
    void like();

    // The card is its picture and button: nothing of its own to draw.
    bool drawsContent() const override { return false; }

protected:
    void layoutSubviews() override;

private:
    void showFavorite();
    ThemeWipe* m_imageV;
    platform::View* m_favB;
    std::weak_ptr<STVPreview::ImageFilterCollection> m_filter;
};

} // namespace screens
