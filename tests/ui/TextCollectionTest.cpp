/*
 * Loads the chip list into a uitest::Stage, gives it items and a single-pick split mode, settles,
 * then checks chip sizes, spacing, fonts, icons, colours and delegate calls, partly by clicking
 * chip centres and reading grabbed pixels. A Spy delegate keeps every selected row in order, so a
 * test can compare the whole run of selections. Each test calls setItems and setMode before
 * settle, and the layout checks come only after settling.
 */
#include "ui/TextCollection.h"
#include "UiStage.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

using ui::TextCollection;

namespace {

// Keeps each row passed to textCollectionDidSelect, in order; the other callbacks do nothing.
struct Spy : ui::TextCollectionDelegate {
    QList<int> selected;
    void textCollectionDidSelect(int row) override { selected << row; }
    void textCollectionDidTapUnselectable(int) override {}
    void textCollectionDidChangeSelection(const QList<int>&) override {}
};

// Maps the item's local centre into scene coordinates, which is where stage.click and grabbed
// pixels are read.
QPointF centreOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

} // namespace

TEST(TextCollection, DefaultChipsAreTextWidePlusFortyAndTwentySevenHigh) {
    uitest::Stage stage;
    auto* list = qobject_cast<TextCollection*>(stage.load("TextCollection { width: 390; height: 40 }"));
    ASSERT_NE(list, nullptr);
    list->setItems({QStringLiteral("Recents"), QStringLiteral("Favourites"), QStringLiteral("Screenshots")},
                   {ui::checkImage(12)}, {});
    // Single pick in split style, with row 0 selected from the start.
    list->setMode(TextCollection::CollectionMode::single, TextCollection::CollectionPickStyle::split, 0, {});
    stage.settle();
    EXPECT_DOUBLE_EQ(list->height(), 27); // the list takes the row height
    QFont bold12;
    bold12.setPixelSize(12);
    bold12.setBold(true);
    const QFontMetricsF metrics(bold12);
    ASSERT_EQ(list->cells().size(), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(list->labelItems()[row]->font(), bold12);
        EXPECT_DOUBLE_EQ(list->cells()[row]->width(),
                         std::ceil(metrics.horizontalAdvance(list->items()[row])) + 40);
        EXPECT_DOUBLE_EQ(list->cells()[row]->height(), 27);
    }
    EXPECT_DOUBLE_EQ(list->cells()[0]->x(), 20); // the left content inset
    // Chips follow the 20 inset with 8 between them: a first chip 89 wide puts the second at 20 +
    // 89 + 8 = 117.
    EXPECT_DOUBLE_EQ(list->cells()[1]->x(), 20 + list->cells()[0]->width() + 8);
    // One icon given for three labels: the check mark fills the rest, so every chip has one.
    ASSERT_EQ(list->iconItems().size(), 3);
    EXPECT_EQ(list->iconItems()[2], ui::checkImage(12));
    EXPECT_FALSE(list->cells()[0]->leftIconShown()); // no icon side enabled
}

TEST(TextCollection, SplitStyleSelectionColoursAndDelegateCalls) {
    uitest::Stage stage;
    stage.load(R"(
Item {
    width: 390; height: 100
    TextCollection { objectName: "chips"; y: 30; width: 130; height: 40
                     itemColorPositive: "#ff0000"; itemColorNegative: "#0000ff"
                     tintColorPositive: "#ffffff"; tintColorNegative: "#000000"
                     hasLeftIcon: true; hasIconPositiveOnly: true }
})");
    auto* list = stage.find<TextCollection>(QStringLiteral("chips"));
    Spy spy;
    // The delegate is set before setMode, so the initial selection of row 1 reaches the Spy, as
    // the check below expects.
    list->setDelegate(&spy);
    list->setItems({QStringLiteral("All"), QStringLiteral("Camera"), QStringLiteral("Downloads")}, {}, {});
    list->setMode(TextCollection::CollectionMode::single, TextCollection::CollectionPickStyle::split, 1, {});
    stage.settle();
    EXPECT_EQ(spy.selected, QList<int>{1}); // setting the selection tells the delegate
    const auto& cells = list->cells();
    // The selected chip takes itemColorPositive; every other chip takes itemColorNegative.
    EXPECT_EQ(cells[1]->bigView()->backgroundColor(), QColor("#ff0000"));
    EXPECT_EQ(cells[0]->bigView()->backgroundColor(), QColor("#0000ff"));
    EXPECT_TRUE(cells[1]->leftIconShown());
    EXPECT_FALSE(cells[0]->leftIconShown());

    // Tapping the selected chip again changes nothing and calls no delegate.
    stage.click(centreOf(cells[1]));
    stage.settle();
    EXPECT_EQ(spy.selected, QList<int>{1});

    // The third chip lies beyond the list's 130 points; it still takes the tap.
    ASSERT_GT(cells[2]->mapToScene(QPointF(0, 0)).x(), 130);
    stage.click(centreOf(cells[2]) + QPointF(10, 0));
    stage.settle();
    EXPECT_EQ(spy.selected, (QList<int>{1, 2}));
    EXPECT_EQ(list->singleIndex(), 2);
    EXPECT_EQ(cells[2]->bigView()->backgroundColor(), QColor("#ff0000"));
    EXPECT_EQ(cells[1]->bigView()->backgroundColor(), QColor("#0000ff"));
    // The tint colours go to the label text, positive on the selected chip and negative on the
    // rest.
    EXPECT_EQ(cells[2]->label()->textColor(), QColor("#ffffff"));
    EXPECT_EQ(cells[1]->label()->textColor(), QColor("#000000"));
    EXPECT_FALSE(cells[1]->leftIconShown());
    // The look on screen: the selected chip is red, its round end leaves the corner white.
    const QImage shot = stage.grab();
    const QRectF chip = cells[2]->mapRectToScene(QRectF(0, 0, cells[2]->width(), cells[2]->height()));
    EXPECT_TRUE(
        uitest::near(shot.pixelColor((chip.center() + QPointF(0, 8)).toPoint()), QColor("#ff0000"), 12));
    // Point (1, 1) lies outside the rounded end, so the page behind the chip shows there.
    EXPECT_TRUE(uitest::near(shot.pixelColor((chip.topLeft() + QPointF(1, 1)).toPoint()), Qt::white, 12));
    const QRectF other = cells[1]->mapRectToScene(QRectF(0, 0, cells[1]->width(), cells[1]->height()));
    EXPECT_TRUE(
        uitest::near(shot.pixelColor((other.center() + QPointF(0, 8)).toPoint()), QColor("#0000ff"), 12));
}
