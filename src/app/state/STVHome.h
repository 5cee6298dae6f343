// The home screen's shared state: which album the gallery shows, view or edit (multiple selection) mode,
// and the gallery whose selected items the edit operations act on. Main thread only; no locks.
//
// Whoever changes `index` or `mode` posts the matching notification (homeIndexChange, homeModeChange).
#pragma once

#include "library/ModelManager.h"

#include <QList>

#include <optional>

// The gallery that knows which items are selected. A delegate that goes away unregisters itself, so the
// state never calls a dead gallery (the reference is weak).
class STVHomeDelegate {
public:
    virtual ~STVHomeDelegate();
    // The rows of the selected items, or none.
    virtual std::optional<QList<int>> indexPathsForSelectedItems() const = 0;
};

class STVHome {
public:
    enum class Mode { view = 0, edit = 1 };
    static std::optional<Mode> modeFromRawValue(int raw);

    // The one instance, over the shared library.
    static STVHome& shared();
    // Process-wide, true at start. The result screen's close clears it; the gallery's next reload that
    // carries no list of arts then only updates the count and sets it again.
    static bool& galleryFirstShow();
    // An instance over another library (tests).
    explicit STVHome(ModelManager& manager);
    ~STVHome();
    STVHome(const STVHome&) = delete;
    STVHome& operator=(const STVHome&) = delete;

    // 0: "All Images"; i ≥ 1: the user album at position i − 1.
    int index = 0;
    Mode mode = Mode::view;

    STVHomeDelegate* selectedDelegate() const { return m_selectedDelegate; }
    void setSelectedDelegate(STVHomeDelegate* delegate) { m_selectedDelegate = delegate; }

    // Index 0: a new temporary "All Images" album (new id every call) holding every art of the library.
    // Index i ≥ 1: the user album at position i − 1, counted from the end when `reversed`. Null for an index
    // outside the albums.
    AlbumPtr albumAt(int index, bool reversed) const;
    AlbumPtr currentAlbum() const { return albumAt(index, false); }
    // The arts of `album` at the rows selected in the delegate, in album order; empty without a delegate or
    // selection.
    ModelList selectedArts(const AlbumPtr& album) const;
    // The art at `row` of the current album becomes the art under work; a row outside it changes nothing.
    void selectArt(int row);
    // Adds to `album` the selected arts of the album shown (edit mode) or the art under work (view mode),
    // and saves. Posts no library notification.
    void addArtsToAlbum(const AlbumPtr& album);

private:
    ModelManager& m_manager;
    STVHomeDelegate* m_selectedDelegate = nullptr;
};
