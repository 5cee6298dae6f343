/*
 * Shows a row of before/after cards for one section of the catalogue lists, which are loaded when
 * the row is made. firstDraw deletes any old cards and builds one ThemeWipe card per theme of the
 * section, each with a caption capsule and a tap that calls openCard. layoutSubviews places the
 * cards at a fixed width and fits each capsule to its caption. m_cards and m_captions run in
 * parallel, index for index. openCard passes the section's themes to STVPreview and presents the
 * preview.
 */
#include "screens/home/HomeRectangleGallery.h"

#include "app/state/STVPreview.h"
#include "catalogue/Constants.h"
#include "catalogue/Defaults.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"
#include "screens/home/HomeThemePage.h"
#include "screens/home/HomeThemePageWipe.h"

namespace screens {

HomeRectangleGallery::HomeRectangleGallery(QQuickItem* parent)
    : View(parent) {
    // All three lists are read once, here, so later catalogue changes do not reach this row.
    m_model.insert(QStringLiteral("featuredArts"), Defaults::featuredArts());
    m_model.insert(QStringLiteral("allFilters"), Defaults::allFilters());
    m_model.insert(QStringLiteral("forYou"), Defaults::forYou());
}

void HomeRectangleGallery::setSection(const QString& section) {
    if (m_section == section)
        return;
    m_section = section;
    // This call only relayouts: implicitWidth follows the new section at once, while the cards
    // themselves are rebuilt by the next firstDraw.
    layoutSubviews();
    Q_EMIT sectionChanged();
}

void HomeRectangleGallery::firstDraw() {
    // Each card is a child of this row, and its capsule and caption are children of the card, so
    // deleting a card deletes its caption too.
    for (ThemeWipe* card : std::as_const(m_cards))
        delete card;
    m_cards.clear();
    m_captions.clear(); // they went with their cards
    const auto found = m_model.constFind(m_section);
    // An unknown section gives an empty row with width 0.
    if (found == m_model.constEnd()) {
        layoutSubviews();
        return;
    }
    for (const CSImageFilterCollectionPtr& theme : *found) {
        auto* card = new ThemeWipe(this);
        // openCard reads the theme name back from this objectName.
        card->setObjectName(theme->name);
        // A theme with no sets gets empty before and after pictures.
        const CSImageFilterPtr first = theme->imageFilters.isEmpty() ? nullptr : theme->imageFilters.first();
        card->setPictures(first ? first->before : platform::AssetPicture(),
                          first ? first->after : platform::AssetPicture());
        card->setCornerRadius(cardRadius);
        card->addGestureRecognizer(new platform::TapGestureRecognizer(
            [this](platform::GestureRecognizer* g) { openCard(g->view()); }));
        // Over any picture, light or dark: white text on a translucent black capsule.
        auto* capsule = new platform::View(card);
        capsule->setObjectName(QStringLiteral("caption"));
        // Alpha 140 out of 255.
        capsule->setBackgroundColor(QColor(0, 0, 0, 140));
        // The capsule takes no touches, so a tap on the caption reaches the card.
        capsule->setUserInteractionEnabled(false);
        auto* caption = new platform::Label(capsule);
        caption->setText(Constants::displayName(theme->name));
        caption->setFont(platform::appFont(QStringLiteral("Outfit-SemiBold"), 13));
        caption->setTextColor(Qt::white);
        caption->setAlignment(int(Qt::AlignCenter));
        // A screen reader says what the card does: it opens that theme.
        platform::accessibility::setName(
            card, QStringLiteral("Theme: %1").arg(Constants::displayName(theme->name)));
        m_cards.append(card);
        // Both lists are appended together, so index i in each refers to the same card.
        m_captions.append(caption);
    }
    layoutSubviews();
}

void HomeRectangleGallery::layoutSubviews() {
    qreal x = 0;
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        ThemeWipe* card = m_cards[i];
        card->setPosition({x, 0});
        card->setSize({cardWidth, height()});
        // With cardWidth 130 and spacing 10, the cards sit at x 0, 140, 280, and so on.
        x += cardWidth + m_spacing;
        platform::Label* caption = m_captions.value(i);
        // The capsule is found as the caption's parent. Without a caption, that card's capsule is
        // not laid out.
        auto* capsule = caption ? qobject_cast<platform::View*>(caption->parentItem()) : nullptr;
        if (!capsule)
            continue;
        const qreal inset = 8;
        const QSizeF text = caption->sizeThatFits();
        // The width is the text plus 10 on each side, capped at 130 − 16 = 114. For example, text
        // 60 wide and 16 high gives a capsule 80 by 24, placed 8 above the card's foot, with
        // radius 12, which makes a full pill.
        const qreal w = std::min(cardWidth - 2 * inset, text.width() + 20);
        const qreal h = text.height() + 8;
        capsule->setPosition({inset, height() - inset - h});
        capsule->setSize({w, h});
        capsule->setCornerRadius(h / 2);
        caption->setPosition({10, 4});
        caption->setSize({w - 20, h - 8});
    }
    // The row is as wide as its section's cards, known before they are made (they are made on the first
    // drawing, which needs a size).
    const qsizetype n = m_model.value(m_section).size();
    // For example, three themes give 3 × 140 − 10 = 410.
    setImplicitWidth(n == 0 ? 0 : qreal(n) * (cardWidth + m_spacing) - m_spacing);
}

void HomeRectangleGallery::openCard(const QQuickItem* card) {
    const auto found = m_model.constFind(m_section);
    // A card without a name cannot be matched to a theme, so the tap does nothing.
    if (found == m_model.constEnd() || !card || card->objectName().isEmpty())
        return;
    STVPreview& preview = STVPreview::shared();
    // The name is set first, then the list, and only then is the preview presented, so it opens
    // with both in place.
    preview.modelName = card->objectName();
    preview.setCollections(*found);
    showcase::presentPreview(this);
}

} // namespace screens
