// Writes a before/after picture of the adjustments a new art starts with: the photo on the left, the
// adjusted photo on the right. Used for the documentation picture:
//   imaging_adjust_example PHOTO OUT.png
#include "imaging/ModelAdjustManager.h"

#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PHOTO OUT.png\n", argv[0]);
        return 2;
    }
    const QImage photo(QString::fromLocal8Bit(argv[1]));
    if (photo.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    imaging::ModelAdjustManager manager; // a new art: the starting values
    const QImage after = manager.renderImage(photo);
    if (after.isNull()) {
        std::fprintf(stderr, "render failed\n");
        return 1;
    }
    constexpr int gap = 8;
    QImage sheet(photo.width() * 2 + gap, photo.height(), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.drawImage(0, 0, photo);
    painter.drawImage(photo.width() + gap, 0, after);
    painter.end();
    if (!sheet.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
