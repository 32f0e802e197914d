#pragma once
/// The base of every cloud-API request: the common query fields, the download-from header, the login
/// cookie, the JSON reply with the two service errors mapped, and the service signature. The storage and
/// download bases stand on it.

#include "core/network/base_request.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

/// A reply that was JSON but no object (an array, a number), handed on as it came.
class JsonValueModel : public BaseRequestModel {
public:
    explicit JsonValueModel(QVariant value) : value_(std::move(value)) {}
    const QVariant& value() const { return value_; }
    QString className() const override { return QStringLiteral("JsonValueModel"); }

private:
    QVariant value_;
};

/// What the base parsing leaves for a subclass: an error to pass on, or the JSON value (invalid: no JSON).
struct BaseReply {
    std::optional<ZQError> error;
    QVariant json;

    bool isObject() const { return !error && json.typeId() == QMetaType::QVariantMap; }
    QVariantMap object() const { return json.toMap(); }
    /// The result when the reply is not an object: the error, nothing, or the value as it came.
    RequestResult passOn() const;
};

namespace servicetext {
/// "?" or "&" and then the fields, unless there is no URL.
void appendQuery(QString& url, const QString& fields);
/// Name "=" value pairs joined by "&", the values as they are.
QString joinFields(const std::vector<std::pair<QString, QString>>& fields);
/// Compact JSON text of loose data.
QString jsonText(const QVariant& value);
/// The integer value of a reply field, 0 when it is missing or not a number.
int intOf(const QVariant& value);
/// The decimal text of a video id in the service's form: a whole number from 1, given as a number or as its
/// digits. None for anything else (a sign, a fraction, a path, a number beyond 64 unsigned bits), which makes the reply
/// that carries it malformed.
std::optional<QString> videoIdText(const QVariant& value);
/// A model of type T with every key of the object.
template <class T = BaseRequestModel> std::shared_ptr<T> modelWithKeys(const QVariantMap& object)
{
    auto model = std::make_shared<T>();
    for (auto it = object.cbegin(); it != object.cend(); ++it) {
        model->setAttribute(it.value(), it.key());
    }
    return model;
}
/// The reply body as JSON; invalid when it is none.
QVariant parseBody(const QVariant& body);
/// The current time in whole seconds since 1970, as text.
QString timestampText();
/// The current local time "yyyyMMddHHmmssSSS".
QString localTimeText();
/// A number from 1000 to 9998.
int logRandom();
} // namespace servicetext

class VaultikBaseRequest : public BaseRequest {
public:
    /// Runs the subclass's URL hook, then the base set-up of its bases (two phases: the subclass's own
    /// set-up follows in its setUp).
    void internalInit() final;

    /// Appends the six common fields and sets "X-Download-From".
    void initUrl();
    std::optional<QString> vltCookieStr() const;
    RequestResult parseResponse(const QVariant& body) override;
    /// The base parsing: the two service errors, the JSON value otherwise.
    static BaseReply parseBase(const QVariant& body);

    /// HMAC-SHA1 under the service signing key, 40 upper-case hex digits.
    static QString signWithString(const QString& text);
    QString buildSignURLPartNotUserId() const;
    static QString channelId();
    static QString clientType() { return QStringLiteral("10"); }
    /// The six-part channel text, not encoded.
    static QString channelText();
    /// The log id before Base64: time, MAC hash, random.
    static QString logIdText();

protected:
    /// The subclass's URL hook.
    virtual void setupUrl() {}
    /// Steps that follow the URL hook: this base's, then a storage base's own.
    virtual void baseInit();
    /// The login cookie "DOVEZ=token" (with the web cookie when `withWebCookie`), none without a token.
    std::optional<QString> loginCookie(bool withWebCookie) const;

    std::optional<QString> token_; // the login token when the request was built
};

class QbsBaseRequest : public VaultikBaseRequest {
protected:
    void baseInit() override;
};

class DownBaseRequest : public VaultikBaseRequest {
protected:
    void baseInit() override;
};
