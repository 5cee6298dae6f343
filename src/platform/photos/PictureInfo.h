// What the photo library reads from a picture file besides its pixels: the capture time recorded by the
// camera, and pictures decoded at the size they are shown. Pure functions, safe on any thread.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

namespace platform {

// The camera's capture time (EXIF DateTimeOriginal, else DateTimeDigitized, else DateTime) of a JPEG file,
// read from the first 128 KiB; an invalid date when there is none or the file cannot be read. EXIF dates
// carry no zone: they are taken as the machine's local time.
QDateTime exifCaptureDate(const QString& path);
// The same from bytes already read (the JPEG's start, or a bare EXIF block).
QDateTime exifCaptureDate(const QByteArray& head);

// Pictures larger than this many pixels are decoded reduced to it: 30 megapixels is more than a creation
// needs (the photo is sent at 1024 pixels), and at 4 bytes a pixel stays inside Qt's decoding memory limit
// (128 MB in this Qt), which otherwise refuses the picture outright.
inline constexpr qint64 maxDecodedPixels = 30'000'000;

// Decodes a picture with its orientation applied. `target` (in oriented pixels) is the size it is shown
// at: with `fill` the result covers it (the larger of the two factors), else fits inside it; a picture is
// never enlarged. An invalid or empty target means full size. Either way the result holds at most
// maxDecodedPixels. Formats that can decode at a reduced scale (JPEG) do so, so a thumbnail of a large
// photo never holds the whole picture in memory. A null picture when the file is missing or undecodable, and
// for a JPEG file cut short (no end marker after its last scan), which would otherwise decode with its
// missing rows painted grey.
QImage decodePicture(const QString& path, const QSize& target, bool fill);

// Whether JPEG bytes end before their end-of-image marker (walking the segments and the scans' data, so a
// marker inside an embedded thumbnail or a scan does not count). Bytes that are no JPEG answer false.
bool isTruncatedJpeg(const QByteArray& bytes);

// Why decodePicture gives no picture for the file, as a sentence that names it by `name`: missing,
// unreadable, a JPEG cut short, too large (with its size in pixels), or not a picture (`notAPicture` is set
// for that last case). Empty when it decodes.
QString pictureProblem(const QString& path, const QString& name, bool* notAPicture = nullptr);

// The pixel size of a picture with its orientation applied, from its header; invalid when unreadable.
QSize orientedPixelSize(const QString& path);

} // namespace platform
