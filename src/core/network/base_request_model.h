#pragma once
/// A parsed service reply: its fields in a dictionary, read through typed getters that never fail and accept
/// a field sent as a text or as a number.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <optional>

class BaseRequestModel {
public:
    BaseRequestModel() = default;
    virtual ~BaseRequestModel() = default;

    /// An invalid value removes the field. An empty key is a programming error.
    void setAttribute(const QVariant& value, const QString& key);
    QVariant attributeForKey(const QString& key) const;
    const QVariantMap& attributeDic() const { return attributeDic_; }

    /// Texts are read as numbers (0 when they do not read as one); other kinds give the default.
    std::int32_t intValueForKey(const QString& key, std::int32_t defaultValue = 0) const;
    bool boolValueForKey(const QString& key, bool defaultValue = false) const;
    std::uint64_t longValueForKey(const QString& key, std::uint64_t defaultValue = 0) const;
    /// A text as it is, a number as its decimal text, anything else the default.
    std::optional<QString> stringValueForKey(const QString& key,
                                             std::optional<QString> defaultValue = std::nullopt) const;
    std::optional<QVariantMap> dictionaryValueForKey(const QString& key) const;
    std::optional<QVariantList> arrayValueForKey(const QString& key) const;

    /// The field "errno"; 0, success, when it is missing.
    std::int32_t errorno() const;
    std::int32_t errorCode() const { return errorCode_; }
    void setErrorCode(std::int32_t code) { errorCode_ = code; }
    const std::optional<QString>& errorMsg() const { return errorMsg_; }
    void setErrorMsg(std::optional<QString> message) { errorMsg_ = std::move(message); }

    virtual QString className() const { return QStringLiteral("BaseRequestModel"); }
    QString description() const;

private:
    QVariantMap attributeDic_;
    std::int32_t errorCode_ = 0;
    std::optional<QString> errorMsg_;
};

/// A reply that carries a "list".
class BaseListRequestModel : public BaseRequestModel {
public:
    /// The raw field "list"; callers expect an array but the service may send anything.
    QVariant list() const { return attributeForKey(QStringLiteral("list")); }
    QString className() const override { return QStringLiteral("BaseListRequestModel"); }
};
