#include "support/app_world.h"

#include "platform/net/http_client.h"
#include "platform/storage/deployment.h"
#include "platform/storage/sandbox.h"

#include <gtest/gtest.h>

namespace testsupport {

AppWorld::AppWorld()
{
    auto opened = platform::Sandbox::open(data.path());
    if (!opened) {
        ADD_FAILURE() << "the test's data folder did not open: " << opened.error().message.toStdString();
        return;
    }
    sandbox_ = opened.value();
    platform::Sandbox::setCurrent(sandbox_);
    if (auto pointed = platform::Deployment::shared().setServiceBase(service.baseUrl(), service.tlsBaseUrl());
        !pointed) {
        ADD_FAILURE() << "the service hosts were not pointed at the test's service";
    }
    platform::HttpClient::shared().setExtraCaFile(service.certificateFile());
}

AppWorld::~AppWorld() = default;

} // namespace testsupport
