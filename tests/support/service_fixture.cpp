#include "service_fixture.h"

#include "devservice/endpoints.h"

#include <gtest/gtest.h>

namespace testsupport {

ServiceFixture::ServiceFixture()
{
    start();
}

ServiceFixture::~ServiceFixture()
{
    service_->stop();
}

void ServiceFixture::start()
{
    devservice::Options options;
    options.dataDir = folder_.path().toStdString();
    service_ = std::make_unique<devservice::Service>(options);
    devservice::installEndpoints(*service_);
    const std::string failed = service_->start();
    if (!failed.empty()) {
        ADD_FAILURE() << "the local service did not start: " << failed;
    }
}

void ServiceFixture::restart()
{
    service_->stop();
    service_.reset();
    start();
}

QString ServiceFixture::baseUrl() const
{
    return QString::fromStdString(service_->baseUrl());
}

QString ServiceFixture::tlsBaseUrl() const
{
    return QString::fromStdString(service_->tlsBaseUrl());
}

QString ServiceFixture::certificateFile() const
{
    return QString::fromStdString(service_->certificateFile().string());
}

} // namespace testsupport
