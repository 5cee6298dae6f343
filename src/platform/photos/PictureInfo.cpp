#include "platform/photos/PictureInfo.h"

#include <QFile>
#include <QImageReader>

#include <libexif/exif-data.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

QDateTime parseExifDate(const char* text) {
    // "YYYY:MM:DD HH:MM:SS"; cameras without a clock write blanks or zeros, which do not parse.
    const QDateTime date =
        QDateTime::fromString(QString::fromLatin1(text).trimmed(), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    return date.isValid() ? date : QDateTime();
}

QDateTime entryDate(ExifData* data, ExifIfd ifd, ExifTag tag) {
    ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data || entry->size == 0)
        return {};
    char text[64] = {};
    exif_entry_get_value(entry, text, sizeof text);
    return parseExifDate(text);
}

} // namespace

QDateTime exifCaptureDate(const QByteArray& head) {
    if (head.size() < 12)
        return {};
    ExifData* data =
        exif_data_new_from_data(reinterpret_cast<const unsigned char*>(head.constData()), head.size());
    if (!data)
        return {};
    QDateTime date = entryDate(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL);
    if (!date.isValid())
        date = entryDate(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_DIGITIZED);
    if (!date.isValid())
        date = entryDate(data, EXIF_IFD_0, EXIF_TAG_DATE_TIME);
    exif_data_unref(data);
    return date;
}

QDateTime exifCaptureDate(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(128 * 1024);
    // Only JPEG carries its EXIF block where libexif looks for it (an APP1 segment near the start).
    if (head.size() < 4 || quint8(head[0]) != 0xFF || quint8(head[1]) != 0xD8)
        return {};
    return exifCaptureDate(head);
}

QSize orientedPixelSize(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return {};
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed()
                                                                                     : stored;
}

QImage decodePicture(const QString& path, const QSize& target, bool fill) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty()) {
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize shown = turned ? stored.transposed() : stored;
        double scale = 1.0;
        if (target.isValid() && !target.isEmpty()) {
            const double sx = double(target.width()) / shown.width();
            const double sy = double(target.height()) / shown.height();
            scale = std::min(1.0, fill ? std::max(sx, sy) : std::min(sx, sy));
        }
        // Halving steps: the JPEG decoder reduces by powers of two while decoding; any other factor first
        // decodes a larger picture, which for a huge photo is the very allocation this avoids.
        const double pixels = double(shown.width()) * shown.height();
        double cap = 1.0;
        while (pixels * cap * cap > double(maxDecodedPixels))
            cap /= 2;
        scale = std::min(scale, cap);
        if (scale < 1.0) {
            // The reader scales the picture as stored, before turning it.
            const QSize scaled(std::max(1, int(std::lround(stored.width() * scale))),
                               std::max(1, int(std::lround(stored.height() * scale))));
            reader.setScaledSize(scaled);
        }
    }
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    // The grid and the screens draw RGB; palette and 16-bit formats are converted once here, off the main
    // thread.
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32 &&
        picture.format() != QImage::Format_ARGB32_Premultiplied)
        picture = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                    : QImage::Format_RGB32);
    return picture;
}

} // namespace platform
