#include "service_fixture.h"

#include "core/service/account_requests.h"
#include "core/service/download_requests.h"
#include "core/service/image_diff_requests.h"
#include "core/service/upload_requests.h"
#include "core/service/video_models.h"
#include "core/util/crypte_tool.h"

#include "core/data/image_file_model.h"
#include "core/data/video_creation_file_model.h"

#include "devservice/cloud/cloud_state.h"
#include "devservice/core/reply.h"

#include <httplib.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QUrlQuery>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>

namespace {

using devservice::Fault;

QByteArray jpegOf(const QColor& colour, int width = 320, int height = 240)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

struct Decoded {
    std::string videoCodec;
    std::string audioCodec;
    double seconds = 0;
    QList<QColor> middles; // the centre pixel of a frame inside each picture's slot
    double loudness = 0;   // RMS of the decoded sound
};

/// Decodes an MP4 with FFmpeg: its streams, the centre colour at given times and the sound's level.
Decoded decode(const QString& path, const QList<double>& times)
{
    Decoded decoded;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        return decoded;
    }
    avformat_find_stream_info(format, nullptr);
    decoded.seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    AVCodecContext* contexts[8] = {};
    for (unsigned i = 0; i < format->nb_streams && i < 8; ++i) {
        const auto* parameters = format->streams[i]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        (parameters->codec_type == AVMEDIA_TYPE_VIDEO ? decoded.videoCodec : decoded.audioCodec) = codec->name;
        contexts[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(contexts[i], parameters);
        avcodec_open2(contexts[i], codec, nullptr);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double squares = 0;
    long samples = 0;
    int next = 0;
    while (av_read_frame(format, packet) >= 0) {
        AVStream* stream = format->streams[packet->stream_index];
        AVCodecContext* context = contexts[packet->stream_index];
        if (avcodec_send_packet(context, packet) >= 0) {
            while (avcodec_receive_frame(context, frame) >= 0) {
                const double at = frame->pts * av_q2d(stream->time_base);
                if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                    const auto* data = reinterpret_cast<const float*>(frame->data[0]);
                    for (int i = 0; i < frame->nb_samples; ++i) {
                        squares += data[i] * data[i];
                    }
                    samples += frame->nb_samples;
                } else if (next < times.size() && at >= times[next]) {
                    // YUV 4:2:0: the centre's luma and chroma.
                    const int x = frame->width / 2;
                    const int y = frame->height / 2;
                    const double luma = frame->data[0][y * frame->linesize[0] + x];
                    const double cb = frame->data[1][(y / 2) * frame->linesize[1] + x / 2] - 128.0;
                    const double cr = frame->data[2][(y / 2) * frame->linesize[2] + x / 2] - 128.0;
                    decoded.middles << QColor(std::clamp(int(luma + 1.402 * cr), 0, 255),
                                              std::clamp(int(luma - 0.344 * cb - 0.714 * cr), 0, 255),
                                              std::clamp(int(luma + 1.772 * cb), 0, 255));
                    ++next;
                }
            }
        }
        av_packet_unref(packet);
    }
    decoded.loudness = samples ? std::sqrt(squares / samples) : 0;
    av_frame_free(&frame);
    av_packet_free(&packet);
    for (auto*& context : contexts) {
        avcodec_free_context(&context);
    }
    avformat_close_input(&format);
    return decoded;
}

class FacadeTest : public ServiceTest {
protected:
    /// Puts one file into the cloud through locate, precreate, the block upload and create; its fs_id.
    std::uint64_t upload(const QString& path, const QByteArray& bytes)
    {
        Replies located;
        HTTPFacade::getUploadCDN(located.callBack());
        EXPECT_TRUE(settle(located));
        auto cdn = located.last().model<CDNRequestModel>();
        EXPECT_TRUE(cdn);
        if (!cdn) {
            return 0;
        }
        const QString md5 = MD5(bytes);
        Replies precreated;
        HTTPFacade::preCreateWithPath(path, bytes.size(), {md5}, precreated.callBack());
        EXPECT_TRUE(settle(precreated));
        auto needed = precreated.last().model<SFileMetaRequestModel>();
        EXPECT_TRUE(needed);
        if (needed && !needed->block_list().value_or(QVariantList{}).isEmpty()) {
            Replies sent;
            const QVariantMap servers{{CDNServerKey, cdn->uploadServerList().value(0)},
                                      {CDNHostKey, cdn->host().value_or("")}};
            HTTPFacade::uploadFile("ignored", path.section('/', 0, -2), {bytes}, servers, sent.callBack());
            EXPECT_TRUE(settle(sent));
            auto blocks = sent.last().model<FileUploadRequestModel>();
            EXPECT_TRUE(blocks) << sent.errorCode() << " "
                                << (service.journal().entries("/rest/2.0/qbs/file").empty()
                                        ? std::string()
                                        : service.journal().entries("/rest/2.0/qbs/file").back().target);
            EXPECT_EQ(blocks ? blocks->blockList().value_or(QVariantList{}) : QVariantList{}, (QVariantList{md5}));
        }
        Replies created;
        HTTPFacade::createWithPath(path, bytes.size(), {md5}, md5, false, 0, created.callBack());
        EXPECT_TRUE(settle(created));
        auto file = created.last().model<SFileMetaRequestModel>();
        EXPECT_TRUE(file && file->errorno() == 0);
        return file ? file->fid() : 0;
    }

    /// A produced video from the photos; its id.
    QString produce(const QVariantList& photos, const QString& theme = "2", const QString& music = "3")
    {
        Replies made;
        HTTPFacade::createVideoWithIDArray(photos, theme, music, "nick", QString(), 0, made.callBack());
        EXPECT_TRUE(settle(made));
        auto model = made.last().model();
        EXPECT_TRUE(model && model->errorno() == 0);
        devservice::cloud::waitForRenders(service.service());
        return model ? model->stringValueForKey("video_id").value_or("") : QString();
    }

    /// Downloads the produced video through its download link to `path`.
    ::testing::AssertionResult fetchVideo(const VideoRequestModel& video, const QString& path)
    {
        Replies link;
        HTTPFacade::videoDlinkWithVideoId(video.videoID().value_or(""), video.fsID().value_or(""), link.callBack());
        auto links = settle(link) ? link.last().model<BaseListRequestModel>() : nullptr;
        if (!links) {
            return ::testing::AssertionFailure() << "no download link: " << link.errorCode();
        }
        const QString dlink = links->list().toList().value(0).toMap().value("dlink").toString();
        Replies fetched;
        HTTPFacade::downResource(dlink, path, fetched.callBack());
        if (!settle(fetched) || !fetched.last().model()) {
            return ::testing::AssertionFailure() << "the video did not download";
        }
        return ::testing::AssertionSuccess();
    }

    std::shared_ptr<VideoRequestModel> videoNamed(const QString& id)
    {
        Replies info;
        HTTPFacade::videoInfoWithVideoIdArray({id}, info.callBack());
        settle(info);
        auto list = info.last().model<VideoListRequestModel>();
        return list && !list->videoList().empty() ? list->videoList().front() : nullptr;
    }
};

} // namespace

TEST_F(FacadeTest, WebCookieIsCapturedAndSentWithApiCallsOnly)
{
    const QString token = logIn();
    Replies first;
    HTTPFacade::getVersion(first.callBack());
    ASSERT_TRUE(settle(first));
    ASSERT_TRUE(first.last().model<VersionRequestModel>());
    EXPECT_EQ(first.last().model<VersionRequestModel>()->version(), "1.0.0");
    const std::string setCookie = service.journal().entries("/api/version/getlatestversion").size() == 1 ? "" : "?";
    EXPECT_EQ(setCookie, "");

    Replies second;
    HTTPFacade::getUserInfoWithQueryUKArray({"ignored"}, true, second.callBack());
    ASSERT_TRUE(settle(second));
    const auto api = service.journal().entries("/reelix/nickname/query");
    ASSERT_EQ(api.size(), 1u);
    const std::string cookie = api[0].header("Cookie");
    EXPECT_EQ(cookie.rfind("DOVEZ=" + token.toStdString() + ";VLTPSC=", 0), 0u) << cookie;
    EXPECT_EQ(second.last().model<UserRequestModel>()->userNickName(), "tester");

    Replies located;
    HTTPFacade::getUploadCDN(located.callBack());
    ASSERT_TRUE(settle(located));
    EXPECT_EQ(service.journal().entries("/rest/2.0/qbs/file").at(0).header("Cookie"), "DOVEZ=" + token.toStdString());

    Replies fetched;
    HTTPFacade::downResource(service.url("/reelix/static/none.jpg"), folder.file("none.jpg"), fetched.callBack());
    ASSERT_TRUE(settle(fetched));
    EXPECT_FALSE(service.journal().entries("/reelix/static/none.jpg").at(0).hasHeader("Cookie"));
    EXPECT_EQ(fetched.errorCode(), 404);
}

TEST_F(FacadeTest, ServiceErrorsArriveMapped)
{
    Replies anonymous; // a like needs a signed-in caller
    HTTPFacade::videoLikeAddWithVideoId(QVariant(1), anonymous.callBack());
    ASSERT_TRUE(settle(anonymous));
    EXPECT_EQ(anonymous.errorCode(), -100);

    logIn();
    service.faults().add({.path = "/api/version/getlatestversion", .errnoValue = 100});
    Replies busy;
    HTTPFacade::getVersion(busy.callBack());
    ASSERT_TRUE(settle(busy));
    EXPECT_EQ(busy.errorCode(), 100);

    service.router().add(devservice::ServiceGroup::CloudApi, "GET", "/api/version/getlatestversion",
                         [](const httplib::Request&, httplib::Response& response) {
                             response.set_content("<html>portal</html>", "text/html");
                         });
    Replies page;
    HTTPFacade::getVersion(page.callBack());
    ASSERT_TRUE(settle(page));
    EXPECT_TRUE(page.last().isNothing());
}

TEST_F(FacadeTest, FiveUploadedPhotosBecomeAVideoWithThosePicturesAndSound)
{
    logIn();
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    QVariantList photos;
    // Four phone photos uploaded for the task, and one of the user's own cloud photos.
    for (int i = 0; i < colours.size() - 1; ++i) {
        photos << QVariant::fromValue<qulonglong>(
            upload(QString("/_qbs_.appdata/reelix/tmp/%1.jpg").arg(i), jpegOf(colours[i])));
    }
    const std::uint64_t own = upload("/apps/reelix/album/own.jpg", jpegOf(colours.back()));
    photos << QVariant::fromValue<qulonglong>(own);
    const std::uint64_t spare = upload("/apps/reelix/album/spare.jpg", jpegOf(Qt::cyan));
    const QString id = produce(photos, QString(), "1");
    ASSERT_FALSE(id.isEmpty());

    auto video = videoNamed(id);
    ASSERT_TRUE(video);
    EXPECT_EQ(ConvertUnit::convertVideoStatus(*video), 6);
    EXPECT_EQ(video->imgFids()->size(), 5);

    ASSERT_TRUE(fetchVideo(*video, folder.file("video.mp4")));

    const Decoded decoded = decode(folder.file("video.mp4"), {1.0, 3.5, 6.0, 8.5, 11.0});
    EXPECT_EQ(decoded.videoCodec, "h264");
    EXPECT_EQ(decoded.audioCodec, "aac");
    EXPECT_NEAR(decoded.seconds, 12.5, 0.6);
    ASSERT_EQ(decoded.middles.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const QColor seen = decoded.middles[i];
        const QColor sent = colours[i];
        EXPECT_LT(std::abs(seen.hue() - sent.hue()) % 300, 25) << i << " " << seen.name().toStdString();
    }
    EXPECT_GT(decoded.loudness, 0.02);

    // The photos uploaded for the video stay out of the photo list; the user's own photo used in it and the
    // spare one are in it.
    Replies page;
    HTTPFacade::getImageDiffWithCursor(std::nullopt, page.callBack());
    ASSERT_TRUE(settle(page));
    auto diff = page.last().model<ImageDiffResponseModel>();
    ASSERT_TRUE(diff && diff->imageFileArray);
    ASSERT_EQ(diff->imageFileArray->size(), 2u);
    EXPECT_EQ(diff->imageFileArray->at(0)->fid, own);
    EXPECT_FALSE(diff->imageFileArray->at(0)->isDelete);
    EXPECT_EQ(diff->imageFileArray->at(1)->fid, spare);
    EXPECT_EQ(service.journal().entries("/api/image/diff").at(0).body, "cursor=null");
}

TEST_F(FacadeTest, AVideoMadeWithoutMusicHasNoSoundTrack)
{
    logIn();
    QVariantList photos;
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        photos << QVariant::fromValue<qulonglong>(
            upload(QString("/_qbs_.appdata/reelix/tmp/%1.jpg").arg(colour.name().mid(1)), jpegOf(colour)));
    }
    const QString id = produce(photos, "2", "0");
    ASSERT_FALSE(id.isEmpty());
    auto video = videoNamed(id);
    ASSERT_TRUE(video);
    EXPECT_EQ(ConvertUnit::convertVideoStatus(*video), 6);
    ASSERT_TRUE(fetchVideo(*video, folder.file("silent.mp4")));

    const Decoded decoded = decode(folder.file("silent.mp4"), {1.0});
    EXPECT_EQ(decoded.videoCodec, "h264");
    EXPECT_EQ(decoded.audioCodec, "");
    EXPECT_NEAR(decoded.seconds, 5.0, 0.6);
}

TEST_F(FacadeTest, ANewVersionMayUseThePhotosOfItsVideoThatWereDeletedSince)
{
    logIn();
    const auto kept = QVariant::fromValue<qulonglong>(upload("/apps/reelix/album/kept.jpg", jpegOf(Qt::red)));
    const auto gone = QVariant::fromValue<qulonglong>(upload("/apps/reelix/album/gone.jpg", jpegOf(Qt::blue)));
    const QString id = produce({kept, gone});
    ASSERT_FALSE(id.isEmpty());
    devservice::cloud::cloudOf(service.service())
        ->run("UPDATE cloud_files SET deleted = 1 WHERE fs_id = ?", {static_cast<std::int64_t>(gone.toULongLong())});

    Replies edited;
    HTTPFacade::createVideoWithIDArray({kept, gone}, "3", "1", "nick", id, 2, edited.callBack());
    ASSERT_TRUE(settle(edited));
    ASSERT_TRUE(edited.last().model());
    EXPECT_EQ(edited.last().model()->errorno(), 0);
    // A new video may not take the deleted photo.
    Replies made;
    HTTPFacade::createVideoWithIDArray({kept, gone}, "3", "1", "nick", QString(), 0, made.callBack());
    ASSERT_TRUE(settle(made));
    ASSERT_TRUE(made.last().model());
    EXPECT_NE(made.last().model()->errorno(), 0);
}

TEST_F(FacadeTest, VideoOperationsPublishLikeCountAndDelete)
{
    logIn();
    const QString id = produce({QVariant::fromValue<qulonglong>(upload("/apps/reelix/t/a.jpg", jpegOf(Qt::red)))});
    Replies published;
    HTTPFacade::videoPublishWithVideoId(id, "A day out", "旅行", published.callBack());
    ASSERT_TRUE(settle(published));
    ASSERT_TRUE(published.last().model());
    EXPECT_EQ(published.last().model()->errorCode(), 0);

    Replies hot;
    HTTPFacade::videoHotListWithTag("旅行", 0, 0, 20, hot.callBack());
    ASSERT_TRUE(settle(hot));
    auto list = hot.last().model<VideoListRequestModel>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->videoList().size(), 1u);
    auto stored = ConvertUnit::convertVideoModelByRequestModel(*list->videoList().front());
    EXPECT_EQ(stored->videoStatus, VideoStatus::Published);
    EXPECT_EQ(stored->tags, QStringList{"旅行"});
    EXPECT_EQ(stored->desc, "A day out");
    EXPECT_GT(stored->coverWidth, 0);

    Replies operations;
    HTTPFacade::videoLikeAddWithVideoId(id, operations.callBack());
    HTTPFacade::videoCountWithVideoId(id, 1, operations.callBack());
    ASSERT_TRUE(settle(operations, 2));
    for (const auto& result : operations.results) {
        ASSERT_TRUE(result.error());
        EXPECT_EQ(result.error()->code(), 0);
    }
    auto video = videoNamed(id);
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->liked());
    EXPECT_EQ(video->likeCount(), 1);
    EXPECT_EQ(video->playCount(), 1);

    Replies mine;
    HTTPFacade::videoListWithQueryUK(QVariant(), 0, 0, 10, QString(""), mine.callBack());
    ASSERT_TRUE(settle(mine));
    EXPECT_EQ(mine.last().model<VideoListRequestModel>()->videoCount(), 1);
    // An empty cursor is sent as an empty value.
    EXPECT_NE(service.journal().entries("/reelix/list").at(0).body.find("cursor=&"), std::string::npos);

    Replies removed;
    HTTPFacade::videoDeleteWithVideoId(id, removed.callBack());
    ASSERT_TRUE(settle(removed));
    EXPECT_EQ(removed.errorCode(), 0);
    EXPECT_FALSE(videoNamed(id));
    Replies again;
    HTTPFacade::videoDeleteWithVideoId(id, again.callBack());
    ASSERT_TRUE(settle(again));
    EXPECT_NE(again.errorCode(), 0);
}

TEST_F(FacadeTest, FilesComeBackAsThumbnailsAndWholeFiles)
{
    logIn();
    const QByteArray photo = jpegOf(Qt::blue, 640, 480);
    upload("/apps/reelix/album/b.jpg", photo);
    Replies thumbnail;
    HTTPFacade::getFileThumbNailWithServerFullPath("/apps/reelix/album/b.jpg", folder.file("th"), 100, 100, 80, false,
                                                   thumbnail.callBack());
    ASSERT_TRUE(settle(thumbnail));
    ASSERT_TRUE(thumbnail.last().model());
    const QImage image = thumbnail.last().model()->attributeForKey("image").value<QImage>();
    EXPECT_EQ(image.size(), QSize(100, 100));

    Replies missing;
    HTTPFacade::downFileThumbNailWithServerFullPath("/nothing.jpg", folder.file("th2"), 50, 50, 0, missing.callBack());
    ASSERT_TRUE(settle(missing));
    EXPECT_EQ(missing.errorCode(), 404); // a member without its body fails the group with the HTTP status
    EXPECT_FALSE(QFile::exists(folder.file("th2")));

    Replies whole;
    auto group = BaseRequest::create<MutilFileDownRequest>(QStringList{"/apps/reelix/album/b.jpg", "/gone.jpg"},
                                                           QStringList{folder.file("b.jpg"), folder.file("gone.jpg")},
                                                           QVariantMap{});
    group->setCallBack(whole.callBack());
    HTTPFacade::httpDataSource().startMutilRequests(group);
    ASSERT_TRUE(settle(whole));
    ASSERT_TRUE(whole.last().error());
    QFile file(folder.file("b.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), photo);
    EXPECT_FALSE(QFile::exists(folder.file("gone.jpg")));
}

TEST_F(FacadeTest, ChangedContentUnderOnePathGetsItsOwnFileId)
{
    logIn();
    const auto first = upload("/apps/reelix/album/same.jpg", jpegOf(Qt::red));
    const auto again = upload("/apps/reelix/album/same.jpg", jpegOf(Qt::red));
    const auto changed = upload("/apps/reelix/album/same.jpg", jpegOf(Qt::green));
    EXPECT_EQ(first, again);
    EXPECT_NE(first, changed);
}

TEST_F(FacadeTest, AccountAndConfigurationCallsRoundTrip)
{
    logIn();
    Replies replies;
    HTTPFacade::reportDeviceActive(QString("reelix_iphone"), replies.callBack());
    HTTPFacade::reportUserActiveWithReason(QString("reelix_iphone"), QString("0"), QString("0"), replies.callBack());
    HTTPFacade::setBusinessSwitchOn(2048, 0, replies.callBack());
    ASSERT_TRUE(settle(replies, 3));
    for (const auto& result : replies.results) {
        ASSERT_TRUE(result.model());
        EXPECT_EQ(result.model()->errorno(), 0);
    }

    Replies read;
    HTTPFacade::getBusinessSwitch(2048, 0, read.callBack());
    ASSERT_TRUE(settle(read));
    EXPECT_EQ(read.last().model()->dictionaryValueForKey("list")->value("2048"), "1");

    Replies check;
    HTTPFacade::checkUserGlobalConfig(0, QVariantMap{{"reelix_theme", 0}, {"application", 0}}, check.callBack());
    ASSERT_TRUE(settle(check));
    auto versions = check.last().model<UserGlobalConfigModel>();
    ASSERT_TRUE(versions && versions->globalConfigDic());
    EXPECT_EQ(versions->globalConfigDic()->value("application"), 1);

    Replies text;
    HTTPFacade::checkUserGlobalConfig(1, QVariantMap{{"reelix_theme", 1}}, text.callBack());
    ASSERT_TRUE(settle(text));
    const QVariantMap themes =
        text.last().model<UserGlobalConfigModel>()->globalConfigDic()->value("reelix_theme").toMap();
    const QVariantList list = themes.value("theme_list").toList();
    ASSERT_FALSE(list.isEmpty());
    EXPECT_TRUE(list[0].toMap().value("video_url").toString().startsWith(service.baseUrl()));

    Replies space;
    HTTPFacade::receiveFreeDiskSpace(space.callBack(), 1);
    HTTPFacade::receiveFreeDiskSpace(space.callBack(), 1);
    HTTPFacade::receiveFreeDiskSpace(space.callBack(), 7);
    ASSERT_TRUE(settle(space, 3));
    int granted = 0;
    for (const auto& result : space.results) {
        granted += result.model() ? 1 : 0;
    }
    EXPECT_EQ(granted, 2);

    Replies logs;
    HTTPFacade::sendAnalyticsWithLogs(QByteArray("packed"), 1, logs.callBack());
    HTTPFacade::getHotResourceWithStart(0, 10, 0, logs.callBack());
    HTTPFacade::getImageDiffStatusWithCallback(logs.callBack());
    ASSERT_TRUE(settle(logs, 3));
    for (const auto& result : logs.results) {
        ASSERT_TRUE(result.model()) << (result.error() ? result.error()->code() : 0);
    }
    EXPECT_TRUE(service.journal().entries("/statistics").at(0).target.find("&ver=1") != std::string::npos);
}

TEST_F(FacadeTest, AServerTaskIsSignedOverTheDeviceAndKeptForTheUser)
{
    const QString token = logIn();
    Replies replies;
    HTTPFacade::createTaskWithType(11, replies.callBack());
    ASSERT_TRUE(settle(replies));
    ASSERT_TRUE(replies.last().model()) << replies.errorCode();
    EXPECT_EQ(replies.last().model()->errorno(), 0) << "the service found the signature good";

    const auto sent = service.journal().entries("/api/task/create").at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, "type=11");
    // The six common fields, then the signature and its time.
    const QUrlQuery fields(QString::fromStdString(sent.query));
    const auto items = fields.queryItems();
    ASSERT_EQ(items.size(), 8) << sent.query;
    EXPECT_EQ(items[6].first, "sign");
    EXPECT_EQ(items[7].first, "timestamp");
    EXPECT_EQ(fields.queryItemValue("devuid"), DeviceId);
    EXPECT_EQ(fields.queryItemValue("sign"),
              VaultikBaseRequest::signWithString("10" + fields.queryItemValue("channel", QUrl::FullyDecoded) +
                                                 DeviceId + fields.queryItemValue("timestamp")));
    const auto kept = devservice::cloud::cloudOf(service.service())
                          ->run("SELECT t.type FROM cloud_tasks t JOIN cloud_tokens k ON k.uk = t.uk WHERE k.token = ?",
                                {token.toStdString()});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(devservice::cloud::integer(kept[0][0]), 11);

    // Without a login the service keeps nothing.
    HTTPFacade::sharedHttpFacade().setUserDOvez(std::nullopt);
    HTTPFacade::createTaskWithType(11, replies.callBack());
    ASSERT_TRUE(settle(replies, 2));
    EXPECT_EQ(replies.errorCode(), -100);
    EXPECT_EQ(devservice::cloud::cloudOf(service.service())->run("SELECT 1 FROM cloud_tasks").size(), 1u);
}

TEST_F(FacadeTest, RemainingOperationsMakeTheirRoundTrips)
{
    logIn();
    const auto photo = upload("/apps/reelix/album/r.jpg", jpegOf(Qt::red));
    const QString id = produce({QVariant::fromValue<qulonglong>(photo)});
    Replies published;
    HTTPFacade::videoPublishWithVideoId(id, "d", "风景", published.callBack());
    ASSERT_TRUE(settle(published));

    struct Call {
        const char* path;
        std::function<void(std::shared_ptr<HttpCallBack>)> send;
        std::function<bool(const RequestResult&)> expected;
    };
    auto errorZero = [](const RequestResult& result) { return result.error() && result.error()->code() == 0; };
    auto modelZero = [](const RequestResult& result) { return result.model() && result.model()->errorno() == 0; };
    const std::vector<Call> calls{
        {"/reelix/like/del", [&](auto callBack) { HTTPFacade::videoLikeDeleteWithVideoId(id, callBack); }, errorZero},
        {"/reelix/accuse", [&](auto callBack) { HTTPFacade::videoAccuseWithVideoId(id, 2, callBack); }, errorZero},
        {"/reelix/nickname/update", [](auto callBack) { HTTPFacade::modifyWithNick("新名字", QString(), callBack); },
         modelZero},
        {"/reelix/dynamiclist",
         [](auto callBack) { HTTPFacade::videoDynamicListWithBefore(QVariant(), QVariant(), 0, 10, callBack); },
         [](const RequestResult& result) {
             auto list = result.model<VideoDynamicList>();
             return list && list->feedList().size() == 1 && !list->lastTime();
         }},
        {"/api/channel/switch", [](auto callBack) { HTTPFacade::channelSwitchWithBusinessPosition(1, 1, callBack); },
         modelZero},
        {"/api/image/reportfiles",
         [](auto callBack) {
             HTTPFacade::sendImageDiffReportFidArray({12, 34}, callBack);
         },
         modelZero},
        {"/api/image/apply", [](auto callBack) { HTTPFacade::sendImageDiffApplyRequestWithType(2, callBack); },
         modelZero},
        {"/api/user/getinfo", [](auto callBack) { HTTPFacade::getUserInfoWithQueryUKArray({1}, false, callBack); },
         [](const RequestResult& result) { return result.model<BaseListRequestModel>() != nullptr; }},
    };
    for (const auto& call : calls) {
        Replies replies;
        call.send(replies.callBack());
        ASSERT_TRUE(settle(replies)) << call.path;
        EXPECT_TRUE(call.expected(replies.last())) << call.path << " " << replies.errorCode();
        EXPECT_EQ(service.journal().count(call.path), 1u) << call.path;
    }
    EXPECT_NE(service.journal().entries("/api/image/reportfiles")[0].body.find("fs_ids=%5B12%2C34%5D"),
              std::string::npos);
    Replies me;
    HTTPFacade::getUserInfoWithQueryUKArray({}, true, me.callBack());
    ASSERT_TRUE(settle(me));
    EXPECT_EQ(me.last().model<UserRequestModel>()->userNickName(), "新名字");

    Replies group;
    HTTPFacade::downMutiResource({service.url("/reelix/cover/" + id + ".jpg"), service.url("/reelix/static/x.mp4")},
                                 {folder.file("cover.jpg"), folder.file("x.mp4"), folder.file("extra")},
                                 group.callBack());
    ASSERT_TRUE(settle(group));
    ASSERT_TRUE(group.last().error());
    EXPECT_EQ(group.last().error()->code(), -610); // two members left a result
    const auto origin = group.last().error()->originModel();
    ASSERT_TRUE(origin);
    const QVariantList info = origin->attributeForKey("info").toList();
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info[0].toMap().value("downpath"), folder.file("x.mp4"));
    EXPECT_FALSE(QImage(folder.file("cover.jpg")).isNull());
}
