#include "screens/home/HomeRectangleGallery.h"

#include "app/state/STVPreview.h"
#include "catalogue/Defaults.h"
#include "platform/ui/Gestures.h"
#include "screens/home/HomeThemePage.h"
#include "screens/home/HomeThemePageWipe.h"

namespace screens {

HomeRectangleGallery::HomeRectangleGallery(QQuickItem* parent)
    : View(parent) {
    m_model.insert(QStringLiteral("featuredArts"), Defaults::featuredArts());
    m_model.insert(QStringLiteral("allFilters"), Defaults::allFilters());
    m_model.insert(QStringLiteral("forYou"), Defaults::forYou());
}

void HomeRectangleGallery::setSection(const QString& section) {
    if (m_section == section)
        return;
    m_section = section;
    layoutSubviews();
    Q_EMIT sectionChanged();
}

void HomeRectangleGallery::firstDraw() {
    for (ThemeWipe* card : std::as_const(m_cards))
        delete card;
    m_cards.clear();
    const auto found = m_model.constFind(m_section);
    if (found == m_model.constEnd()) {
        layoutSubviews();
        return;
    }
    for (const CSImageFilterCollectionPtr& theme : *found) {
        auto* card = new ThemeWipe(this);
        card->setObjectName(theme->name);
        const CSImageFilterPtr first = theme->imageFilters.isEmpty() ? nullptr : theme->imageFilters.first();
        card->setPictures(first ? first->before : platform::AssetPicture(),
                          first ? first->after : platform::AssetPicture());
        card->setCornerRadius(cardRadius);
        card->addGestureRecognizer(new platform::TapGestureRecognizer(
            [this](platform::GestureRecognizer* g) { openCard(g->view()); }));
        m_cards.append(card);
    }
    layoutSubviews();
}

void HomeRectangleGallery::layoutSubviews() {
    qreal x = 0;
    for (ThemeWipe* card : std::as_const(m_cards)) {
        card->setPosition({x, 0});
        card->setSize({cardWidth, height()});
        x += cardWidth + m_spacing;
    }
    // The row is as wide as its section's cards, known before they are made (they are made on the first
    // drawing, which needs a size).
    const qsizetype n = m_model.value(m_section).size();
    setImplicitWidth(n == 0 ? 0 : qreal(n) * (cardWidth + m_spacing) - m_spacing);
}

void HomeRectangleGallery::openCard(const QQuickItem* card) {
    const auto found = m_model.constFind(m_section);
    if (found == m_model.constEnd() || !card || card->objectName().isEmpty())
        return;
    STVPreview& preview = STVPreview::shared();
    preview.modelName = card->objectName();
    preview.setCollections(*found);
    showcase::presentPreview(this);
}

} // namespace screens
