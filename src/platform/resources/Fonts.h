// The application's text fonts: the "Outfit" family shipped with the resources, named as the layouts name
// them ("Outfit-SemiBold", "Outfit-Medium", "Outfit-Regular", "Outfit-Bold"; "Outfit-Semibold" too). When
// the family is not loaded, or a name is not one of these, the bold system font of the same size stands in.
// Main thread (QFontDatabase); needs a QGuiApplication.
#pragma once

#include <QFont>
#include <QString>

namespace platform {

class Resources;

namespace fonts {

// Adds every font file of the resources to the application's font database, once per process; answers
// how many files were loaded (0 on later calls). A file that cannot be loaded is reported on the console.
int loadApplicationFonts(const Resources& resources);

// True when all four "Outfit" styles are loaded.
bool outfitAvailable();

// The font for a layout's font name at `pointSize` points.
QFont font(const QString& name, qreal pointSize);

// The stand-in: the bold system font at `pointSize` points.
QFont boldSystemFont(qreal pointSize);

} // namespace fonts
} // namespace platform
