/*
 * Shows the add-to-album sheet as its own screen. The sheet is made and slid in when the screen
 * appears. Its completion dismisses the screen and, once that is done, emits addedToAlbum only if
 * an album was chosen.
 */
#include "screens/home/HomeAlbumAddScreen.h"

#include "platform/ui/View.h"
#include "screens/home/HomeAlbumSheets.h"

namespace screens {

HomeAlbumAddScreen::HomeAlbumAddScreen(QObject* parent)
    : platform::ViewController(parent) {
    setModalPresentationStyle(PresentationStyle::OverFullScreen);
}

HomeAlbumAdd* HomeAlbumAddScreen::sheet() const {
    return m_sheet;
}

QQuickItem* HomeAlbumAddScreen::loadView() {
    auto* root = new platform::View();
    root->setObjectName(QStringLiteral("homeAlbumAddScreen"));
    return root;
}

// Builds the sheet only once across appearances. If the sheet finds no screen root, the screen
// dismisses itself at once.
void HomeAlbumAddScreen::viewWillAppear(bool) {
    if (m_sheet)
        return;
    m_sheet = new HomeAlbumAdd();
    if (!m_sheet->showFrom(view())) {
        delete m_sheet;
        dismiss(false);
        return;
    }
    const QPointer<HomeAlbumAddScreen> self(this);
    m_sheet->completion = [self, sheet = m_sheet] {
        if (!self)
            return;
        const bool added = sheet && sheet->added();
        self->dismiss(false, [self, added] {
            if (self && added)
                Q_EMIT self->addedToAlbum();
        });
    };
}

} // namespace screens
