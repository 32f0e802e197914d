// The main road's creation replies given as an HTML page, as cut JSON, with wrong types, empty, and with hostile
// ids and names: nothing crashes, nothing counts as done that the service did not do, nothing lands outside the
// data folder.
#include "core/account/jx_account_manage.h"
#include "core/account/jx_user.h"
#include "core/creation/catalogue_manage.h"
#include "core/creation/video_create_manage.h"
#include "core/data/theme_model.h"
#include "core/data/video_creation_file_model.h"
#include "core/feed/hot_data_store.h"
#include "core/feed/video_list_manager.h"
#include "core/feed/video_operation_manager.h"
#include "core/network/base_request.h"
#include "core/transfer/assets_library_manage.h"
#include "core/transfer/cache_manager.h"
#include "core/transfer/file_upload_down_engine.h"
#include "devservice/cloud/cloud.h"
#include "devservice/cloud/cloud_state.h"
#include "platform/device/photo_library.h"
#include "platform/net/reachability.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"
#include "platform/storage/sandbox.h"
#include "support/login/login_page.h"
#include "support/runner/creation_steps.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

// Names that a careless join would turn into a file beside or above the data folder.
const std::string Escape = R"(../../../../../../reelix-hostile-mark)";
// A link the service answers with a real file, whose query carries a hostile name; each case puts in the address.
const std::string DownloadBase = "http://service/reelix/static/theme_1.mp4?name=";

/// The bodies a broken or hostile peer answers with; `id` is the video the reply is about, when it is about one.
struct Body {
    const char* what;
    std::string (*text)(const std::string& id);
};
const Body Bodies[] = {
    {"an HTML page",
     [](const std::string&) {
         return std::string("<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1>"
                            "</body></html>");
     }},
    {"cut JSON", [](const std::string& id) { return R"({"errno":0,"video_id":")" + id + R"(","list":[{"fs_id":)"; }},
    {"wrong types",
     [](const std::string& id) {
         return R"({"errno":"0","video_id":[)" + (id.empty() ? "1" : id) +
                R"(],"fs_id":{"a":1},"md5":7,"block_list":"all","return_type":"2","uploadid":[],"path":false,)"
                R"("video_list":{"video_id":")" +
                id +
                R"(","status":"6"},"request_id":"x","cfg":{"reelix_theme":"7","reelix_music":[1]},"records":{"uk":[1]},"portrait":[1]})";
     }},
    {"empty", [](const std::string&) { return std::string(); }},
    {"hostile ids and names",
     [](const std::string& id) {
         const std::string hostile = "\"" + Escape + R"(\"' OR 1=1 --\r\nSet-Cookie: DOVEZ=stolen)" + "\"";
         return R"({"errno":0,"return_type":2,"block_list":[],"uploadid":)" + hostile + R"(,"fs_id":)" + hostile +
                R"(,"path":")" + Escape + R"(","md5":)" + hostile + R"(,"video_id":)" +
                (id.empty() ? hostile : "\"" + id + "\"") + R"(,"video_list":[{"video_id":)" +
                (id.empty() ? hostile : "\"" + id + "\"") + R"(,"fs_id":)" + hostile + R"(,"md5":)" + hostile +
                R"(,"status":6,"thumbnail":"file:///etc/passwd",)"
                R"("cover_dlink":")" +
                Escape + R"(.jpg","nick_name":)" + hostile + R"(,"desc":)" + hostile + R"(,"img_fids":[)" + hostile +
                R"(]}],"cfg":{"reelix_theme":{"theme_list":[{"theme_id":)" + hostile + R"(,"video_url":")" +
                DownloadBase + Escape + R"(.mp4","thumbnail_url":")" + Escape + R"(","default_music_id":)" + hostile +
                R"(}]},"reelix_music":{"music_list":[{"music_id":)" + hostile + R"(,"name":)" + hostile +
                R"(,"url":")" + DownloadBase + Escape + R"(.wav"}]}},"records":[{"uk":)" + hostile + R"(,"nickname":)" +
                hostile + R"(,"reelix_name":)" + hostile + R"(,"avatar_url":"file:///etc/passwd"}],"portrait":)" +
                hostile + "}";
     }},
};

/// The replies of the creation, in the order the app meets them.
const char* const Paths[] = {"/api/precreate", "/rest/2.0/qbs/file", "/api/create",
                             "/reelix/create", "/reelix/info",       "/reelix/list"};

QByteArray photoBytes(QColor colour, int seed)
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes + QByteArray::number(seed).rightJustified(8, '0'); // no two cases share a block
}

bool isFailed(VideoStatus status)
{
    return status == VideoStatus::LocalFailed || status == VideoStatus::ServiceFailed ||
           status == VideoStatus::ServiceFailedOther || status == VideoStatus::ServiceFailedNoSpace ||
           status == VideoStatus::ServiceUnknown;
}

/// One case's phone: a manual clock, a data folder three levels inside a fence, an album, and a fresh registry with
/// a user logged in as the login page would.
class Phone {
public:
    Phone(testsupport::ServiceFixture& service, int number)
        : service_(service), data_(fence_.path() + QStringLiteral("/a/b/c/data")),
          name_(QStringLiteral("hostile%1").arg(number))
    {
        QDir().mkpath(data_);
        auto sandbox = platform::Sandbox::open(data_);
        EXPECT_TRUE(sandbox.ok());
        if (sandbox.ok()) {
            sandbox_ = sandbox.value();
            platform::Sandbox::setCurrent(sandbox_);
        }
        EXPECT_TRUE(platform::Deployment::shared().setServiceBase(service.baseUrl()).ok());
        platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
        const QColor colours[] = {Qt::red, Qt::green};
        for (int i = 0; i < 2; ++i) {
            QFile photo(album_.path() + QStringLiteral("/p%1.jpg").arg(i));
            EXPECT_TRUE(photo.open(QIODevice::WriteOnly));
            photo.write(photoBytes(colours[i], number));
        }
        library_ = std::make_shared<platform::PhotoLibrary>(album_.path());
        ALAssetsLibraryManage::useLibrary(library_);
        manage().addNotification(); // as the app's launch does
        (void)JXAccountManage::sharedJXAccountManage();
    }

    ::testing::AssertionResult logIn()
    {
        if (!testsupport::logInThroughTheLoginPage(service_.url(QStringLiteral("/passport/login")), name_) ||
            !testsupport::waitUntil([] { return JXUser::isLogin(); })) {
            return ::testing::AssertionFailure() << "no login";
        }
        return ::testing::AssertionSuccess();
    }

    /// Hands the whole album to the creation, as "produce" does.
    void produce()
    {
        const QStringList urls = testsupport::albumAssets(*library_);
        ASSERT_EQ(urls.size(), 2);
        auto task = std::make_shared<VideoModel>();
        task->themeID = QStringLiteral("2");
        task->musicID = QStringLiteral("3");
        task->setLocalImagesArray(urls);
        manage().createVideo(task);
    }

    /// The one task, as stored.
    std::shared_ptr<VideoModel> task()
    {
        manage().engine().waitForBookkeeping();
        auto tasks = manage().getVideoArrayByStatusArray(testsupport::AllTaskStatuses);
        return tasks.size() == 1 ? tasks.front() : nullptr;
    }

    /// Moves the clock on a second at a time, letting replies arrive in between, until `done` or `span` has passed.
    void runFor(
        std::chrono::seconds span, const std::function<bool()>& done = [] { return false; })
    {
        for (auto passed = 0s; passed < span && !done(); passed += 1s) {
            clock_.advance(1s);
            testsupport::waitUntil([] { return false; }, 15ms);
        }
    }

    /// Files that were written outside the data folder, inside the fence or in the temporary folder.
    QStringList filesOutsideTheDataFolder() const
    {
        QStringList outside;
        QDirIterator files(fence_.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!path.startsWith(data_ + QLatin1Char('/'))) {
                outside.append(path);
            }
        }
        QDirIterator marks(QDir::tempPath(), {QStringLiteral("reelix-hostile-mark*")}, QDir::Files | QDir::Hidden);
        while (marks.hasNext()) {
            outside.append(marks.next());
        }
        return outside;
    }

    /// Cached videos that are no video (an error page kept as one).
    QStringList cachedNonVideos() const
    {
        QStringList wrong;
        QDirIterator files(sandbox_->caches() + QStringLiteral("/video"), QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && !file.fileName().endsWith(QLatin1String(".tmp")) &&
                file.read(12).mid(4, 4) != "ftyp") {
                wrong.append(file.fileName());
            }
        }
        return wrong;
    }

    static VideoCreateManage& manage() { return VideoCreateManage::sharedVideoCreateManage(); }
    QString name() const { return name_; }

private:
    testsupport::ServiceFixture& service_;
    platform::ManualClock clock_; // first: it outlives every timer
    testsupport::TemporaryFolder fence_;
    testsupport::TemporaryFolder album_;
    QString data_;
    QString name_;
    std::shared_ptr<platform::Sandbox> sandbox_;
    std::shared_ptr<platform::PhotoLibrary> library_;
    platform::Registry registry_; // last: its managers end first
};

/// No later request carried a raw CR/LF, quote or space in its target or the injected cookie in a header, and
/// no file landed outside the data folder.
void expectNothingCarriedOrWrittenOutside(testsupport::ServiceFixture& service, const Phone& phone)
{
    for (const auto& entry : service.journal().entries()) {
        EXPECT_EQ(entry.target.find_first_of("\r\n\" "), std::string::npos) << entry.target;
        for (const auto& [name, value] : entry.headers) {
            EXPECT_EQ(value.find("stolen"), std::string::npos) << name;
        }
    }
    EXPECT_EQ(phone.filesOutsideTheDataFolder(), QStringList());
}

TEST(HostileReplies, BrokenOrHostileCreationRepliesMakeNoFalseSuccessAndWriteNothingOutside)
{
    testsupport::ServiceFixture service;
    devservice::cloud::cloudOf(service.service())->waitForSeed();
    int number = 0;
    for (const char* path : Paths) {
        for (const Body& body : Bodies) {
            SCOPED_TRACE(std::string(path) + " answered with " + body.what);
            service.faults().clear();
            const std::size_t createsBefore = service.journal().count("/reelix/create");
            auto phone = std::make_unique<Phone>(service, number++);
            ASSERT_TRUE(phone->logIn());
            const bool state = std::string(path) == "/reelix/info";
            const bool list = std::string(path) == "/reelix/list";
            const bool aboutTheVideo = state || list;
            std::string videoId;
            phone->produce();
            if (aboutTheVideo) {
                // The video is made; then its state comes back broken.
                phone->runFor(120s, [&] {
                    auto task = phone->task();
                    return task && task->videoStatus == VideoStatus::Producing;
                });
                auto task = phone->task();
                ASSERT_TRUE(task && task->videoStatus == VideoStatus::Producing);
                videoId = task->videoID.toStdString();
                service.journal().clear();
                service.faults().add({.path = path, .times = devservice::Fault::Always, .text = body.text(videoId)});
                if (list) {
                    Phone::manage().getNotPublishFromNetwork(); // as the own page's refresh does
                }
                phone->runFor(list ? 30s : 200s); // the state is asked for seven times
            } else {
                service.faults().add({.path = path, .times = devservice::Fault::Always, .text = body.text({})});
                phone->runFor(200s, [&] { // every retry, and the network probe that follows them
                    auto task = phone->task();
                    return !task || isFailed(task->videoStatus);
                });
            }

            auto task = phone->task();
            ASSERT_TRUE(task) << "the task is lost";
            const bool hostile = std::string(body.what) == "hostile ids and names";
            if (aboutTheVideo) {
                EXPECT_EQ(task->videoID.toStdString(), videoId);
                if (state && !hostile) {
                    EXPECT_EQ(task->videoStatus, VideoStatus::Producing) << "a broken state reply changed the task";
                }
            } else if (std::string(path) != "/reelix/create") {
                EXPECT_EQ(service.journal().count("/reelix/create"), createsBefore)
                    << "a video was asked for without its photos";
                EXPECT_NE(task->videoStatus, VideoStatus::Producing);
            } else if (!hostile) {
                EXPECT_NE(task->videoStatus, VideoStatus::Producing) << "a broken create reply counted as a video";
            }
            expectNothingCarriedOrWrittenOutside(service, *phone);
            EXPECT_EQ(phone->cachedNonVideos(), QStringList());
            phone.reset();
        }
    }
    service.faults().clear();
    devservice::cloud::cloudOf(service.service())->waitForRenders();
}

/// The answer a callback got, once it came.
struct Answer {
    std::shared_ptr<HttpCallBack> callback = std::make_shared<HttpCallBack>();
    std::optional<RequestResult> result;
    Answer()
    {
        callback->setDoneBlock([this](const RequestResult& reply, RequestTag) { result = reply; });
    }
};

/// The body with the service's address in its links.
std::string bodyFor(const Body& body, const std::string& id, const QString& base)
{
    std::string text = body.text(id);
    const std::string placeholder = "http://service";
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), base.toStdString());
    }
    return text;
}

/// Each road step fetches its reply through the manager its screen calls, once as it comes and once broken; it
/// fails the case where the broken reply was taken as good content, or lost what was kept.
struct RoadStep {
    const char* path;
    const char* what;
    void (*run)(testsupport::ServiceFixture& service, Phone& phone, const Body& body, bool hostile);
};

std::optional<std::vector<QString>> hotFirstPage(Phone& phone, bool* failed = nullptr)
{
    HotDataStore store;
    std::optional<std::vector<QString>> ids;
    bool done = false;
    store.setSuccessBlock([&](const BaseDataStore::Videos& videos, RequestTag, bool) {
        ids.emplace();
        for (const auto& video : videos) {
            ids->push_back(video->videoID);
        }
        done = true;
    });
    store.setFailureBlock([&](const RequestResult&, RequestTag, bool) { done = true; });
    store.refreshDataIsFirstPage(true);
    phone.runFor(60s, [&] { return done; });
    if (failed) {
        *failed = done && !ids;
    }
    return ids;
}

std::vector<QString> keptHotIds()
{
    std::vector<QString> ids;
    for (const auto& video : CacheManager::getHotList().value_or(CacheManager::VideoList{})) {
        ids.push_back(video->videoID);
    }
    return ids;
}

const RoadStep RoadSteps[] = {
    {"/reelix/hotlist", "the hot feed's first page",
     // Hostile ids are not the service's: that page is as broken as the others.
     [](testsupport::ServiceFixture& service, Phone& phone, const Body& body, bool) {
         const auto good = hotFirstPage(phone);
         ASSERT_TRUE(good && !good->empty()) << "no hot feed to break";
         ASSERT_EQ(keptHotIds(), *good);
         service.journal().clear();
         service.faults().add({.path = "/reelix/hotlist",
                               .times = devservice::Fault::Always,
                               .text = bodyFor(body, {}, service.baseUrl())});
         bool failed = false;
         (void)hotFirstPage(phone, &failed);
         EXPECT_TRUE(failed) << "a broken page was shown as the feed";
         EXPECT_EQ(keptHotIds(), *good) << "a broken page replaced the kept feed";
     }},
    {"/reelix/info", "a feed video's state",
     [](testsupport::ServiceFixture& service, Phone& phone, const Body& body, bool hostile) {
         const auto feed = hotFirstPage(phone);
         ASSERT_TRUE(feed && !feed->empty());
         const QString id = feed->front();
         service.faults().add({.path = "/reelix/info",
                               .times = devservice::Fault::Always,
                               .text = bodyFor(body, id.toStdString(), service.baseUrl())});
         Answer info;
         VideoOperationManager::sharedVideoOperationManager().videoInfoWithVideoId(id, info.callback);
         phone.runFor(30s, [&] { return info.result.has_value(); });
         ASSERT_TRUE(info.result.has_value()) << "no answer";
         const auto model = info.result->model<VideoInfoModel>();
         if (!hostile) {
             EXPECT_FALSE(model && model->video()) << "a broken state reply was taken as the video";
         }
     }},
    {"/api/cfginvoke", "the theme and music catalogues",
     [](testsupport::ServiceFixture& service, Phone& phone, const Body& body, bool hostile) {
         auto& themes = ThemePickerManage::sharedThemePickerManage();
         auto& musics = MusicPickerManage::sharedMusicPickerManage();
         auto themeIds = [&] {
             QStringList ids;
             for (const auto& theme : themes.getThemeList()) {
                 ids.append(theme->themeID);
             }
             return ids;
         };
         auto musicIds = [&] {
             QStringList ids;
             for (const auto& music : musics.getMusicList()) {
                 ids.append(music->musicID);
             }
             return ids;
         };
         // The catalogues as the service has them, then asked for again from the start, broken.
         for (int round = 0; round < 2; ++round) {
             if (round == 1) {
                 service.journal().clear();
                 service.faults().add({.path = "/api/cfginvoke",
                                       .times = devservice::Fault::Always,
                                       .text = bodyFor(body, {}, service.baseUrl())});
             }
             const QStringList themesBefore = themeIds();
             const QStringList musicsBefore = musicIds();
             themes.resetThemeVersion();
             musics.resetMusicVersion();
             std::optional<ThemePickerManage::Result> themeResult;
             std::optional<MusicPickerManage::Result> musicResult;
             auto themeWait =
                 themes.queryThemeDiffWithCallBack([&](const auto& result, RequestTag) { themeResult = result; });
             phone.runFor(30s, [&] { return themeResult.has_value(); });
             auto musicWait =
                 musics.queryMusicDiffWithCallBack([&](const auto& result, RequestTag) { musicResult = result; });
             phone.runFor(30s, [&] { return musicResult.has_value(); });
             if (round == 0) {
                 ASSERT_TRUE(themeResult && themeResult->list && !themeResult->list->empty());
                 ASSERT_TRUE(musicResult && musicResult->list && !musicResult->list->empty());
                 continue;
             }
             if (!hostile) {
                 EXPECT_FALSE(themeResult && themeResult->list) << "a broken catalogue came as themes";
                 EXPECT_FALSE(musicResult && musicResult->list) << "a broken catalogue came as music";
                 EXPECT_EQ(themeIds(), themesBefore) << "a broken catalogue replaced the kept themes";
                 EXPECT_EQ(musicIds(), musicsBefore) << "a broken catalogue replaced the kept music";
                 continue;
             }
             // The pickers fetch what they preview; a hostile name stays out of the file's path.
             QStringList links;
             for (const auto& theme : themes.getThemeList()) {
                 links.append(theme->videoUrl);
             }
             for (const auto& music : musics.getMusicList()) {
                 links.append(music->url);
             }
             ASSERT_EQ(links.size(), 2);
             for (const QString& link : links) { // one preview at a time, as the pickers play them
                 CacheManager::sharedCacheManager().downVideoFromUrl(link);
                 const auto fetched = [&] {
                     const auto path = CacheManager::localUrlCachePath(link);
                     return path && QFileInfo(*path).size() > 0;
                 };
                 phone.runFor(30s, fetched);
                 EXPECT_TRUE(fetched()) << "not fetched: " << link.toStdString();
             }
         }
     }},
    {"/reelix/publish", "publishing a produced video",
     [](testsupport::ServiceFixture& service, Phone& phone, const Body& body, bool hostile) {
         auto task = std::make_shared<VideoModel>();
         task->videoID = QStringLiteral("9000001");
         task->videoStatus = VideoStatus::Produced;
         service.faults().add({.path = "/reelix/publish",
                               .times = devservice::Fault::Always,
                               .text = bodyFor(body, {}, service.baseUrl())});
         Answer publish;
         VideoPublishManage::sharedVideoPublishManage().videoPublishWithVideoModel(
             task, QStringLiteral("海边"), {QStringLiteral("旅行")}, publish.callback);
         phone.runFor(30s, [&] { return publish.result.has_value(); });
         ASSERT_TRUE(publish.result.has_value()) << "no answer";
         const auto reply = publish.result->model<BaseRequestModel>();
         const bool success = reply && reply->errorCode() == 0;
         // The publish reply is its errno alone, and an errno given as text is read as its number.
         if (!hostile && std::string(body.what) != "wrong types") {
             EXPECT_FALSE(success) << "a broken publish reply counted as published";
             EXPECT_NE(task->videoStatus, VideoStatus::Published);
         }
     }},
    {"/api/user/getinfo", "the user's own info after the login",
     [](testsupport::ServiceFixture& service, Phone& phone, const Body& body, bool hostile) {
         auto& account = JXAccountManage::sharedJXAccountManage();
         ASSERT_TRUE(testsupport::waitUntil([] { return JXUser::userUK().has_value(); }));
         const auto uk = JXUser::userUK();
         const auto nickName = JXUser::nickName();
         service.journal().clear();
         for (const char* path : {"/api/user/getinfo", "/passport/api/userinfo", "/passport/api/portrait"}) {
             service.faults().add(
                 {.path = path, .times = devservice::Fault::Always, .text = bodyFor(body, {}, service.baseUrl())});
         }
         bool refreshed = false;
         account.handleRefreshSelfInfo([&] { refreshed = true; });
         account.checkPassportUserInfo();
         account.getPortraitImage({}, true); // as every login and return to the app does
         phone.runFor(30s, [&] { return refreshed; });
         ASSERT_TRUE(refreshed);
         EXPECT_TRUE(JXUser::isLogin()) << "a broken reply ended the login";
         if (!hostile) {
             EXPECT_EQ(JXUser::userUK(), uk) << "a broken reply changed the user";
             EXPECT_EQ(JXUser::nickName(), nickName);
             return;
         }
         // The own page then asks for the user's videos by that key.
         Answer list;
         VideoListManager::sharedVideoListManager().videoListWithQueryUK(JXUser::userUK().value_or(QString()), 0, 0, 30,
                                                                         list.callback);
         phone.runFor(30s, [&] { return list.result.has_value(); });
         EXPECT_TRUE(list.result.has_value());
     }},
};

TEST(HostileReplies, BrokenOrHostileFeedCatalogueAndPublishRepliesMakeNoFalseSuccessAndWriteNothingOutside)
{
    testsupport::ServiceFixture service;
    devservice::cloud::startStarterContent(service.service()); // the hot feed, and the themes' preview files
    devservice::cloud::waitForStarterContent(service.service());
    int number = 100;
    for (const RoadStep& step : RoadSteps) {
        for (const Body& body : Bodies) {
            SCOPED_TRACE(std::string(step.what) + " (" + step.path + ") answered with " + body.what);
            service.faults().clear();
            service.journal().clear();
            auto phone = std::make_unique<Phone>(service, number++);
            ASSERT_TRUE(phone->logIn());
            step.run(service, *phone, body, std::string(body.what) == "hostile ids and names");
            expectNothingCarriedOrWrittenOutside(service, *phone);
            phone.reset();
        }
    }
    service.faults().clear();
}

} // namespace
