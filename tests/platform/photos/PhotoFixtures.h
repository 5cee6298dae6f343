// Picture files for the photo library's tests: real JPEGs, optionally with an EXIF block holding a capture
// date and an orientation, written under a folder.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>

namespace photofixtures {

struct JpegSpec {
    int width = 64;
    int height = 48;
    QColor color = QColor(200, 80, 40);
    // "yyyy:MM:dd HH:mm:ss" as cameras write it; empty: no date.
    QString captureDate;
    // EXIF orientation 1…8; 0: no orientation entry.
    int orientation = 0;

    JpegSpec& size(int w, int h) {
        width = w;
        height = h;
        return *this;
    }
    JpegSpec& marked(const QColor& c) {
        color = c;
        return *this;
    }
    JpegSpec& taken(const QString& date) {
        captureDate = date;
        return *this;
    }
    JpegSpec& turned(int exifOrientation) {
        orientation = exifOrientation;
        return *this;
    }
};

// JPEG bytes: the picture has `color` in its top-left quarter and grey elsewhere, so a test can tell how
// it was turned.
QByteArray jpegBytes(const JpegSpec& spec);
// Writes the file (parents created) and sets its modification time when `modified` is valid.
void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified = {});
void writeJpeg(const QString& path, const JpegSpec& spec, const QDateTime& modified = {});

} // namespace photofixtures
