#include "core/data/image_file_model.h"

#include "core/util/object_helper.h"

#include <algorithm>
#include <utility>
#include <vector>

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

void fillPath(ImageFileModel& photo, const QVariant& value)
{
    photo.serverFullPath = textOf(value);
    const qsizetype first = photo.serverFullPath.indexOf(QLatin1Char('/'));
    if (first >= 0) {
        const qsizetype last = photo.serverFullPath.lastIndexOf(QLatin1Char('/'));
        photo.serverPath = photo.serverFullPath.mid(first, last - first + 1);
    }
}

// The service sends its own times as texts and the date taken as a number; other kinds change nothing.
void fillTextTime(std::optional<Date>& time, const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        time = dateOf(secondsOfText(value.toString()));
    }
}

void fillDateTaken(ImageFileModel& photo, const QVariant& value)
{
    if (isNumber(value) && value.typeId() != QMetaType::Bool) {
        photo.dateTaken = dateOf(value.toDouble());
    }
}

using Fill = void (*)(ImageFileModel&, const QVariant&);
using KeyFill = std::pair<QString, Fill>;

/// The reply keys that set fields, in the order of the keys of an entry; any other key is dropped.
const std::vector<KeyFill>& keyFills()
{
    static const std::vector<KeyFill> fills = [] {
        std::vector<KeyFill> table{
            {QStringLiteral("fs_id"),
             [](ImageFileModel& p, const QVariant& v) { p.fid = static_cast<quint64>(int64Of(v)); }},
            {QStringLiteral("_isdelete"),
             [](ImageFileModel& p, const QVariant& v) { p.isDelete = !isAbsent(v) && v.toBool(); }},
            {QStringLiteral("category"),
             [](ImageFileModel& p, const QVariant& v) { p.fileCategory = int32ValueOrZero(v); }},
            {QStringLiteral("path"), fillPath},
            {QStringLiteral("md5"), [](ImageFileModel& p, const QVariant& v) { p.fileMd5 = textOf(v); }},
            {QStringLiteral("size"),
             [](ImageFileModel& p, const QVariant& v) { p.fileSize = static_cast<quint64>(int64Of(v)); }},
            {QStringLiteral("server_mtime"),
             [](ImageFileModel& p, const QVariant& v) { fillTextTime(p.modifyTime, v); }},
            {QStringLiteral("server_ctime"),
             [](ImageFileModel& p, const QVariant& v) { fillTextTime(p.createTime, v); }},
            {QStringLiteral("dateTaken"), fillDateTaken},
            {QStringLiteral("year"), [](ImageFileModel& p, const QVariant& v) { p.year = int32ValueOrZero(v); }},
            {QStringLiteral("month"), [](ImageFileModel& p, const QVariant& v) { p.month = int32ValueOrZero(v); }},
            {QStringLiteral("day"), [](ImageFileModel& p, const QVariant& v) { p.day = int32ValueOrZero(v); }},
            {QStringLiteral("country"), [](ImageFileModel& p, const QVariant& v) { p.country = textOf(v); }},
            {QStringLiteral("province"), [](ImageFileModel& p, const QVariant& v) { p.province = textOf(v); }},
            {QStringLiteral("district"), [](ImageFileModel& p, const QVariant& v) { p.district = textOf(v); }},
            {QStringLiteral("street"), [](ImageFileModel& p, const QVariant& v) { p.street = textOf(v); }},
            {QStringLiteral("latitude"),
             [](ImageFileModel& p, const QVariant& v) { p.latitude = isAbsent(v) ? 0.0f : v.toFloat(); }},
            {QStringLiteral("longitude"),
             [](ImageFileModel& p, const QVariant& v) { p.longitude = isAbsent(v) ? 0.0f : v.toFloat(); }},
            {QStringLiteral("resolution"), [](ImageFileModel& p, const QVariant& v) { p.resolution = textOf(v); }},
            {QStringLiteral("orientation"), [](ImageFileModel& p, const QVariant& v) { p.orientation = textOf(v); }},
        };
        std::sort(table.begin(), table.end(), [](const KeyFill& a, const KeyFill& b) { return a.first < b.first; });
        return table;
    }();
    return fills;
}

} // namespace

std::shared_ptr<ImageFileModel> ImageFileModel::initWithDictionary(const QVariantMap& entry)
{
    auto photo = std::make_shared<ImageFileModel>();
    // The entry and the table are both in key order, so that one walk over the two finds every key that sets a
    // field: a page of the photo list makes thousands of these.
    const std::vector<KeyFill>& fills = keyFills();
    auto fill = fills.cbegin();
    for (auto it = entry.cbegin(); it != entry.cend() && fill != fills.cend(); ++it) {
        int order = -1;
        while (fill != fills.cend() && (order = fill->first.compare(it.key())) < 0) {
            ++fill;
        }
        if (fill != fills.cend() && order == 0) {
            fill->second(*photo, it.value());
            ++fill;
        }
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
