/*
 * Reads what the photo library needs from a picture file besides its pixels: the camera's EXIF
 * capture date through libexif, the oriented pixel size from the image header, and a picture
 * decoded at display size. decodePicture reads the whole file once and rejects a JPEG that ends
 * early through isTruncatedJpeg. It then decodes those same bytes through QImageReader, at a
 * scaled size chosen from the oriented size, the target and maxDecodedPixels. pictureProblem runs
 * the same checks in the same order and turns the first one that fails into a sentence. No state
 * is kept between calls.
 */
#include "platform/photos/PictureInfo.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <libexif/exif-data.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

QDateTime parseExifDate(const char* text) {
    // "YYYY:MM:DD HH:MM:SS"; cameras without a clock write blanks or zeros, which do not parse.
    const QDateTime date =
        QDateTime::fromString(QString::fromLatin1(text).trimmed(), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    // An unparsable text already gives an invalid QDateTime; the explicit default keeps every
    // failure the same plain invalid value.
    return date.isValid() ? date : QDateTime();
}

QDateTime entryDate(ExifData* data, ExifIfd ifd, ExifTag tag) {
    ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
    // Only ASCII entries with bytes are read, so a tag written in another format counts as absent
    // rather than being formatted as a number.
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data || entry->size == 0)
        return {};
    // Zero-filled and passed with its size, so the value comes back as a terminated string that is
    // cut at 63 characters; an EXIF date needs 19.
    char text[64] = {};
    exif_entry_get_value(entry, text, sizeof text);
    return parseExifDate(text);
}

} // namespace

QDateTime exifCaptureDate(const QByteArray& head) {
    // Fewer than 12 bytes cannot hold an EXIF header and the first IFD entries, so libexif is not
    // called at all.
    if (head.size() < 12)
        return {};
    ExifData* data =
        exif_data_new_from_data(reinterpret_cast<const unsigned char*>(head.constData()), head.size());
    if (!data)
        return {};
    // Fallback order: when the shutter fired, then when it was digitized, then the file's own
    // modification stamp in IFD0; the first one that parses wins.
    QDateTime date = entryDate(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL);
    if (!date.isValid())
        date = entryDate(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_DIGITIZED);
    if (!date.isValid())
        date = entryDate(data, EXIF_IFD_0, EXIF_TAG_DATE_TIME);
    // The ExifData came from exif_data_new_from_data holding one reference; releasing it here
    // frees the entries that entryDate read.
    exif_data_unref(data);
    return date;
}

QDateTime exifCaptureDate(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the first 128 KiB is read, which bounds the cost on large files; an APP1 block lying
    // beyond that gives no date.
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
    // With auto-transform on, transformation() reports the EXIF orientation. Every orientation
    // that swaps the axes (90°, 270° and their mirrored forms) includes the Rotate90 bit, so a
    // 3000×4000 stored portrait marked 90° answers 4000×3000.
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed()
                                                                                     : stored;
}

bool isTruncatedJpeg(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    // Anything that is not a JPEG answers false, so callers may pass any file and only real JPEGs
    // are checked further.
    if (n < 2 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    qsizetype i = 2;
    for (;;) {
        // The next marker: 0xFF, optional fill bytes, the marker's code.
        while (i < n && p[i] != 0xFF)
            ++i;
        while (i < n && p[i] == 0xFF)
            ++i;
        // The bytes ran out before another marker was found, so the end-of-image marker is
        // missing.
        if (i >= n)
            return true;
        const uchar marker = p[i++];
        if (marker == 0xD9)
            return false; // end of image
        // TEM and the RSTn restart markers have no length field and no payload, so the walk goes
        // straight on to the next marker.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a segment
        if (i + 2 > n)
            return true;
        // Big-endian length that counts its own two bytes. For example, bytes 0x00 0x10 give 16,
        // and i, which points at those length bytes, moves 16 ahead to the byte after the segment.
        const qsizetype length = (qsizetype(p[i]) << 8) | p[i + 1];
        // A length under 2 cannot even cover itself; it is treated as a broken, cut-short file
        // instead of looping in place.
        if (length < 2)
            return true;
        i += length;
        if (i > n)
            return true;
        // Only a start-of-scan segment is followed by entropy-coded data; all other segments end
        // at their length.
        if (marker != 0xDA)
            continue;
        // A scan's data runs to the next marker that is neither a stuffed 0xFF00 nor a restart.
        for (;;) {
            const void* found = std::memchr(p + i, 0xFF, size_t(n - i));
            if (!found)
                return true;
            i = static_cast<const uchar*>(found) - p;
            if (i + 1 >= n)
                return true;
            const uchar next = p[i + 1];
            // 0xFF00 is a stuffed data byte and 0xFFD0..D7 are restarts, so both stay inside the
            // scan and are skipped two bytes at a time.
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                i += 2;
            } else if (next == 0xFF) {
                // A fill 0xFF moves one byte ahead, so the following byte is tested as the marker
                // code on the next pass.
                i += 1;
            } else {
                // A real marker: the outer loop finds it again by skipping the 0xFF run, and then
                // handles it as EOI, as another scan, or as a segment.
                break;
            }
        }
    }
}

QImage decodePicture(const QString& path, const QSize& target, bool fill) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The whole file is kept in memory so the truncation check and the decoder use the same bytes
    // and the file is read once.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || isTruncatedJpeg(bytes))
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // Header size only. When the header cannot be read, the picture is decoded without a scaled
    // size and without the pixel cap.
    if (stored.isValid() && !stored.isEmpty()) {
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize shown = turned ? stored.transposed() : stored;
        double scale = 1.0;
        // Example: shown 4000×3000, target 200×200. sx = 0.05 and sy ≈ 0.067, so fill takes 0.067
        // (267×200 covers the target) and fit takes 0.05 (200×150 fits). Both are capped at 1 so
        // nothing is enlarged.
        if (target.isValid() && !target.isEmpty()) {
            const double sx = double(target.width()) / shown.width();
            const double sy = double(target.height()) / shown.height();
            scale = std::min(1.0, fill ? std::max(sx, sy) : std::min(sx, sy));
        }
        // Halving steps: the JPEG decoder reduces by powers of two while decoding; any other factor first
        // decodes a larger picture, which for a huge photo is the very allocation this avoids.
        const double pixels = double(shown.width()) * shown.height();
        double cap = 1.0;
        // Example: 8000×6000 is 48 M pixels; one halving gives 12 M ≤ 30 M, so cap = 0.5. With a
        // full-size target the decode is 4000×3000.
        while (pixels * cap * cap > double(maxDecodedPixels))
            cap /= 2;
        scale = std::min(scale, cap);
        // No scaled size is set at scale 1, so the reader decodes at stored size.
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

QString pictureProblem(const QString& path, const QString& name, bool* notAPicture) {
    // Cleared first, so a caller's flag is true only for the final "not a picture" answer.
    if (notAPicture)
        *notAPicture = false;
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("%1 does not exist.").arg(name);
    if (!info.isFile())
        return QStringLiteral("%1 is not a file.").arg(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 could not be read: %2.").arg(name, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("%1 could not be read: %2.").arg(name, file.errorString());
    // Tested before decoding because decodePicture returns null for a cut-short JPEG; reporting it
    // here gives the more precise reason.
    if (isTruncatedJpeg(bytes))
        return QStringLiteral("%1 is cut short: the JPEG file ends before its last part (an interrupted "
                              "copy or download?).")
            .arg(name);
    // The file is decoded at full size only to learn whether it decodes; the picture is dropped.
    // Any later check runs only when this fails.
    if (!decodePicture(path, {}, false).isNull())
        return {};
    const QSize size = orientedPixelSize(path);
    // A size that the header can give but the decoder refuses is taken as too large; 30 M pixels
    // is printed as 30 megapixels by the integer division.
    if (size.isValid() && double(size.width()) * size.height() > double(maxDecodedPixels))
        return QStringLiteral("%1 is %2 × %3 pixels (%4 megapixels): too large to decode; a picture in "
                              "this format can have at most %5 megapixels (a JPEG of any size is reduced).")
            .arg(name)
            .arg(size.width())
            .arg(size.height())
            .arg(double(size.width()) * size.height() / 1e6, 0, 'f', 1)
            .arg(maxDecodedPixels / 1'000'000);
    // None of the more specific causes held, so the file is reported as not a picture at all.
    if (notAPicture)
        *notAPicture = true;
    return QStringLiteral("%1 is not a picture Velumo can read (JPEG, PNG, WebP, HEIF, …).").arg(name);
}

} // namespace platform
