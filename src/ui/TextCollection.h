// The chip list: a horizontally scrolling row of rounded text chips with optional icons, one of which is
// selected (single mode). Main thread only.
#pragma once

#include "platform/ui/Widgets.h"

#include <QPointer>

#include <optional>

namespace platform {
class GestureRecognizer;
}

namespace ui {

class TextCollectionDelegate {
public:
    virtual ~TextCollectionDelegate() = default;
    // Single mode: a chip was selected.
    virtual void textCollectionDidSelect(int row) = 0;
    // Multiple mode: a chip was tapped while selecting is off.
    virtual void textCollectionDidTapUnselectable(int row) = 0;
    // Multiple mode: the selection changed.
    virtual void textCollectionDidChangeSelection(const QList<int>& rows) = 0;
};

class TextCollectionCell : public platform::View {
    Q_OBJECT
public:
    explicit TextCollectionCell(QQuickItem* parent = nullptr);
    platform::View* bigView() const { return m_bigView; }
    platform::StackView* stackView() const { return m_stackView; }
    platform::Label* label() const { return m_label; }
    platform::ImageView* leftIcon() const { return m_leftIcon; }
    platform::ImageView* rightIcon() const { return m_rightIcon; }
    platform::View* removeButton() const { return m_removeButton; }
    // Puts the chip list's label for this row into the cell.
    void setLabel(platform::Label* label);
    void setIcon(const QImage& icon);
    void setIconColor(const QColor& color);
    // Shows or hides the two icons; animated with a spring and a fade when `animated`.
    void showIcons(bool left, bool right, bool animated);
    bool leftIconShown() const { return m_leftShown; }
    bool rightIconShown() const { return m_rightShown; }

protected:
    void layoutSubviews() override;

private:
    void applyIconWidths();
    platform::View* m_bigView;
    platform::StackView* m_stackView;
    platform::View* m_removeButton;
    platform::Label* m_label = nullptr;
    platform::ImageView* m_leftIcon;
    platform::ImageView* m_rightIcon;
    platform::View* m_spaceLeftIcon;
    platform::View* m_spaceRightIcon;
    bool m_leftShown = false;
    bool m_rightShown = false;
};

// The inner scrolling row: it also takes touches on its chips where they lie outside its own bounds.
class TextCollectionView : public platform::ScrollView {
    Q_OBJECT
public:
    using platform::ScrollView::ScrollView;
    bool pointInside(const QPointF& point) const override;
};

class TextCollection : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList items READ items WRITE setTexts NOTIFY itemsChanged FINAL)
    Q_PROPERTY(int singleIndex READ singleIndex WRITE setSingleIndex NOTIFY selectionChanged FINAL)
    Q_PROPERTY(bool canSelect MEMBER canSelect FINAL)
    Q_PROPERTY(bool hasIconPositiveOnly MEMBER hasIconPositiveOnly FINAL)
    Q_PROPERTY(bool hasLeftIcon MEMBER hasLeftIcon FINAL)
    Q_PROPERTY(bool hasRightIcon MEMBER hasRightIcon FINAL)
    Q_PROPERTY(double cellWidth MEMBER cellWidth FINAL)
    Q_PROPERTY(double rowHeight READ rowHeight WRITE setRowHeight FINAL)
    Q_PROPERTY(double strokeWidth MEMBER strokeWidth FINAL)
    Q_PROPERTY(double cellHugSpace MEMBER cellHugSpace FINAL)
    Q_PROPERTY(double cellCornerRadius MEMBER cellCornerRadius FINAL)
    Q_PROPERTY(double minimumLineSpacing MEMBER minimumLineSpacing FINAL)
    Q_PROPERTY(QColor itemColorPositive MEMBER itemColorPositive FINAL)
    Q_PROPERTY(QColor itemColorNegative MEMBER itemColorNegative FINAL)
    Q_PROPERTY(QColor tintColorPositive MEMBER tintColorPositive FINAL)
    Q_PROPERTY(QColor tintColorNegative MEMBER tintColorNegative FINAL)
    Q_PROPERTY(QColor strokeColorPositive MEMBER strokeColorPositive FINAL)
    Q_PROPERTY(QColor strokeColorNegative MEMBER strokeColorNegative FINAL)
    Q_PROPERTY(QFont font MEMBER font FINAL)
    Q_PROPERTY(QPointF insetTL READ insetTL WRITE setInsetTL FINAL)
    Q_PROPERTY(QPointF insetRB READ insetRB WRITE setInsetRB FINAL)

public:
    enum class CollectionMode { sort, multiple, single };
    enum class CollectionPickStyle { split, highlight, stroke };

    explicit TextCollection(QQuickItem* parent = nullptr);

    QStringList items() const { return m_items; }
    void setTexts(const QStringList& texts) { setItems(texts, {}, {}); }
    void setItems(const QStringList& texts, const QList<QImage>& icons,
                  const QList<std::optional<QFont>>& fonts);
    void setMode(CollectionMode mode, CollectionPickStyle style, int single, const QList<int>& multiple);
    int singleIndex() const { return m_singleIndex; }
    // Stores the selection and tells the delegate (when there is one).
    void setSingleIndex(int row);
    void setDelegate(TextCollectionDelegate* delegate) { m_delegate = delegate; }

    double rowHeight() const { return m_height; }
    void setRowHeight(double h);
    QPointF insetTL() const { return m_insetTL; }
    void setInsetTL(const QPointF& inset);
    QPointF insetRB() const { return m_insetRB; }
    void setInsetRB(const QPointF& inset);

    const QList<platform::Label*>& labelItems() const { return m_labelItems; }
    const QList<QImage>& iconItems() const { return m_iconItems; }
    const QList<TextCollectionCell*>& cells() const { return m_cells; }
    TextCollectionView* collectionView() const { return m_collectionView; }
    platform::View* selecterView() const { return m_selecterView; }
    QSizeF sizeForItem(int row) const;
    void selectSingleCellWithG(platform::GestureRecognizer* g);

    // Look settings (inspectable).
    bool canSelect = true;
    bool hasIconPositiveOnly = false;
    bool hasLeftIcon = false;
    bool hasRightIcon = false;
    double cellWidth = -1;
    double strokeWidth = 2;
    double cellHugSpace = 20;
    double cellCornerRadius = -1;
    double minimumLineSpacing = 8;
    QColor strokeColorPositive;
    QColor strokeColorNegative = QColor(142, 142, 147);
    QColor itemColorPositive;
    QColor itemColorNegative = QColor(142, 142, 147);
    QColor tintColorPositive; // invalid: the default label colour
    QColor tintColorNegative;
    QFont font;

Q_SIGNALS:
    void itemsChanged();
    void selectionChanged();

protected:
    void firstDraw() override;
    void layoutSubviews() override;

private:
    // Rebuilds the cells; safe from inside a cell's own gesture (the old cells are freed later).
    void reloadData();
    static void retire(QQuickItem* item);
    void styleCell(int row, bool selected, bool animated);
    void moveMarker(int row);
    QColor labelColor(bool selected) const;
    double cornerRadius() const { return cellCornerRadius > 0 ? cellCornerRadius : m_height / 2; }

    QStringList m_items;
    QList<platform::Label*> m_labelItems;
    QList<QImage> m_iconItems;
    QList<std::optional<QFont>> m_fontItems;
    TextCollectionView* m_collectionView;
    QList<TextCollectionCell*> m_cells;
    CollectionMode m_mode = CollectionMode::sort;
    CollectionPickStyle m_style = CollectionPickStyle::split;
    TextCollectionDelegate* m_delegate = nullptr;
    QList<int> m_multipleIndex;
    int m_singleIndex = 1;
    platform::View* m_selecterView;
    double m_beginLead = 0;
    double m_beginOffsetX = 0;
    QPointF m_insetTL;
    QPointF m_insetRB;
    double m_insetLeft = 20;
    double m_insetRight = 20;
    double m_height = 27;
};

// The "SC-check" picture: a check mark on transparent ground, drawn as a template (tinted by its view).
QImage checkImage(int size);

} // namespace ui
