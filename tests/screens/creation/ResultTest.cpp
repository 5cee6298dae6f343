// The result screen as a person uses it: opened through the registry on a navigation stack over a real art,
// driven by taps on the real layout in an offscreen window.
#include "ResultFixture.h"

#include "app/state/NotificationNames.h"
#include "app/state/STVHome.h"
#include "app/state/STVResult.h"
#include "imaging/ModelAdjustManager.h"
#include "library/ModelManager.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animator.h"
#include "screens/creation/Result.h"
#include "screens/creation/ResultAdjust.h"
#include "screens/creation/ResultImageHandle.h"
#include "screens/creation/ResultRatio.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace resulttest;
using screens::Result;
using screens::ResultImageHandle;

namespace {

ModelPtr standardArt() {
    // Portrait art: a 600×800 photo and a 768×1024 generated picture, both 3:4, with different
    // seeds so they differ.
    return makeArt(picture(600, 800, 1), picture(768, 1024, 2));
}

QRectF sceneRect(QQuickItem* item) {
    // The item's own bounds in scene coordinates, used to aim clicks and drags.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

TEST(Result, OpensFromTheGalleryAndFramesTheArtAsThePanesShowIt) {
    ResultStage s;
    const ModelPtr art = standardArt();
    ASSERT_NE(s.open(art), nullptr);
    EXPECT_EQ(s.navigation->topViewController(), s.screen);
    ASSERT_NE(s.gallery, nullptr);
    // Original ratio, single: the frame has the art's proportion and fits the gallery.
    const QSizeF frame = s.gallery->content()->size();
    // `fitSize(true, …)` is the frame size for the gallery's bounds; the frame must match it and
    // keep 768/1024 = 0.75.
    const auto fit = STVResult::shared().fitSize(true, s.gallery->width(), s.gallery->height());
    ASSERT_TRUE(fit);
    EXPECT_NEAR(frame.width(), fit->width(), 0.01);
    EXPECT_NEAR(frame.height(), fit->height(), 0.01);
    EXPECT_NEAR(frame.width() / frame.height(), 768.0 / 1024.0, 0.01);
    EXPECT_FALSE(s.gallery->before()->isVisible());
    // What the after pane shows is recorded in the art.
    ASSERT_TRUE(art->frame.after);
    EXPECT_NEAR(art->frame.after->width(), frame.width(), 0.5);
    EXPECT_FALSE(art->frame.before.has_value());
    // The frame data stores the same fitted size the gallery used.
    EXPECT_EQ(art->frame.inSize, *fit);
    EXPECT_TRUE(s.gallery->after()->showsDisplay()) << "the pane shows a render of its own part";
    EXPECT_EQ(s.gallery->after()->displayView()->image().size(), s.gallery->after()->pixelSize());
}

TEST(Result, PreviewToggleTwiceComesBackToTheSingleViewWithTheRatioKept) {
    ResultStage s;
    const ModelPtr art = standardArt();
    s.open(art);
    // The ratio is set through the shared state; the settle lets the screen's layout follow before
    // the toggles.
    STVResult::shared().setRatio(STVResult::Ratio::m4_5, STVResult::Preview::single, true);
    s.stage.settle();

    // The first toggle switches to twin, the second back to single.
    s.tap(QStringLiteral("previewToggle"));
    EXPECT_EQ(art->preview, STVResult::Preview::twin);
    EXPECT_EQ(s.screen->previewTitle(), QStringLiteral("Before/After"));
    EXPECT_TRUE(s.gallery->before()->isVisible());
    EXPECT_FALSE(s.gallery->after()->switcher()->isVisible()) << "no Compare in the twin view";
    EXPECT_NEAR(s.screen->twin()->opacity(), 1, 1e-6);
    EXPECT_NEAR(s.screen->single()->opacity(), 0, 1e-6);

    s.tap(QStringLiteral("previewToggle"));
    EXPECT_EQ(art->preview, STVResult::Preview::single);
    EXPECT_EQ(s.screen->previewTitle(), QStringLiteral("Result"));
    // The 4:5 ratio chosen before the toggles survives both of them.
    EXPECT_EQ(art->ratio, STVResult::Ratio::m4_5);
    EXPECT_FALSE(s.gallery->before()->isVisible());
    EXPECT_TRUE(s.gallery->after()->switcher()->isVisible());
    EXPECT_NEAR(s.screen->single()->opacity(), 1, 1e-6);
}

TEST(Result, RatioPickerFramesAndMarksTheChosenRatio) {
    ResultStage s;
    const ModelPtr art = standardArt();
    s.open(art);
    // Opens the ratio panel: panel 0 of `aspectAdjust` comes up and the upper bottom bar goes
    // away.
    s.tap(QStringLiteral("aspectB"));
    EXPECT_NEAR(s.screen->aspectAdjust().at(0)->opacity(), 1, 1e-6);
    EXPECT_NEAR(s.screen->botUp()->opacity(), 0, 1e-6);
    struct Case {
        const char* raw;
        double aspect;
        bool column;
    };
    // Only 9:16 lays the panes out in a column; the other two stay horizontal.
    const Case cases[] = {{"16:9", 16.0 / 9, false}, {"9:16", 9.0 / 16, true}, {"Square", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        auto* item = qobject_cast<platform::View*>(s.view(QStringLiteral("ratio_") + QLatin1String(c.raw)));
        ASSERT_NE(item, nullptr);
        // The picker scrolls sideways: bring the item into view, then tap it.
        auto* strip = qobject_cast<platform::ScrollView*>(s.screen->single());
        // Scrolls so the item sits about 100 points from the left edge, clamped at 0 for items
        // near the start of the strip.
        strip->setContentOffset({std::max<qreal>(0, item->x() - 100), 0});
        s.stage.settle();
        s.tapItem(item);
        EXPECT_EQ(STVResult::rawValue(art->ratio), QLatin1String(c.raw));
        const QSizeF frame = s.gallery->content()->size();
        EXPECT_NEAR(frame.width() / frame.height(), c.aspect, 0.01);
        EXPECT_EQ(s.gallery->stack()->axis() == platform::StackView::Vertical, c.column);
        // The chosen item is marked by a 1.1 scale.
        EXPECT_NEAR(item->viewTransform().sx, 1.1, 1e-6);
    }
    // The panel closes; the ratio stays as chosen.
    s.tap(QStringLiteral("doneAspect"));
    EXPECT_NEAR(s.screen->aspectAdjust().at(0)->opacity(), 0, 1e-6);
    EXPECT_NEAR(s.screen->botUp()->opacity(), 1, 1e-6);
    // The last case chosen was Square, and Done keeps it.
    EXPECT_EQ(art->ratio, STVResult::Ratio::square);
}

TEST(Result, TheMoverDimsEveryOtherButtonUntilDone) {
    ResultStage s;
    const ModelPtr art = standardArt();
    s.open(art);
    // A square frame: the portrait art reaches past the pane, so there is room to pan.
    STVResult::shared().setRatio(STVResult::Ratio::square, STVResult::Preview::single, true);
    s.stage.settle();
    ResultImageHandle* pane = s.gallery->after();
    // Turning the mover on swaps the pane's own buttons: Done appears while Compare and the mover
    // hide.
    s.tapItem(pane->mover());
    EXPECT_TRUE(pane->isMoving());
    EXPECT_TRUE(pane->done()->isVisible());
    EXPECT_FALSE(pane->switcher()->isVisible());
    EXPECT_FALSE(pane->mover()->isVisible());
    ASSERT_FALSE(s.screen->allButton().isEmpty());
    for (const auto& button : s.screen->allButton()) {
        // Every screen button is dimmed to 0.2 and takes no touches while the mover is on.
        EXPECT_NEAR(button->opacity(), 0.2, 1e-6) << button->objectName().toStdString();
        EXPECT_FALSE(button->userInteractionEnabled());
    }
    // A tap on a dimmed button does nothing.
    s.tap(QStringLiteral("saveB"));
    EXPECT_EQ(s.view(QStringLiteral("resultSaveImage")), nullptr);
    // The pane pans while the mover is on; what it shows is recorded.
    const QRectF before = *art->frame.after;
    const QRectF r = sceneRect(pane);
    // Drags 40 points down in 6 steps from the pane's centre.
    s.stage.drag(r.center(), r.center() + QPointF(0, 40), 6);
    EXPECT_NE(*art->frame.after, before);

    s.tapItem(pane->done());
    EXPECT_FALSE(pane->isMoving());
    EXPECT_TRUE(pane->mover()->isVisible());
    for (const auto& button : s.screen->allButton()) {
        EXPECT_NEAR(button->opacity(), 1, 1e-6);
        EXPECT_TRUE(button->userInteractionEnabled());
    }
}

TEST(Result, CompareShowsThePhotoWhileHeld) {
    ResultStage s;
    const ModelPtr art = standardArt();
    s.open(art);
    ResultImageHandle* pane = s.gallery->after();
    const QPointF p = sceneRect(pane->switcher()).center();
    // The press is held without release; the test waits up to 2 s for comparing to begin.
    QTest::mousePress(s.stage.window.get(), Qt::LeftButton, {}, p.toPoint());
    ASSERT_TRUE(s.waitFor([&] { return pane->isComparing(); }, 2000));
    // 600×800 is the photo's size, distinct from the generated picture's 768×1024.
    EXPECT_EQ(pane->imageView()->image().size(), QSize(600, 800)) << "the source photo";
    EXPECT_FALSE(pane->showsDisplay());
    QTest::mouseRelease(s.stage.window.get(), Qt::LeftButton, {}, p.toPoint());
    s.stage.settle();
    EXPECT_FALSE(pane->isComparing());
    EXPECT_NE(pane->imageView()->image().size(), QSize(600, 800));
}

TEST(Result, AnotherArtThroughThePickerResetsTheRatioAndShowsItsPictures) {
    ResultStage s;
    const ModelPtr first = standardArt();
    s.open(first);
    // The first art is left at 16:9 before the second art is swapped in through the shared manager
    // and the notification.
    STVResult::shared().setRatio(STVResult::Ratio::m16_9, STVResult::Preview::single, true);
    const ModelPtr second = makeArt(picture(500, 500, 3), picture(640, 480, 4));
    ModelManager::shared().model = second;
    platform::NotificationCenter::defaultCenter().post(notification::resultModelSet);
    s.stage.settle();
    // The new art starts at the original ratio, so its frame is 640/480 ≈ 1.33.
    EXPECT_EQ(second->ratio, STVResult::Ratio::original);
    EXPECT_EQ(s.gallery->after()->image().size(), QSize(640, 480));
    const QSizeF frame = s.gallery->content()->size();
    EXPECT_NEAR(frame.width() / frame.height(), 640.0 / 480.0, 0.01);
}

TEST(Result, AdjustmentPanelCancelRestoresAndDoneKeeps) {
    ResultStage s;
    const ModelPtr art = standardArt();
    s.open(art);
    using T = imaging::ModelAdjustType;
    // Reads the art's current value for one adjustment, so cancels and dones can be checked
    // against the starting values.
    const auto current = [&](T t) { return art->adjusts().adjust(t).current(); };
    const double exposure = current(T::exposure), contrast = current(T::contrast), tint = current(T::tint);
    auto* row = qobject_cast<screens::ResultAdjustStack*>(s.view(QStringLiteral("adjustRow")));
    ASSERT_NE(row, nullptr);

    s.tap(QStringLiteral("adjustB"));
    ASSERT_NE(row->selectedView(), nullptr);
    EXPECT_EQ(row->selectedView()->type, T::exposure) << "opening the panel selects Exposure";
    EXPECT_EQ(row->selectedView()->hoverFloat()->text(), QStringLiteral("10"));
    EXPECT_NEAR(row->selectedView()->hoverLine()->sweepDegrees(), 36, 1e-6);
    EXPECT_NEAR(s.gallery->filterName()->opacity(), 1, 1e-6);
    EXPECT_EQ(s.gallery->filterLabel()->text(), QStringLiteral("EXPOSURE"));

    // Three adjustments moved through the row, as the ruler does.
    for (auto [type, n] : {std::pair{T::exposure, 0.6}, {T::contrast, -0.5}, {T::tint, 0.4}}) {
        // The row's views are indexed by the enum value. Each one is selected and its value
        // posted, just as the ruler does.
        row->select(row->views().at(int(type)), true);
        platform::NotificationCenter::defaultCenter().post(notification::resultAdjustChange, n);
    }
    EXPECT_NE(current(T::exposure), exposure);
    // Close is a cancel: all three adjustments go back to their starting values.
    s.tap(QStringLiteral("closeAdjust"));
    EXPECT_DOUBLE_EQ(current(T::exposure), exposure);
    EXPECT_DOUBLE_EQ(current(T::contrast), contrast);
    EXPECT_DOUBLE_EQ(current(T::tint), tint);
    EXPECT_NEAR(s.gallery->filterName()->opacity(), 0, 1e-6);

    s.tap(QStringLiteral("adjustB"));
    // Opening the panel selects Exposure again, so 0.7 goes to exposure.
    platform::NotificationCenter::defaultCenter().post(notification::resultAdjustChange, 0.7);
    const double kept = current(T::exposure);
    EXPECT_NE(kept, exposure);
    s.tap(QStringLiteral("doneAdjust"));
    s.tap(QStringLiteral("adjustB"));
    s.tap(QStringLiteral("closeAdjust"));
    // Done, then open and close: the close restores only to the value kept by Done.
    EXPECT_DOUBLE_EQ(current(T::exposure), kept) << "a later cancel does not undo a done";
}

// At the real pace a person can open one panel while the other is still closing (and close one that is
// still opening): when the animations are over, exactly the panel asked for last is up, or the bars alone.
TEST(Result, PanelsSwitchedMidAnimationEndInTheLastStateAsked) {
    ResultStage s;
    s.open(standardArt());
    Result* r = s.screen;
    platform::View* const bars[] = {r->botUp(), r->botDown()};
    using Step = void (Result::*)();
    struct State {
        // Expected opacities: both bottom bars, the ratio panel (`aspectAdjust` 0) and the
        // adjustment panel (`aspectAdjust` 1).
        double bars, aspect, adjust;
    };
    struct Case {
        const char* name;
        Step settled; // runs to its end first
        State afterSettled;
        QList<Step> atOnce; // then these, one right after the other
        State expected;
    };
    const Case cases[] = {
        {"ratio closed, adjust opened at once",
         &Result::toAspect,
         {0, 1, 0},
         {&Result::closeAspect, &Result::toAdjust},
         {0, 0, 1}},
        {"adjust opened, closed at once",
         nullptr,
         {1, 0, 0},
         {&Result::toAdjust, &Result::closeAdjust},
         {1, 0, 0}},
        {"ratio done, ratio again at once",
         &Result::toAspect,
         {0, 1, 0},
         {&Result::doneAspect, &Result::toAspect},
         {0, 1, 0}},
    };
    const auto holds = [&](const State& want) {
        // Near means within 1e-6, so a state holds only once its animations have fully ended.
        const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
        return near(bars[0]->opacity(), want.bars) && near(bars[1]->opacity(), want.bars) &&
               near(r->aspectAdjust().at(0)->opacity(), want.aspect) &&
               near(r->aspectAdjust().at(1)->opacity(), want.adjust);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs its animations at time scale 1; the cleanup below runs at scale 0 before
        // its settle.
        platform::Animator::setTimeScale(1);
        if (c.settled) {
            (r->*c.settled)();
            ASSERT_TRUE(s.waitFor([&] { return holds(c.afterSettled); }, 3000));
        }
        for (Step step : c.atOnce)
            (r->*step)();
        // Mid-way no state holds exactly; a spring left running to an old end would never let it hold.
        EXPECT_TRUE(s.waitFor([&] { return holds(c.expected); }, 3000))
            << "bars " << bars[0]->opacity() << ", ratio panel " << r->aspectAdjust().at(0)->opacity()
            << ", adjustment panel " << r->aspectAdjust().at(1)->opacity();
        platform::Animator::setTimeScale(0);
        // Closes whichever panel the case left up, so the next case starts from the bars alone. In
        // the second case nothing is up, and `closeAspect` is called on a closed panel.
        if (c.expected.adjust > 0) // no panel for the next case
            r->closeAdjust();
        else
            r->closeAspect();
        s.stage.settle();
    }
}

TEST(Result, TheLastRulerValueIsWhatThePaneShows) {
    ResultStage s;
    const ModelPtr art = standardArt();
    s.open(art);
    s.tap(QStringLiteral("adjustB"));
    auto* row = qobject_cast<screens::ResultAdjustStack*>(s.view(QStringLiteral("adjustRow")));
    // Saturation is selected so the posted values change that adjustment.
    row->select(row->views().at(int(imaging::ModelAdjustType::saturation)), true);
    // Counts the gallery's `displayed` signals, so the check waits for at least one new render.
    QSignalSpy shown(s.gallery, &screens::ResultGallery::displayed);
    // A quick run of changes, the way a drag posts them: most fall inside the throttle window.
    for (double n : {0.2, 0.1, -0.3, -0.6, -1.0})
        platform::NotificationCenter::defaultCenter().post(notification::resultAdjustChange, n);
    ASSERT_TRUE(s.waitFor([&] {
        return !shown.isEmpty() && s.gallery->after()->showsDisplay() && [&] {
            const QImage shownImage = s.gallery->after()->displayView()->image();
            const QRgb p = shownImage.pixel(shownImage.width() / 2, shownImage.height() / 2);
            return std::abs(qRed(p) - qBlue(p)) <= 3 && std::abs(qRed(p) - qGreen(p)) <= 3;
        }();
    }));
}

TEST(Result, RevealTakes72TicksAndFliesFromTheTenth) {
    ResultStage s;
    const ModelPtr art = standardArt();
    // `showResult` takes the art from the shared manager, so it is set there first.
    ModelManager::shared().model = art;
    // A progress screen on the stack, its picture where the reveal starts.
    auto* progress = new platform::ViewController();
    s.navigation->pushViewController(progress, false);
    s.stage.settle();
    // The reveal info is set only for `showResult` and reset right after, so no later test finds
    // it.
    STVResult::shared().info = STVResult::Info{QRectF(40, 200, 310, 400), 20};
    Result* screen = Result::showResult(progress);
    STVResult::shared().info.reset();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->imageTran(), nullptr);
    EXPECT_EQ(screen->gallery()->opacity(), 0);
    QSignalSpy flight(screen, &Result::revealFlightStarted);
    QSignalSpy frames(screen, &Result::revealFrameShown);
    QSignalSpy finished(screen, &Result::revealFinished);
    double galleryAlphaBeforeLast = -1;
    QObject::connect(screen, &Result::revealFrameShown, screen, [&](int tick) {
        // Ticks are counted from 0, so `REVEAL_TICKS - 1` is the last frame shown before the
        // finish.
        if (tick == Result::REVEAL_TICKS - 1)
            galleryAlphaBeforeLast = screen->gallery()->opacity();
    });
    ASSERT_TRUE(finished.wait(15000));
    ASSERT_EQ(flight.size(), 1);
    // The flight starts once, at tick 10.
    EXPECT_EQ(flight.first().first().toInt(), 10);
    EXPECT_EQ(frames.size(), Result::REVEAL_TICKS);
    EXPECT_EQ(galleryAlphaBeforeLast, 0) << "the frame stays hidden until the last tick";
    EXPECT_EQ(screen->gallery()->opacity(), 1);
    EXPECT_EQ(screen->imageTran(), nullptr) << "the flying picture is gone";
    EXPECT_EQ(s.navigation->topViewController(), screen);
}

TEST(Result, CloseKeepsTheArtAndLeavesTheFlow) {
    ResultStage s;
    const ModelPtr art = standardArt();
    s.open(art);
    QSignalSpy closed(s.screen, &Result::closed);
    s.tap(QStringLiteral("closeB"));
    // The signal may already have fired during the tap's settle, so an empty wait still passes
    // when the spy caught it.
    ASSERT_TRUE(closed.wait(5000) || !closed.isEmpty());
    EXPECT_EQ(s.navigation->topViewController(), s.root);
    EXPECT_EQ(ModelManager::shared().model, nullptr) << "no art stays under work after close";
    EXPECT_FALSE(STVHome::galleryFirstShow()) << "the gallery skips the object-less reload after it";
    // The flag is shared across tests, so it is set back to true right after the check.
    STVHome::galleryFirstShow() = true;
    EXPECT_TRUE(art->imageOutput.isNull()) << "its pictures are unloaded";
    bool kept = false;
    // Close keeps the art in the history's bonus list even though its pictures are unloaded.
    for (const ModelPtr& a : ModelManager::shared().history.bonusModels)
        kept = kept || a == art;
    EXPECT_TRUE(kept);
}

TEST(Result, AddToAlbumKeepsTheArtFirst) {
    ResultStage s;
    const ModelPtr art = standardArt();
    s.open(art);
    // The art is kept in the bonus list by the tap itself, whatever sheet it brings up.
    s.tap(QStringLiteral("albumB"));
    bool kept = false;
    for (const ModelPtr& a : ModelManager::shared().history.bonusModels)
        kept = kept || a == art;
    EXPECT_TRUE(kept);
}

namespace {

// Stands for the home room's add sheet (registered there as "HomeAlbumAdd"/"HomeAlbumAdd"), which says
// `addedToAlbum` once it is gone.
class AlbumSheetStandIn : public platform::ViewController {
    Q_OBJECT
public:
    // Holds the newest instance, so the test can reach the sheet the screen made.
    static inline AlbumSheetStandIn* last = nullptr;
    AlbumSheetStandIn() { last = this; }
Q_SIGNALS:
    void addedToAlbum();

protected:
    // A bare item is enough for a view that only needs to be presented and dismissed.
    QQuickItem* loadView() override { return new QQuickItem(); }
};

} // namespace

// The album sheet is presented by its registry name; once the art is filed the flow closes as with the close
// button (the art kept, no art under work); a sheet closed without a choice leaves the screen as it was.
TEST(Result, FilingTheArtIntoAnAlbumClosesTheFlow) {
    auto& registry = platform::ScreenRegistry::shared();
    const QString name = QStringLiteral("HomeAlbumAdd");
    if (!registry.contains(name, name))
        registry.registerScreen(name, name, QUrl(), [] { return new AlbumSheetStandIn(); });
    // Two rounds, each on a fresh stage and art: one closed without a choice, one filed.
    for (const bool filed : {false, true}) {
        SCOPED_TRACE(filed ? "filed" : "closed without a choice");
        ResultStage s;
        const ModelPtr art = standardArt();
        s.open(art);
        QSignalSpy closed(s.screen, &Result::closed);
        AlbumSheetStandIn::last = nullptr;
        s.tap(QStringLiteral("albumB"));
        ASSERT_NE(AlbumSheetStandIn::last, nullptr);
        EXPECT_EQ(s.screen->presentedViewController(), AlbumSheetStandIn::last);
        AlbumSheetStandIn* sheet = AlbumSheetStandIn::last;
        // Dismisses without animation and emits `addedToAlbum` from the completion, after the
        // sheet is gone.
        sheet->dismiss(false, [sheet, filed] {
            if (filed)
                Q_EMIT sheet->addedToAlbum();
        });
        s.stage.settle();
        if (filed) {
            ASSERT_TRUE(closed.wait(5000) || !closed.isEmpty());
            EXPECT_EQ(s.navigation->topViewController(), s.root);
            EXPECT_EQ(ModelManager::shared().model, nullptr);
        } else {
            EXPECT_TRUE(closed.isEmpty());
            EXPECT_EQ(s.navigation->topViewController(), s.screen);
            // Without a choice the art stays under work and the screen stays on top.
            EXPECT_EQ(ModelManager::shared().model, art);
        }
    }
}

#include "ResultTest.moc"
