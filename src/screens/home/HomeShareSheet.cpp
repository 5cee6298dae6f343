/*
 * Presents the platform share sheet with the files. When it finishes, it shows an outcome alert,
 * unless the sheet was dismissed without an activity or the source item is gone. showShareOutcome
 * picks the title and message from completed and offers a single OK button.
 */
#include "screens/home/HomeShareSheet.h"

#include "platform/share/ShareSheet.h"
#include "platform/ui/Appearance.h"
#include "ui/AlertView.h"

#include <QPointer>
#include <QQuickItem>

namespace screens {

void presentShareSheet(QQuickItem* source, const QStringList& files) {
    // The callback runs later, so it holds a guarded pointer; if the source item has been
    // destroyed by then, no alert is shown.
    const QPointer<QQuickItem> anchor(source);
    platform::ShareSheet::present(source, files, [anchor](const platform::ShareSheet::Outcome& outcome) {
        // A sheet dismissed without choosing anything failed at nothing: no alert then.
        if (!anchor || (!outcome.completed && outcome.activity == platform::ShareSheet::Activity::none))
            return;
        showShareOutcome(anchor, outcome.completed);
    });
}

void showShareOutcome(QQuickItem* from, bool completed) {
    using platform::namedColor;
    // Colours are looked up by name. The button handler ignores which button was pressed.
    ui::showAlertFromView(from, completed ? QStringLiteral("Saved") : QStringLiteral("Error"),
                          namedColor(QStringLiteral("Adaptive_Black")),
                          completed ? QStringLiteral("Image is saved to your destination")
                                    : QStringLiteral("Cannot save image"),
                          namedColor(QStringLiteral("Gray_50")),
                          {ui::StringStyle{QStringLiteral("OK"), namedColor(QStringLiteral("Purple"))}},
                          [](std::optional<int>) {});
}

} // namespace screens
