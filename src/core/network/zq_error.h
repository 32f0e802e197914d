#pragma once
/// The one error that reaches callers of the network layer: transport failures, HTTP statuses and service errors.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class BaseRequestModel;

class ZQError {
public:
    static constexpr const char* Domain = "ZQErrorDomain";
    static constexpr const char* LocalizedDescriptionKey = "NSLocalizedDescription";
    static constexpr const char* OriginModelKey = "ZQErrorOriginModel";
    static constexpr const char* ToUKKey = "ZQErrorToUK";

    // Codes the network layer makes.
    static constexpr int ConnectionFailed = -1000;
    static constexpr int TimedOut = -1001;
    static constexpr int Cancelled = -1002;
    static constexpr int RequestFailed = -1010;
    static constexpr int LengthMismatch = -1011;
    /// A reply that arrived but does not read as one: cut, garbled, or with values outside their fields.
    static constexpr int MalformedReply = -1012;
    static constexpr int GroupFailed = -610;

    /// No message leaves the user information empty.
    explicit ZQError(int code, std::optional<QString> message = std::nullopt);
    ZQError(int code, std::optional<QString> message, std::shared_ptr<BaseRequestModel> originModel);
    ZQError(int code, std::optional<QString> message, QVariant toUK);

    QString domain() const { return QString::fromLatin1(Domain); }
    int code() const { return code_; }
    /// The message, or "" when there is none.
    QString localizedDescription() const { return message_.value_or(QString("")); }
    const std::optional<QString>& message() const { return message_; }
    const std::shared_ptr<BaseRequestModel>& originModel() const { return originModel_; }
    const QVariant& toUK() const { return toUK_; }
    /// The message, the origin model (as a pointer value) and the user key, under their keys.
    QVariantMap userInfo() const;

    /// The message for an error number of the archive preview.
    static QString parserUnZipError(int code);

private:
    int code_;
    std::optional<QString> message_;
    std::shared_ptr<BaseRequestModel> originModel_;
    QVariant toUK_;
};
