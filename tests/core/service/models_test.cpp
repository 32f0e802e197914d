#include "service_fixture.h"

#include "core/service/account_requests.h"
#include "core/service/file_meta_models.h"
#include "core/service/image_diff_requests.h"
#include "core/service/upload_requests.h"
#include "core/service/video_models.h"
#include "core/service/video_requests.h"
#include "core/util/crypte_tool.h"

#include "core/data/hot_resource_model.h"
#include "core/data/image_file_model.h"
#include "core/data/video_creation_file_model.h"

#include "platform/storage/json.h"

#include <QDateTime>

#include <ctime>

namespace {

QVariantMap json(const char* text)
{
    return platform::parseJson(QByteArray(text)).value().toMap();
}

template <class T> std::shared_ptr<T> modelOf(const char* text)
{
    return servicetext::modelWithKeys<T>(json(text));
}

class ModelsTest : public ServiceTest {};

} // namespace

TEST(VideoReplyModels, StatusAndFieldsConvert)
{
    struct Case {
        QVariant status;
        int app;
    };
    for (const auto& each :
         {Case{0, 11}, Case{1, 5}, Case{3, 7}, Case{6, 10}, Case{7, 11}, Case{-1, 11}, Case{"2", 6}}) {
        VideoRequestModel reply;
        reply.setAttribute(each.status, "status");
        EXPECT_EQ(ConvertUnit::convertVideoStatus(reply), each.app) << each.status.toString().toStdString();
    }

    auto reply = modelOf<VideoRequestModel>(
        R"({"video_id":12,"fs_id":34,"uk":56,"like_before":"1","cover_info":{"w":320},"tags":["a",1,"b"],"mtime":"1.5"})");
    auto video = ConvertUnit::convertVideoModelByRequestModel(*reply);
    EXPECT_EQ(video->videoID, "12");
    EXPECT_EQ(video->fsID, "34");
    EXPECT_EQ(video->uk, "56");
    EXPECT_TRUE(video->liked);
    EXPECT_EQ(video->coverWidth, 320);
    EXPECT_EQ(video->coverHeight, 0);
    EXPECT_EQ(video->tags, (QStringList{"a", "b"}));
    EXPECT_TRUE(video->netImagesArray().isEmpty());
    ASSERT_TRUE(video->createTime);
    EXPECT_EQ(secondsOf(*video->createTime), 0.0);
    EXPECT_EQ(secondsOf(*video->modifyTime), 1.5);
    for (const char* cover : {R"({"cover_info":[1,2]})", R"({"cover_info":"320x240"})"}) {
        EXPECT_EQ(modelOf<VideoRequestModel>(cover)->coverW(), 0);
    }

    auto banner = modelOf<HotResourceInfoModel>(R"({"id":5,"title":"t","url":"u","logo_url":"l","type":5})");
    const HotResourceModel stored = ConvertUnit::convertHotResourceModelByRequestModel(*banner);
    EXPECT_EQ(stored.ID, "5");
    EXPECT_EQ(stored.logoUrl, "l");
    EXPECT_EQ(stored.type, 5);
}

TEST_F(ModelsTest, ListRepliesKeepDictionariesOnly)
{
    auto list = BaseRequest::create<VideoListRequest>(QVariant(), 0, 0, 10, QVariant());
    auto result = list->parseResponse(
        R"({"errno":0,"video_list":[{"video_id":"11"},3,"x",{"video_id":12}],"video_count":9,"cursor":"c"})");
    auto model = result.model<VideoListRequestModel>();
    ASSERT_TRUE(model);
    ASSERT_EQ(model->videoList().size(), 2u);
    EXPECT_EQ(model->videoList()[1]->videoID(), "12");
    EXPECT_EQ(model->videoCount(), 9);
    EXPECT_EQ(model->cursor(), "c");
    auto empty = list->parseResponse(R"({"errno":0,"video_count":2,"cursor":"7"})").model<VideoListRequestModel>();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->videoList().empty());
    EXPECT_EQ(empty->cursor(), "7");
    EXPECT_EQ(list->parseResponse(R"({"errno":31})").error()->code(), 31);

    auto hot = BaseRequest::create<HotResourceRequset>(0, 10, 0);
    auto none = hot->parseResponse(R"({"errno":0,"list":[]})").model<HotResourceRequsetModel>();
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->resourceList());
    EXPECT_EQ(hot->parseResponse(R"({"errno":5})").error()->localizedDescription(), "获取资源失败");

    auto remove = BaseRequest::create<VideoDeleteRequest>(QVariant("1"));
    ASSERT_TRUE(remove->parseResponse(R"({"errno":0})").error());
    EXPECT_EQ(remove->parseResponse(R"({"errno":0})").error()->code(), 0);
    auto publish = BaseRequest::create<VideoPublishRequest>(QString("1"), QVariant(), QVariant());
    EXPECT_EQ(publish->parseResponse(R"({"errno":12,"x":1})").model()->errorCode(), 12);
    EXPECT_FALSE(publish->parseResponse(R"({"errno":12,"x":1})").model()->attributeForKey("x").isValid());
}

TEST_F(ModelsTest, NumbersAndIdsOutsideTheirFieldsMakeAReplyMalformedNeverAnotherValue)
{
    auto list = BaseRequest::create<VideoListRequest>(QVariant(), 0, 0, 10, QVariant());
    auto hot = BaseRequest::create<VideoHotListRequest>(QVariant(), 1, 0, 30);
    auto create = BaseRequest::create<VideoCreateRequest>("1", "1", "n", QVariantList{"5"}, QString(), 0);
    for (const char* id :
         {"-1", R"("../../x")", "1.5", R"("0")", "0", R"("18446744073709551616")", R"(" 7")", R"("7a")", "[7]"}) {
        SCOPED_TRACE(id);
        const QByteArray listReply = QByteArray(R"({"errno":0,"video_list":[{"video_id":1},{"video_id":)") + id + "}]}";
        EXPECT_FALSE(list->parseResponse(QString::fromUtf8(listReply)).model()) << "list";
        EXPECT_FALSE(hot->parseResponse(QString::fromUtf8(listReply)).model()) << "hot list";
        const QByteArray createReply = QByteArray(R"({"errno":0,"video_id":)") + id + "}";
        EXPECT_FALSE(create->parseResponse(QString::fromUtf8(createReply)).model()) << "create";
    }
    auto made = create->parseResponse(R"({"errno":0,"video_id":18446744073709551615})").model();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->stringValueForKey("video_id"), "18446744073709551615");

    // A number cut to 32 bits would read 2^32 as errno 0, a success, and 2^32 + 2 as a status the service gave.
    EXPECT_FALSE(hot->parseResponse(R"({"errno":4294967296,"video_list":[{"video_id":1}]})").model());
    BaseRequestModel user;
    user.setAttribute(QVariant::fromValue<qint64>(4294967296LL), "errno");
    EXPECT_NE(user.errorno(), 0);
    VideoRequestModel produced;
    produced.setAttribute(QVariant::fromValue<qint64>(4294967298LL), "status");
    EXPECT_EQ(ConvertUnit::convertVideoStatus(produced), 11);

    // Cover sides no picture has read as unknown; the grid's rule then applies to what is left.
    auto tall = modelOf<VideoRequestModel>(R"({"video_id":3,"cover_info":{"w":1,"h":2147483647}})");
    EXPECT_EQ(tall->coverW(), 1);
    EXPECT_EQ(tall->coverH(), 0);
    EXPECT_EQ(modelOf<VideoRequestModel>(R"({"cover_info":{"w":-5,"h":240}})")->coverW(), 0);

    // A description far beyond the service's reads as none, as a missing one does.
    const QString longest(1000, QLatin1Char('d'));
    for (const auto& [text, read] : {std::pair{longest, std::optional<QString>(longest)},
                                     std::pair{QString(longest + QLatin1Char('d')), std::optional<QString>()}}) {
        VideoRequestModel described;
        described.setAttribute(text, "desc");
        EXPECT_EQ(described.desc(), read) << text.size();
    }

    // Tags far beyond a title are dropped, and so are tags beyond the hundredth, so that no cell measures them.
    QVariantList tags{QString(100, QLatin1Char('t')), QString(101, QLatin1Char('t')), 7, QStringLiteral("b")};
    for (int i = 0; i < 200; ++i) {
        tags << QString::number(i);
    }
    VideoRequestModel tagged;
    tagged.setAttribute(tags, "tags");
    const QStringList kept = tagged.tags();
    ASSERT_EQ(kept.size(), 100);
    EXPECT_EQ(kept.mid(0, 3), (QStringList{QString(100, QLatin1Char('t')), QStringLiteral("b"), QStringLiteral("0")}));
    EXPECT_EQ(kept.back(), QStringLiteral("97"));

    // Counts no video has read as unknown, as a missing one does: below 0, or beyond the field's 32 bits.
    for (auto [count, read] :
         {std::pair{"12", 12}, std::pair{R"("12")", 12}, std::pair{"2147483647", 2147483647}, std::pair{"-3", 0},
          std::pair{"2147483648", 0}, std::pair{"4294967297", 0}, std::pair{"1e300", 0}, std::pair{R"("many")", 0}}) {
        SCOPED_TRACE(count);
        const QByteArray video = QByteArray(R"({"like_count":)") + count + R"(,"play_count":)" + count + "}";
        const auto counted = modelOf<VideoRequestModel>(video.constData());
        EXPECT_EQ(counted->likeCount(), read);
        EXPECT_EQ(counted->playCount(), read);
        const QByteArray list = QByteArray(R"({"video_count":)") + count + "}";
        EXPECT_EQ(modelOf<VideoListRequestModel>(list.constData())->videoCount(), read);
    }
}

TEST_F(ModelsTest, AccountRepliesFollowTheirRules)
{
    struct Case {
        const char* body;
        int errorCode; // 0: a model
    };
    auto claim = BaseRequest::create<SpaceReceiveRequest>(0);
    for (const auto& each : {Case{R"({"errno":1122})", 0}, Case{R"({"errno":1123})", 0}, Case{R"({"errno":0})", -1},
                             Case{R"({"errno":1124})", 1124}}) {
        const auto result = claim->parseResponse(QString::fromLatin1(each.body));
        EXPECT_EQ(result.error() ? result.error()->code() : 0, each.errorCode == -1 ? 0 : each.errorCode) << each.body;
        EXPECT_EQ(result.model() != nullptr, each.errorCode == 0) << each.body;
    }
    auto report = BaseRequest::create<UserReportDeviceRequest>(std::optional<QString>("a"));
    EXPECT_EQ(report->parseResponse(R"({"errno":3})").error()->code(), -611);
    EXPECT_EQ(report->parseResponse(R"({"errno":0,"x":1})").model()->attributeDic(), (QVariantMap{{"errno", 0}}));
    auto version = BaseRequest::create<VersionRequest>();
    EXPECT_TRUE(version->parseResponse(R"({"errno":0,"force_update":1})").model<VersionRequestModel>()->forceupdate());
    EXPECT_EQ(version->parseResponse(R"({"errno":1})").error()->code(), -511);
    auto config = BaseRequest::create<UserGolbalConfigRequest>(std::optional<QVariantMap>(), 0);
    EXPECT_EQ(config->parseResponse(R"({"errno":1})").error()->code(), -1010);
    EXPECT_FALSE(config->parseResponse(R"({"errno":0,"cfg":[]})").model<UserGlobalConfigModel>()->globalConfigDic());
    EXPECT_TRUE(config->url().endsWith("&type=cfgcheck"));
    auto users = BaseRequest::create<UserInfoRequest>(QVariantList{1, 2}, false);
    auto found = users->parseResponse(R"({"errno":0,"records":[{"uk":1},7]})").model<BaseListRequestModel>();
    EXPECT_EQ(found->list().toList().size(), 1);
}

TEST_F(ModelsTest, DiffPagesGuardTheirCursorAndEntries)
{
    auto diff = BaseRequest::create<ImageDiffRequest>(std::optional<QString>());
    EXPECT_EQ(diff->paramForKey("cursor"), "null");
    EXPECT_EQ(diff->parseResponse(R"({"errno":2})").error()->code(), 100);
    // "has_more" without a cursor to go on from would start over for ever.
    EXPECT_EQ(diff->parseResponse(R"({"errno":0,"has_more":1,"list":[]})").error()->code(), 100);

    const double may3 = QDateTime(QDate(2024, 5, 3), QTime(12, 0)).toSecsSinceEpoch();
    const QString body =
        QStringLiteral(R"({"errno":0,"cursor":"c9","has_more":1,"list":[7,"x",{"fs_id":5,"dateTaken":%1}]})")
            .arg(may3, 0, 'f', 0);
    auto page = diff->parseResponse(body).model<ImageDiffResponseModel>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->hasMore);
    EXPECT_EQ(page->cursor, "c9");
    ASSERT_TRUE(page->imageFileArray);
    ASSERT_EQ(page->imageFileArray->size(), 1u);
    const auto& image = *page->imageFileArray->front();
    EXPECT_EQ(image.fid, 5u);
    EXPECT_EQ(image.year, 2024);
    EXPECT_EQ(image.month, 5);
    EXPECT_EQ(image.day, 3);
    auto noList =
        diff->parseResponse(R"({"errno":0,"cursor":"c","has_more":0,"list":{}})").model<ImageDiffResponseModel>();
    ASSERT_TRUE(noList);
    EXPECT_FALSE(noList->imageFileArray);
}

TEST_F(ModelsTest, DiffPagesFillTheCalendarInTheZoneOfTheDevice)
{
    struct ZoneRestored {
        const QByteArray before = qgetenv("TZ");
        ~ZoneRestored()
        {
            before.isNull() ? qunsetenv("TZ") : qputenv("TZ", before);
            tzset();
        }
    } zoneRestored;
    // Moments around midnight and a change of summer time, before and after 2038, with and without a fraction.
    const QList<double> moments = {1714651200,   1714694399.5, 1714694400, 1711846799, 1711846800, 1730000000.25,
                                   2147483647.0, 2147483648.0, 4102444800, 86399,      1};
    QStringList entries;
    for (const double moment : moments) {
        entries << QStringLiteral(R"({"fs_id":1,"dateTaken":%1})").arg(moment, 0, 'f', 2);
    }
    const QString body = QStringLiteral(R"({"errno":0,"cursor":"c","has_more":0,"list":[%1]})").arg(entries.join(','));
    auto diff = BaseRequest::create<ImageDiffRequest>(std::optional<QString>());
    for (const char* zone : {"Pacific/Kiritimati", "America/St_Johns", "Australia/Lord_Howe", "Europe/Berlin"}) {
        qputenv("TZ", zone);
        const auto page = diff->parseResponse(body).model<ImageDiffResponseModel>();
        ASSERT_TRUE(page && page->imageFileArray);
        ASSERT_EQ(page->imageFileArray->size(), std::size_t(moments.size()));
        for (qsizetype n = 0; n < moments.size(); ++n) {
            const QDate expected = QDateTime::fromMSecsSinceEpoch(qint64(moments[n] * 1000.0)).toLocalTime().date();
            const auto& image = *page->imageFileArray->at(std::size_t(n));
            EXPECT_EQ(QDate(image.year, image.month, image.day), expected) << zone << " " << moments[n];
        }
        if (QByteArray(zone) == "Pacific/Kiritimati") { // 2024-05-02 12:00 UTC is already the 3rd there
            EXPECT_EQ(page->imageFileArray->front()->day, 3);
        }
    }
}

TEST_F(ModelsTest, UploadRepliesMapStorageCodes)
{
    auto block = BaseRequest::create<DataUploadRequest>(QString("f"), QString("/d"), QByteArray("b"), QVariantMap{});
    struct Case {
        const char* body;
        int code;
    };
    for (const auto& each : {Case{R"({"error_code":31064,"error_msg":"url expire time"})", 31064},
                             Case{R"({"error_code":31064,"error_msg":"other"})", 31045},
                             Case{R"({"error_code":31042})", 31042}, Case{R"({"errno":-6})", 31045}}) {
        EXPECT_EQ(block->parseResponse(QString::fromLatin1(each.body), {}, 400).error()->code(), each.code)
            << each.body;
    }
    auto ok = block->parseResponse(R"({"errno":0,"md5":"m"})", {}, 200).model();
    EXPECT_EQ(ok->attributeForKey("errno"), "0");
    EXPECT_TRUE(block->parseResponse("oops", {}, 500).isNothing());

    auto locate = BaseRequest::create<QbsCDNRequest>(QString("locateupload"), QString());
    EXPECT_TRUE(
        locate->parseResponse(R"({"host":"h","server":"x"})").model<CDNRequestModel>()->uploadServerList().isEmpty());
    EXPECT_EQ(locate->parseResponse(R"({"errno":1})").error()->code(), -600);

    EXPECT_EQ(modelOf<SFileMetaRequestModel>(R"({"path":"/a/b.jpg"})")->server_filename(), "b.jpg");
    EXPECT_FALSE(modelOf<SFileMetaRequestModel>(R"({"path":"b.jpg"})")->server_filename());
    EXPECT_FALSE(modelOf<SFileMetaRequestModel>(R"({"block_list":"[]"})")->block_list());
}

TEST_F(ModelsTest, ShareRecordsReadLinksAndNames)
{
    EXPECT_EQ(modelOf<FileMetaRequestModel>(R"({"path":"/docs/a.txt"})")->server_filename(), "a.txt");
    EXPECT_EQ(modelOf<FileMetaRequestModel>(R"({"path":"/docs/","server_filename":"s"})")->server_filename(), "s");
    EXPECT_EQ(modelOf<FileMetaRequestModel>(R"({"server_filename":"s"})")->server_filename(), "s");
    EXPECT_EQ(modelOf<FileMetaRequestModel>("{}")->block_list_md5(), "");
    EXPECT_FALSE(modelOf<MailoFileShareRequestModel>(R"({"thumbs":[1]})")->thumbUrl().isValid());
    EXPECT_EQ(modelOf<MailoFileShareRequestModel>(R"({"thumbs":{"url2":"t"}})")->thumbUrl(), "t");
    EXPECT_EQ(modelOf<MailoGroupFileShareRequestModel>(R"({"msg_ctime":1500})")->msg_time().toMSecsSinceEpoch(), 1500);

    const QByteArray cipher = *CrypteTool::RC4Encrypt("http://h/f", "C3A90E5B18D74F26E0B5C8A41D9F7362");
    QString encoded = QString::fromLatin1(cipher.toBase64());
    while (encoded.endsWith('=')) {
        encoded.chop(1); // the service may leave the padding off
    }
    const QByteArray replyText = QStringLiteral(R"({"dlink":"%1","thumburl":"raw","thumbs":{"url2":"t"},)"
                                                R"("file_status":1,"msg_status":2})")
                                     .arg(encoded)
                                     .toUtf8();
    const char* reply = replyText.constData();
    // The share rules stand under the inherited names, also when the model is read as a plain file record.
    const std::shared_ptr<FileMetaRequestModel> shares[] = {
        modelOf<MailoFileShareRequestModel>(reply), modelOf<MailoMessageFileShareRequestModel>(reply),
        modelOf<MailoGroupFileShareRequestModel>(reply), modelOf<MailoFileCatalogueShareinfoModel>(reply)};
    for (size_t i = 0; i < std::size(shares); ++i) {
        EXPECT_EQ(shares[i]->downloadLink(), "http://h/f") << i;
        EXPECT_EQ(shares[i]->thumbUrl(), "t") << i;
    }
    EXPECT_EQ(shares[0]->file_status(), 1);
    EXPECT_EQ(modelOf<MailoFileCatalogueShareinfoModel>(R"({"resolution":"1280x720"})")->resolution(), "1280x720");
    EXPECT_EQ(shares[2]->file_status(), 2);
    const auto plain = modelOf<FileMetaRequestModel>(reply);
    EXPECT_EQ(plain->downloadLink(), encoded);
    EXPECT_EQ(plain->thumbUrl(), "raw");
    auto share = std::make_shared<MailoFileShareRequestModel>();
    share->setAttribute("%%%", "dlink");
    EXPECT_FALSE(share->downloadLink().isValid());
}
