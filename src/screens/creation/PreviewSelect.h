// The result screen's art picker: a strip of the current album's arts, the art under work wide (its own
// aspect at 48 points high, plus 24) and the others narrow (32 × 48). Choosing one makes it the art under
// work with its pictures loaded (the previous one's unloaded) and posts "STV.result.model.set".
//
// Cells exist only around what the strip shows (an album may hold thousands of arts), so a cell's picture is
// asked for when it comes near the strip's window, as a collection view asks for its visible cells.
//
// Main thread only; cell pictures come from the arts' preview files, made or read on the global queue.
#pragma once

#include "library/Model.h"
#include "platform/ui/Widgets.h"

#include <QHash>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace screens {

class PreviewSelectCell : public platform::View {
    Q_OBJECT
public:
    explicit PreviewSelectCell(QQuickItem* parent = nullptr);
    platform::ImageView* imgV() const { return m_imgV; }
    // Shows the art's picture (the output when loaded, else its preview picture, arriving later).
    void show(const ModelPtr& art);
    ModelPtr art() const { return m_art.lock(); }

protected:
    void layoutSubviews() override;

private:
    platform::ImageView* m_imgV;
    std::weak_ptr<Model> m_art;
};

class PreviewSelect : public platform::View {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectionChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY selectionChanged FINAL)

public:
    static constexpr double ITEM_HEIGHT = 48;
    static constexpr double NARROW_WIDTH = 32;
    static constexpr double SPACING = 6;

    explicit PreviewSelect(QQuickItem* parent = nullptr);

    // The size of an item: the selected one takes its art's aspect (from the output picture, else the
    // recorded output size), the rest are narrow.
    static QSizeF itemSize(const Model& art, bool selected);

    int count() const { return int(m_arts.size()); }
    int selectedRow() const { return m_selected; }
    // The cell of a row, or null while the row lies outside the strip's window.
    PreviewSelectCell* cell(int row) const { return m_cells.value(row); }
    platform::ScrollView* col() const { return m_col; }
    bool didLoad() const { return m_didLoad; }

    // Re-reads the current album (what the result screen does when the library changes).
    void reloadData();
    // Chooses a row as a tap does.
    void select(int row);

Q_SIGNALS:
    void selectionChanged();
    void centred();

protected:
    void componentComplete() override;
    void layoutSubviews() override;

private:
    void layoutItems();
    // Makes the cells of the rows near the visible part, and lets go of those far from it.
    void showVisibleCells();
    void scrollToSelected(bool animated);
    QRectF itemFrame(int row) const;

    platform::ScrollView* m_col;
    QHash<int, PreviewSelectCell*> m_cells;
    QList<double> m_itemX; // each row's left edge in the content
    ModelList m_arts;
    int m_selected = -1;
    bool m_didLoad = false;
};

} // namespace screens
