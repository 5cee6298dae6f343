// Sharing arts from the gallery: each art's exported picture written as a JPEG into the library's root
// folder, one distinct file per art ("Sample.jpeg" for one art; "Sample 1.jpeg", "Sample 2.jpeg", … for
// several, in album order). Main thread only.
#pragma once

#include "library/Model.h"

#include <QImage>
#include <QStringList>

namespace screens {

// The art's exported picture: its adjusted output framed as the result screen last showed it, or the whole
// adjusted output when no frame was recorded. Loads the art's pictures for the time it takes when they are
// not in memory. Null when the art has no readable output.
QImage composeForSharing(const ModelPtr& art);

// Writes the arts' pictures into `folder`, replacing files of the same names. Arts without a picture are
// skipped; files that could not be written are not listed. Answers the written files in order.
QStringList writeSharedPictures(const ModelList& arts, const QString& folder);

} // namespace screens
