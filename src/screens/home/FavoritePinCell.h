// One favourite of the favourites strip: the theme's plain picture, the display name of its first sample
// set, on the theme's own colour (the named colour "<theme name>_", none when the palette lacks it).
#pragma once

#include "catalogue/CSImageFilterCollection.h"
#include "platform/ui/Widgets.h"

#include <QPointer>

namespace screens {

class ThemeWipe;

class FavoritePinCell : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the favourites strip")
public:
    explicit FavoritePinCell(QQuickItem* parent = nullptr);

    void configure(const CSImageFilterCollectionPtr& theme, QQuickItem* col);
    CSImageFilterCollectionPtr theme() const { return m_theme; }

    ThemeWipe* image() const { return m_image; }
    platform::Label* label() const { return m_label; }
    platform::View* back() const { return m_back; }
    QQuickItem* col() const { return m_col; }

    // The colour named after the theme ("<name>_") in the appearance, or none.
    static std::optional<QColor> themeColor(const QString& themeName, bool dark);

protected:
    void layoutSubviews() override;

private:
    void applyColors();
    CSImageFilterCollectionPtr m_theme;
    platform::View* m_back;
    ThemeWipe* m_image;
    platform::Label* m_label;
    QPointer<QQuickItem> m_col;
};

} // namespace screens
