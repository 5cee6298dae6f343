// Opening the screens that other rooms build, by their registry names, from a view of the home screen.
// A screen that is not registered (its room has not joined the app) is reported with one console line and
// nothing else happens. Main thread only.
#pragma once

#include <QString>

class QQuickItem;

namespace platform {
class ViewController;
}

namespace screens {

// The screen from the first registered (layout, identifier) pair, or none with a console line naming `what`.
platform::ViewController* instantiateRegistered(const QList<QPair<QString, QString>>& names,
                                                const char* what);

// Presents the screen full screen on the nearest screen of `from`. False when it could not.
bool presentRegistered(QQuickItem* from, const QString& layout, const QString& identifier, const char* what);

// Opens the art under work on the result screen: pushed on the nearest screen's navigation stack, or
// presented when there is none. False when it could not.
bool openResultScreen(QQuickItem* from);

// The photo picking screen for the art under work.
bool openPhotoScreen(QQuickItem* from);

} // namespace screens
