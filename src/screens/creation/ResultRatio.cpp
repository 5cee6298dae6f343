/*
 * Builds the ratio picker's items, one per STVResult ratio in allRatios() order, each a fixed
 * 60×60 tile with its template icon over its raw-value label, and turns a tap back into a ratio by
 * the tile's index among the arranged subviews. The highlight goes through UIStackViewHighlight's
 * applyHighlight, either directly or inside a spring animation. item() only finds tiles after
 * firstDraw has built them, so markCurrent and choose quietly do nothing before then.
 */
#include "screens/creation/ResultRatio.h"

#include "app/state/NotificationNames.h"
#include "library/Model.h"
#include "library/ModelManager.h"
#include "platform/NotificationCenter.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Gestures.h"

namespace screens {

using platform::Animator;
using platform::namedColor;

namespace {

constexpr double kControl = 0.25;
constexpr qreal kItemWidth = 60;
constexpr qreal kItemHeight = 60;

} // namespace

// A raw value of the form "a:b" becomes "a_b_Fill".
QString ResultRatioPicker::iconName(STVResult::Ratio ratio) {
    return STVResult::rawValue(ratio).replace(QLatin1Char(':'), QLatin1Char('_')) + QStringLiteral("_Fill");
}

ResultRatioPicker::ResultRatioPicker(STVResult::Preview preview, QQuickItem* parent)
    : ui::UIStackViewHighlight(parent)
    , m_preview(preview) {
    setAxis(Horizontal);
    setSpacing(8);
    setDistribution(Fill);
    setScaleX100(110);
    const qsizetype n = STVResult::allRatios().size();
    // The width is the tiles plus the gaps between them; with five ratios, for instance, 5 × 60 +
    // 4 × 8 = 332.
    setImplicitWidth(kItemWidth * qreal(n) + spacing() * qreal(n - 1));
    setImplicitHeight(kItemHeight);
    applyColours();
    connect(&platform::InterfaceStyle::shared(), &platform::InterfaceStyle::changed, this,
            &ResultRatioPicker::applyColours);
}

void ResultRatioPicker::applyColours() {
    setButtonClickColor(Qt::transparent);
    setButtonUnClickColor(Qt::transparent);
    setIconClickColor(namedColor(QStringLiteral("Purple")));
    setIconUnClickColor(namedColor(QStringLiteral("Gray_50")));
}

void ResultRatioPicker::firstDraw() {
    // The picker empties itself and adds one item per ratio, in declaration order.
    const auto old = childItems();
    for (QQuickItem* child : old) {
        child->setParentItem(nullptr);
        child->deleteLater();
    }
    for (STVResult::Ratio ratio : STVResult::allRatios()) {
        auto* item = new platform::View(this);
        item->setObjectName(QStringLiteral("ratio_") + STVResult::rawValue(ratio));
        item->setImplicitWidth(kItemWidth);
        item->setImplicitHeight(kItemHeight);
        item->setSize({kItemWidth, kItemHeight});
        auto* column = new platform::StackView(item);
        column->setAxis(platform::StackView::Vertical);
        column->setAlignment(platform::StackView::AlignCenter);
        column->setSpacing(6);
        auto* icon = new platform::ImageView(column);
        icon->setImage(platform::Resources::shared().picture(iconName(ratio)).image());
        icon->setTemplate(true);
        icon->setContentMode(platform::ImageView::ScaleAspectFill);
        icon->setImplicitWidth(32);
        icon->setImplicitHeight(32);
        icon->setSize({32, 32});
        auto* label = new platform::Label(column);
        label->setText(STVResult::rawValue(ratio));
        label->setFont(platform::appFont(QStringLiteral("Outfit-Medium"), 11));
        label->setAlignment(Qt::AlignCenter);
        label->setImplicitWidth(kItemWidth);
        label->setImplicitHeight(16);
        column->setPosition({0, 3});
        column->setSize({kItemWidth, 32 + 6 + 16});
        // The tap finds its ratio by position in the row, so tiles must stay in allRatios() order.
        item->addGestureRecognizer(new platform::TapGestureRecognizer(
            [this](platform::GestureRecognizer* g) { switchTypeWithG(g); }));
    }
    // Set again after the rebuild so the width matches the tiles that now exist.
    setImplicitWidth(kItemWidth * STVResult::allRatios().size() +
                     spacing() * (STVResult::allRatios().size() - 1));
    setImplicitHeight(kItemHeight);
    markCurrent(false);
}

QQuickItem* ResultRatioPicker::item(STVResult::Ratio ratio) const {
    // An unknown ratio gives index -1, and value() then returns nullptr instead of failing.
    return arrangedSubviews().value(int(STVResult::allRatios().indexOf(ratio)));
}

void ResultRatioPicker::markCurrent(bool animated) {
    const ModelPtr art = ModelManager::shared().model;
    // Without an art under work, the "original" ratio is the one marked.
    QQuickItem* chosen = item(art ? art->ratio : STVResult::Ratio::original);
    if (!chosen)
        return;
    if (animated)
        Animator::spring(kControl, [this, chosen] { applyHighlight(chosen); });
    else
        applyHighlight(chosen);
}

void ResultRatioPicker::choose(STVResult::Ratio ratio) {
    // The highlight moves at once rather than waiting for the art's ratio change to be announced
    // back.
    STVResult::shared().setRatio(ratio, m_preview, true);
    if (QQuickItem* chosen = item(ratio))
        Animator::spring(kControl, [this, chosen] { applyHighlight(chosen); });
}

void ResultRatioPicker::switchTypeWithG(platform::GestureRecognizer* g) {
    if (!g || !g->view())
        return;
    const int i = int(arrangedSubviews().indexOf(g->view()));
    // The bound check drops taps whose view is not one of the ratio tiles.
    if (i >= 0 && i < STVResult::allRatios().size())
        choose(STVResult::allRatios().at(i));
}

} // namespace screens
