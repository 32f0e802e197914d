#pragma once
/// The adapters that hand a share to another app (QQ, WeChat, the maker's chat app) through that maker's
/// library, and turn the app's answer, which comes back as a URL, into the kit's result block.

#include "kits/social/login/jx_social_libraries.h"
#include "kits/social/share/jx_social_share_content.h"

#include <QImage>

#include <memory>

namespace social {

class JXSocialWaitingHUD;

/// What the three adapters share: the share under way, the link conversion and the picture download.
class JXSocialClientAdapter {
public:
    virtual ~JXSocialClientAdapter();

    /// The bytes of an image as JPEG at full quality.
    static QByteArray jpegOf(const QImage& image);
    /// The JPEG of a thumbnail, redrawn with its longer side at `limit` when it is too large.
    static QImage scaledToLimit(const QImage& image, int limit);
    /// The app's own icon, for link shares without a thumbnail; null when it has none.
    static QImage appIcon();

protected:
    /// Converts the link (the content's own url when that fails or gives none), then calls `send`.
    void convertLink(const QString& statisticsType, const JXSocialShareContent& content,
                     std::function<void(const QString& link)> send);
    /// Downloads a picture under the waiting HUD; empty bytes when it failed.
    void download(const QString& url, std::function<void(const QByteArray& bytes)> done);
    void keep(const QString& key, const JXSocialShareContent& content, JXSocialResult result);
    void report(int code, const QString& platform, const QVariant& response,
                const std::optional<platform::Error>& error);
    /// Reports the error to the block, or to the alert when there is none.
    void reportError(const QString& platform, int code, const QString& message);
    void reportStatistics(const QString& type);

    JXSocialResult callback_;
    QString shareType_;
    QString shareUrl_;
    QString statisAppId_;
    QString dovez_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<JXSocialWaitingHUD> hud_;
};

class JXSocialShareWX final : public JXSocialClientAdapter, public WXApiDelegate {
public:
    static JXSocialShareWX& shareWX();
    static void destroyWX();

    void shareToWXWithPlatformType(const QString& key, const JXSocialShareContent& content, JXSocialResult result);
    bool handleOpenURL(const QUrl& url);
    static bool getWXClass();
    static bool isWXAppInstalled();
    static bool isWXAppSupportApi();
    static void registerApp(const QString& appId);

    void onResp(int errCode) override;

private:
    void shareWebPage(const QString& key, WXMediaMessage message, const QString& link, const QImage& thumb);
    void shareImage(const QString& key, WXMediaMessage message, const QImage& thumb, const QByteArray& bytes);
    void send(const SendMessageToWXReq& request);
};

class JXSocialShareQQ final : public JXSocialClientAdapter, public QQApiInterfaceDelegate {
public:
    static JXSocialShareQQ& shareQQ();
    static void destroyQQ();

    void shareToQQWithPlatformType(const QString& key, const JXSocialShareContent& content, JXSocialResult result);
    bool handleOpenURL(const QUrl& url);
    static bool isQQInstalled();
    static bool isQQSupportApi();

    void onResp(int type, const QString& result) override;

private:
    void shareWebPage(const QString& key, const QString& link, const QString& title, const QString& description,
                      const QImage& thumb);
    void shareImage(const QString& key, const QImage& thumb, QByteArray bytes, const QString& title,
                    const QString& description);
    void sent(int code);
};

class JXSocialShareChirpa final : public JXSocialClientAdapter, public ChirpaShareLibResult {
public:
    static JXSocialShareChirpa& shareChirpa();
    static void destroyChirpa();

    JXSocialShareChirpa();
    void shareToChirpaWithContent(const JXSocialShareContent& content, JXSocialResult result);
    bool handleOpenURL(const QUrl& url);
    static bool getChirpaClass();
    static bool isChirpaAppInstalled();

    void didShareResult(int code) override;

private:
    void send(const ChirpaRequest& request);
};

} // namespace social
