#pragma once
/// One login of the passport service: the account's names, its three tokens and the account kind; apps subclass it.

#include <QString>
#include <QVariantMap>

namespace passport {

class TokaLoginModel {
public:
    TokaLoginModel() = default;
    virtual ~TokaLoginModel() = default;
    TokaLoginModel(const TokaLoginModel&) = default;
    TokaLoginModel& operator=(const TokaLoginModel&) = default;

    QString uname;
    QString dovez; // the session token
    QString ptoken;
    QString stoken;
    QString displayname;
    QString uid;
    QString oauthType; // "" passport, "1" RenRen, "2" Sina Weibo, "15" QQ
    QString app;
    QString os_headImgURLString;

    /// The fields under their own names; absent fields read as empty.
    QVariantMap toDictionary() const;
    void readDictionary(const QVariantMap& dictionary);
    static TokaLoginModel fromDictionary(const QVariantMap& dictionary);

    /// Holds a uid and a session token.
    bool isComplete() const { return !uid.isEmpty() && !dovez.isEmpty(); }
};

} // namespace passport
