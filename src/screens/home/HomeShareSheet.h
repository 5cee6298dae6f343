// Handing shared files to the platform's share sheet, and the outcome alert the home screen shows when the
// sheet finishes. Main thread only.
#pragma once

#include <QStringList>

class QQuickItem;

namespace screens {

// Presents the share sheet with the files over the screen that owns `source`; when it finishes, the outcome
// alert — not when the sheet was dismissed without choosing anything.
void presentShareSheet(QQuickItem* source, const QStringList& files);

// "Saved" / "Image is saved to your destination" when an activity completed, else "Error" / "Cannot save
// image"; one "OK".
void showShareOutcome(QQuickItem* from, bool completed);

} // namespace screens
