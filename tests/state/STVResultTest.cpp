/*
 * These tests drive the shared result state against whatever model ModelManager holds. They cover
 * setting the ratio and preview, fitting a frame size and recording the visible rectangles,
 * reverting and committing adjustments, composing the final picture, and storing an input picture
 * for the loading effect. Each test gets a fresh fixture, which points the documents directory at
 * a temporary folder, installs a new model and counts posts of the adjust and ratio notifications.
 * STVResult::shared() is the same object in every test, so each test's state lives in the model it
 * installs.
 */
#include "app/state/STVResult.h"
#include "app/state/ArtHelpers.h"
#include "app/state/NotificationNames.h"
#include "imaging/LoadImage2Handler.h"
#include "imaging/ModelAdjust.h"
#include "imaging/ModelAdjustManager.h"
#include "library/LibraryFolder.h"
#include "library/Model.h"
#include "library/ModelManager.h"
#include "platform/Foundation.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using imaging::ModelAdjustType;

namespace {

class ResultStateTest : public ::testing::Test {
protected:
    // Stored files land in this folder and disappear with the fixture.
    QTemporaryDir temp;
    QObject observer;
    // gtest builds a new fixture for each test, so both counters start at zero every time.
    int adjustPosts = 0;
    int ratioPosts = 0;

    void SetUp() override {
        platform::setDocumentsDirectory(temp.path());
        auto& center = platform::NotificationCenter::defaultCenter();
        center.addObserver(&observer, notification::resultAdjustSet, [this](const auto&) { ++adjustPosts; });
        center.addObserver(&observer, notification::resultRatioSet, [this](const auto&) { ++ratioPosts; });
        // Every test starts with an art under work, so art() is valid until a test resets the
        // model itself.
        ModelManager::shared().model = Model::create();
    }
    void TearDown() override {
        ModelManager::shared().model.reset();
        platform::setDocumentsDirectory(QString());
    }
    // Dereferences the managed model; a test must not call this after it resets the model.
    Model& art() { return *ModelManager::shared().model; }
};

} // namespace

TEST_F(ResultStateTest, SetRatioByRawValue) {
    STVResult& result = STVResult::shared();
    // The raw value "16:9" maps to m16_9; the true flag makes it post resultRatioSet once.
    result.setRatio(QStringLiteral("16:9"), STVResult::Preview::twin, true);
    EXPECT_EQ(art().ratio, STVResult::Ratio::m16_9);
    EXPECT_EQ(art().preview, STVResult::Preview::twin);
    EXPECT_EQ(ratioPosts, 1);
    // An unrecognised raw value falls back to original, and the false flag posts nothing, so the
    // count stays at 1.
    result.setRatio(QStringLiteral("16_9"), STVResult::Preview::single, false);
    EXPECT_EQ(art().ratio, STVResult::Ratio::original) << "an unknown raw value sets original";
    EXPECT_EQ(ratioPosts, 1);
}

TEST_F(ResultStateTest, FitSizeAndRecordingFollowTheArt) {
    STVResult& result = STVResult::shared();
    result.setRatio(STVResult::Ratio::original, STVResult::Preview::twin, false);
    // With the original ratio and no generated picture there is no size to fit, and the recorded
    // rectangle then leaves inSize at zero.
    EXPECT_FALSE(result.fitSize(true, 300, 400)) << "original without a generated picture";
    result.recordVisibleRect(false, QRectF(1, 2, 3, 4), QSizeF(300, 400));
    EXPECT_EQ(art().frame.inSize, QSizeF(0, 0));

    art().imageOutput = testsupport::gradientPicture(512, 768);
    // A 512 by 768 picture with twin preview in a 300 by 400 box is expected to fit as 300 by 225.
    const auto frame = result.fitSize(true, 300, 400);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, QSizeF(300, 225));
    // The first flag selects the pane: false stored the after rectangle earlier, true with no
    // rectangle clears before, and inSize takes the fitted size, not the passed box.
    result.recordVisibleRect(true, std::nullopt, QSizeF(300, 400));
    EXPECT_FALSE(art().frame.before.has_value()) << "a hidden pane stores none";
    EXPECT_EQ(art().frame.after, QRectF(1, 2, 3, 4));
    EXPECT_EQ(art().frame.inSize, QSizeF(300, 225));

    // With no model, fitting gives nothing and composing gives a null image instead of failing.
    ModelManager::shared().model.reset();
    EXPECT_FALSE(result.fitSize(true, 300, 400));
    EXPECT_TRUE(result.composeFinal().isNull());
}

TEST_F(ResultStateTest, RevertAndCommitAdjustments) {
    STVResult& result = STVResult::shared();
    // history() holds the last committed value, which revert restores.
    const auto committed = [&](ModelAdjustType t) { return art().adjusts().adjust(t).history(); };
    std::map<ModelAdjustType, double> before;
    for (ModelAdjustType t : imaging::allAdjustTypes()) {
        before[t] = art().adjusts().adjust(t).current();
    }
    // Three types picked by raw value; each normalized set posts once, which gives the expected 3.
    const ModelAdjustType changed[] = {ModelAdjustType(0), ModelAdjustType(3), ModelAdjustType(7)};
    for (ModelAdjustType t : changed) {
        result.setAdjustNormalized(t, 0.9);
    }
    EXPECT_EQ(adjustPosts, 3);
    // One revert restores every type to its committed value and posts a single notification.
    result.revertAdjusts();
    EXPECT_EQ(adjustPosts, 4);
    for (ModelAdjustType t : imaging::allAdjustTypes()) {
        EXPECT_DOUBLE_EQ(art().adjusts().adjust(t).current(), committed(t));
        EXPECT_DOUBLE_EQ(art().adjusts().adjust(t).current(), before[t]);
    }
    // Commit, then revert: nothing changes.
    result.setAdjustNormalized(changed[0], 0.1);
    result.commitAdjusts();
    const double kept = art().adjusts().adjust(changed[0]).current();
    result.revertAdjusts();
    EXPECT_DOUBLE_EQ(art().adjusts().adjust(changed[0]).current(), kept);

    // Without an art under work the adjustment still announces itself; revert does nothing.
    ModelManager::shared().model.reset();
    // Count from here, since the posts before the reset are already included.
    const int posts = adjustPosts;
    result.setAdjustNormalized(changed[0], 0.5);
    EXPECT_EQ(adjustPosts, posts + 1);
    result.revertAdjusts();
    EXPECT_EQ(adjustPosts, posts + 1);
}

TEST_F(ResultStateTest, ComposeFinalNeedsAnInputAndARenderablePicture) {
    STVResult& result = STVResult::shared();
    art().imageOutput = testsupport::gradientPicture(300, 400);
    EXPECT_TRUE(result.composeFinal().isNull()) << "no input record";
    // An input record, plus an after rectangle and inSize matching the picture, are the minimum
    // composeFinal needs.
    art().attachInput(0.5);
    art().frame.after = QRectF(0, 0, 300, 400);
    art().frame.inSize = QSizeF(300, 400);
    const QImage framed = result.composeFinal();
    // A 300 by 400 output composes to 1200 by 1600, four times each side.
    EXPECT_EQ(framed.size(), QSize(1200, 1600));
    art().imageOutput = QImage();
    EXPECT_TRUE(result.composeFinal().isNull()) << "nothing to render";
}

TEST_F(ResultStateTest, StoreInputPictureAndPrepareFeedsTheLoadingEffect) {
    // The handler is shared, so it is reset to keep a picture from an earlier test from showing
    // through.
    imaging::LoadImage2Handler::resetShared();
    storeInputPictureAndPrepare(QImage());
    EXPECT_TRUE(imaging::LoadImage2Handler::shared()->image().isNull());

    art().attachInput(0.5);
    // The picture is written to the input's library path and handed to the handler, whose effect
    // extent is 300 by 450 and whose histogram has 190 entries.
    storeInputPictureAndPrepare(testsupport::gradientPicture(400, 600));
    EXPECT_TRUE(QFile::exists(library::artFilePath(art().inputName)));
    const auto handler = imaging::LoadImage2Handler::shared();
    EXPECT_EQ(handler->image().size(), QSize(400, 600));
    EXPECT_EQ(handler->imageEffect().extent(), QRect(0, 0, 300, 450));
    EXPECT_EQ(handler->histogram().size(), 190u);
}
