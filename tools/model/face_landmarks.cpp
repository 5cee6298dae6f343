// Shows and saves what the landmark step reads and answers, for judging it by eye and for the parity
// fixtures: for every face the trained detector finds in each photo,
//   OUTDIR/<photo>_<n>_mesh.rgb         the upright 192 × 192 crop the face mesh read (R, G, B bytes)
//   OUTDIR/<photo>_<n>_eye_right.rgb    the 64 × 64 crop of the subject's right eye the iris network read
//   OUTDIR/<photo>_<n>_eye_left.rgb     … of the left eye (mirrored, as the network takes it)
//   OUTDIR/<photo>_points.png           the photo with the 468 landmarks, the eye contours and the irises
//
// usage: velumo-face-landmarks OUTDIR photo...
#include "platform/FaceLandmarks.h"
#include "platform/Picture.h"
#include "platform/Vision.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>
#include <cstdio>

namespace lm = platform::landmarks;

namespace {

void writeRgb(const QString& path, const std::vector<float>& input) {
    QByteArray bytes(static_cast<qsizetype>(input.size()), Qt::Uninitialized);
    for (size_t i = 0; i < input.size(); ++i) {
        bytes[static_cast<qsizetype>(i)] = static_cast<char>(std::lround(input[i] * 255.0f));
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTDIR photo...\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    for (int i = 2; i < argc; ++i) {
        const QString file = QString::fromLocal8Bit(argv[i]);
        const QImage picture = platform::pictureFromFile(file);
        if (picture.isNull()) {
            std::fprintf(stderr, "%s: not a picture\n", argv[i]);
            continue;
        }
        std::vector<QRectF> boxes;
        for (const QRectF& r : platform::detectFaceRectangles(picture).value_or(QList<QRectF>())) {
            boxes.push_back(platform::denormalizedRect(r, picture.size()));
        }
        const auto faces = lm::detect(picture, boxes);
        if (!faces) {
            std::fprintf(stderr, "%s: the landmark models cannot run\n", argv[i]);
            return 1;
        }
        const QString base = QFileInfo(file).completeBaseName();
        QImage shown = picture.convertToFormat(QImage::Format_RGB32);
        QPainter painter(&shown);
        painter.setRenderHint(QPainter::Antialiasing);
        const double dot = std::max(1.0, picture.width() / 600.0);
        int n = 0;
        for (const lm::FaceLandmarks& face : *faces) {
            const QString stem = out.filePath(QStringLiteral("%1_%2").arg(base).arg(n++));
            writeRgb(stem + QStringLiteral("_mesh.rgb"), lm::cropInput(picture, face.crop, lm::kMeshSide));
            const auto& p = face.points;
            writeRgb(stem + QStringLiteral("_eye_right.rgb"),
                     lm::cropInput(picture,
                                   lm::cropForEye(p[lm::mesh::kRightEyeOuter], p[lm::mesh::kRightEyeInner],
                                                  face.roll, false),
                                   lm::kIrisSide));
            writeRgb(stem + QStringLiteral("_eye_left.rgb"),
                     lm::cropInput(picture,
                                   lm::cropForEye(p[lm::mesh::kLeftEyeOuter], p[lm::mesh::kLeftEyeInner],
                                                  face.roll, true),
                                   lm::kIrisSide));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 255, 0));
            for (const QPointF& q : p) {
                painter.drawEllipse(q, dot, dot);
            }
            for (const lm::Eye* eye : {&face.rightEye, &face.leftEye}) {
                painter.setBrush(QColor(255, 200, 0));
                for (const QPointF& q : eye->contour) {
                    painter.drawEllipse(q, dot, dot);
                }
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(QColor(255, 0, 255), dot));
                painter.drawEllipse(eye->iris[0], eye->irisRadius(), eye->irisRadius());
                painter.setPen(Qt::NoPen);
            }
            // The iris network's lower lid (its points 0 … 8) against the mesh's: a mirrored eye read the
            // wrong way round would put the outer corner on the inner one.
            const auto lidGap = [&](const lm::Eye& eye, const std::array<int, 9>& lid) {
                double sum = 0;
                for (size_t k = 0; k < lid.size(); ++k) {
                    const QPointF d = eye.contour[k] - p[static_cast<size_t>(lid[k])];
                    sum += std::hypot(d.x(), d.y());
                }
                return sum / lid.size();
            };
            std::printf(
                "%s face %d: score %.3f, roll %.1f°, iris radius %.1f / %.1f px, lids apart %.1f / %.1f px\n",
                qPrintable(base), n - 1, face.score, face.roll * 180 / M_PI, face.rightEye.irisRadius(),
                face.leftEye.irisRadius(), lidGap(face.rightEye, lm::mesh::kRightLowerLid),
                lidGap(face.leftEye, lm::mesh::kLeftLowerLid));
        }
        painter.end();
        shown.save(out.filePath(base + QStringLiteral("_points.png")));
    }
    return 0;
}
