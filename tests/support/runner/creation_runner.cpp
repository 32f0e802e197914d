// reelix-creation-runner: the app's creation without its screens, as a process that a test may kill at any
// request. It launches as the app does, through the application's launch (the stored login, then the launch notice
// queued on the main queue, which resumes unfinished tasks once the launch has ended); with --create it logs in as
// the login page would and hands the whole album to the creation manager, as "produce" does.
// It ends with status 0 once no task is uploading and one has reached the service.
//
//   reelix-creation-runner --service URL --data FOLDER --photos FOLDER [--create NAME]
#include "core/account/jx_account_manage.h"
#include "core/account/jx_user.h"
#include "core/creation/video_create_manage.h"
#include "core/data/video_creation_file_model.h"
#include "core/transfer/assets_library_manage.h"
#include "core/transfer/file_upload_down_engine.h"

#include "platform/device/application.h"
#include "platform/device/device_profile.h"
#include "platform/device/photo_library.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"
#include "platform/storage/sandbox.h"
#include "support/login/login_page.h"
#include "support/runner/creation_steps.h"
#include "support/wait.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr std::chrono::milliseconds FinishLimit{60000};
const char* const LaunchedNotification = "ZQApplicationLaunchedNotification";

struct Options {
    QString service;
    QString data;
    QString photos;
    QString createAs; // empty: resume only
};

std::optional<Options> parse(const QStringList& arguments)
{
    Options options;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const QString& name = arguments[i];
        const QString& value = arguments[i + 1];
        if (name == QLatin1String("--service")) {
            options.service = value;
        } else if (name == QLatin1String("--data")) {
            options.data = value;
        } else if (name == QLatin1String("--photos")) {
            options.photos = value;
        } else if (name == QLatin1String("--create")) {
            options.createAs = value;
        } else {
            return std::nullopt;
        }
    }
    if (options.service.isEmpty() || options.data.isEmpty() || options.photos.isEmpty()) {
        return std::nullopt;
    }
    return options;
}

int fail(const char* what)
{
    std::fprintf(stderr, "reelix-creation-runner: %s\n", what);
    return 2;
}

/// The app's launch as far as creation goes, in its order: the creation manager observes, the stored login is
/// taken up, and the launch notice is queued on the main queue, as the coordinator queues it.
class CreationLaunch : public platform::ApplicationDelegate {
public:
    bool didFinishLaunching(const platform::LaunchOptions&) override
    {
        VideoCreateManage::sharedVideoCreateManage().addNotification();
        auto& account = JXAccountManage::sharedJXAccountManage();
        account.handleApplicationLaunched({});
        account.addNotification();
        platform::mainQueue().async([] {
            platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(LaunchedNotification), QVariant());
        });
        return true;
    }
};

bool finished(VideoCreateManage& manage)
{
    return !manage.isHasActiveTask() &&
           manage.getVideoArrayByStatusArray({VideoStatus::New, VideoStatus::Uploading}).empty() &&
           !manage.getVideoArrayByStatusArray({VideoStatus::Producing, VideoStatus::Produced}).empty();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const auto options = parse(QCoreApplication::arguments());
    if (!options) {
        return fail("usage: --service URL --data FOLDER --photos FOLDER [--create NAME]");
    }
    qputenv("REELIX_KEYCHAIN", "file");
    platform::Registry registry;
    auto sandbox = platform::Sandbox::open(options->data);
    if (!sandbox) {
        return fail("the data folder does not open");
    }
    platform::Sandbox::setCurrent(sandbox.value());
    if (!platform::Deployment::shared().setServiceBase(options->service)) {
        return fail("the service base is not usable");
    }
    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
    auto profile = platform::DeviceProfile::load(platform::DeviceIdiom::Phone, sandbox.value()->root());
    if (!profile) {
        return fail("no device profile");
    }
    platform::DeviceProfile::setCurrent(profile.value());
    auto library = std::make_shared<platform::PhotoLibrary>(options->photos);
    ALAssetsLibraryManage::useLibrary(library);

    CreationLaunch delegate;
    platform::Application app(delegate);
    app.launch();
    auto& manage = VideoCreateManage::sharedVideoCreateManage();

    if (!options->createAs.isEmpty()) {
        const QString loginPage =
            platform::Deployment::shared().host(QStringLiteral("passport")) + QStringLiteral("/passport/login");
        if (!testsupport::logInThroughTheLoginPage(loginPage, options->createAs) ||
            !testsupport::waitUntil([] { return JXUser::isLogin(); })) {
            return fail("the login failed");
        }
        auto task = std::make_shared<VideoModel>();
        task->themeID = QStringLiteral("2");
        task->musicID = QStringLiteral("3");
        task->setLocalImagesArray(testsupport::albumAssets(*library));
        manage.createVideo(task);
    }

    if (!testsupport::waitUntil([&] { return finished(manage); }, FinishLimit)) {
        QStringList states;
        for (const auto& task : manage.getVideoArrayByStatusArray(testsupport::AllTaskStatuses)) {
            states.append(QStringLiteral("%1 %2").arg(task->videoID).arg(int(task->videoStatus)));
        }
        const QString said = QStringLiteral("the task did not reach the service (logged in: %1; tasks: %2)")
                                 .arg(JXUser::isLogin() ? QStringLiteral("yes") : QStringLiteral("no"),
                                      states.join(QStringLiteral(", ")));
        return fail(said.toLocal8Bit().constData());
    }
    manage.engine().waitForBookkeeping();
    return 0;
}
