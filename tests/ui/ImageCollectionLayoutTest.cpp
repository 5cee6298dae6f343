/*
 * Tests a masonry layout that scales each item to the column width and drops it into the shortest
 * column, and the QML view built on it. Grid serves as both collection view and delegate. Each
 * test fills its sections, wires Grid in with setCollectionView and setDelegate, runs
 * prepareLayout, then reads frames back from the cache. The last test loads the view from QML and
 * checks cell placement, the top inset and that scrolling reuses cached frames.
 */
#include "ui/ImageCollectionLayout.h"
#include "UiStage.h"

#include <gtest/gtest.h>

using ui::ImageCollectionLayout;
using ui::IndexPath;

namespace {

// Sections of items given by their natural sizes; counts the delegate's answers.
struct Grid : ui::LayoutCollectionView, ui::ImageCollectionLayoutDelegate {
    QList<QList<QSizeF>> sections;
    qreal width = 390;
    // Incremented on every sizeForItemAt call, so tests can check how often the layout consults
    // the delegate.
    int asked = 0;
    int numberOfSections() const override { return int(sections.size()); }
    int numberOfItemsInSection(int s) const override { return int(sections[s].size()); }
    qreal frameWidth() const override { return width; }
    QSizeF sizeForItemAt(const IndexPath& p) override {
        ++asked;
        return sections[p.section][p.item];
    }
};

// Frames come back in cache order, which every expectation below takes to be section-then-item
// order.
QList<QRectF> frames(const ImageCollectionLayout& layout) {
    QList<QRectF> list;
    for (const auto& a : layout.cachedAttributes())
        list << a.frame;
    return list;
}

} // namespace

TEST(ImageCollectionLayout, PlacesEachItemInTheShortestColumnLeftmostOnATie) {
    Grid grid;
    grid.sections = {{{1, 1}, {1, 2}, {1, 1}, {1, 1}, {2, 1}}};
    ImageCollectionLayout layout;
    layout.setColumnsCount(3);
    layout.setCollectionView(&grid);
    layout.setDelegate(&grid);
    layout.prepareLayout();
    // 390 divided over 3 columns, with no paddings to subtract.
    EXPECT_DOUBLE_EQ(layout.width(), 130);
    // Heights scale to width 130: {1,2} gives 260 and {2,1} gives 65. After three items the
    // columns stand at 130, 260 and 130.
    const QList<QRectF> expected{
        {0, 0, 130, 130},
        {130, 0, 130, 260},
        {260, 0, 130, 130},
        {0, 130, 130, 130},
        // the fourth went to column 0 (tie with column 2); column 2 is now the shortest
        {260, 130, 130, 65}};
    EXPECT_EQ(frames(layout), expected);
    // The content height is the tallest column, 260, not the sum of the items.
    EXPECT_EQ(layout.collectionViewContentSize(), QSizeF(390, 260));
    // Two answers per item: the ratio is read from both.
    EXPECT_EQ(grid.asked, 10);
}

TEST(ImageCollectionLayout, PaddingsSectionsAndEmptyGrids) {
    struct Case {
        const char* name;
        QList<QList<QSizeF>> sections;
        QPointF contentPadding, cellsPadding;
        QList<QRectF> frames;
        // The expected height is the tallest running height plus contentPadding.y minus one
        // cellsPadding.y, since each placed item leaves a trailing gap. With no items that gives
        // 20 - 12 = 8, or 5 - 0 = 5.
        qreal contentHeight;
    };
    // 2 columns, W = 200: with paddings (16, 20) and (8, 12) the width is (200 - 32 - 8) / 2 = 80.
    const QList<Case> cases{
        {"paddings",
         {{{1, 1}, {1, 1}, {2, 1}}},
         {16, 20},
         {8, 12},
         {{16, 0, 80, 80}, {104, 0, 80, 80}, {16, 92, 80, 40}},
         // tallest running height 92 + 40 + 12 = 144; + 20 - 12
         144 + 20 - 12},
        {"two sections",
         {{{1, 2}, {1, 1}}, {}, {{1, 1}}},
         {},
         {},
         {{0, 0, 100, 200}, {100, 0, 100, 100}, {0, 200, 100, 100}},
         300},
        {"empty", {}, {16, 20}, {8, 12}, {}, 20 - 12},
        {"empty sections", {{}, {}}, {0, 5}, {0, 0}, {}, 5},
    };
    // In "two sections" the third section's item lands in column 0 at y 200 rather than in the
    // shorter column 1. A new section starts below the tallest column of those before it, and an
    // empty section adds nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid;
        grid.width = 200;
        grid.sections = c.sections;
        ImageCollectionLayout layout;
        layout.setColumnsCount(2);
        layout.setContentPadding(c.contentPadding);
        layout.setCellsPadding(c.cellsPadding);
        layout.setCollectionView(&grid);
        layout.setDelegate(&grid);
        layout.prepareLayout();
        EXPECT_EQ(frames(layout), c.frames);
        EXPECT_DOUBLE_EQ(layout.collectionViewContentSize().height(), c.contentHeight);
    }
}

TEST(ImageCollectionLayout, AnswersRectangleQueriesFromTheCacheAndKeepsNothingWithoutDelegate) {
    Grid grid;
    grid.sections = {{{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}};
    ImageCollectionLayout layout;
    layout.setColumnsCount(3);
    layout.setCollectionView(&grid);
    layout.setDelegate(&grid);
    layout.prepareLayout();
    // Baseline after the pass; the rect queries below must not raise it.
    const int askedAfterPass = grid.asked;
    // The first row spans y 0 to 130, so a strip 100 high from the top meets exactly its three
    // items.
    const auto firstRow = layout.layoutAttributesForElementsInRect(QRectF(0, 0, 390, 100));
    ASSERT_EQ(firstRow.size(), 3);
    EXPECT_EQ(firstRow[2].indexPath, (IndexPath{0, 2}));
    // At y 140 only the second-row item of column 0, frame (0, 130, 130, 130), covers x 0 to 10.
    EXPECT_EQ(layout.layoutAttributesForElementsInRect(QRectF(0, 140, 10, 10)).size(), 1);
    EXPECT_EQ(grid.asked, askedAfterPass); // queries never ask the delegate again

    // Without a delegate a pass empties the cache and keeps the previous content size.
    layout.setDelegate(nullptr);
    layout.prepareLayout();
    EXPECT_TRUE(layout.cachedAttributes().isEmpty());
    EXPECT_EQ(layout.collectionViewContentSize(), QSizeF(390, 260));
}

TEST(ImageCollectionLayoutDeathTest, ColumnCountBelowOneIsAProgrammingError) {
    // Under the threadsafe style, gtest re-runs the binary to execute the death statement in a
    // fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ImageCollectionLayout layout;
            layout.setColumnsCount(0);
            layout.prepareLayout();
        },
        "Value must be greater than zero");
}

TEST(ImageCollectionView, LaysOutItsCellsOnceAndShowsOnlyTheVisibleOnes) {
    uitest::Stage stage;
    QQuickItem* root = stage.load(R"(
ImageCollectionView {
    objectName: "grid"; width: 390; height: 300
    columnsCount: 3; topInset: 32; itemCornerRadius: 0
    items: [ {width: 1, height: 1, color: "red"}, {width: 1, height: 2, color: "green"},
             {width: 1, height: 1, color: "blue"}, {width: 1, height: 1, color: "orange"},
             {width: 1, height: 3, color: "purple"}, {width: 1, height: 3, color: "black"} ]
})");
    auto* grid = qobject_cast<ui::ImageCollectionView*>(root);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->cells().size(), 6);
    // Cell 3 is the second row of column 0, and topInset shifts every cell down by 32.
    EXPECT_EQ(grid->cells()[3]->position(), QPointF(0, 130 + 32));
    EXPECT_EQ(grid->cells()[3]->size(), QSizeF(130, 130));
    const int passes = grid->layoutPasses();
    // The first item's colour shows at its frame (below the top inset).
    EXPECT_TRUE(uitest::near(stage.pixel({65, 32 + 65}), QColor("red")));

    // The viewport becomes y 300 to 600. Cell 0 ends at 162. Cell 5, 390 high, is tied between
    // columns 0 and 1 at 260 and goes to column 0, so it spans 292 to 682.
    grid->setContentOffset(QPointF(0, 300));
    stage.settle();
    EXPECT_EQ(grid->layoutPasses(), passes); // scrolling reuses the cached frames
    EXPECT_FALSE(grid->cells()[0]->isVisible());
    EXPECT_TRUE(grid->cells()[5]->isVisible());
}
