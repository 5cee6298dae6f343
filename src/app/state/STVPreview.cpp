/*
 * Keeps the preview carousel's theme list and looks up the previewed theme by `modelName`.
 * setCollections replaces the whole list, and both look-ups then search that list by name, so
 * their answers change when either the list or `modelName` changes.
 */
#include "app/state/STVPreview.h"

STVPreview& STVPreview::shared() {
    static STVPreview* preview = new STVPreview;
    return *preview;
}

// Null entries of `themes` are dropped, so positions in `collections` can differ from positions in
// `themes`.
void STVPreview::setCollections(const CSImageFilterCollectionList& themes) {
    QList<CollectionPtr> built;
    built.reserve(themes.size());
    for (const CSImageFilterCollectionPtr& theme : themes) {
        if (theme) {
            built.append(
                std::make_shared<ImageFilterCollection>(theme->imageFilters, theme->name, QString()));
        }
    }
    collections = built;
}

STVPreview::CollectionPtr STVPreview::currentCollection() const {
    for (auto it = collections.crbegin(); it != collections.crend(); ++it) {
        if (*it && (*it)->name == modelName) {
            return *it;
        }
    }
    return nullptr;
}

std::optional<int> STVPreview::currentIndex() const {
    for (qsizetype i = 0; i < collections.size(); ++i) {
        if (collections.at(i)->name == modelName) {
            return static_cast<int>(i);
        }
    }
    for (qsizetype i = 0; i < collections.size(); ++i) {
        if (collections.at(i)->name.isEmpty()) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}
