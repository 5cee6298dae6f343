/*
 * Loads one grid cell's thumbnail from the album library. configure drops any pending request,
 * clears the picture and asks for a square thumbnail of the row's item. The reply is shown with a
 * cross-dissolve only if the cell still exists and still shows that row. The destructor cancels a
 * request still held.
 */
#include "screens/creation/PhotoCell.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Animator.h"
#include "screens/creation/AlbumLibrary.h"

#include <QPointer>

PhotoCell::PhotoCell(QQuickItem* parent)
    : platform::ImageView(parent)
    , m_library(&AlbumLibrary::shared()) {
    // Fills the square cell and clips the overflow, so a non-square thumbnail is cropped rather
    // than letterboxed.
    setContentMode(ScaleAspectFill);
    setClipsToBounds(true);
}

PhotoCell::~PhotoCell() {
    if (m_request)
        m_library->cancelRequest(m_request);
}

void PhotoCell::configure(int row) {
    // Only a real change of row emits rowChanged, but the same row given again still clears the
    // picture and asks for its thumbnail anew.
    const bool changed = row != m_row;
    m_row = row;
    setImage({});
    // The previous row's thumbnail is of no use any more: do not decode it.
    if (m_request) {
        m_library->cancelRequest(m_request);
        m_request = 0;
    }
    if (changed)
        Q_EMIT rowChanged();
    platform::accessibility::setName(this, row < 0 ? QString() : QStringLiteral("Photo %1").arg(row + 1));
    if (row < 0 || row >= m_library->album.size())
        return;
    QPointer<PhotoCell> self(this);
    m_request = m_library->requestImage(m_library->album.at(row), AlbumLibrary::DeliveryMode::opportunistic,
                                        AlbumLibrary::ResizeMode::exact, thumbnailSide, thumbnailSide,
                                        [self, row](const QImage& picture) {
                                            // A cell reused for another row in the meantime ignores the
                                            // picture.
                                            if (!self || self->m_row != row)
                                                return;
                                            platform::Animator::transitionCrossDissolve(
                                                self, 0.25, [self, picture] { self->setImage(picture); });
                                            Q_EMIT self->thumbnailShown();
                                        });
}
