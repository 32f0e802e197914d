// The main road's creation replies given as an HTML page, as cut JSON, with wrong types, empty, and with hostile
// ids and names: nothing crashes, nothing counts as done that the service did not do, nothing lands outside the
// data folder.
#include "core/account/jx_account_manage.h"
#include "core/account/jx_user.h"
#include "core/creation/video_create_manage.h"
#include "core/data/video_creation_file_model.h"
#include "core/transfer/assets_library_manage.h"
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
                id + R"(","status":"6"},"request_id":"x"})";
     }},
    {"empty", [](const std::string&) { return std::string(); }},
    {"hostile ids and names",
     [](const std::string& id) {
         const std::string hostile = "\"" + Escape + R"(\"' OR 1=1 --\r\nSet-Cookie: DOVEZ=stolen)" + "\"";
         return R"({"errno":0,"return_type":2,"block_list":[],"uploadid":)" + hostile + R"(,"fs_id":)" + hostile +
                R"(,"path":")" + Escape + R"(","md5":)" + hostile + R"(,"video_id":)" +
                (id.empty() ? hostile : "\"" + id + "\"") + R"(,"video_list":[{"video_id":")" + id + R"(","fs_id":)" +
                hostile + R"(,"md5":)" + hostile +
                R"(,"status":6,"thumbnail":"file:///etc/passwd",)"
                R"("cover_dlink":")" +
                Escape + R"(.jpg","nick_name":)" + hostile + R"(,"desc":)" + hostile + R"(,"img_fids":[)" + hostile +
                R"(]}]})";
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
            for (const auto& entry : service.journal().entries()) {
                EXPECT_EQ(entry.target.find_first_of("\r\n\" "), std::string::npos) << entry.target;
                for (const auto& [name, value] : entry.headers) {
                    EXPECT_EQ(value.find("stolen"), std::string::npos) << name;
                }
            }
            EXPECT_EQ(phone->filesOutsideTheDataFolder(), QStringList());
            EXPECT_EQ(phone->cachedNonVideos(), QStringList());
            phone.reset();
        }
    }
    service.faults().clear();
    devservice::cloud::cloudOf(service.service())->waitForRenders();
}

} // namespace
