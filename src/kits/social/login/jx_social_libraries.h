#pragma once
/// The other makers' libraries the social kit can talk to (WeChat, QQ, Sina Weibo, the maker's chat app),
/// looked up by name at run time: an app that carries none of them leaves the table empty, and the kit then
/// reports the missing library or falls back to its web pages.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <memory>

namespace social {

// Sina Weibo sign-on.
struct WBAuthorizeRequest {
    QString redirectURI;
    QString scope;
};
struct WBAuthorizeResponse {
    int statusCode = 0; // 0 success, -1 cancelled by the user
    QString accessToken;
    QString userID;
};
class WeiboSDKDelegate {
public:
    virtual ~WeiboSDKDelegate() = default;
    virtual void didReceiveWeiboResponse(const WBAuthorizeResponse& response) = 0;
};
class WeiboSDK {
public:
    virtual ~WeiboSDK() = default;
    virtual bool registerApp(const QString& appId) = 0;
    virtual bool isWeiboAppInstalled() = 0;
    virtual QString getWeiboAppSupportMaxSDKVersion() = 0;
    virtual bool sendRequest(const WBAuthorizeRequest& request) = 0;
    virtual bool handleOpenURL(const QUrl& url, WeiboSDKDelegate* delegate) = 0;
};

// QQ login.
class TencentSessionDelegate {
public:
    virtual ~TencentSessionDelegate() = default;
    virtual void tencentDidLogin() = 0;
    virtual void tencentDidNotLogin(bool cancelled) = 0;
    virtual void tencentDidNotNetWork() = 0;
};
class TencentOAuth {
public:
    virtual ~TencentOAuth() = default;
    virtual void logout() = 0;
    virtual bool authorize(const QStringList& permissions, bool inSafari) = 0;
    virtual QString accessToken() = 0;
    virtual QString openId() = 0;
};
/// Makes the QQ login object for an app id; answers the URL the QQ app opens us with.
class TencentOAuthLibrary {
public:
    virtual ~TencentOAuthLibrary() = default;
    virtual std::shared_ptr<TencentOAuth> create(const QString& appId, TencentSessionDelegate* delegate) = 0;
    virtual bool handleOpenURL(const QUrl& url) = 0;
};

// QQ sharing.
struct QQApiObject {
    bool isImage = false; // QQApiImageObject, else QQApiNewsObject
    QUrl url;
    QString title;
    QString description;
    QByteArray previewImageData;
    QByteArray data; // the picture of an image object
};
class QQApiInterfaceDelegate {
public:
    virtual ~QQApiInterfaceDelegate() = default;
    /// The answer's type (2: a send-message answer) and its result text.
    virtual void onResp(int type, const QString& result) = 0;
};
class QQApi {
public:
    static constexpr int SendSucceeded = 0;
    static constexpr int MessageContentInvalid = 5;
    static constexpr int SendFailed = -1;
    virtual ~QQApi() = default;
    virtual bool isQQInstalled() = 0;
    virtual bool isQQSupportApi() = 0;
    virtual int sendReq(const QQApiObject& message) = 0;
    virtual int sendReqToQZone(const QQApiObject& message) = 0;
    virtual bool handleOpenURL(const QUrl& url, QQApiInterfaceDelegate* delegate) = 0;
};

// WeChat.
struct WXMediaMessage {
    enum class Kind : int { None = 0, Webpage = 1, Image = 2, Emoticon = 3 };
    QString title;
    QString description;
    Kind kind = Kind::None;
    QString webpageUrl;
    QByteArray data; // imageData or emoticonData
    QByteArray thumbData;
    QImage thumbImage;
};
struct SendMessageToWXReq {
    bool bText = false;
    QString text;
    WXMediaMessage message;
    int scene = 0; // 0 a chat, 1 the moments
};
class WXApiDelegate {
public:
    virtual ~WXApiDelegate() = default;
    virtual void onResp(int errCode) = 0;
};
class WXApi {
public:
    virtual ~WXApi() = default;
    virtual bool registerApp(const QString& appId) = 0;
    virtual bool isWXAppInstalled() = 0;
    virtual bool isWXAppSupportApi() = 0;
    virtual bool sendReq(const SendMessageToWXReq& request) = 0;
    virtual bool handleOpenURL(const QUrl& url, WXApiDelegate* delegate) = 0;
};

// The maker's chat app.
struct ChirpaRequest {
    bool isPicture = false; // ChirpaPictureRequest, else ChirpaUrlRequest
    QString title;
    QString desc;
    QString linkUrl;
    QByteArray thumbData;
    QString thumbUrl;
    QByteArray imageData;
    QString imageUrl;
};
class ChirpaShareLibResult {
public:
    virtual ~ChirpaShareLibResult() = default;
    virtual void didShareResult(int code) = 0;
};
class ChirpaShareLib {
public:
    virtual ~ChirpaShareLib() = default;
    virtual void registerApp(const QString& apiKey) = 0;
    virtual bool canOpenChirpa() = 0;
    virtual bool shareRequest(const ChirpaRequest& request) = 0;
    virtual bool handleOpenURL(const QUrl& url, ChirpaShareLibResult* delegate) = 0;
};

/// The table of libraries the app carries, by their class names ("WXApi", "WeiboSDK", "TencentOAuth",
/// "QQApiInterface", "ChirpaShareLib"). Empty in this app; tests put stand-ins in it.
class JXSocialLibraries {
public:
    static JXSocialLibraries& shared();

    void add(const QString& name, std::shared_ptr<void> library);
    void remove(const QString& name);
    template <class T> std::shared_ptr<T> find(const QString& name) const
    {
        auto found = libraries_.find(name);
        return found == libraries_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
    }

    static std::shared_ptr<WXApi> wxApi() { return shared().find<WXApi>(QStringLiteral("WXApi")); }
    static std::shared_ptr<WeiboSDK> weiboSDK() { return shared().find<WeiboSDK>(QStringLiteral("WeiboSDK")); }
    static std::shared_ptr<TencentOAuthLibrary> tencentOAuth()
    {
        return shared().find<TencentOAuthLibrary>(QStringLiteral("TencentOAuth"));
    }
    static std::shared_ptr<QQApi> qqApi() { return shared().find<QQApi>(QStringLiteral("QQApiInterface")); }
    static std::shared_ptr<ChirpaShareLib> chirpa()
    {
        return shared().find<ChirpaShareLib>(QStringLiteral("ChirpaShareLib"));
    }

private:
    std::map<QString, std::shared_ptr<void>> libraries_;
};

} // namespace social
