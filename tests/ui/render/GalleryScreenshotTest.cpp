// The kit gallery as the app's window draws it (hardware renderer), in light and dark: the real blur, the
// rounded clips and the borders are there, and the page follows the appearance. With
// VELUMO_GALLERY_SHOTS=DIR the two full-page screenshots are written there (docs/screenshots/).
#include "UiStage.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Widgets.h"
#include "ui/KitGallery.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

QImage grabWholePage(uitest::Stage& stage) {
    auto* scroll = stage.find<platform::ScrollView>(QStringLiteral("galleryScroll"));
    // The page grows while its views make their subviews: size the window until it holds still.
    for (int round = 0; round < 4; ++round) {
        const int height = std::min(2600, int(std::ceil(scroll->contentSize().height())));
        if (stage.window->height() == height)
            break;
        stage.window->resize(390, height);
        stage.settle();
    }
    return stage.grab();
}

QPoint centreOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

TEST(KitGalleryRendering, ShowsRealBlurRoundedClipsAndBordersInBothAppearances) {
    uitest::Stage stage(390, 844);
    auto* home = new QQuickItem(stage.window->contentItem());
    home->setSize({390, 844});
    auto& style = platform::InterfaceStyle::shared();
    const auto before = style.override();
    const QString dir = qEnvironmentVariable("VELUMO_GALLERY_SHOTS");
    if (!dir.isEmpty())
        QDir().mkpath(dir);

    ui::KitGallery* gallery = ui::KitGallery::open(stage.window.get(), false);
    ASSERT_NE(gallery, nullptr);
    auto find = [&](const char* name) {
        return uitest::Stage::findItem(gallery->view(), QString::fromLatin1(name));
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        style.setOverride(dark);
        const QImage page = grabWholePage(stage);
        const QColor background = style.color(QStringLiteral("Background"), dark);
        EXPECT_TRUE(uitest::near(page.pixelColor(5, 5), background, 3));

        auto* pane = qobject_cast<platform::VisualEffectView*>(find("materialPane"));
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(pane->blursBackdrop());

        // The clipped picture's corner shows the page, its middle the picture.
        auto* clip = qobject_cast<platform::View*>(find("roundedClip"));
        ASSERT_NE(clip, nullptr);
        const QPoint corner = clip->mapToScene(QPointF(1, 1)).toPoint();
        EXPECT_TRUE(uitest::near(page.pixelColor(corner), background, 6))
            << page.pixelColor(corner).name().toStdString();
        EXPECT_FALSE(uitest::near(page.pixelColor(centreOf(clip)), background, 20));

        // The bordered view's border shows over the band that crosses it.
        auto* bordered = qobject_cast<platform::View*>(find("borderedView"));
        ASSERT_NE(bordered, nullptr);
        const QPoint onBorder = bordered->mapToScene(QPointF(1.5, 40)).toPoint();
        EXPECT_TRUE(uitest::near(page.pixelColor(onBorder), style.color(QStringLiteral("Pink"), dark), 24))
            << page.pixelColor(onBorder).name().toStdString();

        if (!dir.isEmpty()) {
            EXPECT_TRUE(page.save(dir + (dark ? QStringLiteral("/kit-gallery-dark.png")
                                              : QStringLiteral("/kit-gallery-light.png"))));
        }
    }
    style.setOverride(before);
}
