#include "service_fixture.h"

#include "core/service/account_requests.h"
#include "core/service/default_configuration.h"
#include "core/service/download_requests.h"
#include "core/service/upload_requests.h"
#include "core/service/vaultik_base_request.h"
#include "core/service/video_requests.h"
#include "core/service/web_cookie_store.h"
#include "core/util/app_folders.h"
#include "core/util/crypte_tool.h"
#include "core/util/string_helper.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

namespace {

void writeOverride(const QByteArray& text)
{
    QDir().mkpath(documentsFolder());
    QFile file(DefaultConfiguration::dataFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QStringList queryNames(const QString& url)
{
    QStringList names;
    for (const auto& [name, value] : QUrlQuery(QUrl(url).query()).queryItems()) {
        names << name;
    }
    return names;
}

class RequestBaseTest : public ServiceTest {};

} // namespace

TEST_F(RequestBaseTest, DefaultUrlsHangOffTheDeployedBases)
{
    const auto& configuration = DefaultConfiguration::sharedDefaultConfiguration();
    const QString web = service.baseUrl();
    EXPECT_EQ(configuration.vltDomain, web);
    EXPECT_EQ(configuration.vaultikDomain, web + "/api");
    EXPECT_EQ(configuration.reelixList(), web + "/reelix/list");
    EXPECT_EQ(configuration.shareDownloadUrl(), web + "/api/sharedownload");
    EXPECT_EQ(configuration.videoCreateUrl(), web + "/reelix/create");
    EXPECT_EQ(configuration.qbsUploadFileUrl, web + "/rest/2.0/qbs/file");
    EXPECT_EQ(configuration.logAnalyticsUrl, web + "/statistics");
    EXPECT_EQ(configuration.streamingMediaUrl(), configuration.streamingPhone5MediaUrl());
    EXPECT_EQ(configuration.streamingMediaUrl(),
              web + "/rest/2.0/qbs/file?method=streaming&app_id=8164390&type=M3U8_AUTO_480");
    EXPECT_EQ(configuration.passportKey, "9a4be6f3c07d25b1e8a09d64f2c5b7e3");
}

TEST_F(RequestBaseTest, OverrideFileSplitsOnCrLfOnlyAndKeepsValuesVerbatim)
{
    struct Case {
        QByteArray file;
        QString qbs;
        QString vlt;
        QString upload;
        QString uploadScheme = "http";
    };
    const Case cases[] = {
        {"qbsdomain=http://x\r\nVLTDOMAIN=http://y\r\n", "http://x", "http://y", {}},
        {"qbsdomain=http://x\nvltDomain=http://y\n", "http://x\nvltDomain=http://y\n", {}, {}},
        {"uploadqbsdomain= http://u \r\nnoequals\r\nother=1", {}, {}, " http://u "},
        {"qbsdomain=a=b\r\nqbsdomain=c", "c", {}, {}},
        {"uploadqbsdomain=https://u/q", {}, {}, "https://u/q", "https"},
    };
    for (const auto& each : cases) {
        platform::Registry fresh;
        platform::Sandbox::setCurrent(platform::Sandbox::open(folder.file(QString::number(qHash(each.file)))).value());
        (void)platform::Deployment::shared().setServiceBase(QUrl(service.baseUrl()));
        writeOverride(each.file);
        const DefaultConfiguration configuration;
        const QString base = service.baseUrl();
        EXPECT_EQ(configuration.qbsDomain, each.qbs.isEmpty() ? base + "/rest/2.0/qbs" : each.qbs)
            << each.file.toStdString();
        EXPECT_EQ(configuration.getThumbNail, configuration.qbsDomain + "/thumbnail");
        const QString vlt = each.vlt.isEmpty() ? base : each.vlt;
        EXPECT_EQ(configuration.vltDomain, vlt);
        EXPECT_EQ(configuration.imageDiffUrl, vlt + "/api/image/diff");
        EXPECT_EQ(configuration.uploadQbsDomain, each.upload.isEmpty() ? base + "/rest/2.0/qbs" : each.upload);
        EXPECT_EQ(configuration.uploadScheme(), each.uploadScheme) << each.file.toStdString();
    }
}

TEST_F(RequestBaseTest, CommonFieldsOpenTheQueryAndTheCookieFollowsTheToken)
{
    auto anonymous = BaseRequest::create<VideoDeleteRequest>(QVariant("1"));
    EXPECT_FALSE(anonymous->headerForKey("Cookie"));
    const QString url = anonymous->url();
    EXPECT_TRUE(url.startsWith(DefaultConfiguration::sharedDefaultConfiguration().reelixDelete() + "?clienttype=10&"));
    EXPECT_EQ(queryNames(url), (QStringList{"clienttype", "channel", "devuid", "cuid", "version", "logid"}));
    const QUrlQuery query(QUrl(url).query());
    EXPECT_EQ(query.queryItemValue("devuid"), DeviceId);
    const QString channel = QUrlQuery(QUrl(url).query()).queryItemValue("channel", QUrl::FullyDecoded);
    EXPECT_TRUE(channel.startsWith("iPhone OS_")) << channel.toStdString();
    EXPECT_TRUE(channel.contains("_mirral_")) << channel.toStdString();
    EXPECT_EQ(anonymous->headerForKey("X-Download-From"), "vaultik");
    const auto logId = StringHelper::decodeBase64(url.section("logid=", 1));
    ASSERT_TRUE(logId);
    const QStringList parts = logId->split(',');
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].size(), 17);
    EXPECT_GE(parts[2].toInt(), 1000);
    EXPECT_LE(parts[2].toInt(), 9998);

    const QString token = logIn();
    EXPECT_EQ(BaseRequest::create<VideoDeleteRequest>(QVariant("1"))->headerForKey("Cookie"), "DOVEZ=" + token);
    webcookies::storeCookie(token, "abc");
    EXPECT_EQ(BaseRequest::create<VideoDeleteRequest>(QVariant("1"))->headerForKey("Cookie"),
              "DOVEZ=" + token + ";VLTPSC=abc");
    auto storage = BaseRequest::create<QbsCDNRequest>(QString("locateupload"), QString());
    EXPECT_EQ(storage->headerForKey("Cookie"), "DOVEZ=" + token);
    EXPECT_TRUE(storage->url().contains("&logid=") && storage->url().contains("&app_id=8164390&method=locateupload"));
    EXPECT_EQ(storage->headerForKey("Host"), QUrl(service.baseUrl()).authority());
    auto resource = BaseRequest::create<ResourceDownRequest>(service.url("/x"), folder.file("x"));
    EXPECT_FALSE(resource->headerForKey("Cookie"));
}

TEST_F(RequestBaseTest, WebCookieIsTakenFromSetCookieInAnySpelling)
{
    const QString token = logIn();
    auto& facade = HTTPFacade::sharedHttpFacade();
    facade.handleResponseHeaderInfo({{"set-cookie", "VLTPSC=lower; path=/"}});
    EXPECT_EQ(webcookies::cookieForToken(token), "lower");
    facade.handleResponseHeaderInfo({{"Set-Cookie", "A=1; path=/, VLTPSC=last; path=/"}});
    EXPECT_EQ(webcookies::cookieForToken(token), "last");
    facade.handleResponseHeaderInfo({{"Set-Cookie", "VLTPSC=unterminated"}});
    EXPECT_EQ(webcookies::cookieForToken(token), "last");
}

TEST_F(RequestBaseTest, ReplyParsingMapsTheTwoServiceErrors)
{
    struct Case {
        QString body;
        int code; // 0: no error
        bool dictionary;
        bool value;
    };
    const Case cases[] = {
        {R"({"errno":-6})", -100, false, false},
        {R"({"errno":100})", 100, false, false},
        {R"({"errno":"100"})", 100, false, false},
        {R"({"errno":2,"x":1})", 0, true, false},
        {R"({"x":1})", 0, true, false},
        {R"([1,2])", 0, false, true},
        {"not json", 0, false, false},
    };
    for (const auto& each : cases) {
        auto request = BaseRequest::create<VideoDeleteRequest>(QVariant("1"));
        const RequestResult result = request->VaultikBaseRequest::parseResponse(each.body);
        EXPECT_EQ(result.error() ? result.error()->code() : 0, each.code) << each.body.toStdString();
        EXPECT_EQ(result.dictionary() != nullptr, each.dictionary) << each.body.toStdString();
        EXPECT_EQ(result.model<JsonValueModel>() != nullptr, each.value) << each.body.toStdString();
    }
    EXPECT_TRUE(VaultikBaseRequest::parseBase("not json").passOn().isNothing());
    EXPECT_EQ(
        BaseRequest::create<VideoDeleteRequest>(QVariant("1"))->parseResponse(R"({"errno":-6})").error()->message(),
        "用户令牌出错");
}

TEST_F(RequestBaseTest, SignatureIsUpperCaseHmacSha1UnderTheSigningKey)
{
    // HMAC-SHA1("F1a90d3b57e2c8046ab13fe95c0d7a42", "abc"), computed independently.
    const QString sign = VaultikBaseRequest::signWithString("abc");
    EXPECT_EQ(sign.size(), 40);
    EXPECT_EQ(sign, sign.toUpper());
    EXPECT_EQ(sign,
              QString::fromLatin1(dataByHmacSHA1EncryptingWithKey("abc", "F1a90d3b57e2c8046ab13fe95c0d7a42").toHex())
                  .toUpper());
}

TEST_F(RequestBaseTest, DownloadLinkSignsTheBodyAndRepeatsItEncodedInTheQuery)
{
    auto request = BaseRequest::create<VideoShareDownloadRequest>(QString("v 1"), QString("77"));
    const QString body = QString::fromUtf8(request->postData());
    EXPECT_EQ(body, R"(fid_list=["77"]&product=reelix&primaryid=v 1)");
    const QStringList names = queryNames(request->url());
    EXPECT_EQ(names.mid(6), (QStringList{"sign", "fid_list", "product", "primaryid", "timestamp"}));
    const QUrlQuery query(QUrl(request->url()).query());
    EXPECT_EQ(query.queryItemValue("fid_list", QUrl::FullyDecoded), R"(["77"])");
    EXPECT_TRUE(request->url().contains("primaryid=v%201&"));
    const QString time = query.queryItemValue("timestamp");
    EXPECT_EQ(query.queryItemValue("sign"),
              VaultikBaseRequest::signWithString(body + "_" + DeviceId + "_" + time).toLower());
}

TEST_F(RequestBaseTest, QueryValuesFromCallersAreEncodedAndAbsentOnesEmpty)
{
    auto report = BaseRequest::create<UserReportUserActiveRequest>(
        std::optional<QString>(), std::optional<QString>("a&b"), std::optional<QString>("0"));
    const QString tail = report->url().section("logid=", 1).section('&', 1);
    EXPECT_TRUE(tail.startsWith("action=&timestamp=")) << tail.toStdString();
    EXPECT_TRUE(tail.endsWith("&channel_id=a%26b&bind_uid=0")) << tail.toStdString();
    auto device = BaseRequest::create<UserReportDeviceRequest>(std::optional<QString>());
    EXPECT_FALSE(device->url().contains("action="));
}

TEST_F(RequestBaseTest, RequestFieldsFollowTheirCall)
{
    auto create =
        BaseRequest::create<VideoCreateRequest>(QString("3"), QString(), QString(), QVariantList{}, QString(), 2);
    EXPECT_EQ(create->params(), (QVariantMap{{"theme_id", "3"}}));
    EXPECT_EQ(create->requestMethod(), RequestMethod::Get);
    auto retry = BaseRequest::create<VideoCreateRequest>(QString(), QString(), QString("n"), QVariantList{1, 2},
                                                         QString("9"), 1);
    EXPECT_EQ(retry->params(),
              (QVariantMap{{"img_ids", "[1,2]"}, {"nick_name", "n"}, {"video_id", "9"}, {"type", "1"}}));

    struct Rename {
        bool isdir;
        int renameType;
        QString suffix;
        QVariant rtype;
    };
    for (const auto& each : {Rename{false, 1, "&a=commit&norename", "2"}, Rename{false, 2, "&a=commit", "1"},
                             Rename{true, 0, "&a=commit", QVariant()}}) {
        auto commit = BaseRequest::create<FileCreateRequest>(QString("/a"), std::uint64_t(5), QVariantList{"m"},
                                                             QString("md5"), each.isdir, each.renameType);
        EXPECT_TRUE(commit->url().endsWith(each.suffix));
        EXPECT_EQ(commit->paramForKey("rtype"), each.rtype);
        EXPECT_EQ(commit->paramForKey("isdir"), each.isdir ? "1" : "0");
    }

    // The create class's second form is the precreate request itself, on the precreate address.
    auto preUpload = BaseRequest::create<FileCreateRequest>(FileCreateRequest::PreUpload{}, QString("/a"),
                                                            std::uint32_t(7), QVariantList{"m"});
    auto preCreate = BaseRequest::create<FilePreCreateRequest>(QString("/a"), std::int64_t(7), QVariantList{"m"});
    EXPECT_EQ(preUpload->params(), preCreate->params());
    EXPECT_EQ(preUpload->url().section('?', 0, 0), DefaultConfiguration::sharedDefaultConfiguration().filePreCreateUrl);
    EXPECT_EQ(queryNames(preUpload->url()), queryNames(preCreate->url()));
    EXPECT_EQ(preUpload->parseResponse(R"({"errno":0,"block_list":[]})").model<SFileMetaRequestModel>()->block_list(),
              QVariantList{});

    auto thumbnail =
        BaseRequest::create<FileThumbnailRequest>(QString("/p.jpg"), folder.file("t"), 2000u, 900u, 0u, false);
    EXPECT_EQ(thumbnail->paramForKey("size"), "c1600_u900");
    EXPECT_FALSE(thumbnail->paramForKey("quality").isValid());
    EXPECT_FALSE(thumbnail->paramForKey("use").isValid());

    auto block =
        BaseRequest::create<DataUploadRequest>(QString("f"), QString("/apps/x/"), QByteArray("b"), QVariantMap{});
    EXPECT_TRUE(block->url().endsWith("method=upload&type=tmpfile&filename=f&dir=%2Fapps%2Fx"));
    EXPECT_EQ(block->headerForKey("Host"), DefaultConfiguration::sharedDefaultConfiguration().storageHostHeader());
}

TEST_F(RequestBaseTest, UploadServersAreTakenOnlyAsPlainHostsAndKeepTheBaseScheme)
{
    struct Case {
        QString server;
        QString host;
        bool moved;
        QString hostHeader;
    };
    const QString storageHost = DefaultConfiguration::sharedDefaultConfiguration().storageHostHeader();
    const Case cases[] = {
        {"up.example:8080", "h.example", true, "h.example"},
        {"up.example", "", true, storageHost},
        {"evil.example/x?", "", false, storageHost},
        {"user@evil.example", "bad host\r\n", false, storageHost},
        {"[::1]:9", "", true, storageHost},
    };
    for (const auto& each : cases) {
        QVariantMap servers{{CDNServerKey, each.server}};
        if (!each.host.isEmpty()) {
            servers.insert(CDNHostKey, each.host);
        }
        auto block = BaseRequest::create<DataUploadRequest>(QString("f"), QString("/d"), QByteArray("b"), servers);
        EXPECT_EQ(block->url().startsWith("http://" + each.server + "/rest/2.0/qbs/file?"), each.moved)
            << each.server.toStdString();
        EXPECT_EQ(block->headerForKey("Host"), each.hostHeader) << each.server.toStdString();
    }
    EXPECT_FALSE(isFetchableUrl("file:///etc/passwd"));
    EXPECT_FALSE(isFetchableUrl("ftp://h/x"));
    EXPECT_TRUE(isFetchableUrl("https://h/x"));
    EXPECT_TRUE(
        BaseRequest::create<ResourceDownRequest>(QString("file:///etc/passwd"), folder.file("x"))->url().isEmpty());
}
