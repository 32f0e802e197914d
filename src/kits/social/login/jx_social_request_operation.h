#pragma once
/// One HTTP exchange of the social kit: builds the query, form or multipart request, sends it, reads the reply
/// as JSON and hands the outcome to a result block, once, unless cancelled.

#include "platform/runtime/operation_queue.h"
#include "platform/runtime/result.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class HttpTask;
struct HttpRequest;
} // namespace platform

namespace social {

/// Result code (0 success, 1 failure, 2 cancelled), platform (null for nil), response, error.
using JXSocialResult = std::function<void(int code, const QString& platform, const QVariant& response,
                                          const std::optional<platform::Error>& error)>;

inline constexpr const char* kSocialUserAgent = "Korvo Social SDK";
inline constexpr const char* kMultipartBoundary = "7k5jsCay9fQKkEseIwmyAgTdAbFNwzGBSqym5";

class JXSocialRequestOperation final : public platform::Operation {
public:
    /// No parameters makes a plain download whose response is the raw bytes.
    static std::shared_ptr<JXSocialRequestOperation>
    createRequestWithPlatformType(const QString& platform, const QString& url, const QString& httpMethod,
                                  std::optional<QVariantMap> params, JXSocialResult result);

    JXSocialRequestOperation(QString platform, QString url, QString httpMethod, std::optional<QVariantMap> params,
                             JXSocialResult result);
    ~JXSocialRequestOperation() override;

    /// The request as it goes out, for the tests of its form.
    platform::HttpRequest buildRequest() const;

    const QString& platformKey() const { return platform_; }
    const QString& url() const { return url_; }
    const QString& httpMethod() const { return httpMethod_; }
    const std::optional<QVariantMap>& params() const { return params_; }

protected:
    bool isAsynchronous() const override { return true; }
    void start() override;
    void onCancel() override;

private:
    void send();
    void complete(int code, const QVariant& response, const std::optional<platform::Error>& error);

    QString platform_;
    QString url_;
    QString httpMethod_;
    std::optional<QVariantMap> params_;
    JXSocialResult callback_;
    std::mutex mutex_;
    std::unique_ptr<platform::HttpTask> task_;
};

} // namespace social
