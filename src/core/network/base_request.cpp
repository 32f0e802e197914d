#include "core/network/base_request.h"

#include <QStringList>

#include <cassert>

namespace {

QString valueText(const QVariant& value)
{
    return value.toString();
}

QStringList valuesOf(const QVariantMap& map)
{
    QStringList values;
    for (const QVariant& value : map) {
        values.append(valueText(value));
    }
    return values;
}

void storeOrRemove(QVariantMap& map, const QVariant& value, const QString& key)
{
    assert(!key.isEmpty() && "key != nil");
    if (!value.isValid()) {
        map.remove(key);
    } else {
        map.insert(key, value);
    }
}

} // namespace

platform::Connection HttpCallBack::tieToOwner()
{
    link_ = std::make_shared<platform::detail::Link>();
    return platform::Connection(link_);
}

void BaseRequest::init()
{
    params_.clear();
    paramFiles_.clear();
    paramHeader_.clear();
    paramsQS_.clear();
    requestType_ = RequestType::Plain;
    requestMethod_ = RequestMethod::FormPost;
    needAllowRetry_ = true;
    internalInit();
}

QString BaseRequest::key() const
{
    return url_ + valuesOf(params_).join(u'&') + valuesOf(paramsQS_).join(u'&');
}

void BaseRequest::setParam(const QVariant& value, const QString& key)
{
    storeOrRemove(params_, value, key);
}

void BaseRequest::setQSParam(const QVariant& value, const QString& key)
{
    storeOrRemove(paramsQS_, value, key);
}

void BaseRequest::setFileParam(const QVariant& value, const QString& key)
{
    storeOrRemove(paramFiles_, value, key);
}

std::optional<QString> BaseRequest::headerForKey(const QString& name) const
{
    const auto found = paramHeader_.constFind(name);
    if (found == paramHeader_.cend()) {
        return std::nullopt;
    }
    return *found;
}

RequestResult BaseRequest::parseResponse(const QVariant& body)
{
    Q_UNUSED(body);
    return {};
}

RequestResult BaseRequest::parseResponse(const QVariant& body, const QVariantMap& headers)
{
    Q_UNUSED(body);
    Q_UNUSED(headers);
    return {};
}

RequestResult BaseRequest::parseResponse(const QVariant& body, const QVariantMap& headers, int status)
{
    Q_UNUSED(status);
    return parseResponse(body, headers);
}

RequestResult MultiBaseRequest::parseRequestsResult(const MemberResults* results, bool isFail)
{
    if (isFail) {
        auto model = std::make_shared<BaseRequestModel>();
        int code = ZQError::GroupFailed;
        if (results) {
            QVariantList failures;
            for (const auto& [index, result] : *results) {
                const ZQError* error = result.error();
                if (!error) {
                    continue;
                }
                QVariantMap failure{{QStringLiteral("errormodel"), QVariant::fromValue(*error)}};
                if (index >= 0 && static_cast<size_t>(index) < multiRequests_.size() &&
                    !multiRequests_[static_cast<size_t>(index)]->downPath().isEmpty()) {
                    failure.insert(QStringLiteral("downpath"), multiRequests_[static_cast<size_t>(index)]->downPath());
                }
                failures.append(failure);
            }
            model->setAttribute(failures, QStringLiteral("info"));
            if (results->size() == 1 && results->begin()->second.isError()) {
                code = results->begin()->second.error()->code();
            }
        }
        return ZQError(code, QString::fromUtf8(FailureMessage), model);
    }
    if (results && !results->empty()) {
        return results->begin()->second;
    }
    auto model = std::make_shared<BaseRequestModel>();
    model->setAttribute(QStringLiteral("0"), QStringLiteral("errno"));
    return RequestResult(model);
}
