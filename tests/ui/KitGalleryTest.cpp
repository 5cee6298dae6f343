#include "ui/KitGallery.h"
#include "UiStage.h"
#include "platform/ui/Appearance.h"
#include "ui/AlertView.h"
#include "ui/UIStackViewHighlight.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Grabs the whole gallery page: the window is made as tall as the page.
QImage grabWholePage(uitest::Stage& stage) {
    auto* scroll = stage.find<platform::ScrollView>(QStringLiteral("galleryScroll"));
    const int height = std::min(2600, int(std::ceil(scroll->contentSize().height())));
    stage.window->resize(390, height);
    stage.settle();
    return stage.grab();
}

} // namespace

TEST(KitGallery, ShowsEveryControlInLightAndDarkAndItsControlsWork) {
    uitest::Stage stage(390, 844);
    auto* home = new QQuickItem(stage.window->contentItem());
    home->setSize({390, 844});
    auto& style = platform::InterfaceStyle::shared();
    const auto before = style.override();
    style.setOverride(false);

    ui::KitGallery* gallery = ui::KitGallery::open(stage.window.get(), false);
    ASSERT_NE(gallery, nullptr);
    stage.settle();
    for (const char* name :
         {"snapSlider", "freeSlider", "switchOn", "darkSwitch", "genderRow", "chips", "alertButton",
          "menuButton", "customView", "boxStroke", "iconGradient", "textGradient", "blurredPicture",
          "blurEffect", "visualOpacity", "placeholderText", "biggerPoint", "masonry"}) {
        SCOPED_TRACE(name);
        QQuickItem* item = uitest::Stage::findItem(gallery->view(), QString::fromLatin1(name));
        ASSERT_NE(item, nullptr);
        EXPECT_GT(item->width(), 0);
    }
    EXPECT_EQ(
        qobject_cast<ui::TextCollection*>(uitest::Stage::findItem(gallery->view(), QStringLiteral("chips")))
            ->cells()
            .size(),
        5);

    // The alert button shows the alert; its second button is reported back on the page.
    auto* alertButton = uitest::Stage::findItem(gallery->view(), QStringLiteral("alertButton"));
    stage.click(alertButton->mapToScene(QPointF(alertButton->width() / 2, alertButton->height() / 2)));
    stage.settle();
    auto* alert = gallery->view()->findChild<ui::ResultAlert*>();
    if (!alert)
        for (QQuickItem* child : gallery->view()->childItems())
            if ((alert = qobject_cast<ui::ResultAlert*>(child)))
                break;
    ASSERT_NE(alert, nullptr);
    const QString dir = qEnvironmentVariable("VELUMO_GALLERY_SHOTS");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(stage.grab().save(dir + QStringLiteral("/kit-gallery-alert-light.png")));
    }
    QQuickItem* tryAgain = alert->stackItems()->arrangedSubviews().value(1);
    ASSERT_NE(tryAgain, nullptr);
    stage.click(tryAgain->mapToScene(QPointF(tryAgain->width() / 2, tryAgain->height() / 2)));
    stage.settle();
    EXPECT_EQ(gallery->lastChoice(), QStringLiteral("Alert: button 1"));

    // The menu button drops the menu below itself; its second item is reported back.
    auto* menuButton = uitest::Stage::findItem(gallery->view(), QStringLiteral("menuButton"));
    stage.click(menuButton->mapToScene(QPointF(menuButton->width() / 2, menuButton->height() / 2)));
    stage.settle();
    ui::MenuDropDown* menu = nullptr;
    for (QQuickItem* child : gallery->view()->childItems())
        if ((menu = qobject_cast<ui::MenuDropDown*>(child)))
            break;
    ASSERT_NE(menu, nullptr);
    EXPECT_GE(menu->y(), menuButton->mapToItem(gallery->view(), QPointF(0, menuButton->height())).y());
    if (!dir.isEmpty()) {
        EXPECT_TRUE(stage.grab().save(dir + QStringLiteral("/kit-gallery-menu-light.png")));
    }
    QQuickItem* second = menu->buttons().value(1);
    stage.click(second->mapToScene(QPointF(second->width() / 2, second->height() / 2)));
    stage.settle();
    EXPECT_EQ(gallery->lastChoice(), QStringLiteral("Menu: item 1"));

    const QImage light = grabWholePage(stage);
    style.setOverride(true);
    stage.settle();
    const QImage dark = grabWholePage(stage);
    // Rows keep following the appearance: the unchosen items take the dark grey.
    auto* row = qobject_cast<ui::UIStackViewHighlight*>(
        uitest::Stage::findItem(gallery->view(), QStringLiteral("genderRow")));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(qobject_cast<platform::View*>(row->arrangedSubviews().value(1))->backgroundColor(),
              style.color(QStringLiteral("Gray_10"), true));
    style.setOverride(before);
    style.setOverride(before);
    // The page background follows the appearance.
    EXPECT_GT(light.pixelColor(5, 5).lightness(), 200);
    EXPECT_LT(dark.pixelColor(5, 5).lightness(), 60);

    // The full-page screenshots for the docs come from the hardware renderer (render/), which draws the
    // blur and the rounded clips as the app does.
}
