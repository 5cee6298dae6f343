// The theme preview carousel: the themes it pages through and the one being previewed. Main thread only.
#pragma once

#include "catalogue/CSImageFilterCollection.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class STVPreview {
public:
    // A theme as the preview shows it, with which of its sample sets is on screen.
    class ImageFilterCollection : public CSImageFilterCollection {
    public:
        using CSImageFilterCollection::CSImageFilterCollection;
        int index = 0;
    };
    using CollectionPtr = std::shared_ptr<ImageFilterCollection>;

    static STVPreview& shared();

    QList<CollectionPtr> collections;
    QString modelName;

    // For each theme in order a new preview theme built from its sample sets and name (empty description),
    // so its parameters are looked up again by name; each starts at sample set 0.
    void setCollections(const CSImageFilterCollectionList& themes);
    // The last element named `modelName`, or null.
    CollectionPtr currentCollection() const;
    // The position of the first element named `modelName`; without one, of the first element with an empty
    // name; else none.
    std::optional<int> currentIndex() const;
};
