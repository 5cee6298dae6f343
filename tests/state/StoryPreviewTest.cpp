/*
 * These tests cover story navigation over a list supplied by a callback, and the preview's rebuilt
 * theme collections looked up by model name. bareTheme makes a named collection with no filters,
 * and so no sample picture, for checking the empty cases.
 */
#include "app/state/STVPreview.h"
#include "app/state/STVStory.h"
#include "catalogue/Defaults.h"

#include <gtest/gtest.h>

namespace {

CSImageFilterCollectionPtr bareTheme(const QString& name) {
    return std::make_shared<CSImageFilterCollection>(QList<CSImageFilterPtr>{}, name, QString());
}

} // namespace

TEST(StoryState, NavigationWrapsAroundTheShippedStories) {
    const CSImageFilterCollectionList stories = Defaults::story();
    ASSERT_GE(stories.size(), 2);
    // The provider lambda is the story's only source, and the current story is the first theme's
    // first filter's after image.
    STVStory story([] { return Defaults::story(); });
    const QImage first = story.currentStory();
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(first, stories.first()->imageFilters.first()->after.image());

    // Going back from index 0 wraps to the last theme; going forward from the last wraps to 0.
    const QImage last = story.previousStory(); // before the first: the last
    EXPECT_EQ(story.index, stories.size() - 1);
    EXPECT_EQ(last, stories.last()->imageFilters.first()->after.image());
    EXPECT_EQ(story.nextStory(), first); // after the last: the first
    EXPECT_EQ(story.index, 0);
    story.nextStory();
    EXPECT_EQ(story.index, 1);
}

TEST(StoryState, EmptyListsAndThemesWithoutSamplesGiveNoPicture) {
    // With no themes, every call gives a null image and the index stays at 0.
    STVStory empty([] { return CSImageFilterCollectionList{}; });
    EXPECT_TRUE(empty.currentStory().isNull());
    EXPECT_TRUE(empty.nextStory().isNull());
    EXPECT_TRUE(empty.previousStory().isNull());
    EXPECT_EQ(empty.index, 0);

    STVStory bare([] { return CSImageFilterCollectionList{bareTheme(QStringLiteral("x"))}; });
    EXPECT_TRUE(bare.currentStory().isNull());
    // An index past the single theme still gives a null image rather than failing.
    bare.index = 7;
    EXPECT_TRUE(bare.currentStory().isNull());
}

TEST(PreviewState, CollectionsAreRebuiltByNameAndFoundByModelName) {
    const CSImageFilterCollectionList themes = Defaults::allFilters().mid(0, 3);
    ASSERT_EQ(themes.size(), 3);
    STVPreview preview;
    // setCollections builds new collection objects with index 0 and an empty descript. It copies
    // name, prompt, default and filters by looking the theme up again by name.
    preview.setCollections(themes);
    ASSERT_EQ(preview.collections.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto& c = preview.collections.at(i);
        EXPECT_EQ(c->name, themes.at(i)->name);
        EXPECT_EQ(c->index, 0);
        EXPECT_TRUE(c->descript.isEmpty());
        EXPECT_EQ(c->prompt, themes.at(i)->prompt); // looked up again by name
        EXPECT_EQ(c->_default, themes.at(i)->_default);
        EXPECT_EQ(c->imageFilters, themes.at(i)->imageFilters);
        EXPECT_NE(c.get(), themes.at(i).get());
    }

    preview.modelName = themes.at(1)->name;
    // currentIndex is optional and finds the collection by its position under modelName.
    EXPECT_EQ(preview.currentIndex(), 1);
    EXPECT_EQ(preview.currentCollection(), preview.collections.at(1));

    preview.modelName = QStringLiteral("no such theme");
    // An unknown name gives no index and a null collection.
    EXPECT_FALSE(preview.currentIndex());
    EXPECT_EQ(preview.currentCollection(), nullptr);

    // Duplicates: the index finds the first, the collection the last; an empty name stands in for none.
    preview.setCollections(
        {bareTheme(QStringLiteral("A")), bareTheme(QString()), bareTheme(QStringLiteral("A"))});
    preview.modelName = QStringLiteral("A");
    EXPECT_EQ(preview.currentIndex(), 0);
    EXPECT_EQ(preview.currentCollection(), preview.collections.at(2));
    // The empty-named collection at position 1 is what an unmatched name such as "B" finds.
    preview.modelName = QStringLiteral("B");
    EXPECT_EQ(preview.currentIndex(), 1);
    EXPECT_TRUE(STVPreview::shared().collections.isEmpty());
}
