/*
 * Keeps art lists ordered newest first and free of duplicates by record equality. ArtSet indexes
 * non-owning pointers by id, so batch operations test membership without scanning the list.
 * insertArt uses a binary search when the list is already sorted and has no nulls. Otherwise it
 * appends and re-sorts.
 */
#include "library/ArtList.h"

#include <algorithm>

namespace library {

namespace {
// Strictly greater, so arts of equal date are equivalent and a stable sort keeps their order.
bool newer(const ModelPtr& a, const ModelPtr& b) {
    return a->date > b->date;
}
} // namespace

ArtSet::ArtSet(const ModelList& arts) {
    m_byId.reserve(arts.size());
    for (const ModelPtr& art : arts) {
        insert(art);
    }
}

bool ArtSet::contains(const Model& art) const {
    // Walks every entry stored under this id, because different records can share an id.
    for (auto it = m_byId.constFind(art.id); it != m_byId.cend() && it.key() == art.id; ++it) {
        if (it.value()->isEqual(art)) {
            return true;
        }
    }
    return false;
}

bool ArtSet::insert(const ModelPtr& art) {
    if (!art || contains(*art)) {
        return false;
    }
    // Stores a raw pointer: the set does not own the art, and the caller's list must keep it
    // alive.
    m_byId.insert(art->id, art.get());
    return true;
}

bool containsArt(const ModelList& list, const Model& art) {
    return std::any_of(list.cbegin(), list.cend(),
                       [&art](const ModelPtr& m) { return m && m->isEqual(art); });
}

void sortNewestFirst(ModelList& list) {
    // Nulls are dropped before sorting because newer dereferences both sides.
    list.removeAll(nullptr);
    std::stable_sort(list.begin(), list.end(), newer);
}

void insertArt(ModelList& list, const ModelPtr& art) {
    const bool sorted = !list.contains(nullptr) && std::is_sorted(list.cbegin(), list.cend(), newer);
    const bool add = art && !containsArt(list, *art);
    if (!sorted) {
        if (add) {
            list.append(art);
        }
        sortNewestFirst(list);
        return;
    }
    // Example: for dates 5, 3, 3, 1 and a new art dated 3, upper_bound stops at the 1. The new art
    // therefore lands after both 3s.
    if (add) {
        // After every art at least as new: where a stable sort of the appended list would put it.
        list.insert(std::upper_bound(list.cbegin(), list.cend(), art, newer), art);
    }
}

void mergeArts(ModelList& list, const ModelList& incoming) {
    ArtSet present(list);
    for (const ModelPtr& art : incoming) {
        // insert skips null arts, arts equal to one already in the list, and arts equal to one
        // added earlier from incoming.
        if (present.insert(art)) {
            list.append(art);
        }
    }
    sortNewestFirst(list);
}

ModelList withoutArts(const ModelList& list, const ModelList& removed) {
    const ArtSet gone(removed);
    ModelList kept;
    kept.reserve(list.size());
    for (const ModelPtr& art : list) {
        if (art && !gone.contains(*art)) {
            kept.append(art);
        }
    }
    return kept;
}

} // namespace library
