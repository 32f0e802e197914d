#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_libraries.h"
#include "kits/social/login/jx_social_sso_manager.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/share/jx_social_share_adapters.h"
#include "kits/social/share/jx_social_share_manager.h"
#include "kits/social/share/jx_social_share_sdk.h"
#include "kits/social/social_fixture.h"

#include "devservice/social/social_endpoints.h"
#include "platform/device/other_apps.h"
#include "platform/device/pasteboard.h"
#include "platform/net/reachability.h"
#include "platform/runtime/dispatch.h"
#include "platform/storage/user_defaults.h"
#include "support/app_world.h"
#include "support/wait.h"

#include <QUrlQuery>

#include <httplib.h>

#include <gtest/gtest.h>

using namespace social;
using namespace socialtest;

namespace {

/// The QQ app: takes every message and answers it with the result text set.
struct QQStandIn final : QQApi {
    QString result = QStringLiteral("0");
    bool isQQInstalled() override { return true; }
    bool isQQSupportApi() override { return true; }
    int sendReq(const QQApiObject&) override
    {
        platform::mainQueue().async(
            [this] { JXSocialShareSDK_Internal::handleOpenURL(QUrl(QStringLiteral("tencent1175328640://response"))); });
        return SendSucceeded;
    }
    int sendReqToQZone(const QQApiObject& message) override { return sendReq(message); }
    bool handleOpenURL(const QUrl&, QQApiInterfaceDelegate* delegate) override
    {
        delegate->onResp(2, result);
        return true;
    }
};

/// The QQ login library, which the QQ share needs beside the QQ app; nothing is ever signed on here.
struct QQLoginStandIn final : TencentOAuthLibrary {
    struct Session final : TencentOAuth {
        void logout() override {}
        bool authorize(const QStringList&, bool) override { return false; }
        QString accessToken() override { return {}; }
        QString openId() override { return {}; }
    };
    std::shared_ptr<TencentOAuth> create(const QString&, TencentSessionDelegate*) override
    {
        return std::make_shared<Session>();
    }
    bool handleOpenURL(const QUrl&) override { return false; }
};

class SocialShare : public ::testing::Test {
protected:
    SocialShare()
    {
        registerKit();
        JXSocialShareSDK_Internal::registerWXApp(QStringLiteral("wxc09f31d2a8e45b06"));
        JXSocialShareSDK_Internal::registerSinaWeiboApp(QStringLiteral("483105728"));
        JXSocialShareSDK_Internal::registerQQApp(QStringLiteral("1175328640"), true);
    }

    JXSocialShareContentPtr linkContent(const QVariant& cover = {}) const
    {
        auto content = JXSocialShareContent::shareContentWithDescription({}, QStringLiteral("http://v.reelix/s/1"),
                                                                         QStringLiteral("我的视频"));
        if (cover.isValid()) {
            content->addImageWithThumbImage({}, cover);
        }
        return content;
    }

    testsupport::AppWorld world;
};

} // namespace

TEST_F(SocialShare, WeChatGetsTheConvertedLinkAndAScaledCoverAndItsAnswerIsReported)
{
    auto wechat = std::make_shared<WeChatStandIn>();
    JXSocialLibraries::shared().add(QStringLiteral("WXApi"), wechat);
    // A heavy 400 × 100 cover: noise keeps its JPEG above the thumbnail limit.
    QImage cover(400, 100, QImage::Format_RGB32);
    for (int y = 0; y < cover.height(); ++y) {
        for (int x = 0; x < cover.width(); ++x) {
            cover.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 256, (x * y * 31) % 256, (x + y * 13) % 256));
        }
    }
    ASSERT_GE(JXSocialClientAdapter::jpegOf(cover).size(), 32768);

    Outcome outcome;
    JXSocialShareSDK_Internal::shareWithShareType(QStringLiteral("weixin_timeline"), linkContent(cover), {2, false},
                                                  recordInto(outcome));
    WAIT_UNTIL(outcome.calls == 1);
    EXPECT_EQ(outcome.code, 0) << (outcome.error ? outcome.error->message.toStdString() : "");
    EXPECT_EQ(outcome.platform, QStringLiteral("weixin_timeline"));
    ASSERT_EQ(wechat->sent.size(), 1u);
    const auto& request = wechat->sent[0];
    EXPECT_EQ(request.scene, 1);
    EXPECT_FALSE(request.bText);
    EXPECT_TRUE(request.message.webpageUrl.contains(QLatin1String("/social/s/")));
    EXPECT_EQ(request.message.thumbImage.size(), QSize(200, 50));
    EXPECT_EQ(JXSocialConfig::currentConfig().handleApp, HandleApp::None);

    const auto entries = world.service.journal().entries("/social/api/2.0/share/back/url");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].body.find("media_type=weixin"), std::string::npos);
    // The service lists a request before its handler has stored the record.
    const auto statistics = [&] {
        std::vector<nlohmann::json> found;
        for (const auto& record : devservice::socialRecords(world.service.service())) {
            if (record.value("kind", "") == "statistics") {
                found.push_back(record);
            }
        }
        return found;
    };
    WAIT_UNTIL(!statistics().empty());
    EXPECT_EQ(statistics().back().value("url", ""), "http://v.reelix/s/1");

    // Cancelled in WeChat: 2. Refused by the library: 1005, and the next URL is no longer WeChat's.
    wechat->answer = -2;
    Outcome cancelled;
    JXSocialShareSDK_Internal::shareWithShareType(QStringLiteral("weixin_session"), linkContent(), {2, false},
                                                  recordInto(cancelled));
    WAIT_UNTIL(cancelled.calls == 1);
    EXPECT_EQ(cancelled.code, 2);
    EXPECT_EQ(wechat->sent.back().scene, 0);

    wechat->accepts = false;
    Outcome refused;
    JXSocialShareSDK_Internal::shareWithShareType(QStringLiteral("weixin_session"), linkContent(), {2, false},
                                                  recordInto(refused));
    WAIT_UNTIL(refused.calls == 1);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.error->code, 1005);
    EXPECT_EQ(JXSocialConfig::currentConfig().handleApp, HandleApp::None);
}

TEST_F(SocialShare, AQQAnswerIsReadWholeSoThatNoCodeBeyondThirtyTwoBitsReadsAsSent)
{
    auto login = std::make_shared<QQLoginStandIn>();
    JXSocialLibraries::shared().add(QStringLiteral("TencentOAuth"), login);
    auto qq = std::make_shared<QQStandIn>();
    JXSocialLibraries::shared().add(QStringLiteral("QQApiInterface"), qq);
    struct Case {
        const char* result;
        int code; // 0 sent, 2 cancelled, 1 failed
    };
    for (const auto& each :
         {Case{"0", 0}, Case{"-4", 2}, Case{"4294967296", 1}, Case{"4294967292", 1}, Case{"1e300", 1}}) {
        qq->result = QString::fromLatin1(each.result);
        Outcome outcome;
        JXSocialShareSDK_Internal::shareWithShareType(QStringLiteral("qqfriend"), linkContent(), {2, false},
                                                      recordInto(outcome));
        WAIT_UNTIL(outcome.calls == 1);
        EXPECT_EQ(outcome.code, each.code)
            << each.result << (outcome.error ? outcome.error->message.toStdString() : "");
    }
}

TEST_F(SocialShare, ComponentsReportMissingLibrariesAndAppsInOrder)
{
    struct Case {
        QString key;
        int code;
        QString message;
    };
    const Case cases[] = {
        {QStringLiteral("weixin_session"), 1005, QStringLiteral("微信SDK缺失,分享功能不可用")},
        {QStringLiteral("qqfriend"), 1008, QStringLiteral("QQ SDK缺失,分享功能不可用")},
    };
    for (const auto& c : cases) {
        Outcome outcome;
        JXSocialShareSDK_Internal::shareWithShareType(c.key, linkContent(), {}, recordInto(outcome));
        ASSERT_EQ(outcome.calls, 1) << c.key.toStdString();
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_EQ(outcome.error->message, c.message);
        EXPECT_EQ(outcome.platform, c.key);
    }
    auto wechat = std::make_shared<WeChatStandIn>();
    wechat->installed = false;
    JXSocialLibraries::shared().add(QStringLiteral("WXApi"), wechat);
    Outcome missingApp;
    JXSocialShareSDK_Internal::shareWithShareType(QStringLiteral("weixin_session"), linkContent(), {},
                                                  recordInto(missingApp));
    EXPECT_EQ(missingApp.error->code, 1003);

    Outcome unknown;
    JXSocialShareSDK_Internal::shareWithShareType(QStringLiteral("chirpa"), linkContent(), {}, recordInto(unknown));
    EXPECT_EQ(unknown.error->code, 1002);
    EXPECT_TRUE(unknown.platform.isNull());
    EXPECT_EQ(JXSocialShareManager::componentNameOf(QStringLiteral("chirpa")), QStringLiteral("chirpa"));
    EXPECT_EQ(JXSocialShareManager::componentNameOf(QStringLiteral("sinaweibo")), QStringLiteral("thirdplatform"));
    EXPECT_EQ(JXSocialShareManager::componentNameOf(QStringLiteral("qqdenglu")), QStringLiteral("qq"));
    EXPECT_EQ(JXSocialShareManager::componentNameOf(QStringLiteral("custom_x")), QStringLiteral("custom"));
}

TEST_F(SocialShare, CopyPutsTheLinkOnTheClipboardAndRefusesAnEmptyOne)
{
    Outcome copied;
    JXSocialShareSDK_Internal::shareWithShareType(QStringLiteral("copy"), linkContent(), {}, recordInto(copied));
    EXPECT_EQ(copied.code, 0);
    EXPECT_EQ(platform::Pasteboard::general().url(), QUrl(QStringLiteral("http://v.reelix/s/1")));

    const int before = platform::Pasteboard::general().changeCount();
    Outcome empty;
    JXSocialShareSDK_Internal::shareWithShareType(
        QStringLiteral("copy"), JXSocialShareContent::shareContentWithDescription({}, {}, {}), {}, recordInto(empty));
    EXPECT_EQ(empty.code, 1);
    EXPECT_FALSE(empty.error);
    EXPECT_EQ(platform::Pasteboard::general().changeCount(), before);
}

TEST_F(SocialShare, WeiboSignOnNeedsAnAppOfVersionTwoPointOneOrLater)
{
    auto weibo = std::make_shared<WeiboStandIn>();
    JXSocialLibraries::shared().add(QStringLiteral("WeiboSDK"), weibo);
    for (const auto& [version, possible] : {std::pair{"2.1.0", true}, {"3", true}, {"2.0.9", false}, {"", false}}) {
        weibo->version = QString::fromLatin1(version);
        EXPECT_EQ(JXSocialSSOManager::shareSSOManager().canSSOWithPlatformType(QStringLiteral("sinaweibo")), possible)
            << version;
    }
}

TEST_F(SocialShare, WeiboSignOnConvertsItsTokenOnceAndABatchShareForgetsWhatFailed)
{
    auto weibo = std::make_shared<WeiboStandIn>();
    JXSocialLibraries::shared().add(QStringLiteral("WeiboSDK"), weibo);
    Outcome bound;
    JXSocialShareSDK_Internal::authorizeWithShareType(QStringLiteral("sinaweibo"), {}, {}, {}, recordInto(bound));
    WAIT_UNTIL(bound.calls == 1);
    EXPECT_EQ(bound.code, 0);
    EXPECT_TRUE(JXSocialShareSDK_Internal::isAccessTokenValidWithShareType(QStringLiteral("sinaweibo")));
    ASSERT_EQ(weibo->requests.size(), 1u);
    EXPECT_TRUE(weibo->requests[0].redirectURI.endsWith(QLatin1String("/social/oauth/2.0/receiver")));
    const auto tokens = world.service.journal().entries("/social/oauth/2.0/token");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_NE(tokens[0].body.find("grant_type=media_token"), std::string::npos);

    // The same answer again binds nothing: no sign-on waits for it.
    EXPECT_FALSE(JXSocialShareSDK_Internal::handleOpenURL(WeiboStandIn::answerUrl()));
    platform::drainMainQueue();
    EXPECT_EQ(world.service.journal().entries("/social/oauth/2.0/token").size(), 1u);

    // RenRen was never bound, so the batch succeeds for Sina Weibo alone and RenRen's token is forgotten.
    Outcome batch;
    JXSocialShareSDK_Internal::shareToCommunitiesWithShareTypes(
        QVariantList{QStringLiteral("sinaweibo"), QStringLiteral("renren")}, linkContent(), recordInto(batch));
    WAIT_UNTIL(batch.calls == 1);
    EXPECT_EQ(batch.code, 0);
    EXPECT_EQ(batch.platform, QStringLiteral("sinaweibo,renren"));
    EXPECT_EQ(batch.response.toMap().value(QStringLiteral("success")).toStringList(), QStringList{"sinaweibo"});
    EXPECT_EQ(batch.response.toMap().value(QStringLiteral("fail")).toStringList(), QStringList{"renren"});
    EXPECT_TRUE(JXSocialShareSDK_Internal::isAccessTokenValidWithShareType(QStringLiteral("sinaweibo")));

    // An HTML 502 from the service is a failure, and no token is lost.
    world.service.router().add(devservice::ServiceGroup::Social, "POST", "/social/api/2.0/share_batch",
                               [](const httplib::Request&, httplib::Response& response) {
                                   response.status = 502;
                                   response.set_content("<html>Bad Gateway</html>", "text/html");
                               });
    Outcome gateway;
    JXSocialShareSDK_Internal::shareToCommunitiesWithShareTypes(QVariantList{QStringLiteral("sinaweibo")},
                                                                linkContent(), recordInto(gateway));
    WAIT_UNTIL(gateway.calls == 1);
    EXPECT_EQ(gateway.code, 1);
    EXPECT_TRUE(JXSocialShareSDK_Internal::isAccessTokenValidWithShareType(QStringLiteral("sinaweibo")));
    EXPECT_FALSE(platform::UserDefaults::standard().contains(QStringLiteral("share_sdk_sinaweibo")));
}

TEST_F(SocialShare, RegistrationBuildsTheListsAndChecksItsArguments)
{
    JXSocialShareSDK_Internal::destroy();
    EXPECT_FALSE(JXSocialConfig::currentConfig().isSDKAvailable());
    JXSocialShareSDK_Internal::registerApiKey(
        QStringLiteral("k"), QStringList{QStringLiteral("weixin_session"), QStringLiteral("qqdenglu")});
    EXPECT_EQ(JXSocialConfig::currentConfig().authPlatforms(), QStringList{"qqdenglu"});
    EXPECT_EQ(JXSocialConfig::currentConfig().sharePlatforms(), (QStringList{"weixin_session", "qqdenglu"}));

    Outcome refused;
    JXSocialShareSDK_Internal::shareToCommunitiesWithShareTypes(QVariantList{QStringLiteral("qqdenglu")}, linkContent(),
                                                                recordInto(refused));
    EXPECT_EQ(refused.error->message, QStringLiteral("组件不支持shareTypes中的平台标识"));
    Outcome notText;
    JXSocialShareSDK_Internal::shareToCommunitiesWithShareTypes(QVariantList{5}, linkContent(), recordInto(notText));
    EXPECT_EQ(notText.error->message, QStringLiteral("shareTypes数组中的元素是无效的"));

    auto content = JXSocialShareContent::shareContentWithDescription({}, {}, {});
    EXPECT_TRUE(content->title.isEmpty() && !content->title.isNull());
    content->setShareToAPPContentType(1);
    EXPECT_EQ(content->contentType, 0);
    content->addImageWithThumbImage(QImage(2, 2, QImage::Format_RGB32), QString());
    EXPECT_TRUE(content->imageObjects.isEmpty());
    content->addImageWithThumbImage({}, QStringLiteral("http://a"));
    content->addImageWithThumbImage({}, QStringLiteral("http://b"));
    content->setShareToAPPContentType(1);
    EXPECT_EQ(content->contentType, 1);
    EXPECT_EQ(content->lastSourceImage().toString(), QStringLiteral("http://b"));
}
