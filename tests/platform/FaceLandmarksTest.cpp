/*
 * Checks the face-landmark step and the person mask against stored references and real photos. The
 * converted mesh, iris and selfie-segmentation networks run on raw crops and are compared with the
 * numbers in expected.json. cropInput and Crop::toPicture must agree on where a crop's pixels come
 * from. detect runs on portraits, upright and turned by 30°, and with missing or mismatched model
 * files, and personMask is averaged over face, jacket and background areas. The helpers at the top
 * resolve paths in the source tree and turn the face detector's normalized rectangles into pixel
 * boxes for detect.
 */
#include "platform/FaceLandmarks.h"
#include "platform/PersonMask.h"
#include "platform/Picture.h"
#include "platform/Vision.h"
#include "platform/interpreter/Interpreter.h"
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

namespace lm = platform::landmarks;

namespace {

QString sourcePath(const QString& relative) {
    return testsupport::sourcePath(relative);
}
QImage photo(const QString& relative) {
    return platform::pictureFromFile(sourcePath(relative));
}
double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Rectangles from detectFaceRectangles are scaled to the picture's pixel size. A detector that
// answers nothing (an empty optional) gives an empty list here, not a failure.
std::vector<QRectF> faceBoxes(const QImage& picture) {
    std::vector<QRectF> boxes;
    for (const QRectF& r : platform::detectFaceRectangles(picture).value_or(QList<QRectF>())) {
        boxes.push_back(platform::denormalizedRect(r, picture.size()));
    }
    return boxes;
}

} // namespace

// The converted networks (face mesh, iris, person mask) answer what the package's own graph models answer
// (run by tfjs) on the same crops.
TEST(FaceLandmarks, ModelsMatchThePackagesNetworks) {
    QFile file(sourcePath(QStringLiteral("tests/platform/data/landmarks/expected.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray crops =
        QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("crops")].toArray();
    ASSERT_EQ(crops.size(), 5);
    const lm::Models models = lm::bundledModels();
    const QString selfie = sourcePath(QStringLiteral("resources/models/selfie_segmentation.tflite"));
    for (const QJsonValue& entry : crops) {
        const QString name = entry[QStringLiteral("file")].toString();
        SCOPED_TRACE(qPrintable(name));
        QFile crop(sourcePath(QStringLiteral("tests/platform/data/landmarks/") + name));
        ASSERT_TRUE(crop.open(QIODevice::ReadOnly));
        const QByteArray rgb = crop.readAll();
        // The network is chosen by which reference array the entry holds: "mesh" first, then
        // "eye", and otherwise the mask, whose input side is 256 here.
        const QString kind = entry[QStringLiteral("mesh")].isArray()  ? QStringLiteral("mesh")
                             : entry[QStringLiteral("eye")].isArray() ? QStringLiteral("eye")
                                                                      : QStringLiteral("mask");
        const int side = kind == QLatin1String("mesh")  ? lm::kMeshSide
                         : kind == QLatin1String("eye") ? lm::kIrisSide
                                                        : 256;
        // Each crop file is bare interleaved RGB, three bytes per pixel with no header, so its
        // size alone must match the network's input side.
        ASSERT_EQ(rgb.size(), side * side * 3);
        auto interpreter = platform::Interpreter::create(kind == QLatin1String("mesh")  ? models.mesh
                                                         : kind == QLatin1String("eye") ? models.iris
                                                                                        : selfie);
        ASSERT_NE(interpreter, nullptr);
        ASSERT_TRUE(interpreter->allocateTensors());
        // The input tensor takes float32, four bytes per value, and each byte is scaled into [0,
        // 1]. For example, byte 255 becomes 1.0 and byte 51 becomes 0.2.
        QByteArray input(rgb.size() * 4, Qt::Uninitialized);
        auto* f = reinterpret_cast<float*>(input.data());
        for (int i = 0; i < rgb.size(); ++i) {
            f[i] = static_cast<uchar>(rgb[i]) / 255.0f;
        }
        ASSERT_TRUE(interpreter->copyToInputTensor(input));
        ASSERT_TRUE(interpreter->invoke());
        const QJsonArray expected = entry[kind].toArray();
        const auto out = interpreter->outputTensor(0);
        ASSERT_TRUE(out.has_value());
        const auto* values = reinterpret_cast<const float*>(out->data.constData());
        double worst = 0;
        if (kind == QLatin1String("mask")) {
            // Every 4th pixel of every 4th row, and the mean of all.
            ASSERT_EQ(out->data.size(), side * side * 4);
            // The reference keeps one mask value per 4×4 block. For side 256 that is 64 × 64 =
            // 4096 values.
            ASSERT_EQ(expected.size(), (side / 4) * (side / 4));
            for (int i = 0; i < expected.size(); ++i) {
                // Entry i sits at row i / 64 * 4 and column i % 64 * 4 for side 256. For example,
                // i = 65 gives pixel (4, 4).
                const int y = i / (side / 4) * 4, x = i % (side / 4) * 4;
                worst = std::max(worst, std::abs(values[y * side + x] - expected[i].toDouble()));
            }
            double mean = 0;
            // The mean runs over every output value, so it also catches the pixels the sparse
            // sample skips.
            for (int i = 0; i < side * side; ++i) {
                mean += values[i];
            }
            EXPECT_NEAR(mean / (side * side), entry[QStringLiteral("maskMean")].toDouble(), 1e-5);
            EXPECT_LT(worst, 1e-4) << "largest difference of the mask";
            continue;
        }
        // Tensor sizes are in bytes, so the output must hold exactly one float per reference
        // value.
        ASSERT_EQ(out->data.size(), expected.size() * 4);
        for (int i = 0; i < expected.size(); ++i) {
            worst = std::max(worst, std::abs(values[i] - expected[i].toDouble()));
        }
        EXPECT_LT(worst, 0.002) << "largest difference in crop pixels";
        if (kind == QLatin1String("mesh")) {
            // For the mesh network, the first float of the second output is compared with the
            // stored face score.
            const auto score = interpreter->outputTensor(1);
            ASSERT_TRUE(score.has_value());
            EXPECT_NEAR(reinterpret_cast<const float*>(score->data.constData())[0],
                        entry[QStringLiteral("score")].toDouble(), 1e-4);
        }
    }
}

// A point of a crop maps to where the crop's pixels came from, turned and mirrored alike.
TEST(FaceLandmarks, CropPixelsComeFromWhereTheirPointsMap) {
    // A white antialiased dot of radius 4 on black is the only bright area. Whatever crop is
    // taken, its centroid must lead back to the dot.
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::black);
    const QPointF dot(250, 120);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(dot, 4, 4);
    }
    // Each Crop is built from a point, a side in picture pixels (read back below as crop.side), an
    // angle in radians and a mirror flag. side is the crop's own pixel size.
    const struct {
        const char* name;
        lm::Crop crop;
        int side;
    } cases[] = {
        {"upright, enlarging", {QPointF(240, 130), 60, 0, false}, 64},
        {"turned 30°", {QPointF(230, 140), 90, M_PI / 6, false}, 192},
        {"turned −50° and mirrored", {QPointF(260, 110), 50, -0.87, true}, 64},
        {"reducing a lot", {QPointF(220, 150), 280, 0.3, false}, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // cropInput answers side × side × 3 interleaved floats. Only the first channel of each
        // pixel is read below as its brightness.
        const std::vector<float> input = lm::cropInput(picture, c.crop, c.side);
        ASSERT_EQ(input.size(), static_cast<size_t>(c.side * c.side * 3));
        // The brightest region's centre of mass, in crop pixels, maps back onto the dot.
        double sx = 0, sy = 0, sw = 0;
        for (int y = 0; y < c.side; ++y) {
            for (int x = 0; x < c.side; ++x) {
                const float w = input[static_cast<size_t>((y * c.side + x) * 3)];
                // Pixel x covers x to x + 1, so weighting its centre x + 0.5 gives the centroid in
                // continuous crop coordinates, which toPicture takes.
                sx += w * (x + 0.5);
                sy += w * (y + 0.5);
                sw += w;
            }
        }
        // Some of the dot must fall inside the crop, or the centroid would divide by almost
        // nothing.
        ASSERT_GT(sw, 0.5);
        const QPointF found = c.crop.toPicture(QPointF(sx / sw, sy / sw), c.side);
        // The allowed error grows by half of crop.side / side, roughly the width of one crop pixel
        // in picture pixels, so heavily reducing crops may miss by more.
        EXPECT_LT(distance(found, dot), 0.6 + c.crop.side / c.side * 0.5) << found.x() << ", " << found.y();
    }
}

// Whole step on real photos: a face is found with its eyes, irises inside the eyes; the same photo turned by
// 30° gives the same features turned with it.
TEST(FaceLandmarks, FeaturesOfUprightAndTurnedFaces) {
    const QImage upright = photo(QStringLiteral("tests/analysis/data/photos/grace_hopper.jpg"));
    ASSERT_FALSE(upright.isNull());
    // detect takes pixel boxes and answers an optional list of faces. No value means the step
    // failed, as the model cases below show, while an empty list means no face.
    const auto found = lm::detect(upright, faceBoxes(upright));
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 1u);
    const lm::FaceLandmarks& face = found->front();
    ASSERT_EQ(face.points.size(), static_cast<size_t>(lm::kMeshPoints));
    EXPECT_GT(face.score, 0.9f);
    // Roll is in radians, as the comparison with angle * π / 180 below shows. An upright portrait
    // must stay under 0.15.
    EXPECT_LT(std::abs(face.roll), 0.15);
    // The subject's right eye is on the photo's left; each iris lies between its eye's corners, well inside.
    const auto& p = face.points;
    // Mesh indices name the subject's own sides, so in an unmirrored photo her right eye's outer
    // corner has the smaller x.
    EXPECT_LT(p[lm::mesh::kRightEyeOuter].x(), p[lm::mesh::kLeftEyeOuter].x());
    for (const auto& [eye, outer, inner] :
         {std::tuple{&face.rightEye, lm::mesh::kRightEyeOuter, lm::mesh::kRightEyeInner},
          std::tuple{&face.leftEye, lm::mesh::kLeftEyeOuter, lm::mesh::kLeftEyeInner}}) {
        const QPointF middle = (p[static_cast<size_t>(outer)] + p[static_cast<size_t>(inner)]) / 2;
        const double width = distance(p[static_cast<size_t>(outer)], p[static_cast<size_t>(inner)]);
        // iris[0] is taken as the iris centre. It must lie within 30 % of the eye's width from the
        // corners' midpoint, and the radius must be between 10 % and 45 % of that width.
        EXPECT_LT(distance(eye->iris[0], middle), width * 0.3);
        EXPECT_GT(eye->irisRadius(), width * 0.1);
        EXPECT_LT(eye->irisRadius(), width * 0.45);
    }

    // Turned by 30° about the picture's centre, on a larger canvas so nothing is cut.
    const double angle = 30.0;
    QImage turned(upright.width() * 3 / 2, upright.height() * 3 / 2, QImage::Format_RGB32);
    // The fill colour marks the parts of the canvas the rotated photo leaves bare.
    turned.fill(QColor(90, 120, 160));
    // Qt applies the last added step to a point first. A photo point is moved by minus the photo's
    // centre, rotated by 30° (clockwise on screen, since y points down) and then moved to the
    // canvas centre, so t.map carries upright points onto the turned picture.
    QTransform t;
    t.translate(turned.width() / 2.0, turned.height() / 2.0);
    t.rotate(angle);
    t.translate(-upright.width() / 2.0, -upright.height() / 2.0);
    {
        QPainter painter(&turned);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(t);
        painter.drawImage(0, 0, upright);
    }
    // The box a detector would give: the upright face's box turned, as its bounding rectangle.
    QRectF box = t.mapRect(QRectF(p[lm::mesh::kForehead].x() - 60, p[lm::mesh::kForehead].y(), 120, 150));
    const auto turnedFound = lm::detect(turned, {box});
    ASSERT_TRUE(turnedFound.has_value());
    ASSERT_EQ(turnedFound->size(), 1u);
    const lm::FaceLandmarks& turnedFace = turnedFound->front();
    // The roll must grow by 30° in radians, about 0.524, within 0.06.
    EXPECT_NEAR(turnedFace.roll, face.roll + angle * M_PI / 180, 0.06);
    for (const auto& [a, b] :
         {std::pair{&face.rightEye, &turnedFace.rightEye}, std::pair{&face.leftEye, &turnedFace.leftEye}}) {
        // Irises must land within 2.5 pixels, and the nose tip, chin and an inner-lip point within
        // 4 pixels, of the upright points carried through t.
        EXPECT_LT(distance(t.map(a->iris[0]), b->iris[0]), 2.5);
    }
    for (int i : {lm::mesh::kNoseTip, lm::mesh::kChin, lm::mesh::kUpperLipInner[5]}) {
        EXPECT_LT(distance(t.map(p[static_cast<size_t>(i)]), turnedFace.points[static_cast<size_t>(i)]), 4.0)
            << "landmark " << i;
    }
}

// A box on something that is not a face gives no landmarks; unusable model files give no answer at all.
TEST(FaceLandmarks, NoFaceAndNoModels) {
    const QImage rocket = photo(QStringLiteral("tests/analysis/data/photos/rocket.jpg"));
    ASSERT_FALSE(rocket.isNull());
    // A box in the lower left of the rocket photo must give a successful answer with no faces, not
    // a failure.
    const auto none = lm::detect(rocket, {QRectF(rocket.width() * 0.1, rocket.height() * 0.6, 120, 120)});
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    QTemporaryDir dir;
    const QImage portrait = photo(QStringLiteral("tests/analysis/data/photos/astronaut.jpg"));
    const std::vector<QRectF> boxes{QRectF(170, 60, 120, 150)};
    const lm::Models bundled = lm::bundledModels();
    // Each case spoils one model: a missing file, the two networks swapped, or the face detector
    // given as the mesh. Each must make detect answer no value rather than wrong landmarks.
    const struct {
        const char* name;
        lm::Models models;
    } cases[] = {
        {"no mesh model", {dir.filePath(QStringLiteral("absent.tflite")), bundled.iris}},
        {"no iris model", {bundled.mesh, dir.filePath(QStringLiteral("absent.tflite"))}},
        {"the networks swapped", {bundled.iris, bundled.mesh}},
        {"the face detector as the mesh",
         {sourcePath(QStringLiteral("resources/models/face_detector_ssd.tflite")), bundled.iris}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(lm::detect(portrait, boxes, c.models).has_value());
    }
    // After the failing cases, detect with the bundled models must work again.
    EXPECT_TRUE(lm::detect(portrait, boxes, bundled).has_value()) << "the pool was left usable";
}

// The person mask covers the portrait's person and leaves the flag behind her; without its model there is no
// mask.
TEST(PersonMask, PersonAndBackground) {
    const QImage portrait = photo(QStringLiteral("tests/analysis/data/photos/grace_hopper.jpg"));
    ASSERT_FALSE(portrait.isNull());
    const auto mask = platform::segmentation::personMask(portrait);
    ASSERT_TRUE(mask.has_value());
    ASSERT_EQ(mask->size(), QSize(platform::segmentation::kMaskSide, platform::segmentation::kMaskSide));
    // Mean over an area given in the photo's pixels.
    const auto mean = [&](const QRect& area) {
        const double sx = double(mask->width()) / portrait.width(),
                     sy = double(mask->height()) / portrait.height();
        double sum = 0;
        int n = 0;
        for (int y = int(area.top() * sy); y < int((area.bottom() + 1) * sy); ++y) {
            for (int x = int(area.left() * sx); x < int((area.right() + 1) * sx); ++x) {
                sum += mask->pixelColor(x, y).value();
                ++n;
            }
        }
        return sum / n / 255.0;
    };
    EXPECT_GT(mean(QRect(220, 170, 100, 120)), 0.9) << "the face";
    EXPECT_GT(mean(QRect(200, 420, 120, 150)), 0.9) << "the jacket";
    EXPECT_LT(mean(QRect(0, 0, 100, 250)), 0.1) << "the flag";
    EXPECT_LT(mean(QRect(420, 50, 90, 200)), 0.1) << "the blue behind her";

    QTemporaryDir dir;
    // A missing model file and a null picture must each give a mask optional without a value.
    EXPECT_FALSE(platform::segmentation::personMask(portrait, dir.filePath(QStringLiteral("absent.tflite"))));
    EXPECT_FALSE(platform::segmentation::personMask(QImage()));
}
