// The vector-animation player on the real rlottie and the app's own animation resources, in an offscreen
// window: it must load, really advance (not sit on its first frame), loop, play stretches once, and refuse
// documents it cannot read without drawing or crashing.
#include "platform/ui/LottieView.h"
#include "UiStage.h"
#include "platform/resources/Resources.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using platform::LottieView;

namespace {

// The share of pixels that differ by more than a little between two pictures of one size.
double changedShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 0;
    qint64 changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            changed += !uitest::near(a.pixelColor(x, y), b.pixelColor(x, y), 8);
    return double(changed) / (qint64(a.width()) * a.height());
}

// The colour most pixels of a picture have among its opaque ones (the mascot's body).
QColor dominantOpaque(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 255)
                ++counts[p];
        }
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgba(best);
}

} // namespace

TEST(LottieView, TheMascotAnimationsLoadMoveAndWearTheirAppearancesColours) {
    struct Case {
        const char* name;
        QColor body; // "Purple" of that appearance
    };
    const Case cases[] = {{"Nubo_Loading.json", QColor(0x7B, 0x4D, 0xFF)},
                          {"Nubo_LoadingDark.json", QColor(0x8F, 0x68, 0xFF)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LottieView view;
        view.setAutoPlay(false);
        view.setAnimation(QString::fromLatin1(c.name));
        ASSERT_TRUE(view.isLoaded());
        EXPECT_GE(view.totalFrames(), 60);
        EXPECT_GT(view.frameRate(), 0);
        // The loop has no seam: the last frame looks like the first.
        const QSize size(200, 200);
        const QImage first = view.renderFrame(0, size);
        const QImage quarter = view.renderFrame(view.totalFrames() / 4, size);
        const QImage last = view.renderFrame(view.totalFrames() - 1, size);
        EXPECT_GT(changedShare(first, quarter), 0.01) << "the animation does not move";
        EXPECT_LT(changedShare(first, last), 0.01) << "the loop jumps at its end";
        EXPECT_TRUE(uitest::near(dominantOpaque(first), c.body, 2))
            << dominantOpaque(first).name().toStdString();
    }
}

TEST(LottieView, PlaysOnScreenAndLoopsWithoutEnd) {
    uitest::Stage stage(240, 240);
    auto* view = new LottieView(stage.window->contentItem());
    view->setSize(QSizeF(200, 200));
    view->setAnimation(QStringLiteral("Nubo_Loading.json"));
    ASSERT_TRUE(view->isLoaded());
    EXPECT_TRUE(view->isPlaying());
    const QImage start = stage.window->grabWindow();

    // Frames advance with the clock and the picture on screen changes with them.
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->currentFrame() >= view->totalFrames() / 4; }));
    const QImage later = stage.window->grabWindow();
    EXPECT_GT(changedShare(start, later), 0.005) << "the window still shows the first frame";

    // And the loop comes round: the frame number falls back after the last frame.
    int highest = view->currentFrame();
    bool wrapped = false;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            if (view->currentFrame() < highest - view->totalFrames() / 2)
                wrapped = true;
            highest = std::max(highest, view->currentFrame());
            return wrapped;
        },
        std::chrono::seconds(15)));
    EXPECT_TRUE(view->isPlaying());
    delete view;
}

TEST(LottieView, PlaysAStretchOnceInEitherDirection) {
    uitest::Stage stage(240, 240);
    auto* view = new LottieView(stage.window->contentItem());
    view->setSize(QSizeF(100, 100));
    view->setAutoPlay(false);
    view->setAnimation(QStringLiteral("Nubo_LoadingDark.json"));
    ASSERT_TRUE(view->isLoaded());
    EXPECT_FALSE(view->isPlaying());
    const int last = view->totalFrames() - 1;

    struct Case {
        qreal from, to;
    };
    for (const Case c : {Case{0, 0.5}, Case{0.5, 1.0}, Case{1.0, 0.5}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        std::optional<bool> outcome;
        QSignalSpy finished(view, &LottieView::finished);
        view->play(c.from, c.to, [&](bool done) { outcome = done; });
        EXPECT_TRUE(view->isPlaying());
        ASSERT_TRUE(finished.wait(5000));
        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(*outcome);
        EXPECT_FALSE(view->isPlaying());
        EXPECT_EQ(view->currentFrame(), qRound(c.to * last));
    }

    // A stretch cut short by a pause reports that it did not finish.
    std::optional<bool> outcome;
    view->play(0, 1, [&](bool done) { outcome = done; });
    view->pause();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(*outcome);
    delete view;
}

TEST(LottieView, DocumentsItCannotReadLeaveItEmpty) {
    uitest::Stage stage(120, 120);
    struct Case {
        const char* what;
        QByteArray json;
    };
    const Case cases[] = {
        {"not JSON", QByteArrayLiteral("{\"v\":\"5.7\", \"layers\": [")},
        {"no frames", QByteArrayLiteral(R"({"v":"5.7.4","fr":60,"ip":0,"op":0,"w":10,"h":10,"layers":[]})")},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* view = new LottieView(stage.window->contentItem());
        view->setSize(QSizeF(100, 100));
        EXPECT_FALSE(view->setAnimationData(c.json));
        EXPECT_FALSE(view->isLoaded());
        EXPECT_FALSE(view->isPlaying());
        bool called = false;
        std::optional<bool> outcome;
        view->play(0, 1, [&](bool done) {
            called = true;
            outcome = done;
        });
        EXPECT_TRUE(called);
        EXPECT_EQ(outcome, std::optional<bool>(false));
        EXPECT_TRUE(view->renderFrame(0, QSize(10, 10)).isNull());
        stage.settle(); // paints without an animation
        delete view;
    }
    LottieView missing;
    missing.setAnimation(QStringLiteral("No_Such_Animation.json"));
    EXPECT_FALSE(missing.isLoaded());
}
