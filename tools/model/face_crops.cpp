// Writes the 80 × 80 face crops that the app would classify, for checking the model's accuracy and for the
// parity fixture: the same face detection, crop and 80 × 80 drawing as AgeGenderDetection.
//
// usage: velumo-face-crops OUTDIR picture...
//   OUTDIR/<picture>_<n>.rgb   80 × 80 × 3 bytes (R, G, B), rows from the top
//   OUTDIR/sheet.png           all crops side by side with their numbers, for labelling by eye
#include "analysis/AgeGenderDetection.h"
#include "platform/Picture.h"
#include "platform/Vision.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>
#include <cstdio>

using analysis::AgeGenderDetection;

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTDIR picture...\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    QList<QPair<QString, QImage>> crops;
    for (int i = 2; i < argc; ++i) {
        const QString file = QString::fromLocal8Bit(argv[i]);
        const QImage picture = platform::pictureFromFile(file);
        if (picture.isNull()) {
            std::fprintf(stderr, "%s: not a picture\n", argv[i]);
            continue;
        }
        const auto boxes = platform::detectFaceRectangles(picture);
        int n = 0;
        for (const QRectF& box : boxes.value_or(QList<QRectF>())) {
            const QImage face = AgeGenderDetection::cropFace(
                picture, AgeGenderDetection::faceRectangle(box, platform::pointSize(picture)));
            const QByteArray floats = AgeGenderDetection::inputBytes(face);
            if (floats.isEmpty()) {
                continue;
            }
            const auto* f = reinterpret_cast<const float*>(floats.constData());
            QByteArray rgb(80 * 80 * 3, Qt::Uninitialized);
            QImage view(80, 80, QImage::Format_RGB888);
            for (int p = 0; p < 80 * 80; ++p) {
                for (int c = 0; c < 3; ++c) {
                    // Input floats are B, G, R; the file is R, G, B.
                    rgb[p * 3 + c] = static_cast<char>(std::lround(f[p * 3 + (2 - c)] * 255.0f));
                }
            }
            for (int y = 0; y < 80; ++y) {
                std::memcpy(view.scanLine(y), rgb.constData() + y * 240, 240);
            }
            const QString name = QStringLiteral("%1_%2").arg(QFileInfo(file).completeBaseName()).arg(n++);
            QFile raw(out.filePath(name + QStringLiteral(".rgb")));
            if (raw.open(QIODevice::WriteOnly)) {
                raw.write(rgb);
            }
            crops.append({name, view});
            std::printf("%s\n", qPrintable(name));
        }
    }
    const int columns = 8;
    const int rows = (static_cast<int>(crops.size()) + columns - 1) / columns;
    QImage sheet(columns * 100, std::max(1, rows) * 110, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < crops.size(); ++i) {
        const QPoint at((i % columns) * 100 + 10, (i / columns) * 110 + 5);
        painter.drawImage(at, crops[i].second);
        painter.drawText(QRect(at.x() - 10, at.y() + 82, 100, 20), Qt::AlignCenter, crops[i].first);
    }
    painter.end();
    sheet.save(out.filePath(QStringLiteral("sheet.png")));
    return 0;
}
