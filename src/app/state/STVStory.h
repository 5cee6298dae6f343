// The story showcase and viewer: which story of the catalogue's story section is shown. Main thread only.
#pragma once

#include "catalogue/CSImageFilterCollection.h"

#include <QImage>
#include <QRectF>

#include <functional>

class STVStory {
public:
    // The one instance, over the shipped catalogue's stories.
    static STVStory& shared();
    // An instance over another story list (tests).
    explicit STVStory(std::function<CSImageFilterCollectionList()> stories);

    // Position in the story list.
    int index = 0;
    QRectF frame;

    // The `after` picture of the first sample set of the story at `index`; a null picture when the theme has
    // no sample set or the index lies outside the list (also for an empty list).
    QImage currentStory() const;
    // index + 1, wrapping to 0 after the last story; the new story's picture.
    QImage nextStory();
    // index − 1, wrapping to the last story before the first; the new story's picture.
    QImage previousStory();

private:
    std::function<CSImageFilterCollectionList()> m_stories;
};
