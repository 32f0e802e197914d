#pragma once
/// Posts one form request to the push channel API and tells its delegate how it ended.

#include "platform/net/http_client.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace push {

class MethodConnector;

/// Completion codes of a channel request.
enum class CompletionCode : int { Finished = 0, Failed = -1, NotStarted = -2 };

class MethodConnectorDelegate {
public:
    virtual ~MethodConnectorDelegate() = default;
    virtual void onResponse(MethodConnector& connector, const QByteArray& data, CompletionCode code) = 0;
};

inline constexpr const char* kChannelPath = "/rest/2.0/channel/";

class MethodConnector {
public:
    /// A connector for the request method ("bind", "unbind", "set_tag", "del_tag", "list_tag") and its form body.
    static std::shared_ptr<MethodConnector> request(const QString& requestMethod, const QString& body,
                                                    MethodConnectorDelegate* delegate);

    /// Sends it to the channel API; the delegate hears of the end on the main queue, once. Dropping the last
    /// reference to the connector cancels it without a report.
    void startTask();

    QString postBody() const { return postBody_; }
    QString requestMethod() const { return requestMethod_; }
    QByteArray receivedData() const { return receivedData_; }
    /// The HTTP status of a finished request; 0 before.
    int httpStatus() const { return httpStatus_; }
    /// What the sender wants back with the reply (a bind's token and device id).
    QVariantMap userInfo;

    /// The channel API's address: the configured host, else the deployment's, then the path and the channel id
    /// ("channel" before there is one), percent-encoded.
    static QString address();

private:
    MethodConnector() = default;
    void complete(CompletionCode code);

    QString postBody_;
    MethodConnectorDelegate* responseDelegate_ = nullptr;
    QString requestMethod_;
    QByteArray receivedData_;
    int httpStatus_ = 0;
    platform::HttpTask task_;
};

} // namespace push
