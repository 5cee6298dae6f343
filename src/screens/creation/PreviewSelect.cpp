#include "screens/creation/PreviewSelect.h"

#include "app/state/NotificationNames.h"
#include "app/state/STVHome.h"
#include "platform/NotificationCenter.h"
#include "platform/Picture.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Gestures.h"

#include <algorithm>

namespace screens {

using platform::Animator;

PreviewSelectCell::PreviewSelectCell(QQuickItem* parent)
    : View(parent)
    , m_imgV(new platform::ImageView(this)) {
    m_imgV->setContentMode(platform::ImageView::ScaleAspectFill);
    m_imgV->setCornerRadius(8);
    m_imgV->setClipsToBounds(true);
    m_imgV->setUserInteractionEnabled(false);
    m_imgV->setBackgroundColor(QColor(128, 128, 128, 40));
}

void PreviewSelectCell::layoutSubviews() {
    m_imgV->setPosition({0, 0});
    m_imgV->setSize(size());
}

void PreviewSelectCell::show(const ModelPtr& art) {
    m_art = art;
    m_imgV->setImage(QImage());
    if (!art)
        return;
    if (!art->imageOutput.isNull()) {
        const QSizeF size = platform::pointSize(art->imageOutput);
        m_imgV->setImage(
            platform::stretchTo(art->imageOutput, QSizeF(300, 300 * size.height() / size.width())));
        return;
    }
    // An art of the album whose pictures are not loaded shows its preview picture.
    QPointer<PreviewSelectCell> self(this);
    std::weak_ptr<Model> shown = art;
    art->loadPreview([self, shown](const QImage& preview) {
        // A cell that shows another art by now ignores the late picture.
        if (self && !shown.expired() && self->m_art.lock() == shown.lock())
            self->m_imgV->setImage(preview);
    });
}

PreviewSelect::PreviewSelect(QQuickItem* parent)
    : View(parent)
    , m_col(new platform::ScrollView()) {
    m_col->setParent(this);
}

QSizeF PreviewSelect::itemSize(const Model& art, bool selected) {
    if (!selected)
        return QSizeF(NARROW_WIDTH, ITEM_HEIGHT);
    const QSizeF output = art.imageOutput.isNull() ? art.imageSize : platform::pointSize(art.imageOutput);
    if (!(output.width() > 0) || !(output.height() > 0))
        return QSizeF(NARROW_WIDTH, ITEM_HEIGHT);
    return QSizeF(output.width() * ITEM_HEIGHT / output.height() + 24, ITEM_HEIGHT);
}

void PreviewSelect::firstDraw() {
    m_col->setParentItem(this);
    platform::NotificationCenter::defaultCenter().addObserver(this, notification::albumChange,
                                                              [this](const auto&) { reloadData(); });
    reloadData();
}

void PreviewSelect::reloadData() {
    for (PreviewSelectCell* c : std::as_const(m_cells))
        delete c;
    m_cells.clear();
    const AlbumPtr album = STVHome::shared().currentAlbum();
    m_arts = album ? album->models : ModelList{};
    const ModelPtr current = ModelManager::shared().model;
    m_selected = -1;
    for (int row = 0; row < m_arts.size(); ++row) {
        if (current && m_arts[row] == current)
            m_selected = row;
        auto* c = new PreviewSelectCell(m_col->contentView());
        c->setObjectName(QStringLiteral("previewCell%1").arg(row));
        c->addGestureRecognizer(
            new platform::TapGestureRecognizer([this, row](platform::GestureRecognizer*) { select(row); }));
        c->show(m_arts[row]);
        m_cells << c;
    }
    layoutItems();
    Q_EMIT selectionChanged();
    if (width() > 0)
        scrollToSelected(false);
}

void PreviewSelect::layoutSubviews() {
    m_col->setPosition({0, 0});
    m_col->setSize(size());
    layoutItems();
    if (!m_didLoad)
        scrollToSelected(false);
}

void PreviewSelect::layoutItems() {
    // Side insets of half the strip, so the first and last item can sit in its middle.
    double x = width() / 2;
    const double y = (height() - ITEM_HEIGHT) / 2;
    for (int row = 0; row < m_cells.size(); ++row) {
        const QSizeF size = itemSize(*m_arts[row], row == m_selected);
        m_cells[row]->setPosition({x, y});
        m_cells[row]->setSize(size);
        x += size.width() + SPACING;
    }
    m_col->setContentSize(QSizeF(x - SPACING + width() / 2, height()));
}

void PreviewSelect::scrollToSelected(bool animated) {
    const int row = m_selected >= 0 ? m_selected : 0;
    PreviewSelectCell* c = m_cells.value(row);
    if (!c || width() <= 0)
        return;
    const double offset = std::max(0.0, c->x() + c->width() / 2 - width() / 2);
    const auto apply = [this, offset] { m_col->setContentOffset(QPointF(offset, 0)); };
    if (animated)
        Animator::spring(0.5, apply);
    else
        apply();
    m_didLoad = true;
    Q_EMIT centred();
}

void PreviewSelect::select(int row) {
    if (row < 0 || row >= m_arts.size())
        return;
    const ModelPtr previous = ModelManager::shared().model;
    m_selected = row;
    Animator::spring(
        0.5, [this] { layoutItems(); },
        [this](bool) {
            if (!m_didLoad)
                scrollToSelected(true);
        });
    STVHome::shared().selectArt(row);
    const ModelPtr chosen = ModelManager::shared().model;
    // The result screen shows the chosen art's pictures: they are loaded now, and the art left behind
    // gives its memory back.
    if (previous && previous != chosen)
        previous->unloadPictures();
    if (chosen)
        chosen->loadPictures();
    if (PreviewSelectCell* c = m_cells.value(row))
        c->show(chosen);
    Q_EMIT selectionChanged();
    platform::NotificationCenter::defaultCenter().post(notification::resultModelSet);
}

} // namespace screens
