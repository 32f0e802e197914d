#include "core/data/image_file_model.h"

#include "core/util/object_helper.h"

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
    // Each key is looked up once, by a text made at compile time: a page of the photo list makes thousands of these.
    const auto field = [&](const QString& key) -> const QVariant* {
        const auto found = entry.constFind(key);
        return found == entry.cend() ? nullptr : &found.value();
    };
    static const QVariant absent;
    const auto value = [&](const QString& key) -> const QVariant& {
        const QVariant* found = field(key);
        return found ? *found : absent;
    };

    if (const QVariant* v = field(QStringLiteral("fs_id"))) {
        photo->fid = static_cast<quint64>(int64Of(*v));
    }
    if (const QVariant* v = field(QStringLiteral("_isdelete"))) {
        photo->isDelete = !isAbsent(*v) && v->toBool();
    }
    if (const QVariant* v = field(QStringLiteral("category"))) {
        photo->fileCategory = int32ValueOrZero(*v);
    }
    if (const QVariant* v = field(QStringLiteral("path"))) {
        photo->serverFullPath = textOf(*v);
        const qsizetype first = photo->serverFullPath.indexOf(QLatin1Char('/'));
        if (first >= 0) {
            const qsizetype last = photo->serverFullPath.lastIndexOf(QLatin1Char('/'));
            photo->serverPath = photo->serverFullPath.mid(first, last - first + 1);
        }
    }
    if (const QVariant* v = field(QStringLiteral("md5"))) {
        photo->fileMd5 = textOf(*v);
    }
    if (const QVariant* v = field(QStringLiteral("size"))) {
        photo->fileSize = static_cast<quint64>(int64Of(*v));
    }
    // The service sends its own times as texts and the date taken as a number; other kinds change nothing.
    if (const QVariant& mtime = value(QStringLiteral("server_mtime")); mtime.typeId() == QMetaType::QString) {
        photo->modifyTime = dateOf(secondsOfText(mtime.toString()));
    }
    if (const QVariant& ctime = value(QStringLiteral("server_ctime")); ctime.typeId() == QMetaType::QString) {
        photo->createTime = dateOf(secondsOfText(ctime.toString()));
    }
    if (const QVariant& taken = value(QStringLiteral("dateTaken"));
        isNumber(taken) && taken.typeId() != QMetaType::Bool) {
        photo->dateTaken = dateOf(taken.toDouble());
    }
    if (const QVariant* v = field(QStringLiteral("year"))) {
        photo->year = int32ValueOrZero(*v);
    }
    if (const QVariant* v = field(QStringLiteral("month"))) {
        photo->month = int32ValueOrZero(*v);
    }
    if (const QVariant* v = field(QStringLiteral("day"))) {
        photo->day = int32ValueOrZero(*v);
    }
    if (const QVariant* v = field(QStringLiteral("country"))) {
        photo->country = textOf(*v);
    }
    if (const QVariant* v = field(QStringLiteral("province"))) {
        photo->province = textOf(*v);
    }
    if (const QVariant* v = field(QStringLiteral("district"))) {
        photo->district = textOf(*v);
    }
    if (const QVariant* v = field(QStringLiteral("street"))) {
        photo->street = textOf(*v);
    }
    if (const QVariant* v = field(QStringLiteral("latitude"))) {
        photo->latitude = isAbsent(*v) ? 0.0f : v->toFloat();
    }
    if (const QVariant* v = field(QStringLiteral("longitude"))) {
        photo->longitude = isAbsent(*v) ? 0.0f : v->toFloat();
    }
    if (const QVariant* v = field(QStringLiteral("resolution"))) {
        photo->resolution = textOf(*v);
    }
    if (const QVariant* v = field(QStringLiteral("orientation"))) {
        photo->orientation = textOf(*v);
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
