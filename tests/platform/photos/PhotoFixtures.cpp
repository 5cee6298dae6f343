/*
 * Builds JPEG fixtures for the photo tests. jpegBytes paints a grey picture with the spec's colour
 * in its top-left quarter and encodes it with Qt at quality 92. When the spec asks for an
 * orientation or a capture date, it builds an EXIF block with libexif and splices it in as an APP1
 * segment right after the start-of-image marker. writeFile and writeJpeg put the bytes on disk,
 * creating parent folders and, when asked, setting the modification time.
 */
#include "PhotoFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <libexif/exif-data.h>

#include <cstdlib>
#include <cstring>

namespace photofixtures {

namespace {

// The entry is added, then initialised with the tag's default format and size. The unref drops the
// creation reference, so the returned pointer stays valid only while the ExifData holds the entry.
ExifEntry* addEntry(ExifData* exif, ExifIfd ifd, ExifTag tag) {
    ExifEntry* entry = exif_entry_new();
    exif_content_add_entry(exif->ifd[ifd], entry);
    exif_entry_initialize(entry, tag);
    exif_entry_unref(entry);
    return entry;
}

QByteArray exifSegment(const JpegSpec& spec) {
    ExifData* exif = exif_data_new();
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    if (spec.orientation > 0) {
        ExifEntry* e = addEntry(exif, EXIF_IFD_0, EXIF_TAG_ORIENTATION);
        // Written with the same Intel byte order the block was set to, so readers see the intended
        // value from 1 to 8.
        exif_set_short(e->data, EXIF_BYTE_ORDER_INTEL, ExifShort(spec.orientation));
    }
    if (!spec.captureDate.isEmpty()) {
        ExifEntry* e = addEntry(exif, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL);
        // An EXIF date holds 19 characters plus a terminating NUL. For example, "2020:02:29
        // 23:59:58" is 19 characters, and the zeroed 20th byte ends it.
        const QByteArray text = spec.captureDate.toLatin1().left(19);
        if (e->data && e->size >= 20) {
            std::memset(e->data, 0, e->size);
            std::memcpy(e->data, text.constData(), size_t(text.size()));
        }
    }
    unsigned char* data = nullptr;
    unsigned int size = 0;
    // The saved buffer is allocated for the caller, so it is copied into the QByteArray before
    // being freed.
    exif_data_save_data(exif, &data, &size);
    exif_data_unref(exif);
    QByteArray block(reinterpret_cast<const char*>(data), int(size));
    std::free(data);
    return block;
}

} // namespace

QByteArray jpegBytes(const JpegSpec& spec) {
    QImage picture(spec.width, spec.height, QImage::Format_RGB32);
    picture.fill(QColor(128, 128, 128));
    QPainter(&picture).fillRect(0, 0, spec.width / 2, spec.height / 2, spec.color);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 92);
    // With neither an orientation nor a date, Qt's output is returned untouched, with no APP1
    // segment.
    if (spec.orientation == 0 && spec.captureDate.isEmpty())
        return jpeg;
    // The EXIF block goes in an APP1 segment right after the start-of-image marker.
    const QByteArray exif = exifSegment(spec);
    QByteArray segment;
    segment.append(char(0xFF)).append(char(0xE1));
    // A segment length counts its own two length bytes but not the marker. A 100-byte EXIF block
    // gives 102, written big-endian as 0x00 0x66.
    const int length = exif.size() + 2;
    segment.append(char((length >> 8) & 0xFF)).append(char(length & 0xFF));
    segment.append(exif);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(bytes);
    file.flush();
    // The file is flushed before the time is set, so no pending write can change the modification
    // time afterwards.
    if (modified.isValid())
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    file.close();
}

void writeJpeg(const QString& path, const JpegSpec& spec, const QDateTime& modified) {
    writeFile(path, jpegBytes(spec), modified);
}

} // namespace photofixtures
