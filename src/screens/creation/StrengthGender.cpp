/*
 * Runs the gender switch. firstDraw gives each View item a tap recognizer that routes to
 * switchTypeWithG. choose reuses an item's first recognizer, so choosing from code behaves like a
 * tap. autoGenderDetection chooses the art's stored gender, or shows the shared Loader and asks
 * the detector, allowing one request at a time. The callback hides the loader even if the switch
 * has been destroyed, then chooses the answer and emits detectionFinished.
 */
#include "screens/creation/StrengthGender.h"

#include "analysis/AgeGenderDetection.h"
#include "app/state/NotificationNames.h"
#include "library/ModelManager.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Screens.h"
#include "screens/creation/Loader.h"

#include <QPointer>
#include <QQuickWindow>

namespace screens {

namespace {

// Reads the text of the item's first child, from a Label or else from any "text" property. An item
// without children gives empty text.
QString labelText(QQuickItem* item) {
    const auto children = item ? item->childItems() : QList<QQuickItem*>{};
    if (children.isEmpty())
        return {};
    if (auto* label = qobject_cast<platform::Label*>(children.first()))
        return label->text();
    return children.first()->property("text").toString();
}

} // namespace

StrengthGender::StrengthGender(QQuickItem* parent)
    : ui::UIStackViewHighlight(parent) {}

Model::Gender StrengthGender::genderForLabel(const QString& text) {
    // Matching ignores case: "MALE" gives male, while "Default", "" or anything unknown gives
    // _default.
    const QString lower = text.toLower();
    if (lower == QLatin1String("male"))
        return Model::Gender::male;
    if (lower == QLatin1String("female"))
        return Model::Gender::female;
    return Model::Gender::_default;
}

QQuickItem* StrengthGender::itemFor(Model::Gender gender) const {
    // An item matches when its lowercased label text equals the gender's raw value.
    const QString wanted = Model::rawValue(gender);
    for (QQuickItem* item : arrangedSubviews())
        if (labelText(item).toLower() == wanted)
            return item;
    return nullptr;
}

void StrengthGender::firstDraw() {
    // Unlike the plain choice row, nothing is chosen by position: the art's gender decides.
    for (QQuickItem* item : arrangedSubviews()) {
        auto* view = qobject_cast<platform::View*>(item);
        // Items that are not Views get no recognizer, so choose cannot select them even when
        // itemFor finds them.
        if (!view)
            continue;
        view->addGestureRecognizer(new platform::TapGestureRecognizer(
            [this](platform::GestureRecognizer* g) { switchTypeWithG(g); }));
    }
    platform::NotificationCenter::defaultCenter().addObserver(this, notification::strengthGenderDetection,
                                                              [this](const auto&) { autoGenderDetection(); });
    autoGenderDetection();
}

void StrengthGender::choose(Model::Gender gender) {
    auto* item = qobject_cast<platform::View*>(itemFor(gender));
    if (!item || item->gestureRecognizers().isEmpty())
        return;
    switchTypeWithG(item->gestureRecognizers().first());
}

void StrengthGender::autoGenderDetection() {
    const ModelPtr art = ModelManager::shared().model;
    // Without an art no answer would ever come: the overlay is not shown at all.
    if (!art)
        return;
    if (art->gender) {
        choose(*art->gender);
        return;
    }
    // Requests that arrive while a detection runs are dropped; the running one answers them all.
    if (m_detecting)
        return;
    m_detecting = true;
    platform::ViewController* screen = platform::owningViewController(this);
    Loader* loader = Loader::shared();
    // The overlay covers the owning screen's view, else the window's content item.
    loader->showOver(screen ? screen->view() : window() ? window()->contentItem() : nullptr, 20);
    QPointer<StrengthGender> self(this);
    analysis::AgeGenderDetection::shared().detectArtGender(
        [self, loader = QPointer<Loader>(loader)](Model::Gender gender) {
            if (loader)
                loader->hide();
            if (!self)
                return;
            self->m_detecting = false;
            self->choose(gender);
            Q_EMIT self->detectionFinished();
        });
}

} // namespace screens
