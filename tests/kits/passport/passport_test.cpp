#include "kits/passport/toka_login_service.h"
#include "kits/passport/toka_login_view_controller.h"
#include "kits/passport/toka_main_manager.h"
#include "kits/passport/toka_uid_manager.h"

#include "platform/net/http_client.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"
#include "platform/storage/sandbox.h"
#include "platform/ui/view.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/small_disk.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

using namespace passport;

namespace {

struct Recorder final : TokaMainManagerDelegate {
    QStringList calls;
    void tokaManagerDidLoginSucceed(TokaMainManager&, const TokaLoginModel& l) override { calls << "login:" + l.uid; }
    void tokaManagerDidLoginFail(TokaMainManager&, const TokaLoginModel&) override { calls << "fail"; }
    void tokaManagerDidFillUnameSucceed(TokaMainManager&, const TokaLoginModel&) override { calls << "fill"; }
    void tokaManagerDidRegistVerified(TokaMainManager&, const TokaLoginModel&) override { calls << "verified"; }
    void tokaManagerDidOauthLoginSucceed(TokaMainManager&, const TokaLoginModel& l) override
    {
        calls << "oauth:" + l.oauthType;
    }
    void tokaManagerDidLogOut(TokaMainManager&, const TokaLoginModel& l) override { calls << "logout:" + l.uid; }
};

/// While it lives, no file of this process grows past `bytes`: a disk that fills up between two writes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the process
        getrlimit(RLIMIT_FSIZE, &before_);
        rlimit limited = before_;
        limited.rlim_cur = static_cast<rlim_t>(bytes);
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
};

class World {
public:
    World(std::shared_ptr<platform::Sandbox> sandbox, testsupport::ServiceFixture& service)
    {
        qputenv("REELIX_KEYCHAIN", "file");
        platform::Sandbox::setCurrent(std::move(sandbox));
        (void)platform::Deployment::shared().setServiceBase(QUrl(service.baseUrl()));
    }

private:
    platform::Registry registry_;
};

class Passport : public ::testing::Test {
protected:
    Passport()
    {
        sandbox = platform::Sandbox::open(data.path()).value();
        restart();
    }
    ~Passport() override { world.reset(); }

    void restart()
    {
        world.reset();
        world = std::make_unique<World>(sandbox, service);
        TokaMainManager::sharedManager().setDelegate(&recorder);
    }

    QUrl page() const { return QUrl(service.url(QStringLiteral("/passport/login"))); }

    testsupport::ServiceFixture service;
    testsupport::TemporaryFolder data;
    std::shared_ptr<platform::Sandbox> sandbox;
    std::unique_ptr<World> world;
    Recorder recorder;
};

} // namespace

TEST_F(Passport, TheModelRoundTripsAndTheDeviceIdIsKept)
{
    TokaLoginModel login;
    login.uid = QStringLiteral("7");
    login.dovez = QStringLiteral("token");
    login.oauthType = QStringLiteral("15");
    login.os_headImgURLString = QStringLiteral("http://127.0.0.1/a.jpg");
    EXPECT_EQ(TokaLoginModel::fromDictionary(login.toDictionary()).toDictionary(), login.toDictionary());
    EXPECT_EQ(TokaLoginModel::fromDictionary({{QStringLiteral("uid"), 42}}).uid, QStringLiteral("42"));

    const QString id = TokaUIDManager::readUIDValue();
    EXPECT_EQ(id.size(), 32);
    restart();
    EXPECT_EQ(TokaUIDManager::readUIDValue(), id);
}

TEST_F(Passport, ADeviceIdThatCannotBeStoredSaysSoOnceAndTheNextLaunchWithRoomKeepsOne)
{
    struct Case {
        const char* name;
        bool noFileToSpare; // then not even the id's folder can be made
    };
    for (const Case& item : {Case{"no room", false}, Case{"no file to spare", true}}) {
        SCOPED_TRACE(item.name);
        testsupport::TemporaryFolder mountPoint;
        testsupport::SmallDisk disk(mountPoint.path(), 4, 64);
        ASSERT_TRUE(disk.failure().isEmpty()) << "no small disk here: " << disk.failure().toStdString();
        sandbox = platform::Sandbox::open(disk.view()).value();
        restart();
        const QString folder = sandbox->library() + QStringLiteral("/toka");
        ASSERT_TRUE(disk.fill());
        if (item.noFileToSpare) {
            ASSERT_TRUE(disk.fillFiles());
        }
        QStringList warnings;
        const auto keepWarnings = [&] {
            platform::setLogSink([&](platform::LogLevel level, const char* category, const QString& message) {
                if (level >= platform::LogLevel::Warning) {
                    warnings.append(QString::fromLatin1(category) + QStringLiteral(": ") + message);
                }
            });
        };
        keepWarnings();
        const QString unkept = TokaUIDManager::readUIDValue();
        platform::setLogSink({});
        EXPECT_EQ(unkept.size(), 32) << "the launch on a full disk still has an id";
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/uid.dat")));
        ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
        const QString& warning = warnings.first();
        EXPECT_TRUE(warning.startsWith(QStringLiteral("passport: the device id could not be stored: ")))
            << warning.toStdString();
        EXPECT_TRUE(warning.contains(item.noFileToSpare ? folder : folder + QStringLiteral("/uid.dat")))
            << warning.toStdString();
        EXPECT_TRUE(warning.endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << warning.toStdString();

        // With room again, the next launch makes the id that the launches after it keep.
        disk.empty();
        warnings.clear();
        keepWarnings();
        restart();
        const QString made = TokaUIDManager::readUIDValue();
        restart();
        EXPECT_EQ(TokaUIDManager::readUIDValue(), made);
        platform::setLogSink({});
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
        world.reset();
        sandbox.reset(); // the disk goes with this round
    }
}

TEST_F(Passport, OptionsComeFromTheFixedTable)
{
    auto& manager = TokaMainManager::sharedManager();
    manager.clearLoginOptions();
    for (int index : {0, 3, 6, 99, -1}) {
        manager.addLoginOption(index);
    }
    EXPECT_EQ(manager.loginOptions(), (QStringList{"tsina", "qzone", "renren"}));
}

TEST_F(Passport, ALoginFromTheLoginHostIsStoredKeptAndLoggedOut)
{
    const QUrl result(QStringLiteral("toka://login?uid=5&dovez=abc&stoken=s1&ptoken=p1&uname=eve&oauthType=2"));
    TokaLoginViewController screen;
    EXPECT_FALSE(screen.takeResult(result, QUrl(QStringLiteral("https://127.0.0.1:1/passport/login"))));
    EXPECT_TRUE(recorder.calls.isEmpty());
    ASSERT_TRUE(screen.takeResult(result, page()));
    EXPECT_EQ(recorder.calls, QStringList{"oauth:2"});

    restart();
    auto stored = TokaMainManager::sharedManager().currentLoginModel();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->uname, QStringLiteral("eve"));
    EXPECT_TRUE(TokaMainManager::sharedManager().reloginData(QStringLiteral("5")).has_value());

    auto& service = TokaMainManager::sharedManager().loginService();
    EXPECT_FALSE(service.logout(nullptr));
    EXPECT_TRUE(service.logout(&*stored));
    EXPECT_EQ(recorder.calls.last(), QStringLiteral("logout:5"));
    EXPECT_FALSE(TokaMainManager::sharedManager().currentLoginModel());
    EXPECT_FALSE(service.reloginWithUid(QStringLiteral("5"), {}, {}));
}

TEST_F(Passport, ALoginThatCannotBeKeptIsNoLoginThePageSaysSoAndTheLogNamesTheCause)
{
    // Something in the keychain folder's place: the login cannot be stored.
    const QString folder = sandbox->library() + QStringLiteral("/Keychain");
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList errors;
    platform::setLogSink([&](platform::LogLevel level, const char*, const QString& message) {
        if (level == platform::LogLevel::Error) {
            errors.append(message);
        }
    });
    testsupport::UiDriver driver;
    TokaLoginViewController screen;
    driver.window().setRootViewController(&screen);
    const QUrl result(QStringLiteral("toka://login?uid=5&dovez=abc&stoken=s1&ptoken=p1&uname=eve"));
    EXPECT_TRUE(screen.takeResult(result, page()));
    platform::setLogSink({});
    EXPECT_EQ(recorder.calls, QStringList{"fail"});
    EXPECT_FALSE(TokaMainManager::sharedManager().currentLoginModel());
    EXPECT_FALSE(screen.failView()->isHidden());
    EXPECT_NE(driver.findByText(QStringLiteral("网络连接失败，点击屏幕重试")), nullptr);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.first().contains(folder + QStringLiteral(" is not a folder"))) << errors.first().toStdString();
    EXPECT_FALSE(errors.first().contains(QStringLiteral("No such file"))) << errors.first().toStdString();
    driver.window().setRootViewController(nullptr);

    // With the folder free again, the next login is kept.
    QFile::remove(folder);
    recorder.calls.clear();
    TokaLoginViewController again;
    ASSERT_TRUE(again.takeResult(result, page()));
    EXPECT_EQ(recorder.calls, QStringList{"login:5"});
    restart();
    auto kept = TokaMainManager::sharedManager().currentLoginModel();
    ASSERT_TRUE(kept);

    // A disk that fills up between the re-login data and the current login: nothing of the refused login stays.
    const qint64 bothStored = QFileInfo(sandbox->library() + QStringLiteral("/Keychain/items.json")).size();
    ASSERT_TRUE(TokaMainManager::sharedManager().loginService().logout(&*kept));
    recorder.calls.clear();
    TokaLoginViewController third;
    {
        const FileSizeLimit full(bothStored - 1);
        EXPECT_TRUE(third.takeResult(result, page()));
    }
    EXPECT_EQ(recorder.calls, QStringList{"fail"});
    restart();
    EXPECT_FALSE(TokaMainManager::sharedManager().currentLoginModel());
    EXPECT_FALSE(TokaMainManager::sharedManager().reloginData(QStringLiteral("5")));
}

TEST_F(Passport, ErrorsArriveAsDictionaries)
{
    auto& service = TokaMainManager::sharedManager().loginService();
    auto failure = [&](auto&& call) {
        QVariantMap error;
        call([&](const QVariantMap& e) { error = e; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return !error.isEmpty(); }));
        return error;
    };
    // The service's own refusal: the reply itself, errno a number.
    auto refused = failure([&](auto done) { service.getUserInfo(QStringLiteral("unknown"), {}, done); });
    EXPECT_EQ(refused.value(QStringLiteral("errno")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(refused.value(QStringLiteral("errno")).toInt(), 400021);

    // A reply without errno is unreadable.
    (void)platform::Deployment::shared().setServiceBase(QUrl(service.serviceBase() + QStringLiteral("/nothing")));
    auto unreadable = failure([&](auto done) { service.getPortraitInfo(TokaLoginModel{}, {}, done); });
    EXPECT_EQ(unreadable.value(QStringLiteral("errno")).toInt(), TokaLoginService::UnreadableReply);

    // No connection: the transport's code as text.
    (void)platform::Deployment::shared().setServiceBase(QUrl(QStringLiteral("http://127.0.0.1:1")));
    auto transport = failure([&](auto done) { service.getUserInfo(QStringLiteral("t"), {}, done); });
    EXPECT_EQ(transport.value(QStringLiteral("errno")).typeId(), QMetaType::QString);
    EXPECT_FALSE(transport.value(QStringLiteral("errmsg")).toString().isEmpty());
}

// The login page over https: refused while its certificate is unknown, with the fail view instead of a blank page;
// a tap on it loads the page again, which shows once the HTTP client trusts the service's certificate.
TEST_F(Passport, ALoginPageThatCannotLoadShowsTheFailViewAndATapTriesAgain)
{
    testsupport::UiDriver driver;
    ASSERT_TRUE(platform::Deployment::shared().setServiceBase(QUrl(service.tlsBaseUrl())).ok());
    TokaLoginViewController screen;
    driver.window().setRootViewController(&screen);
    bool shown = false;
    screen.webView()->onFinish = [&, finished = screen.webView()->onFinish] {
        finished();
        shown = true;
    };
    WAIT_UNTIL(!screen.failView()->isHidden());
    EXPECT_NE(driver.findByText(QStringLiteral("网络连接失败，点击屏幕重试")), nullptr);
    EXPECT_FALSE(shown);

    platform::HttpClient::shared().setExtraCaFile(service.certificateFile());
    driver.tap(screen.failView());
    WAIT_UNTIL(shown);
    EXPECT_TRUE(screen.failView()->isHidden());
    EXPECT_EQ(screen.webView()->url().scheme(), QStringLiteral("https"));
    driver.window().setRootViewController(nullptr);
}
