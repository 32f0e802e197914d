#pragma once
/// The description of one service call (what to send and how the engine treats it), the callbacks that answer
/// it, and the result a call ends with.

#include "core/network/base_request_model.h"
#include "core/network/zq_error.h"
#include "platform/runtime/connection.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

using RequestTag = std::uint32_t;

/// What a request ends with: nothing (a parse that gave nothing, such as a reply that is no JSON), an error,
/// a reply model or a dictionary.
class RequestResult {
public:
    RequestResult() = default;
    RequestResult(ZQError error) : value_(std::move(error)) {}
    RequestResult(std::shared_ptr<BaseRequestModel> model) : value_(std::move(model)) {}
    RequestResult(QVariantMap dictionary) : value_(std::move(dictionary)) {}

    bool isNothing() const { return std::holds_alternative<std::monostate>(value_); }
    bool isError() const { return std::holds_alternative<ZQError>(value_); }
    const ZQError* error() const { return std::get_if<ZQError>(&value_); }
    /// The model, if the result is one of type T.
    template <class T = BaseRequestModel> std::shared_ptr<T> model() const
    {
        const auto* model = std::get_if<std::shared_ptr<BaseRequestModel>>(&value_);
        return model ? std::dynamic_pointer_cast<T>(*model) : nullptr;
    }
    const QVariantMap* dictionary() const { return std::get_if<QVariantMap>(&value_); }

private:
    std::variant<std::monostate, ZQError, std::shared_ptr<BaseRequestModel>, QVariantMap> value_;
};

/// The caller's callbacks, each given the request tag (a group member's: its index). They run on the main
/// thread, and not at all once the connection from tieToOwner() is gone.
class HttpCallBack {
public:
    using StartBlock = std::function<void(RequestTag)>;
    using ResponseHeadBlock = std::function<void(const QVariantMap& headers, RequestTag)>;
    using DoneBlock = std::function<void(const RequestResult&, RequestTag)>;
    using ProgressBlock = std::function<void(std::int64_t soFar, std::int64_t total, RequestTag)>;
    using PlainBlock = std::function<void()>;

    void setStartBlock(StartBlock block) { startBlock_ = std::move(block); }
    void setResponseHeadBlock(ResponseHeadBlock block) { responseHeadBlock_ = std::move(block); }
    void setDoneBlock(DoneBlock block) { doneBlock_ = std::move(block); }
    void setDownProgressBlock(ProgressBlock block) { downProgressBlock_ = std::move(block); }
    void setUploadProgressBlock(ProgressBlock block) { uploadProgressBlock_ = std::move(block); }
    // Kept for callers; the network layer never calls these three.
    void setBeginBlock(PlainBlock block) { beginBlock_ = std::move(block); }
    void setEndBlock(PlainBlock block) { endBlock_ = std::move(block); }
    void setHudBlock(PlainBlock block) { hudBlock_ = std::move(block); }

    const StartBlock& startBlock() const { return startBlock_; }
    const ResponseHeadBlock& responseHeadBlock() const { return responseHeadBlock_; }
    const DoneBlock& doneBlock() const { return doneBlock_; }
    const ProgressBlock& downProgressBlock() const { return downProgressBlock_; }
    const ProgressBlock& uploadProgressBlock() const { return uploadProgressBlock_; }
    const PlainBlock& beginBlock() const { return beginBlock_; }
    const PlainBlock& endBlock() const { return endBlock_; }
    const PlainBlock& hudBlock() const { return hudBlock_; }

    /// The owner keeps the connection; once it is gone no callback of this object runs again.
    platform::Connection tieToOwner();

    /// Calls a callback unless the owner has gone; the engine's one way in.
    template <class Block, class... Args> void call(const Block& block, Args&&... args) const
    {
        if (!block) {
            return;
        }
        if (!link_) {
            block(std::forward<Args>(args)...);
            return;
        }
        link_->invoke([&] { block(std::forward<Args>(args)...); });
    }

private:
    StartBlock startBlock_;
    ResponseHeadBlock responseHeadBlock_;
    DoneBlock doneBlock_;
    ProgressBlock downProgressBlock_;
    ProgressBlock uploadProgressBlock_;
    PlainBlock beginBlock_;
    PlainBlock endBlock_;
    PlainBlock hudBlock_;
    std::shared_ptr<platform::detail::Link> link_;
};

enum class RequestType : std::int32_t { Plain = 0, Download = 1, Upload = 2 };
enum class RequestMethod : std::int32_t { FormPost = 0, Get = 1 };
enum class DomainType : std::int32_t { Other = 0, CloudApi = 1 };

/// One service call. Made in two phases by create<T>(): the defaults and the URL hook first, then the
/// subclass's own set-up, so that a subclass's URL hook runs before its parameters are set.
class BaseRequest : public std::enable_shared_from_this<BaseRequest> {
public:
    static constexpr int InitialCapacity = 5;

    virtual ~BaseRequest() = default;

    /// Makes a T, runs init() and then T::setUp(args...) when T has one.
    template <class T, class... Args> static std::shared_ptr<T> create(Args&&... args)
    {
        std::shared_ptr<T> request(new T());
        request->init();
        if constexpr (requires { request->setUp(std::forward<Args>(args)...); }) {
            request->setUp(std::forward<Args>(args)...);
        } else {
            static_assert(sizeof...(Args) == 0, "the request class has no matching setUp");
        }
        return request;
    }

    /// The defaults, then the URL hook.
    void init();
    /// The URL hook: a subclass sets `url` here.
    virtual void internalInit() {}

    /// The URL, then the values of the parameters and of the query-string parameters, each joined by "&".
    QString key() const;

    void setParams(const QVariantMap& params) { params_ = params; }
    const QVariantMap& params() const { return params_; }
    QVariantMap& params() { return params_; }
    const QVariantMap& paramFiles() const { return paramFiles_; }
    const QMap<QString, QString>& paramHeader() const { return paramHeader_; }
    const QVariantMap& paramsQS() const { return paramsQS_; }

    /// An invalid value removes the key; an empty key is a programming error.
    void setParam(const QVariant& value, const QString& key);
    void setQSParam(const QVariant& value, const QString& key);
    /// A file is raw bytes, or a map with "data", "filename" and "contenttype".
    void setFileParam(const QVariant& value, const QString& key);
    QVariant paramForKey(const QString& key) const { return params_.value(key); }
    QVariant qsParamForKey(const QString& key) const { return paramsQS_.value(key); }
    QVariant fileParamForKey(const QString& key) const { return paramFiles_.value(key); }
    void setHeader(const QString& value, const QString& name) { paramHeader_.insert(name, value); }
    std::optional<QString> headerForKey(const QString& name) const;

    /// The body is a text for plain and upload requests, the raw data for downloads. The result reaches the
    /// done callback as it is. The base versions give nothing.
    virtual RequestResult parseResponse(const QVariant& body);
    virtual RequestResult parseResponse(const QVariant& body, const QVariantMap& headers);
    /// Whether the request has the parse hook that also takes the HTTP status.
    virtual bool providesStatusParse() const { return false; }
    virtual RequestResult parseResponse(const QVariant& body, const QVariantMap& headers, int status);

    const QString& url() const { return url_; }
    void setUrl(const QString& url) { url_ = url; }
    const QString& method() const { return method_; }
    void setMethod(const QString& method) { method_ = method; }
    const QByteArray& postData() const { return postData_; }
    void setPostData(const QByteArray& data) { postData_ = data; }
    const QString& downPath() const { return downPath_; }
    void setDownPath(const QString& path) { downPath_ = path; }
    const std::shared_ptr<HttpCallBack>& callBack() const { return callBack_; }
    void setCallBack(std::shared_ptr<HttpCallBack> callBack) { callBack_ = std::move(callBack); }

    bool needResponseHeader() const { return needResponseHeader_; }
    void setNeedResponseHeader(bool need) { needResponseHeader_ = need; }
    bool needResponseBody() const { return needResponseBody_; }
    void setNeedResponseBody(bool need) { needResponseBody_ = need; }
    RequestType requestType() const { return requestType_; }
    void setRequestType(RequestType type) { requestType_ = type; }
    RequestMethod requestMethod() const { return requestMethod_; }
    void setRequestMethod(RequestMethod method) { requestMethod_ = method; }
    bool needAllowRetry() const { return needAllowRetry_; }
    void setNeedAllowRetry(bool allow) { needAllowRetry_ = allow; }
    bool needHiddenIndicator() const { return needHiddenIndicator_; }
    void setNeedHiddenIndicator(bool hidden) { needHiddenIndicator_ = hidden; }
    DomainType domainType() const { return domainType_; }
    void setDomainType(DomainType type) { domainType_ = type; }
    /// A request that must outlive a logout (the last usage log, the deactivation report) is left running by
    /// HttpDataSource::cancelAllRequest.
    bool survivesCancelAll() const { return survivesCancelAll_; }
    void setSurvivesCancelAll(bool survives) { survivesCancelAll_ = survives; }

protected:
    BaseRequest() = default;

private:
    QVariantMap params_;
    QVariantMap paramFiles_;
    QMap<QString, QString> paramHeader_;
    QVariantMap paramsQS_;
    QString url_;
    QString method_;
    QByteArray postData_;
    QString downPath_;
    std::shared_ptr<HttpCallBack> callBack_;
    bool needResponseHeader_ = false;
    bool needResponseBody_ = false;
    RequestType requestType_ = RequestType::Plain;
    RequestMethod requestMethod_ = RequestMethod::FormPost;
    bool needAllowRetry_ = true;
    bool needHiddenIndicator_ = false;
    DomainType domainType_ = DomainType::Other;
    bool survivesCancelAll_ = false;
};

/// Member results of a group by member index; only members that left a result are there.
using MemberResults = std::map<int, RequestResult>;

/// A request that runs several members as one unit under one tag.
class MutilRequestProtocol : public BaseRequest {
public:
    virtual std::vector<std::shared_ptr<BaseRequest>> mutilRequests() const = 0;
    /// The group result; `results` is null when no member left a result.
    virtual RequestResult parseRequestsResult(const MemberResults* results, bool isFail) = 0;
};

/// The generic group request.
class MultiBaseRequest : public MutilRequestProtocol {
public:
    static constexpr const char* FailureMessage = "下载失败";

    void addBaseRequest(std::shared_ptr<BaseRequest> member) { multiRequests_.push_back(std::move(member)); }
    std::vector<std::shared_ptr<BaseRequest>> mutilRequests() const override { return multiRequests_; }
    /// Failed: an error -610 (or the one member error's code) with the failed members under "info" of its
    /// model. Otherwise the first member result, or a model with "errno" "0" when there is none.
    RequestResult parseRequestsResult(const MemberResults* results, bool isFail) override;

protected:
    friend class BaseRequest;
    MultiBaseRequest() = default;

private:
    std::vector<std::shared_ptr<BaseRequest>> multiRequests_;
};
