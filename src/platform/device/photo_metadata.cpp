#include "platform/device/photo_metadata.h"

#include <QBuffer>
#include <QImageWriter>

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <memory>

namespace platform {

namespace {

struct ExifDataDeleter {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifPointer = std::unique_ptr<ExifData, ExifDataDeleter>;

constexpr const char* kExifDateFormat = "yyyy:MM:dd HH:mm:ss";

QString entryText(ExifEntry* entry)
{
    char buffer[64] = {};
    exif_entry_get_value(entry, buffer, sizeof buffer);
    return QString::fromUtf8(buffer).trimmed();
}

std::optional<QDateTime> dateOf(ExifData* data)
{
    for (ExifIfd ifd : {EXIF_IFD_EXIF, EXIF_IFD_0}) {
        for (ExifTag tag : {EXIF_TAG_DATE_TIME_ORIGINAL, EXIF_TAG_DATE_TIME_DIGITIZED, EXIF_TAG_DATE_TIME}) {
            ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
            if (!entry) {
                continue;
            }
            QDateTime date = QDateTime::fromString(entryText(entry), QString::fromLatin1(kExifDateFormat));
            if (date.isValid()) {
                return date;
            }
        }
    }
    return std::nullopt;
}

ExifOrientation orientationOf(ExifData* data)
{
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1) {
        return ExifOrientation::Up;
    }
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(data));
    return value >= 1 && value <= 8 ? static_cast<ExifOrientation>(value) : ExifOrientation::Up;
}

ExifEntry* makeEntry(ExifData* data, ExifIfd ifd, ExifTag tag)
{
    ExifEntry* entry = exif_entry_new();
    exif_content_add_entry(data->ifd[ifd], entry);
    exif_entry_initialize(entry, tag);
    exif_entry_unref(entry); // the content holds it now
    return entry;
}

void setAscii(ExifData* data, ExifIfd ifd, ExifTag tag, const QByteArray& text)
{
    ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
    if (!entry) {
        entry = exif_entry_new();
        entry->tag = tag;
        exif_content_add_entry(data->ifd[ifd], entry);
        exif_entry_unref(entry);
    }
    free(entry->data);
    entry->format = EXIF_FORMAT_ASCII;
    entry->components = static_cast<unsigned long>(text.size() + 1);
    entry->size = static_cast<unsigned int>(text.size() + 1);
    entry->data = static_cast<unsigned char*>(calloc(1, entry->size));
    memcpy(entry->data, text.constData(), static_cast<size_t>(text.size()));
}

QByteArray exifBlock(const PhotoMetadata& metadata)
{
    ExifPointer data(exif_data_new());
    exif_data_set_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_data_type(data.get(), EXIF_DATA_TYPE_COMPRESSED);
    exif_data_set_byte_order(data.get(), EXIF_BYTE_ORDER_INTEL);
    exif_data_fix(data.get());

    ExifEntry* orientation = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!orientation) {
        orientation = makeEntry(data.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION);
    }
    exif_set_short(orientation->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(metadata.orientation));

    if (metadata.dateTimeOriginal) {
        const QByteArray text = metadata.dateTimeOriginal->toString(QString::fromLatin1(kExifDateFormat)).toLatin1();
        setAscii(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, text);
        setAscii(data.get(), EXIF_IFD_0, EXIF_TAG_DATE_TIME, text);
    }

    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data.get(), &bytes, &size);
    QByteArray block(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    free(bytes);
    return block;
}

} // namespace

PhotoMetadata readPhotoMetadata(const QByteArray& head)
{
    PhotoMetadata metadata;
    ExifPointer data(exif_data_new_from_data(reinterpret_cast<const unsigned char*>(head.constData()),
                                             static_cast<unsigned int>(head.size())));
    if (!data) {
        return metadata;
    }
    metadata.dateTimeOriginal = dateOf(data.get());
    metadata.orientation = orientationOf(data.get());
    return metadata;
}

bool swapsAxes(ExifOrientation orientation)
{
    return static_cast<int>(orientation) >= static_cast<int>(ExifOrientation::LeftMirrored);
}

QByteArray encodeJpeg(const QImage& image, const PhotoMetadata& metadata, int quality)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image) || jpeg.size() < 2) {
        return {};
    }
    const QByteArray exif = exifBlock(metadata);
    constexpr qsizetype kMaxSegment = 0xFFFF - 2;
    if (exif.isEmpty() || exif.size() > kMaxSegment) {
        return {};
    }
    // The EXIF segment (APP1) goes right after the start-of-image marker.
    const int length = static_cast<int>(exif.size()) + 2;
    QByteArray segment;
    segment.append(char(0xFF)).append(char(0xE1));
    segment.append(char((length >> 8) & 0xFF)).append(char(length & 0xFF));
    segment.append(exif);
    jpeg.insert(2, segment);
    return jpeg;
}

} // namespace platform
