#include "screens/home/HomeShareSheet.h"

#include "platform/ui/Appearance.h"
#include "ui/AlertView.h"

#include <QDebug>
#include <QFileInfo>

namespace screens {

void presentShareSheet(QQuickItem* source, const QStringList& files) {
    Q_UNUSED(source);
    const QString folder = files.isEmpty() ? QString() : QFileInfo(files.first()).absolutePath();
    qInfo().noquote() << "home: the share sheet is not part of this build yet;" << files.size()
                      << "picture(s) written to" << (folder.isEmpty() ? QStringLiteral("(none)") : folder);
}

void showShareOutcome(QQuickItem* from, bool completed) {
    using platform::namedColor;
    ui::showAlertFromView(from, completed ? QStringLiteral("Saved") : QStringLiteral("Error"),
                          namedColor(QStringLiteral("Adaptive_Black")),
                          completed ? QStringLiteral("Image is saved to your destination")
                                    : QStringLiteral("Cannot save image"),
                          namedColor(QStringLiteral("Gray_50")),
                          {ui::StringStyle{QStringLiteral("OK"), namedColor(QStringLiteral("Purple"))}},
                          [](std::optional<int>) {});
}

} // namespace screens
