// List helpers shared by the library types. Membership goes by record equality (id, prompt, ratio, preview);
// the batch forms hash the id, which equal records share, so they stay linear in the list sizes.
#pragma once

#include "library/Model.h"

#include <QMultiHash>

namespace library {

// A set of arts by record equality, for one operation (records may change afterwards).
class ArtSet {
public:
    ArtSet() = default;
    explicit ArtSet(const ModelList& arts);
    bool contains(const Model& art) const;
    // Adds the art unless an equal one is present; answers whether it was added.
    bool insert(const ModelPtr& art);

private:
    QMultiHash<QString, Model*> m_byId;
};

bool containsArt(const ModelList& list, const Model& art);
// Stable sort by date, newest first: arts of equal dates keep their relative order.
void sortNewestFirst(ModelList& list);
// Appends the art unless an equal one is there, then leaves the list sorted newest first — the same result
// as appending and sorting, in linear time.
void insertArt(ModelList& list, const ModelPtr& art);
// insertArt for every art in order, in one pass and one sort.
void mergeArts(ModelList& list, const ModelList& incoming);
// The list without every art equal to one of `removed`.
ModelList withoutArts(const ModelList& list, const ModelList& removed);

} // namespace library
