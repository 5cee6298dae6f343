/*
 * Tests the face detector from its parts up to the platform request. The first checks cover the
 * anchor grid against a stored float file, decoding an encoding relative to its anchor,
 * intersection over union, non-max suppression, mapping boxes from the padded square input back
 * onto the picture, and building the input buffer. The bundled model is then run through the
 * interpreter on a fixed input and compared with expected outputs from a JSON fixture. Finally the
 * platform face request runs on real photos, and with a missing, broken or wrongly shaped model it
 * must fall back to the Haar cascade and say so on the console.
 */
#include "platform/FaceDetector.h"
#include "platform/Picture.h"
#include "platform/Vision.h"
#include "platform/interpreter/Interpreter.h"
#include "support/ConsoleCapture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using platform::faces::Box;

using testsupport::consoleDuring;
using testsupport::EnvironmentValue;

namespace {

QString dataPath(const QString& name) {
    return testsupport::sourcePath(QStringLiteral("tests/platform/data/faces/") + name);
}
QString modelPath() {
    return testsupport::sourcePath(QStringLiteral("resources/models/face_detector_ssd.tflite"));
}
// Loads through the platform's picture loader, as the app's own path does, rather than
// constructing a QImage directly.
QImage photo(const QString& relative) {
    return platform::pictureFromFile(testsupport::sourcePath(relative));
}

} // namespace

// The anchors the app computes are the ones the network was trained with (face-api's Output/extra_dim).
TEST(FaceDetector, AnchorsAreTheNetworksOwn) {
    // The file holds four floats per anchor in ymin, xmin, ymax, xmax order, read in native byte
    // order. The size check before the reinterpret_cast keeps the loop inside the buffer.
    QFile file(dataPath(QStringLiteral("anchors.f32")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto& anchors = platform::faces::anchors();
    ASSERT_EQ(anchors.size(), static_cast<size_t>(platform::faces::kAnchorCount));
    ASSERT_EQ(bytes.size(), static_cast<qsizetype>(anchors.size() * 4 * sizeof(float)));
    const auto* expected = reinterpret_cast<const float*>(bytes.constData());
    for (size_t i = 0; i < anchors.size(); ++i) {
        const float mine[4] = {anchors[i].ymin, anchors[i].xmin, anchors[i].ymax, anchors[i].xmax};
        for (int k = 0; k < 4; ++k) {
            ASSERT_NEAR(mine[k], expected[4 * i + k], 1e-4f) << "anchor " << i << " coordinate " << k;
        }
    }
}

TEST(FaceDetector, EncodingsMoveAndScaleTheirAnchor) {
    const Box anchor{0.2f, 0.4f, 0.6f, 0.6f}; // 0.4 high, 0.2 wide, centre (0.4, 0.5)
    const float ln2 = std::log(2.0f);
    // The expected boxes follow from the anchor's 0.4 × 0.2 size. A ty of 10 moves the centre by
    // ty/10 of the height, 0.4, so y spans 0.6 … 1.0. A tx of −5 moves it by half the width, 0.1.
    // A th of 5·ln 2 scales the height by exp(th/5) = 2, giving 0.8 around centre 0.4, so 0.0 …
    // 0.8.
    const struct {
        const char* name;
        float t[4];
        Box expected;
    } cases[] = {
        {"zero encoding is the anchor", {0, 0, 0, 0}, anchor},
        {"ty 10 moves down one anchor height", {10, 0, 0, 0}, {0.6f, 0.4f, 1.0f, 0.6f}},
        {"tx −5 moves left half an anchor width", {0, -5, 0, 0}, {0.2f, 0.3f, 0.6f, 0.5f}},
        {"th 5·ln 2 doubles the height about the centre", {0, 0, 5 * ln2, 0}, {0.0f, 0.4f, 0.8f, 0.6f}},
        {"tw −5·ln 2 halves the width", {0, 0, 0, -5 * ln2}, {0.2f, 0.45f, 0.6f, 0.55f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Box b = platform::faces::decode(c.t, anchor);
        EXPECT_NEAR(b.ymin, c.expected.ymin, 1e-6f);
        EXPECT_NEAR(b.xmin, c.expected.xmin, 1e-6f);
        EXPECT_NEAR(b.ymax, c.expected.ymax, 1e-6f);
        EXPECT_NEAR(b.xmax, c.expected.xmax, 1e-6f);
    }
}

// Each pair is checked in both orders, so the measure must be symmetric. Shifted by half gives an
// intersection of 0.5 over a union of 1.5, which is 1/3. Touching edges share only a line of zero
// area, and a box with zero width adds nothing, so both give 0. Swapped corners count as the same
// box.
TEST(FaceDetector, OverlapOfBoxes) {
    const Box unit{0, 0, 1, 1};
    const struct {
        const char* name;
        Box a, b;
        float expected;
    } cases[] = {
        {"the same box", unit, unit, 1.0f},
        {"apart", unit, {2, 2, 3, 3}, 0.0f},
        {"touching edges", unit, {0, 1, 1, 2}, 0.0f},
        {"half of one inside the other", unit, {0, 0, 1, 0.5f}, 0.5f},
        {"shifted by half", unit, {0, 0.5f, 1, 1.5f}, 1.0f / 3},
        {"corners given swapped", unit, {1, 1, 0, 0}, 1.0f},
        {"an empty box", unit, {0.5f, 0.5f, 0.5f, 0.9f}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(platform::faces::intersectionOverUnion(c.a, c.b), c.expected, 1e-6f);
        EXPECT_NEAR(platform::faces::intersectionOverUnion(c.b, c.a), c.expected, 1e-6f);
    }
}

// Suppression returns indices in descending score order. In the second case a (0.9) is kept first
// and far (0.8) overlaps nothing. aShifted (0.7) overlaps a by 0.9/1.1 ≈ 0.82 and is dropped. In
// the fourth case aShifted is dropped, and b is then compared only with the kept a (0.4/1.6 =
// 0.25), so b survives.
TEST(FaceDetector, SuppressionKeepsTheBestOfEachFace) {
    const Box a{0, 0, 1, 1};
    const Box aShifted{0, 0.1f, 1, 1.1f}; // overlaps a by 0.9/1.1
    const Box b{0, 0.6f, 1, 1.6f};        // overlaps aShifted by 0.5/1.5, a by 0.4/1.6
    const Box far{5, 5, 6, 6};
    const Box half{0, 0, 1, 0.5f}; // overlaps a by exactly one half
    const struct {
        const char* name;
        std::vector<Box> boxes;
        std::vector<float> scores;
        float minScore;
        int maxResults;
        std::vector<int> expected;
    } cases[] = {
        {"nothing", {}, {}, 0.5f, 100, {}},
        {"best first, the weaker duplicate dropped",
         {aShifted, a, far},
         {0.7f, 0.9f, 0.8f},
         0.5f,
         100,
         {1, 2}},
        {"scores at or below the threshold never count", {a, far}, {0.5f, 0.51f}, 0.5f, 100, {1}},
        {"a dropped box does not drop others", {a, aShifted, b}, {0.9f, 0.8f, 0.7f}, 0.5f, 100, {0, 2}},
        {"an overlap of exactly one half is another face", {a, half}, {0.9f, 0.8f}, 0.5f, 100, {0, 1}},
        {"equal scores keep their order", {far, a}, {0.8f, 0.8f}, 0.5f, 100, {0, 1}},
        {"at most maxResults", {a, far, b}, {0.9f, 0.8f, 0.95f}, 0.5f, 2, {2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A score equal to minScore is dropped, as 0.5 shows. With maxResults 2 the output stops
        // after b (0.95) and a (0.9), although far would also survive.
        EXPECT_EQ(platform::faces::nonMaxSuppression(c.boxes, c.scores, c.minScore, platform::faces::kOverlap,
                                                     c.maxResults),
                  c.expected);
    }
}

// A picture wider than high fills the square's upper part; boxes come back in the picture's own 0 … 1, cut
// at its edges.
TEST(FaceDetector, BoxesMapFromTheSquareOntoThePicture) {
    // With every encoding zero, each decoded box equals its anchor, so only the scores set below
    // decide what appears. The test puts the face score in column 1 of each anchor's three.
    const int n = platform::faces::kAnchorCount;
    std::vector<float> encodings(static_cast<size_t>(n) * 4, 0.0f);
    std::vector<float> scores(static_cast<size_t>(n) * 3, 0.0f);
    // Anchor 4992 + 0 is the 4 × 4 grid's top-left cell, square, scale 0.65 (0.125 ± 0.325).
    const int anchor = 4992;
    scores[3 * anchor + 1] = 0.9f;
    // A second, weaker box on the same spot is the same face.
    scores[3 * (anchor + 1) + 1] = 0.8f;
    // A 512 × 256 picture fills rows 0 … 255 of the 512 square, so square y values double on the
    // way back. The anchor spans −0.2 … 0.45, which is cut at 0 to give 0 … 0.45 and becomes 0 …
    // 0.9 of the picture height.
    const auto faces = platform::faces::facesFrom(encodings.data(), scores.data(), QSize(512, 256));
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_FLOAT_EQ(faces[0].score, 0.9f);
    // x: 0 … 0.45 of the square = of the picture; y: 0 … 0.45 of the square = 0 … 0.9 of the half-high
    // picture.
    EXPECT_NEAR(faces[0].rect.x(), 0.0, 1e-5);
    EXPECT_NEAR(faces[0].rect.width(), 0.45, 1e-5);
    EXPECT_NEAR(faces[0].rect.y(), 0.0, 1e-5);
    EXPECT_NEAR(faces[0].rect.height(), 0.9, 1e-5);

    // Below the score threshold, or in the padding under the picture, nothing is a face.
    EXPECT_TRUE(platform::faces::facesFrom(encodings.data(), scores.data(), QSize(512, 256), 0.95f).empty());
    // ty/10 times the anchor height 0.65 moves the centre by 0.775, from 0.125 to 0.9. The box
    // then spans 0.575 … 1.225 of the square, wholly below the picture's last row at 0.5. An empty
    // picture size gives no faces at all.
    std::vector<float> low = encodings;
    low[4 * anchor] = 10 * 0.775f / 0.65f; // centre moved down to 0.9: the box starts below row 256
    std::vector<float> lowScores(scores.size(), 0.0f);
    lowScores[3 * anchor + 1] = 0.9f;
    EXPECT_TRUE(platform::faces::facesFrom(low.data(), lowScores.data(), QSize(512, 256)).empty());
    EXPECT_TRUE(platform::faces::facesFrom(encodings.data(), scores.data(), QSize()).empty());
}

TEST(FaceDetector, InputIsThePictureAtTheTopLeftInRgb) {
    // The 1024 × 512 picture is halved to 512 × 256 to fit the square, and that size is reported
    // through content. Channels are RGB values 0 … 255 stored as floats, not normalised, and the
    // rows below the picture stay zero.
    QImage picture(1024, 512, QImage::Format_RGB32);
    picture.fill(QColor(200, 100, 50));
    QSize content;
    const std::vector<float> input = platform::faces::inputFor(picture, &content);
    ASSERT_EQ(input.size(), 512u * 512u * 3u);
    EXPECT_EQ(content, QSize(512, 256));
    // Start of pixel (x, y) in the interleaved, row-major 512 × 512 × 3 buffer.
    const auto at = [&](int x, int y) { return input.data() + (static_cast<size_t>(y) * 512 + x) * 3; };
    EXPECT_EQ(at(0, 0)[0], 200.0f);
    EXPECT_EQ(at(0, 0)[1], 100.0f);
    EXPECT_EQ(at(511, 255)[2], 50.0f);
    EXPECT_EQ(at(0, 256)[0], 0.0f) << "black below the picture";
    EXPECT_EQ(at(511, 511)[1], 0.0f);

    // A 10 × 40 picture is scaled up until its longer side is 512: the factor 12.8 gives 128 ×
    // 512.
    const std::vector<float> tiny = platform::faces::inputFor(QImage(10, 40, QImage::Format_RGB32), &content);
    EXPECT_EQ(content, QSize(128, 512)) << "a small picture is enlarged to the square";
}

// The committed model against the original network (tools/model/reference_detector.mjs): raw outputs on
// one input, and face-api's own decoded, suppressed faces against the app's decoding of the model's outputs.
TEST(FaceDetector, ModelMatchesTheOriginalNetwork) {
    QFile file(dataPath(QStringLiteral("expected.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject fixture = QJsonDocument::fromJson(file.readAll()).object();
    const QImage square =
        QImage(dataPath(QStringLiteral("group.png"))).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(square.size(), QSize(512, 512));
    // Copying one scan line at a time skips any row padding in the QImage. The float buffer then
    // matches the model's 1 × 512 × 512 × 3 input with no resizing.
    std::vector<float> input(512 * 512 * 3);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512 * 3; ++x) {
            input[static_cast<size_t>(y) * 512 * 3 + x] = square.constScanLine(y)[x];
        }
    }
    // Tensors must be allocated before the input shape is read and the input copied. invoke then
    // fills two outputs, 5118 anchors with 4 encodings and 3 scores each, which are read as raw
    // floats.
    auto interpreter = platform::Interpreter::create(modelPath());
    ASSERT_NE(interpreter, nullptr);
    ASSERT_TRUE(interpreter->allocateTensors());
    ASSERT_EQ(interpreter->inputShape(), QList<int>({1, 512, 512, 3}));
    ASSERT_TRUE(interpreter->copyToInputTensor(QByteArray(
        reinterpret_cast<const char*>(input.data()), static_cast<qsizetype>(input.size() * sizeof(float)))));
    ASSERT_TRUE(interpreter->invoke());
    ASSERT_EQ(interpreter->outputCount(), 2);
    const auto encodings = interpreter->outputTensor(0);
    const auto scores = interpreter->outputTensor(1);
    ASSERT_TRUE(encodings && scores);
    EXPECT_EQ(encodings->shape, QList<int>({1, 5118, 4}));
    EXPECT_EQ(scores->shape, QList<int>({1, 5118, 3}));
    const auto* e = reinterpret_cast<const float*>(encodings->data.constData());
    const auto* s = reinterpret_cast<const float*>(scores->data.constData());

    // Only a sample of anchors, at least ten, is compared raw. The full decode and suppression
    // path is then compared face by face.
    const QJsonArray raw = fixture.value(QStringLiteral("raw")).toArray();
    ASSERT_GE(raw.size(), 10);
    for (const QJsonValue& v : raw) {
        const QJsonObject entry = v.toObject();
        const int anchor = entry.value(QStringLiteral("anchor")).toInt();
        SCOPED_TRACE(anchor);
        const QJsonArray expectedEncoding = entry.value(QStringLiteral("encoding")).toArray();
        const QJsonArray expectedScores = entry.value(QStringLiteral("scores")).toArray();
        // Thirty layers of float convolutions summed in another order: encodings agree to a few 1e-4,
        // scores (after the logistic function) to 1e-4.
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(e[4 * anchor + k], expectedEncoding[k].toDouble(), 5e-4);
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(s[3 * anchor + k], expectedScores[k].toDouble(), 1e-4);
        }
    }

    // Passing the square's own size makes the mapping to picture coordinates the identity. Boxes
    // then compare directly with the fixture's x, y, width and height entries in that order.
    const auto faces = platform::faces::facesFrom(e, s, QSize(512, 512));
    const QJsonArray expectedFaces = fixture.value(QStringLiteral("faces")).toArray();
    ASSERT_EQ(faces.size(), static_cast<size_t>(expectedFaces.size()));
    for (size_t i = 0; i < faces.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject face = expectedFaces[static_cast<qsizetype>(i)].toObject();
        const QJsonArray box = face.value(QStringLiteral("box")).toArray();
        EXPECT_NEAR(faces[i].rect.x(), box[0].toDouble(), 1e-4);
        EXPECT_NEAR(faces[i].rect.y(), box[1].toDouble(), 1e-4);
        EXPECT_NEAR(faces[i].rect.width(), box[2].toDouble(), 1e-4);
        EXPECT_NEAR(faces[i].rect.height(), box[3].toDouble(), 1e-4);
        EXPECT_NEAR(faces[i].score, face.value(QStringLiteral("score")).toDouble(), 1e-4);
    }
}

// Real photos through the platform's face request (normalised boxes, bottom-left origin): every face
// (its centre, checked by eye; top-left origin) lies in a box of its own, and there are no other boxes.
TEST(FaceDetector, FacesInRealPhotos) {
    const QImage astronaut = photo(QStringLiteral("tests/analysis/data/photos/astronaut.jpg"));
    ASSERT_FALSE(astronaut.isNull());
    // Expected face centres are fractions of the picture size with a top-left origin.
    const QPointF astronautFace(0.435, 0.24);
    // The same portrait turned by 30° on a larger grey canvas: a tilted head.
    QImage tilted(astronaut.size() * 1.4, QImage::Format_RGB32);
    tilted.fill(Qt::gray);
    QTransform turn;
    turn.translate(tilted.width() / 2.0, tilted.height() / 2.0);
    turn.rotate(30);
    turn.translate(-astronaut.width() / 2.0, -astronaut.height() / 2.0);
    {
        QPainter painter(&tilted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(turn);
        painter.drawImage(QPointF(0, 0), astronaut);
    }
    // Mapping the known centre through the same transform, then dividing by the canvas size, gives
    // where the face lies in the tilted picture.
    const QPointF turned =
        turn.map(QPointF(astronautFace.x() * astronaut.width(), astronautFace.y() * astronaut.height()));
    const QPointF tiltedFace(turned.x() / tilted.width(), turned.y() / tilted.height());
    const struct {
        const char* name;
        QImage picture;
        QList<QPointF> faces;
    } cases[] = {
        {"a frontal portrait", astronaut, {astronautFace}},
        {"the portrait tilted", tilted, {tiltedFace}},
        {"three women with tilted heads in a dim room, one with a badge",
         photo(QStringLiteral("tests/platform/data/faces/group.jpg")),
         {{0.261, 0.370}, {0.486, 0.414}, {0.820, 0.247}}},
        {"a rocket on its pad, no person",
         photo(QStringLiteral("tests/analysis/data/photos/rocket.jpg")),
         {}},
        {"a plain gradient", testsupport::gradientPicture(640, 480), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.picture.isNull());
        const auto boxes = platform::detectFaceRectangles(c.picture);
        ASSERT_TRUE(boxes.has_value());
        // The count must match exactly, so any box on a picture with no person fails.
        EXPECT_EQ(boxes->size(), c.faces.size());
        // Each box may hold only one face. Without taken, two faces inside one large box would
        // both pass.
        QList<bool> taken(boxes->size(), false);
        for (const QPointF& face : c.faces) {
            bool found = false;
            for (qsizetype b = 0; b < boxes->size() && !found; ++b) {
                const QRectF& n = (*boxes)[b];
                // The request's boxes have a bottom-left origin, so y is flipped to 1 − y − height
                // before testing whether the box contains the top-left face centre.
                if (!taken[b] &&
                    QRectF(n.x(), 1.0 - n.y() - n.height(), n.width(), n.height()).contains(face)) {
                    taken[b] = found = true;
                }
            }
            EXPECT_TRUE(found) << "no box holds the face at " << face.x() << ", " << face.y();
        }
    }
}

// Without its model file (or with a broken one) the request still answers, from the Haar cascade, and the
// console says why.
TEST(FaceDetector, TheCascadeAnswersWhenTheModelIsMissingOrBroken) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A short file that is not a valid model, so the interpreter cannot run it.
    const QString broken = dir.filePath(QStringLiteral("broken.tflite"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("TFL3 and then nothing of a model");
    file.close();
    const QImage astronaut = photo(QStringLiteral("tests/analysis/data/photos/astronaut.jpg"));
    const struct {
        const char* name;
        QString model;
        const char* says;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("absent.tflite")), "no face model"},
        {"broken", broken, "cannot run"},
        {"another network (refused on its declared shapes, before its buffers are made)",
         testsupport::sourcePath(QStringLiteral("resources/models/face_model_v5.tflite")), "does not take"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Points the face request at this case's model path through the environment.
        const EnvironmentValue model("VELUMO_FACE_MODEL", c.model.toUtf8());
        std::optional<QList<QRectF>> faces;
        // Console output is captured while the request runs. Every case must still return exactly
        // one face, found by the cascade, and the log must both give the case's reason and name
        // the Haar cascade.
        const QStringList console = consoleDuring([&] { faces = platform::detectFaceRectangles(astronaut); });
        ASSERT_TRUE(faces.has_value());
        EXPECT_EQ(faces->size(), 1) << "the cascade finds the portrait's face";
        EXPECT_TRUE(console.join(QLatin1Char('\n')).contains(QLatin1String(c.says)))
            << qPrintable(console.join(QLatin1Char('\n')));
        EXPECT_TRUE(console.join(QLatin1Char('\n')).contains(QLatin1String("Haar")));
    }
}
