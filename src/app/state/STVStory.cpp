/*
 * Tracks which story is shown and pages through the story list with wrap-around. The list is
 * fetched anew through `m_stories` on every call, so `index` is checked against the current size
 * each time and an out-of-range index gives a null picture.
 */
#include "app/state/STVStory.h"

#include "catalogue/Defaults.h"

STVStory& STVStory::shared() {
    static STVStory* story = new STVStory([] { return Defaults::story(); });
    return *story;
}

STVStory::STVStory(std::function<CSImageFilterCollectionList()> stories)
    : m_stories(std::move(stories)) {}

QImage STVStory::currentStory() const {
    const CSImageFilterCollectionList stories = m_stories();
    if (index < 0 || index >= stories.size() || !stories.at(index) ||
        stories.at(index)->imageFilters.isEmpty()) {
        return QImage();
    }
    const CSImageFilterPtr& first = stories.at(index)->imageFilters.first();
    return first ? first->after.image() : QImage();
}

QImage STVStory::nextStory() {
    const qsizetype count = m_stories().size();
    // Over an empty list the position stays where it is: there is nothing to move to.
    if (count > 0) {
        index = index + 1 >= count ? 0 : index + 1;
    }
    return currentStory();
}

QImage STVStory::previousStory() {
    const qsizetype count = m_stories().size();
    if (count > 0) {
        // With 3 stories, index 0 becomes 2.
        index = index - 1 < 0 ? static_cast<int>(count - 1) : index - 1;
    }
    return currentStory();
}
