#include "core/service/image_diff_requests.h"

#include "core/service/default_configuration.h"
#include "core/util/localized_string.h"

#include "core/data/image_file_model.h"

#include <QDateTime>

#include <cstdint>
#include <ctime>
#include <limits>

using servicetext::intOf;

namespace {

constexpr int DiffFailure = 100;

DefaultConfiguration& configuration()
{
    return DefaultConfiguration::sharedDefaultConfiguration();
}

ZQError diffError()
{
    return ZQError(DiffFailure, localizedString(QStringLiteral("Http_Error_Tip1")));
}

/// Local calendar days of the photos of one page. QDateTime reads the zone afresh for every moment it turns into
/// local time, which costs a file lookup per photo; here the zone is read once for the page and each moment within
/// the range the C library converts goes through localtime_r, which gives the same day. Other moments are left to
/// QDateTime.
class LocalDays {
public:
    LocalDays() { tzset(); }

    QDate dayOf(qint64 millis) const
    {
        constexpr qint64 LastConvertedMillis = qint64(std::numeric_limits<std::int32_t>::max()) * 1000;
        if (millis >= 0 && millis <= LastConvertedMillis) {
            const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
            std::tm local{};
            if (localtime_r(&seconds, &local)) {
                return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
            }
        }
        return QDateTime::fromMSecsSinceEpoch(millis).toLocalTime().date();
    }
};

void fillCalendar(ImageFileModel& image, const LocalDays& days)
{
    if (image.year != 0 || !image.dateTaken) {
        return;
    }
    const auto millis = static_cast<qint64>(secondsOf(*image.dateTaken) * 1000.0);
    const QDate date = days.dayOf(millis);
    image.year = date.year();
    image.month = date.month();
    image.day = date.day();
}

bool readsTrue(const QVariant& value)
{
    BaseRequestModel reader;
    reader.setAttribute(value, QStringLiteral("v"));
    return reader.boolValueForKey(QStringLiteral("v"));
}

} // namespace

std::shared_ptr<ImageDiffResponseModel> ImageDiffResponseModel::fromReply(const QVariantMap& reply)
{
    auto page = std::make_shared<ImageDiffResponseModel>();
    page->errorCodeValue = intOf(reply.value("errno"));
    page->hasMore = readsTrue(reply.value("has_more"));
    const QVariant cursor = reply.value("cursor");
    if (cursor.typeId() == QMetaType::QString) {
        page->cursor = cursor.toString();
    }
    // Without a cursor the next page would start again from the beginning, for ever.
    if (page->hasMore && (!page->cursor || page->cursor->isEmpty())) {
        return nullptr;
    }
    const QVariant list = reply.value("list");
    if (list.typeId() == QMetaType::QVariantList) {
        std::vector<std::shared_ptr<ImageFileModel>> images;
        const LocalDays days;
        for (const QVariant& entry : list.toList()) {
            if (entry.typeId() != QMetaType::QVariantMap) {
                continue;
            }
            if (auto image = ImageFileModel::initWithDictionary(entry.toMap())) {
                fillCalendar(*image, days);
                images.push_back(std::move(image));
            }
        }
        page->imageFileArray = std::move(images);
    }
    return page;
}

void ImageDiffRequest::setupUrl()
{
    setUrl(configuration().imageDiffUrl);
}

void ImageDiffRequest::setUp(const std::optional<QString>& cursor)
{
    setParam(cursor.value_or(QStringLiteral("null")), "cursor");
}

RequestResult ImageDiffRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    const QVariantMap object = reply.object();
    if (intOf(object.value("errno")) != 0) {
        return diffError();
    }
    auto page = ImageDiffResponseModel::fromReply(object);
    if (!page) {
        return diffError();
    }
    return RequestResult(std::shared_ptr<BaseRequestModel>(page));
}

RequestResult ImageDiffPlainRequest::parseResponse(const QVariant& body)
{
    const auto reply = parseBase(body);
    if (!reply.isObject()) {
        return reply.passOn();
    }
    return RequestResult(servicetext::modelWithKeys(reply.object()));
}

void ImageDiffStatusRequest::setupUrl()
{
    setUrl(configuration().imageDiffStatusUrl);
}

void ImageDiffReportRequest::setupUrl()
{
    setUrl(configuration().imageDiffReportUrl);
}

void ImageDiffReportRequest::setUp(const QVariantList& fidArray)
{
    setParam(servicetext::jsonText(fidArray), "fs_ids");
    setParam(QStringLiteral("1"), "type");
}

void ImageDiffApplyRequest::setupUrl()
{
    setUrl(configuration().imageDataApplyUrl);
}

void ImageDiffApplyRequest::setUp(unsigned dataType)
{
    setRequestMethod(RequestMethod::Get);
    setParam(QString::number(dataType), "th");
}
