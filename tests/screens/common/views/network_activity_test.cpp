// The status bar's spinner while the app's requests read.
#include "core/service/account_requests.h"
#include "core/service/http_facade.h"

#include "devservice/core/faults.h"
#include "platform/ui/screen.h"
#include "platform/ui/status_bar.h"
#include "support/app_world.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class NetworkActivity : public ::testing::Test {
protected:
    testsupport::AppWorld world;
    testsupport::UiDriver driver;
};

} // namespace

TEST_F(NetworkActivity, TheStatusBarSpinsWhileARequestReadsUnlessTheRequestHidesIt)
{
    ui::StatusBar& bar = ui::Screen::main()->statusBar();
    world.service.faults().add({.path = "/api/version/getlatestversion", .times = 2, .stallAt = 0});
    int answered = 0;
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([&](const RequestResult&, RequestTag) { ++answered; });

    auto quiet = BaseRequest::create<VersionRequest>();
    quiet->setNeedHiddenIndicator(true);
    HTTPFacade::sendRequest(quiet, callback);
    WAIT_UNTIL(world.service.faults().stalledCount() == 1);
    testsupport::processEvents();
    EXPECT_FALSE(bar.isNetworkActivityIndicatorVisible());

    HTTPFacade::getVersion(callback);
    WAIT_UNTIL(bar.isNetworkActivityIndicatorVisible());
    driver.screenshot(QStringLiteral("status-bar-network-activity"));
    world.service.faults().resumeStalled();
    WAIT_UNTIL(answered == 2);
    WAIT_UNTIL(!bar.isNetworkActivityIndicatorVisible());
}
