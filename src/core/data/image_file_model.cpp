#include "core/data/image_file_model.h"

namespace {

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isAbsent(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

qint64 int64Of(const QVariant& value)
{
    if (isAbsent(value)) {
        return 0;
    }
    if (value.typeId() == QMetaType::ULongLong) {
        return static_cast<qint64>(value.toULongLong());
    }
    return value.toLongLong();
}

QString textOf(const QVariant& value)
{
    return isAbsent(value) ? QString() : value.toString();
}

// Seconds since 1970: 0 or less clears the date.
std::optional<Date> dateOf(double seconds)
{
    if (seconds <= 0) {
        return std::nullopt;
    }
    return dateFromSeconds(seconds);
}

/// The service writes its times as whole seconds; reading those as integers spares the slower decimal parse,
/// and any other text is read as a decimal number as before.
double secondsOfText(const QString& text)
{
    bool whole = false;
    const qlonglong seconds = text.toLongLong(&whole);
    return whole ? static_cast<double>(seconds) : text.toDouble();
}

} // namespace

std::shared_ptr<ImageFileModel> ImageFileModel::initWithDictionary(const QVariantMap& entry)
{
    auto photo = std::make_shared<ImageFileModel>();
    const auto has = [&](const char* key) { return entry.contains(QLatin1String(key)); };
    const auto value = [&](const char* key) { return entry.value(QLatin1String(key)); };

    if (has("fs_id")) {
        photo->fid = static_cast<quint64>(int64Of(value("fs_id")));
    }
    if (has("_isdelete")) {
        photo->isDelete = !isAbsent(value("_isdelete")) && value("_isdelete").toBool();
    }
    if (has("category")) {
        photo->fileCategory = static_cast<int>(int64Of(value("category")));
    }
    if (has("path")) {
        photo->serverFullPath = textOf(value("path"));
        const qsizetype first = photo->serverFullPath.indexOf(QLatin1Char('/'));
        if (first >= 0) {
            const qsizetype last = photo->serverFullPath.lastIndexOf(QLatin1Char('/'));
            photo->serverPath = photo->serverFullPath.mid(first, last - first + 1);
        }
    }
    if (has("md5")) {
        photo->fileMd5 = textOf(value("md5"));
    }
    if (has("size")) {
        photo->fileSize = static_cast<quint64>(int64Of(value("size")));
    }
    // The service sends its own times as texts and the date taken as a number; other kinds change nothing.
    if (value("server_mtime").typeId() == QMetaType::QString) {
        photo->modifyTime = dateOf(secondsOfText(value("server_mtime").toString()));
    }
    if (value("server_ctime").typeId() == QMetaType::QString) {
        photo->createTime = dateOf(secondsOfText(value("server_ctime").toString()));
    }
    if (isNumber(value("dateTaken")) && value("dateTaken").typeId() != QMetaType::Bool) {
        photo->dateTaken = dateOf(value("dateTaken").toDouble());
    }
    if (has("year")) {
        photo->year = static_cast<int>(int64Of(value("year")));
    }
    if (has("month")) {
        photo->month = static_cast<int>(int64Of(value("month")));
    }
    if (has("day")) {
        photo->day = static_cast<int>(int64Of(value("day")));
    }
    if (has("country")) {
        photo->country = textOf(value("country"));
    }
    if (has("province")) {
        photo->province = textOf(value("province"));
    }
    if (has("district")) {
        photo->district = textOf(value("district"));
    }
    if (has("street")) {
        photo->street = textOf(value("street"));
    }
    if (has("latitude")) {
        photo->latitude = isAbsent(value("latitude")) ? 0.0f : value("latitude").toFloat();
    }
    if (has("longitude")) {
        photo->longitude = isAbsent(value("longitude")) ? 0.0f : value("longitude").toFloat();
    }
    if (has("resolution")) {
        photo->resolution = textOf(value("resolution"));
    }
    if (has("orientation")) {
        photo->orientation = textOf(value("orientation"));
    }
    return photo;
}

QString ImageFileModel::fileName() const
{
    const qsizetype slash = serverFullPath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? serverFullPath : serverFullPath.mid(slash + 1);
}

QString ImageFileModel::nameWithLevel(unsigned level) const
{
    switch (level) {
    case 1:
        return province;
    case 2:
        return districtAddress;
    case 3:
        return fullAddress;
    default:
        return country;
    }
}

ImageFileModel& ImageFileModel::constructWithModel(const ImageFileModel& other)
{
    constructWithCacheMeta(other);
    dbId = other.dbId;
    isDelete = other.isDelete;
    year = other.year;
    month = other.month;
    day = other.day;
    country = other.country;
    province = other.province;
    district = other.district;
    street = other.street;
    districtAddress = other.districtAddress;
    fullAddress = other.fullAddress;
    latitude = other.latitude;
    longitude = other.longitude;
    dateTaken = other.dateTaken;
    resolution = other.resolution;
    orientation = other.orientation;
    yearMonth = other.yearMonth;
    yearMonthDay = other.yearMonthDay;
    return *this;
}

std::shared_ptr<ImageFileModel> ImageFileModel::copy() const
{
    auto duplicate = std::make_shared<ImageFileModel>();
    duplicate->constructWithModel(*this);
    return duplicate;
}
