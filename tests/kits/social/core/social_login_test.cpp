#include "kits/social/login/jx_social_api_request.h"
#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_error.h"
#include "kits/social/login/jx_social_login_sdk.h"
#include "kits/social/login/jx_social_request_operation.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/login/jx_social_utility.h"
#include "kits/social/social_fixture.h"

#include "devservice/core/reply.h"
#include "devservice/social/social_endpoints.h"
#include "platform/crypto/base64.h"
#include "platform/net/http_client.h"
#include "platform/net/http_request.h"
#include "platform/net/reachability.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/registry.h"
#include "platform/storage/keychain.h"
#include "platform/storage/sandbox.h"
#include "platform/storage/user_defaults.h"
#include "support/app_world.h"
#include "support/wait.h"

#include <QImage>
#include <QUrlQuery>

#include <httplib.h>

#include <limits>

#include <gtest/gtest.h>

using namespace social;
using namespace socialtest;

namespace {

/// The kit's configuration filled by hand, as a facade's registration leaves it, without the facade's requests.
void configureKit()
{
    qputenv("REELIX_KEYCHAIN", "file");
    auto& config = JXSocialConfig::currentConfig();
    config.apiKey = QString::fromLatin1(devservice::DefaultSocialApiKey);
    config.supportPlatforms.insert(QStringLiteral("auth_platform"),
                                   QStringList{QStringLiteral("sinaweibo"), QStringLiteral("renren")});
    config.initStatisticsConfigWithComponentName(QStringLiteral("share_i"), QStringLiteral("2.4.4"));
}

QString decoded(const QString& base64)
{
    return QString::fromUtf8(platform::base64Decode(base64.toLatin1()).valueOr({}));
}

} // namespace

TEST(SocialUtility, ParsesAndEscapesAsTheServiceExpects)
{
    const QVariantMap parsed = JXSocialUtility::parseURLParams(QStringLiteral("a=1&b=x%20y&c&d=e=f&g=%zz"));
    EXPECT_EQ(parsed,
              (QVariantMap{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("x y")}}));
    EXPECT_EQ(JXSocialUtility::getValueStringFromUrl(QStringLiteral("x://a?uid=7&id=3"), QStringLiteral("id")),
              QStringLiteral("3"));
    EXPECT_FALSE(JXSocialUtility::getValueStringFromUrl(QStringLiteral("x://a?uid=7"), QStringLiteral("id")));
    EXPECT_EQ(JXSocialUtility::encodeString(QStringLiteral("a b&c/d$*")), QStringLiteral("a%20b%26c%2Fd$*"));
    EXPECT_EQ(JXSocialUtility::encodeString(QStringLiteral("中")), QStringLiteral("%E4%B8%AD"));
    EXPECT_EQ(JXSocialUtility::encodeQueryValue(QStringLiteral("a+b=/")), QStringLiteral("a%2Bb%3D%2F"));
    const QVariantMap params{{QStringLiteral("b"), QStringLiteral("2")},
                             {QStringLiteral("A"), QStringLiteral("1")},
                             {QStringLiteral("pic"), QImage(1, 1, QImage::Format_RGB32)}};
    EXPECT_EQ(JXSocialUtility::generateSig(params, QStringLiteral("s")),
              JXSocialUtility::md5HexDigest(QStringLiteral("A=1b=2s")));
    EXPECT_EQ(JXSocialUtility::stringByEncodingData("abc"), QStringLiteral("YWJj"));
    EXPECT_EQ(JXSocialUtility::stringByEncodingData("ab"), QStringLiteral("YWI="));
    EXPECT_TRUE(JXSocialUtility::stringByEncodingData({}).isNull());
    EXPECT_TRUE(JXSocialUtility::isGifImage("GIF89a"));
    EXPECT_FALSE(JXSocialUtility::isGifImage("GIF"));
}

TEST(SocialUtility, NamesDevicesAndReadsReplyFields)
{
    const std::pair<const char*, std::pair<const char*, int>> cases[] = {
        {"x86_64", {"Simulator", 0}}, {"iPhone6,2", {"iPhone5s", 326}}, {"iPad2,5", {"iPadmini", 163}},
        {"iPad3,4", {"iPad4", 264}},  {"iPad4,3", {"other", 0}},        {"iPad2,1", {"iPad2", 132}},
    };
    for (const auto& [model, expected] : cases) {
        const QString name = JXSocialUtility::machineName(QString::fromLatin1(model));
        EXPECT_EQ(name, QString::fromLatin1(expected.first)) << model;
        EXPECT_EQ(JXSocialUtility::devicePpiForName(name), expected.second) << model;
    }
    EXPECT_EQ(JXSocialUtility::textOf(qint64(42)), QStringLiteral("42"));
    EXPECT_EQ(JXSocialUtility::textOf(3600.0), QStringLiteral("3600"));
    EXPECT_TRUE(JXSocialUtility::textOf(QVariant::fromValue(nullptr)).isNull());
    EXPECT_EQ(JXSocialUtility::integerOf(QStringLiteral("3600")), 3600);
    EXPECT_EQ(JXSocialUtility::integerOf(QStringLiteral(" 12s")), 12);
    EXPECT_FALSE(JXSocialUtility::integerOf(QVariantList{}));
    // A number no 64-bit integer holds is none, never whatever its conversion happens to give.
    for (const QVariant& beyond : {QVariant(1e300), QVariant(-1e19), QVariant(QStringLiteral("1e300")),
                                   QVariant(std::numeric_limits<double>::infinity())}) {
        EXPECT_FALSE(JXSocialUtility::integerOf(beyond)) << beyond.toString().toStdString();
    }
    EXPECT_EQ(JXSocialUtility::integerOf(-9.2e18), qint64(-9.2e18));
    for (const auto& [text, number] : {std::pair{"2.1.0", 2.1}, {" 3", 3.0}, {"2.0", 2.0}, {"v2", 0.0}, {"", 0.0}}) {
        EXPECT_DOUBLE_EQ(JXSocialUtility::leadingNumber(QString::fromLatin1(text)), number) << text;
    }

    const auto error = JXSocialError::errorWithResponseInfo(
        {{QStringLiteral("error_code"), QStringLiteral("110")}, {QStringLiteral("error_msg"), QStringLiteral("bad")}});
    EXPECT_EQ(error.code, 110);
    // Cut to 32 bits, 2^32 would read as 0 and 2^32 + 110 as 110.
    for (const char* beyond : {"4294967296", "4294967406"}) {
        EXPECT_EQ(
            JXSocialError::errorWithResponseInfo({{QStringLiteral("error_code"), QString::fromLatin1(beyond)}}).code,
            std::numeric_limits<int>::max())
            << beyond;
    }
    EXPECT_EQ(JXSocialError::localizedDescription(error), QStringLiteral("bad"));
    EXPECT_TRUE(JXSocialError::errorWithErrorCode(5).info.isEmpty());
}

TEST(SocialUtility, DatesFromSecondsCountFromNowAndZeroNeverEnds)
{
    const platform::ManualClock clock(std::chrono::system_clock::from_time_t(1'700'000'000));
    EXPECT_FALSE(JXSocialUtility::getDateFromString(QString()));
    EXPECT_EQ(JXSocialUtility::getDateFromString(QStringLiteral("3600"))->toSecsSinceEpoch(), 1'700'003'600);
    for (const char* never : {"0", "soon"}) {
        EXPECT_EQ(JXSocialUtility::getDateFromString(QString::fromLatin1(never))->date().year(), 4001) << never;
    }
}

TEST(SocialRequest, BuildsFormMultipartAndQueryBodies)
{
    const QVariantMap text{{QStringLiteral("title"), QStringLiteral("a b")},
                           {QStringLiteral("url"), QStringLiteral("")}};
    auto form = JXSocialRequestOperation::createRequestWithPlatformType({}, QStringLiteral("http://h/p"),
                                                                        QStringLiteral("POST"), text, {})
                    ->buildRequest();
    EXPECT_EQ(form.body, QByteArray("title=a%20b&url="));
    EXPECT_TRUE(form.bodyContentType.isEmpty());
    EXPECT_EQ(form.userAgent, QStringLiteral("Korvo Social SDK"));

    QVariantMap withPic = text;
    withPic.insert(QStringLiteral("pic"), QByteArray("BYTES"));
    auto multipart = JXSocialRequestOperation::createRequestWithPlatformType({}, QStringLiteral("http://h/p"),
                                                                             QStringLiteral("POST"), withPic, {})
                         ->buildRequest();
    EXPECT_EQ(multipart.bodyContentType,
              QStringLiteral("multipart/form-data; boundary=7k5jsCay9fQKkEseIwmyAgTdAbFNwzGBSqym5"));
    EXPECT_TRUE(multipart.body.startsWith("--7k5jsCay9fQKkEseIwmyAgTdAbFNwzGBSqym5\r\nContent-Disposition: "
                                          "form-data; name=\"title\"\r\n\r\na b\r\n"));
    EXPECT_TRUE(multipart.body.endsWith("name=\"pic\";filename=\"file\"\r\nContent-Type: content/unknown\r\n"
                                        "Content-Transfer-Encoding: binary\r\n\r\nBYTES\r\n"
                                        "--7k5jsCay9fQKkEseIwmyAgTdAbFNwzGBSqym5--"));

    QVariantMap query = text;
    query.insert(QStringLiteral("pic"), QByteArray("x"));
    auto get = JXSocialRequestOperation::createRequestWithPlatformType({}, QStringLiteral("http://h/p?x=1"),
                                                                       QStringLiteral("GET"), query, {})
                   ->buildRequest();
    EXPECT_EQ(get.url, QStringLiteral("http://h/p?x=1&title=a%20b&url="));
    EXPECT_FALSE(get.isPost());
}

class SocialService : public ::testing::Test {
protected:
    SocialService() { configureKit(); }

    /// Converts a platform token at the service and keeps the record, as single sign-on does.
    void bind(const QString& platform)
    {
        Outcome outcome;
        JXSocialAPIRequest::shareAPIRequest().convertThirdPlatformTokenWithPlatformType(
            platform, QStringLiteral("weibo-token"), QStringLiteral("77"), {}, {}, recordInto(outcome));
        WAIT_UNTIL(outcome.calls == 1);
        ASSERT_EQ(outcome.code, 0);
        JXSocialUserInfo info;
        info.storeTokenInfo(outcome.response.toMap());
        JXSocialUserVector::defaultUserVector().updateUserInfo(info, platform);
    }

    testsupport::AppWorld world;
};

TEST_F(SocialService, ConfigurationKeepsItsDeviceIdAndStartsAfreshWhenDestroyed)
{
    auto& config = JXSocialConfig::currentConfig();
    EXPECT_TRUE(config.isSDKAvailable());
    const QString cuid = config.cuid;
    EXPECT_FALSE(cuid.isEmpty());
    EXPECT_TRUE(config.cut.endsWith(QStringLiteral("_Apple")));
    EXPECT_TRUE(config.cua.contains(QStringLiteral("_ios_share_i_2.4.4_")));
    JXSocialConfig::destroyConfig();
    EXPECT_FALSE(JXSocialConfig::currentConfig().isSDKAvailable());
    JXSocialConfig::currentConfig().apiKey = QStringLiteral("k");
    EXPECT_FALSE(JXSocialConfig::currentConfig().isSDKAvailable());
    configureKit();
    EXPECT_EQ(JXSocialConfig::currentConfig().cuid, cuid);
}

TEST_F(SocialService, TokensSurviveARestartInTheKeychainAndNotInTheDefaults)
{
    bind(QStringLiteral("renren"));
    JXSocialUserVector::destroyUserVector();
    auto* info = JXSocialUserVector::defaultUserVector().getUserInfoWithPlatformType(QStringLiteral("renren"));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isTokenInfoValid());
    EXPECT_FALSE(info->session_secret.isEmpty());
    const QVariantMap defaults = platform::UserDefaults::standard().dictionary();
    EXPECT_FALSE(defaults.contains(QStringLiteral("share_sdk_renren")));
    for (const QVariant& value : defaults) {
        EXPECT_FALSE(value.toString().contains(info->session_secret));
    }

    JXSocialUserInfo expired;
    expired.storeTokenInfo({{QStringLiteral("access_token"), QStringLiteral("t")},
                            {QStringLiteral("session_key"), QStringLiteral("k")},
                            {QStringLiteral("session_secret"), QStringLiteral("s")},
                            {QStringLiteral("expires_in"), 0}});
    EXPECT_FALSE(expired.isTokenInfoValid());
    JXSocialUserInfo noExpiry;
    noExpiry.storeTokenInfo({{QStringLiteral("access_token"), QStringLiteral("t")},
                             {QStringLiteral("session_key"), QStringLiteral("k")},
                             {QStringLiteral("session_secret"), QStringLiteral("s")}});
    EXPECT_FALSE(noExpiry.isTokenInfoValid());

    JXSocialUserVector::defaultUserVector().clearUserInfoWithPlatformType(QStringLiteral("renren"));
    JXSocialUserVector::destroyUserVector();
    info = JXSocialUserVector::defaultUserVector().getUserInfoWithPlatformType(QStringLiteral("renren"));
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isTokenInfoValid());
}

TEST_F(SocialService, SignedSharesPassTheServicesSignatureCheck)
{
    bind(QStringLiteral("sinaweibo"));
    Outcome single;
    JXSocialShareFields fields;
    fields.title = QStringLiteral("");
    fields.url = QStringLiteral("http://v.example/a+b");
    fields.description = QStringLiteral("看我的视频");
    fields.imageSource = QStringLiteral("http://img/cover.jpg");
    JXSocialAPIRequest::shareAPIRequest().singlePlatformShareWithPlatformType(QStringLiteral("sinaweibo"), fields,
                                                                              recordInto(single));
    WAIT_UNTIL(single.calls == 1);
    EXPECT_EQ(single.code, 0) << (single.error ? single.error->message.toStdString() : "");
    const auto entries = world.service.journal().entries("/social/api/2.0/share");
    ASSERT_EQ(entries.size(), 1u);
    const QUrlQuery body(QString::fromStdString(entries[0].body));
    EXPECT_TRUE(body.hasQueryItem(QStringLiteral("title")));
    EXPECT_EQ(body.queryItemValue(QStringLiteral("encode")), QStringLiteral("base64"));
    EXPECT_TRUE(
        decoded(body.queryItemValue(QStringLiteral("timestamp"), QUrl::FullyDecoded)).contains(QLatin1Char('.')));

    // Batch: RenRen has no session, so only Sina Weibo's key signs and only it succeeds.
    Outcome batch;
    fields.imageSource = QImage(4, 4, QImage::Format_RGB32);
    JXSocialAPIRequest::shareAPIRequest().multiplePlatformShareWithPlatformTypes(
        {QStringLiteral("sinaweibo"), QStringLiteral("renren")}, fields, recordInto(batch));
    WAIT_UNTIL(batch.calls == 1);
    EXPECT_EQ(batch.code, 0) << (batch.error ? batch.error->message.toStdString() : "");
    EXPECT_EQ(batch.platform, QStringLiteral("sinaweibo,renren"));
    EXPECT_EQ(batch.response.toMap().value(QStringLiteral("success")).toString(), QStringLiteral("sinaweibo"));
    const auto records = devservice::socialRecords(world.service.service());
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().value("has_pic", false), true);
    EXPECT_EQ(records.back().value("content", ""), "看我的视频");
}

TEST_F(SocialService, ErrorRepliesAndUnreadableBodiesAreFailures)
{
    // An HTML error page: failure, whatever it says.
    world.service.router().add(devservice::ServiceGroup::Social, "POST", "/social/api/2.0/share/statistics",
                               [](const httplib::Request&, httplib::Response& response) {
                                   response.status = 502;
                                   response.set_content("<html>Bad Gateway</html>", "text/html");
                               });
    Outcome html;
    JXSocialAPIRequest::shareAPIRequest().statisticsShareUrlWithStatisticsType(
        QStringLiteral("copy"), QStringLiteral("http://x"), {}, {}, recordInto(html));
    WAIT_UNTIL(html.calls == 1);
    EXPECT_EQ(html.code, 1);
    EXPECT_EQ(html.error->code, 502);

    // A JSON error reply with status 200 is the service's own error.
    Outcome unsigned_;
    JXSocialAPIRequest::shareAPIRequest().getUserInfoWithPlatformType(QStringLiteral("renren"), recordInto(unsigned_));
    WAIT_UNTIL(unsigned_.calls == 1);
    EXPECT_EQ(unsigned_.code, 1);
    EXPECT_EQ(unsigned_.error->code, 110);
    EXPECT_EQ(unsigned_.error->domain, QStringLiteral("Korvo Social SDK"));

    Outcome download;
    JXSocialAPIRequest::shareAPIRequest().getWebDataWithUrl(QStringLiteral("file:///etc/passwd"), recordInto(download));
    WAIT_UNTIL(download.calls == 1);
    EXPECT_EQ(download.code, 1);
}

TEST_F(SocialService, CancelledRequestsNeitherSendNorReport)
{
    world.service.faults().add(
        {.path = "/social/api/statistics/activate_widget", .delay = std::chrono::milliseconds(400)});
    Outcome running;
    JXSocialAPIRequest::shareAPIRequest().statisticsActivateWithresult(recordInto(running));
    WAIT_UNTIL(platform::HttpClient::shared().runningCount() == 1);
    JXSocialAPIRequest::shareAPIRequest().cancelRequest();

    Outcome queued;
    JXSocialAPIRequest::shareAPIRequest().convertShareUrlWithStatisticsType(
        QStringLiteral("copy"), QStringLiteral("http://x"), {}, {}, recordInto(queued));
    JXSocialAPIRequest::shareAPIRequest().cancelRequest();

    Outcome later;
    JXSocialAPIRequest::shareAPIRequest().statisticsShareUrlWithStatisticsType(
        QStringLiteral("copy"), QStringLiteral("http://y"), {}, {}, recordInto(later));
    WAIT_UNTIL(later.calls == 1);
    EXPECT_EQ(running.calls, 0);
    EXPECT_EQ(queued.calls, 0);
    EXPECT_TRUE(world.service.journal().entries("/social/api/2.0/share/back/url").empty());
}

TEST_F(SocialService, LoginFacadeChecksInOrderAndAnswersAValidTokenAtOnce)
{
    JXSocialConfig::destroyConfig();
    JXSocialUserVector::destroyUserVector();
    JXSocialLoginSDK::registerApiKey(QString::fromLatin1(devservice::DefaultSocialApiKey));
    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);

    Outcome unknown;
    JXSocialLoginSDK::authorizeWithPlatformType(QStringLiteral("weixin"), 26, false, {}, {}, recordInto(unknown));
    EXPECT_EQ(unknown.error->code, 1002);
    EXPECT_TRUE(unknown.platform.isNull());

    Outcome noToken;
    JXSocialLoginSDK::getUserInfoWithPlatformType(QStringLiteral("renren"), recordInto(noToken));
    EXPECT_EQ(noToken.error->code, 102);

    bind(QStringLiteral("renren"));
    const auto before = world.service.journal().entries().size();
    Outcome valid;
    JXSocialLoginSDK::authorizeWithPlatformType(QStringLiteral("renren"), 26, false, {}, {}, recordInto(valid));
    ASSERT_EQ(valid.calls, 1);
    EXPECT_EQ(valid.code, 0);
    EXPECT_TRUE(valid.response.toMap().value(QStringLiteral("expires_in")).toDateTime().isValid());
    EXPECT_EQ(world.service.journal().entries().size(), before);

    platform::Reachability::shared().setOverride(platform::NetworkStatus::NotReachable);
    Outcome offline;
    JXSocialLoginSDK::authorizeWithPlatformType(QStringLiteral("renren"), 26, false, {}, {}, recordInto(offline));
    EXPECT_EQ(offline.error->code, 1001);
    EXPECT_EQ(offline.error->message, QStringLiteral("目前网络不可用"));
    EXPECT_EQ(offline.platform, QStringLiteral("renren"));
}
