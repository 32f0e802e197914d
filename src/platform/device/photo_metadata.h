#pragma once
/// Reads and writes the few EXIF facts a photo carries for the library: when it was taken and which way is up.

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>

namespace platform {

/// EXIF orientation codes as stored in the file (1 = upright, 6 = turn clockwise to view, ...).
enum class ExifOrientation : int {
    Up = 1,
    UpMirrored = 2,
    Down = 3,
    DownMirrored = 4,
    LeftMirrored = 5,
    Right = 6,
    RightMirrored = 7,
    Left = 8,
};

struct PhotoMetadata {
    std::optional<QDateTime> dateTimeOriginal; // local time, as the camera wrote it
    ExifOrientation orientation = ExifOrientation::Up;
};

/// The EXIF facts of an image file's bytes; absent facts keep their defaults. Never fails.
PhotoMetadata readPhotoMetadata(const QByteArray& head);

/// How many leading bytes of a file readPhotoMetadata needs to see the EXIF block.
constexpr qint64 kMetadataHeadBytes = 256 * 1024;

/// True when the orientation turns the picture by a quarter, so that width and height trade places.
bool swapsAxes(ExifOrientation orientation);

/// The image encoded as JPEG with an EXIF block carrying the metadata; empty on failure.
QByteArray encodeJpeg(const QImage& image, const PhotoMetadata& metadata, int quality = 90);

} // namespace platform
