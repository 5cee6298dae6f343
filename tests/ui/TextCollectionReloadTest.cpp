// A chip list whose delegate rebuilds the chips in answer to a selection (as the photo screen's album
// chips do): the tap that selected is still running inside the old chip's recogniser. Built with the
// sanitizers too, where touching a freed chip is a reported error rather than luck.
#include "UiStage.h"
#include "ui/TextCollection.h"

#include <QPointer>
#include <gtest/gtest.h>

using ui::TextCollection;

namespace {

QPointF centreOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// Rebuilds the list from inside every selection: new texts, new mode, the selection kept.
struct RebuildingDelegate : ui::TextCollectionDelegate {
    TextCollection* list = nullptr;
    QStringList texts;
    bool rebuildMode = true;
    bool inside = false;
    QList<int> selected;
    void textCollectionDidSelect(int row) override {
        selected << row;
        if (inside || !list) {
            return;
        }
        inside = true;
        texts << QStringLiteral("Album %1").arg(texts.size());
        list->setItems(texts, {}, {});
        if (rebuildMode) {
            list->setMode(TextCollection::CollectionMode::single, TextCollection::CollectionPickStyle::split,
                          row, {});
        }
        inside = false;
    }
    void textCollectionDidTapUnselectable(int) override {}
    void textCollectionDidChangeSelection(const QList<int>&) override {}
};

} // namespace

TEST(TextCollectionReload, ADelegateMayRebuildTheChipsFromInsideASelection) {
    for (const bool rebuildMode : {true, false}) {
        SCOPED_TRACE(rebuildMode ? "new items and mode" : "new items only");
        uitest::Stage stage;
        auto* list = qobject_cast<TextCollection*>(stage.load("TextCollection { width: 390; height: 40 }"));
        ASSERT_NE(list, nullptr);
        RebuildingDelegate delegate;
        delegate.texts = {QStringLiteral("Recents"), QStringLiteral("Camera"), QStringLiteral("Trips")};
        delegate.rebuildMode = rebuildMode;
        list->setItems(delegate.texts, {}, {});
        list->setMode(TextCollection::CollectionMode::single, TextCollection::CollectionPickStyle::split, 0,
                      {});
        stage.settle();
        delegate.list = list;
        list->setDelegate(&delegate);

        // Each tap lands on a chip that the tap itself replaces.
        for (int tap = 1; tap <= 3; ++tap) {
            SCOPED_TRACE(tap);
            QPointer<ui::TextCollectionCell> tapped = list->cells().value(tap);
            ASSERT_TRUE(tapped);
            stage.click(centreOf(tapped));
            stage.settle();
            EXPECT_TRUE(tapped.isNull()); // the old chip is gone once the tap has been handled
            EXPECT_EQ(delegate.selected.value(0), tap);
            delegate.selected.clear();
            EXPECT_EQ(list->items(), delegate.texts);
            ASSERT_EQ(list->cells().size(), delegate.texts.size());
            EXPECT_EQ(list->singleIndex(), tap);
            for (ui::TextCollectionCell* cell : list->cells()) {
                EXPECT_TRUE(cell->isVisible());
                EXPECT_EQ(cell->window(), stage.window.get());
            }
        }
        list->setDelegate(nullptr);
    }
}
