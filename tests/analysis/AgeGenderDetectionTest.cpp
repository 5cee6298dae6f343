/*
 * Tests AgeGenderDetection piece by piece: input encoding, the vote tally, face-rectangle mapping,
 * cropping, model loading and parity with reference outputs. It then runs the asynchronous
 * detectGender and detectArtGender paths end to end on bundled photos and model files. The helpers
 * read raw 80 × 80 RGB crops and wait for the single asynchronous answer, recording how often it
 * arrived and on which thread. The ArtGender fixture points the documents directory at a temporary
 * folder and clears ModelManager's current model afterwards, so cases do not share state.
 */
#include "analysis/AgeGenderDetection.h"
#include "library/ModelManager.h"
#include "platform/Foundation.h"
#include "platform/Picture.h"
#include "platform/Queues.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using analysis::AgeGenderDetection;
using Gender = AgeGenderDetection::Gender;

namespace {

// The bundled model file, resolved against the source tree by testsupport::sourcePath.
QString modelPath() {
    return testsupport::sourcePath(QStringLiteral("resources/models/face_model_v5.tflite"));
}
QString dataPath(const QString& name) {
    return testsupport::sourcePath(QStringLiteral("tests/analysis/data/") + name);
}

// An 80 × 80 crop stored as R, G, B bytes, rows from the top.
QImage rgbCrop(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    // A file of any length other than 19200 bytes (80 × 80 × 3) gives a null image, which callers
    // assert against.
    if (bytes.size() != 80 * 80 * 3) {
        return {};
    }
    QImage image(80, 80, QImage::Format_RGB888);
    // Each row is 240 bytes (80 pixels × 3). Rows are copied one at a time because scanLine
    // addresses each image row separately.
    for (int y = 0; y < 80; ++y) {
        std::memcpy(image.scanLine(y), bytes.constData() + y * 240, 240);
    }
    return image;
}

// Filled by the completion: the last gender given, how many times it ran, and whether its last run
// was on the main thread.
struct Answer {
    std::optional<Gender> gender;
    int calls = 0;
    bool onMainThread = false;
};

// Runs detectGender and waits for its one answer (and a little longer, to catch a second one).
Answer detect(const AgeGenderDetection& detector, const QImage& picture) {
    // Held by a shared_ptr captured by value, so a late completion still writes to live memory
    // after this function returns.
    auto answer = std::make_shared<Answer>();
    detector.detectGender(picture, [answer](Gender g) {
        answer->gender = g;
        ++answer->calls;
        answer->onMainThread = platform::isMainThread();
    });
    // Waits up to 60 seconds for the first answer.
    testsupport::waitUntil([&] { return answer->calls > 0; }, std::chrono::seconds(60));
    bool late = false;
    // Posts a marker to the main queue and waits for it. A second answer queued ahead of the
    // marker has then already run when calls is read.
    platform::mainQueue().async([&] { late = true; });
    testsupport::waitUntil([&] { return late; });
    return *answer;
}

} // namespace

TEST(AgeGenderDetection, InputBytesOfAPureRedFace) {
    QImage red(80, 80, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    // 76800 bytes is 80 × 80 pixels × 3 channels × 4-byte floats.
    const QByteArray bytes = AgeGenderDetection::inputBytes(red);
    ASSERT_EQ(bytes.size(), 76800);
    const auto* f = reinterpret_cast<const float*>(bytes.constData());
    for (int i = 0; i < 6400; ++i) {
        // Pure red comes out as 0, 0, 1 per pixel. Channels are in blue, green, red order and
        // scaled from 0–255 to 0–1.
        ASSERT_EQ(f[3 * i], 0.0f) << "pixel " << i;
        ASSERT_EQ(f[3 * i + 1], 0.0f) << "pixel " << i;
        ASSERT_EQ(f[3 * i + 2], 1.0f) << "pixel " << i;
    }
    // A null image gives no bytes at all.
    EXPECT_TRUE(AgeGenderDetection::inputBytes(QImage()).isEmpty());
}

TEST(AgeGenderDetection, InputBytesStretchAFaceRowsFromTheTopInBgrOrder) {
    // A 40 × 20 face: top half blue, bottom half green. Stretched to 80 × 80, aspect not kept.
    QImage face(40, 20, QImage::Format_RGB32);
    face.fill(QColor(0, 0, 255));
    for (int y = 10; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            face.setPixel(x, y, qRgb(0, 255, 0));
        }
    }
    const QByteArray bytes = AgeGenderDetection::inputBytes(face);
    ASSERT_EQ(bytes.size(), 76800);
    const auto* f = reinterpret_cast<const float*>(bytes.constData());
    const auto pixel = [&](int x, int y) { return f + 3 * (y * 80 + x); };
    // Height is stretched from 20 to 80, a factor of 4. Output row 30 comes from source row 7.5 in
    // the blue half, so green is 0. Row 50 comes from row 12.5 in the green half, so blue is 0.
    EXPECT_FLOAT_EQ(pixel(0, 0)[0], 1.0f); // blue first
    EXPECT_FLOAT_EQ(pixel(79, 30)[1], 0.0f);
    EXPECT_FLOAT_EQ(pixel(0, 79)[1], 1.0f); // green at the bottom
    EXPECT_FLOAT_EQ(pixel(79, 50)[0], 0.0f);
}

TEST(AgeGenderDetection, VotesOfTheFaces) {
    // Each output holds two scores: index 0 for female and index 1 for male, as the parity test
    // labels them.
    const QList<float> male{0.3f, 0.7f};
    const QList<float> female{0.7f, 0.3f};
    const QList<float> tie{0.5f, 0.5f};
    const struct {
        const char* name;
        QList<QList<float>> outputs;
        Gender expected;
    } cases[] = {
        {"no faces", {}, Gender::_default},
        {"one male face", {male}, Gender::male},
        {"one female face", {female}, Gender::female},
        {"a tie of scores counts as female", {tie}, Gender::female},
        {"two faces split", {male, female}, Gender::_default},
        {"three faces 2:1", {male, female, male}, Gender::male},
        {"a single-value output is ignored", {{0.9f}}, Gender::_default},
        {"an empty output is ignored", {{}, female}, Gender::female},
        {"a single value beside a male face", {{0.1f}, male}, Gender::male},
        {"only the first two values count", {{0.2f, 0.1f, 0.9f}}, Gender::female},
    };
    // Per the table, each face with at least two values votes for the larger of its first two
    // scores, and a tie goes to female. Shorter outputs cast no vote. Equal vote counts, or no
    // votes, give _default.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgeGenderDetection::tally(c.outputs), c.expected);
    }
}

TEST(AgeGenderDetection, FaceBoxesMapToTopLeftOriginRectangles) {
    // The box (0, 0.75, 0.25, 0.25) flips to a top-left y of 1 − 0.75 − 0.25 = 0, then scales by
    // 400 × 200 to (0, 0, 100, 50). The box (0.5, 0, 0.5, 0.5) flips to y 0.5 and becomes (200,
    // 100, 200, 100).
    const QSizeF size(400, 200);
    // A box at the top-left edge in normalised bottom-left coordinates (x 0, y 1 − h).
    EXPECT_EQ(AgeGenderDetection::faceRectangle(QRectF(0, 0.75, 0.25, 0.25), size), QRectF(0, 0, 100, 50));
    // At the bottom right.
    EXPECT_EQ(AgeGenderDetection::faceRectangle(QRectF(0.5, 0, 0.5, 0.5), size), QRectF(200, 100, 200, 100));
}

TEST(AgeGenderDetection, CropsCutTheFaceOutAtScaleOne) {
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 20; y < 40; ++y) {
        for (int x = 50; x < 90; ++x) {
            picture.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    // The rectangle covers exactly the red block (columns 50–89, rows 20–39), so both corners of
    // the crop are red.
    const QImage crop = AgeGenderDetection::cropFace(picture, QRectF(50, 20, 40, 20));
    ASSERT_EQ(crop.size(), QSize(40, 20));
    EXPECT_EQ(crop.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(crop.pixel(39, 19), qRgb(255, 0, 0));
    // A picture with a device pixel ratio of 2 is cropped in points.
    QImage retina = picture.scaled(400, 200);
    retina.setDevicePixelRatio(2.0);
    const QImage pointCrop = AgeGenderDetection::cropFace(retina, QRectF(50, 20, 40, 20));
    ASSERT_EQ(pointCrop.size(), QSize(40, 20));
    EXPECT_EQ(pointCrop.pixel(20, 10), qRgb(255, 0, 0));

    // A rectangle of zero width, or a null picture, gives a null crop.
    EXPECT_TRUE(AgeGenderDetection::cropFace(picture, QRectF(10, 10, 0, 5)).isNull());
    EXPECT_TRUE(AgeGenderDetection::cropFace(QImage(), QRectF(0, 0, 10, 10)).isNull());
}

// The committed model against the original network's outputs, computed once with tfjs (tools/model).
TEST(AgeGenderDetection, ModelMatchesTheOriginalNetwork) {
    QFile file(dataPath(QStringLiteral("parity/expected.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The fixture lists crops, each with a file name and its two expected scores.
    const QJsonObject fixture = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray crops = fixture.value(QStringLiteral("crops")).toArray();
    ASSERT_GE(crops.size(), 3);
    const AgeGenderDetection detector(modelPath());
    for (const QJsonValue& entry : crops) {
        const QString name = entry[QStringLiteral("file")].toString();
        SCOPED_TRACE(name.toStdString());
        const QImage crop = rgbCrop(dataPath(QStringLiteral("parity/") + name));
        ASSERT_FALSE(crop.isNull());
        const QList<float> output = detector.runModel(crop);
        const QJsonArray expected = entry[QStringLiteral("output")].toArray();
        ASSERT_EQ(output.size(), 2);
        ASSERT_EQ(expected.size(), 2);
        // Each score must match the reference within 1e-4.
        EXPECT_NEAR(output[0], expected[0].toDouble(), 1e-4) << "female";
        EXPECT_NEAR(output[1], expected[1].toDouble(), 1e-4) << "male";
    }
}

TEST(AgeGenderDetection, AModelThatCannotLoadGivesNoOutput) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Named like the real model but holds only a few text bytes.
    const QString garbage = dir.filePath(QStringLiteral("face_model_v5.tflite"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("TFL3 but not really a model");
    file.close();
    QImage face(120, 120, QImage::Format_RGB32);
    face.fill(Qt::gray);
    // Both a missing path and an unparsable file make runModel return an empty list rather than
    // fail.
    EXPECT_TRUE(AgeGenderDetection(dir.filePath(QStringLiteral("absent.tflite"))).runModel(face).isEmpty());
    EXPECT_TRUE(AgeGenderDetection(garbage).runModel(face).isEmpty());
    // A real model of another shape (the face detector's 512 x 512 input) is refused before it is run.
    EXPECT_TRUE(AgeGenderDetection(
                    testsupport::sourcePath(QStringLiteral("resources/models/face_detector_ssd.tflite")))
                    .runModel(face)
                    .isEmpty());
}

TEST(AgeGenderDetection, RealPhotosAnswerOnceOnTheMainThread) {
    const AgeGenderDetection detector(modelPath());
    const struct {
        const char* name;
        QString file;
        Gender expected;
    } cases[] = {
        {"astronaut portrait", QStringLiteral("photos/astronaut.jpg"), Gender::female},
        {"officer portrait", QStringLiteral("photos/grace_hopper.jpg"), Gender::female},
        {"launch pad, no person", QStringLiteral("photos/rocket.jpg"), Gender::_default},
    };
    // Both portraits are expected to be female and the photo with no person _default. Each request
    // must answer exactly once, on the main thread.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = platform::pictureFromFile(dataPath(c.file));
        ASSERT_FALSE(picture.isNull());
        const Answer answer = detect(detector, picture);
        EXPECT_EQ(answer.calls, 1);
        EXPECT_TRUE(answer.onMainThread);
        EXPECT_EQ(answer.gender, c.expected);
    }
}

TEST(AgeGenderDetection, UndecidableRequestsStillAnswerDefault) {
    const QImage portrait = platform::pictureFromFile(dataPath(QStringLiteral("photos/astronaut.jpg")));
    ASSERT_FALSE(portrait.isNull());
    const struct {
        const char* name;
        QString model;
        QImage picture;
    } cases[] = {
        {"absent picture", modelPath(), QImage()},
        {"a picture too small for the detector", modelPath(), QImage(1, 1, QImage::Format_RGB32)},
        {"a face but no model", QStringLiteral("/nonexistent/face_model_v5.tflite"), portrait},
    };
    // With nothing to decide (no picture, a 1 × 1 picture, or a model path that does not exist),
    // the completion still runs once on the main thread with _default.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = detect(AgeGenderDetection(c.model), c.picture);
        EXPECT_EQ(answer.calls, 1);
        EXPECT_TRUE(answer.onMainThread);
        EXPECT_EQ(answer.gender, Gender::_default);
    }
}

TEST(AgeGenderDetection, SeveralFacesAreClassifiedInOrder) {
    const AgeGenderDetection detector(modelPath());
    QList<QImage> faces;
    QList<QList<float>> alone;
    // Each crop is also run on its own, giving the reference outputs for the batch call.
    for (const char* name : {"astronaut", "camera", "extremes"}) {
        faces.append(rgbCrop(dataPath(QStringLiteral("parity/%1.rgb").arg(QLatin1String(name)))));
        alone.append(detector.runModel(faces.last()));
    }
    // classifyFaces must return the same outputs as separate runModel calls, in input order. No
    // faces give an empty list.
    EXPECT_EQ(detector.classifyFaces(faces), alone);
    EXPECT_TRUE(detector.classifyFaces({}).isEmpty());
}

TEST(AgeGenderDetection, TheSharedInstanceFindsTheBundledModel) {
    // The streamed path shows which location was looked up when the file is absent.
    EXPECT_TRUE(QFile::exists(AgeGenderDetection::shared().path()))
        << qPrintable(AgeGenderDetection::shared().path());
}

class ArtGender : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        // Any files an art writes during the test land in the temporary folder.
        platform::setDocumentsDirectory(temp.path());
    }
    void TearDown() override {
        // Clears the current art and lets pending events run before the documents directory is
        // reset.
        ModelManager::shared().model = nullptr;
        QCoreApplication::processEvents();
        platform::setDocumentsDirectory(QString());
    }
    QTemporaryDir temp;
};

TEST_F(ArtGender, NoArtUnderWorkNeverAnswers) {
    ModelManager::shared().model = nullptr;
    bool called = false;
    AgeGenderDetection(modelPath()).detectArtGender([&](Model::Gender) { called = true; });
    // With no art under work, the completion must never run. The wait returning false after 500 ms
    // shows this.
    EXPECT_FALSE(testsupport::waitUntil([&] { return called; }, std::chrono::milliseconds(500)));
}

TEST_F(ArtGender, TheAnswerGoesToTheCompletionThenIntoTheArt) {
    const QImage portrait = platform::pictureFromFile(dataPath(QStringLiteral("photos/astronaut.jpg")));
    ASSERT_FALSE(portrait.isNull());
    const AgeGenderDetection detector(modelPath());
    const struct {
        const char* name;
        std::function<void(const ModelPtr&)> prepare;
        Model::Gender expected;
    } cases[] = {
        {"input picture in memory",
         [&](const ModelPtr& art) { art->attachInput(0.5)->setImageInput(portrait); }, Model::Gender::female},
        {"input picture only in its file",
         [&](const ModelPtr& art) {
             const auto input = art->attachInput(0.5);
             input->setImageInput(portrait); // written to the art's input file
             input->setImageInput(QImage()); // too small to be written: only the memory copy goes
         },
         Model::Gender::female},
        {"no input", [](const ModelPtr&) {}, Model::Gender::_default},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a fresh art, which becomes the current one just before the call.
        const ModelPtr art = Model::create();
        c.prepare(art);
        ModelManager::shared().model = art;
        std::optional<Model::Gender> answer;
        std::optional<Model::Gender> storedAtAnswer;
        int calls = 0;
        detector.detectArtGender([&](Model::Gender g) {
            answer = g;
            storedAtAnswer = art->gender;
            ++calls;
        });
        // Another art under work meanwhile does not take the answer.
        ModelManager::shared().model = Model::create();
        // After the swap, the answer must still reach the art that was current at the call. Its
        // gender is set only after the completion, whose snapshot is empty, and the new current
        // art keeps no gender.
        ASSERT_TRUE(testsupport::waitUntil([&] { return calls > 0; }, std::chrono::seconds(60)));
        EXPECT_EQ(answer, c.expected);
        EXPECT_FALSE(storedAtAnswer.has_value()) << "stored after the completion";
        EXPECT_EQ(art->gender, c.expected);
        EXPECT_FALSE(ModelManager::shared().model->gender.has_value());
        EXPECT_EQ(calls, 1);
    }
}

TEST(AgeGenderDetection, AnswersMapOntoTheArtsGenders) {
    // Each detector answer maps to the art's gender of the same name.
    EXPECT_EQ(AgeGenderDetection::artGender(Gender::male), Model::Gender::male);
    EXPECT_EQ(AgeGenderDetection::artGender(Gender::female), Model::Gender::female);
    EXPECT_EQ(AgeGenderDetection::artGender(Gender::_default), Model::Gender::_default);
}
