// The progress screen against the real generation service on loopback: success through to the result
// screen by its registry name, each row of the failure table, "Try Again", a moved host, a picture that
// cannot be written, and the cancel button.
#include "CreationStage.h"

#include "app/state/STVResult.h"
#include "imaging/ModelAdjustManager.h"
#include "platform/Picture.h"
#include "platform/Queues.h"
#include "screens/creation/LoadImage2.h"
#include "screens/creation/StrengthAdjust.h"
#include "support/LoopbackServer.h"
#include "ui/AlertView.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

#include <atomic>
#include <thread>

Q_IMPORT_QML_PLUGIN(Velumo_Screens_CreationPlugin)

using creationtest::CreationStage;
using creationtest::GenerationService;
using screens::Load;

namespace {

struct AlertText {
    QString title;
    QString message;
    QStringList buttons;
};

AlertText textOf(ui::ResultAlert* alert) {
    AlertText t;
    if (!alert)
        return t;
    t.title = alert->title()->text();
    t.message = alert->descript()->text();
    for (QQuickItem* cell : alert->stackItems()->arrangedSubviews())
        if (!cell->childItems().isEmpty())
            if (auto* label = qobject_cast<platform::Label*>(cell->childItems().first()))
                t.buttons << label->text();
    return t;
}

QQuickItem* alertButton(ui::ResultAlert* alert, int index) {
    return alert->stackItems()->arrangedSubviews().value(index);
}

// An art under work with a photo, prepared for the effect as the strength screen leaves it.
ModelPtr preparedArt() {
    const ModelPtr art = CreationStage::artWithPhoto(creationtest::portraitPhoto());
    storeInputPictureAndPrepare(art->_imageInput->inputPicture());
    return art;
}

bool waitForAlert(Load* load) {
    return testsupport::waitUntil([&] { return load->alert() != nullptr; }, std::chrono::seconds(60));
}

} // namespace

// The whole road from the strength screen: generate, watch the effect, and arrive on the result screen with
// the picture written, a new seed and the adjustments at their committed values.
TEST(ProgressScreen, GenerateGoesThroughTheEffectToTheResultScreen) {
    CreationStage s;
    GenerationService service;
    const ModelPtr art = CreationStage::artWithPhoto(creationtest::portraitPhoto());
    art->setGender(Model::Gender::female);
    art->seed = 4242;
    art->adjusts().adjust(imaging::ModelAdjustType::contrast).setCurrent(0.9);

    auto* strength = s.push<screens::StrengthAdjust>("StrengthAdjust", "strength");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return strength->imageView() && !strength->imageView()->image().isNull(); }));
    s.tap(uitest::Stage::findItem(strength->view(), QStringLiteral("generateButton")));

    // The progress screen comes by its registry name and plays the effect over the photo.
    ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<Load*>(s.top()) != nullptr; }));
    auto* load = qobject_cast<Load*>(s.top());
    ASSERT_NE(load->loadImage(), nullptr);
    QPointer<screens::LoadImage2> effect = load->loadImage();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !effect || effect->framesShown() > 0; },
                                       std::chrono::seconds(30)));
    ASSERT_TRUE(effect);
    EXPECT_GT(effect->width(), 0);
    EXPECT_EQ(effect->imageView()->image().size(), art->_imageInput->inputPicture().size());

    ASSERT_TRUE(testsupport::waitUntil([&] { return s.top()->layoutName() == QLatin1String("Result"); },
                                       std::chrono::seconds(60)));
    EXPECT_EQ(s.top()->identifier(), QStringLiteral("result"));
    EXPECT_FALSE(load->alert());
    ASSERT_FALSE(art->imageOutput.isNull());
    EXPECT_EQ(art->imageSize, platform::pointSize(art->imageOutput));
    const QImage written = platform::pictureFromFile(library::artFilePath(art->outputName));
    EXPECT_EQ(written.size(), art->imageOutput.size());
    EXPECT_GE(art->seed, 0);
    EXPECT_LE(art->seed, 1000000);
    EXPECT_NE(art->seed, 4242); // a new seed (one chance in a million to fail)
    const imaging::ModelAdjust& contrast = art->adjusts().adjust(imaging::ModelAdjustType::contrast);
    EXPECT_DOUBLE_EQ(contrast.current(), contrast.history());
    ASSERT_TRUE(STVResult::shared().info.has_value());
    EXPECT_GT(STVResult::shared().info->frame.width(), 0);
    // The processor is left empty for the next creation.
    EXPECT_TRUE(imaging::LoadImage2Handler::shared()->image().isNull());
}

TEST(ProgressScreen, EachFailureShowsItsOwnAlert) {
    struct Row {
        const char* name;
        GenerationService::Options options;
        bool connected;
        QString message;
        QString second;
    };
    const Row rows[] = {
        {"refused content",
         {{"forbiddenword"}, {}, false},
         true,
         Load::refusedMessage,
         QStringLiteral("Edit Prompt")},
        {"other failure, connected", {{}, {}, true}, true, Load::unknownMessage, QStringLiteral("Cancel")},
        {"other failure, offline", {{}, {}, true}, false, Load::offlineMessage, QStringLiteral("Cancel")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CreationStage s;
        GenerationService service(row.options);
        service.connected = row.connected;
        const ModelPtr art = preparedArt();
        art->prompt = QStringLiteral("anime portrait, forbiddenword, soft light");
        auto* load = s.push<Load>("Load", "load");
        ASSERT_TRUE(waitForAlert(load));
        s.stage.settle();
        const AlertText text = textOf(load->alert());
        EXPECT_EQ(text.title, QStringLiteral("Error"));
        EXPECT_EQ(text.message, row.message);
        EXPECT_EQ(text.buttons, (QStringList{QStringLiteral("Try Again"), row.second}));
        EXPECT_EQ(s.top(), load);
        EXPECT_TRUE(art->imageOutput.isNull());

        // The second button leaves to the first screen of the stack.
        s.tap(alertButton(load->alert(), 1));
        ASSERT_TRUE(testsupport::waitUntil([&] { return s.top() == s.root; }));
    }
}

TEST(ProgressScreen, TryAgainSendsANewRequestAndKeepsCancelAvailable) {
    CreationStage s;
    GenerationService service(GenerationService::Options{{}, {}, true});
    preparedArt();
    auto* load = s.push<Load>("Load", "load");
    ASSERT_TRUE(waitForAlert(load));
    s.stage.settle();
    EXPECT_EQ(load->requestsSent(), 1);
    EXPECT_DOUBLE_EQ(load->cancelButton()->opacity(), 1);

    QSignalSpy sent(load, &Load::requestSent);
    s.tap(alertButton(load->alert(), 0));
    ASSERT_TRUE(sent.wait(5000) || sent.count() == 1);
    EXPECT_EQ(load->requestsSent(), 2);
    ASSERT_TRUE(waitForAlert(load)); // the same failure again
    EXPECT_EQ(s.top(), load);
    EXPECT_DOUBLE_EQ(load->cancelButton()->opacity(), 1);
}

// The directory now names another host: the screen moves there and sends again once, without an alert.
TEST(ProgressScreen, AMovedHostIsRetriedOnceThere) {
    CreationStage s;
    GenerationService moved;
    GenerationService directory(GenerationService::Options{{}, moved.url(), false});
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedPort());
    directory.client().setHostURL(dead);
    const ModelPtr art = preparedArt();
    auto* load = s.push<Load>("Load", "load");
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.top()->layoutName() == QLatin1String("Result"); },
                                       std::chrono::seconds(60)));
    EXPECT_EQ(load->requestsSent(), 2);
    EXPECT_FALSE(load->alert());
    EXPECT_EQ(directory.client().hostURL().toStdString(), moved.url());
    EXPECT_FALSE(art->imageOutput.isNull());
}

TEST(ProgressScreen, AFailureOnTheMovedHostIsReported) {
    CreationStage s;
    GenerationService refusing(GenerationService::Options{{}, {}, true});
    GenerationService directory(GenerationService::Options{{}, refusing.url(), false});
    directory.client().setHostURL(QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedPort()));
    preparedArt();
    auto* load = s.push<Load>("Load", "load");
    ASSERT_TRUE(waitForAlert(load));
    EXPECT_EQ(load->requestsSent(), 2);
    EXPECT_EQ(textOf(load->alert()).message, Load::unknownMessage);
    EXPECT_EQ(directory.client().hostURL().toStdString(), refusing.url());
}

// A picture that cannot be written to the art's output file is not handed on with a file that is not there.
TEST(ProgressScreen, APictureThatCannotBeWrittenIsReported) {
    CreationStage s;
    GenerationService service;
    const ModelPtr art = preparedArt();
    // A folder where the picture file should go: the write must fail whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(library::artFilePath(art->outputName)));
    auto* load = s.push<Load>("Load", "load");
    ASSERT_TRUE(waitForAlert(load));
    const AlertText text = textOf(load->alert());
    EXPECT_EQ(text.title, Load::saveFailedTitle);
    EXPECT_TRUE(text.message.contains(QStringLiteral("is a folder"))) << text.message.toStdString();
    EXPECT_EQ(text.buttons, (QStringList{QStringLiteral("Try Again"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(art->imageOutput.isNull());
    s.stage.settle();
    EXPECT_EQ(s.top(), load);
}

// Cancel shows only after its delay; then it leaves, aborts the upload, and the late answer raises nothing.
// A camera-sized photo is drawn from a copy at the size it is shown, with the photo's proportions (its first
// draw at full size held the main thread for a frame's worth several times over); the effect still runs on
// the photo.
TEST(ProgressScreen, ALargePhotoIsShownFromAReducedCopy) {
    CreationStage s;
    GenerationService service;
    const QImage photo = creationtest::portraitPhoto(3024, 4032);
    CreationStage::artWithPhoto(photo);
    storeInputPictureAndPrepare(photo);
    auto* load = s.push<Load>("Load", "load");
    QPointer<screens::LoadImage2> effect = load->loadImage();
    ASSERT_TRUE(effect);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !effect || (effect->imageView() && !effect->imageView()->image().isNull()); },
        std::chrono::seconds(30)));
    ASSERT_TRUE(effect);
    // At the size it is shown (the window's scale is 1 here), not the photo's.
    const QSize shown = effect->imageView()->image().size();
    EXPECT_LE(std::max(shown.width(), shown.height()), 1600);
    EXPECT_GE(shown.width() + 1, effect->imageView()->width());
    EXPECT_GE(shown.height() + 1, effect->imageView()->height());
    EXPECT_LT(shown.width(), 3024);
    EXPECT_NEAR(double(shown.width()) / shown.height(), 3024.0 / 4032.0, 0.005);
    EXPECT_EQ(platform::pointSize(imaging::LoadImage2Handler::shared()->image()), QSizeF(3024, 4032));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !effect || effect->framesShown() > 0; },
                                       std::chrono::seconds(30)));
    load->cancelTapped();
}

TEST(ProgressScreen, CancelAfterItsDelayLeavesAndCancelsTheUpload) {
    CreationStage s;
    GenerationService service;
    // A generation host that holds the upload until the test lets it go.
    testsupport::LoopbackServer slow;
    std::atomic<bool> release{false};
    std::atomic<int> uploads{0};
    std::atomic<bool> answered{false};
    slow.onGet("/endpoint/anime/", [&](const testsupport::ReceivedRequest&) {
        return testsupport::Answer{200, slow.url().toUtf8()};
    });
    slow.onPost("/img2img", [&](const testsupport::ReceivedRequest&) {
        ++uploads;
        for (int i = 0; i < 1000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        answered = true;
        return testsupport::Answer{500, "late"};
    });
    service.client().setHostURL(slow.url());
    preparedArt();
    // The 5 s delay takes 2 s: short, yet long enough that a busy machine still taps before it ends.
    platform::Animator::setTimeScale(0.4);

    auto* load = s.push<Load>("Load", "load");
    QPointer<Load> alive(load);
    platform::View* cancel = load->cancelButton();
    ASSERT_NE(cancel, nullptr);
    EXPECT_LT(cancel->opacity(), 0.01);
    s.tap(cancel); // not yet possible
    EXPECT_EQ(s.top(), load);

    ASSERT_TRUE(testsupport::waitUntil([&] { return uploads.load() == 1; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return cancel->opacity() >= 1; }));
    ASSERT_NE(service.client().req(), nullptr);
    QPointer<QNetworkReply> upload = service.client().req();
    s.tap(cancel);
    release = true;
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.top() == s.root; }));
    EXPECT_TRUE(upload.isNull() || !upload->isRunning());
    EXPECT_FALSE(load && load->loadImage() && load->loadImage()->isSweeping());
    // Whatever comes back later is nobody's: no alert appears anywhere.
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered.load(); }));
    bool drained = false;
    platform::mainQueue().asyncAfter(50, [&] { drained = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return drained; }));
    EXPECT_TRUE(alive.isNull() || alive->alert() == nullptr);
    EXPECT_EQ(uploads.load(), 1);
}
