// A row of before/after cards for one catalogue section of the theme page. The layout names the section
// with `section` ("featuredArts", "allFilters" or "forYou"); an unknown or empty name gives an empty row.
// The cards are built on the first drawing, each with its theme's name on a dark capsule at its foot (a
// before/after picture alone does not say which theme it is); a tap on one opens the preview on the row's
// themes, centred on the tapped theme. Its width is the row's content width (implicitWidth); the layout
// scrolls it.
#pragma once

#include "catalogue/CSImageFilterCollection.h"
#include "platform/ui/View.h"
#include "platform/ui/Widgets.h"

#include <QHash>

namespace screens {

class ThemeWipe;

class HomeRectangleGallery : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged FINAL)
    Q_PROPERTY(qreal spacing MEMBER m_spacing NOTIFY sectionChanged FINAL)

public:
    static constexpr qreal cardWidth = 130;
    static constexpr qreal cardRadius = 14;

    explicit HomeRectangleGallery(QQuickItem* parent = nullptr);

    QString section() const { return m_section; }
    void setSection(const QString& section);

    // The section lists by key, taken from the catalogue when the row is made.
    const QHash<QString, CSImageFilterCollectionList>& model() const { return m_model; }
    const QList<ThemeWipe*>& cards() const { return m_cards; }
    // The name label of each card, in card order.
    const QList<platform::Label*>& captions() const { return m_captions; }

    // What a tap on a card does (the card's objectName is its theme's name).
    void openCard(const QQuickItem* card);

Q_SIGNALS:
    void sectionChanged();

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    QHash<QString, CSImageFilterCollectionList> m_model;
    QString m_section;
    QList<ThemeWipe*> m_cards;
    QList<platform::Label*> m_captions;
    qreal m_spacing = 10;
};

} // namespace screens
