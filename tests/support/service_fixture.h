#pragma once
/// The local service for a test: in this process, on free loopback ports, with its data in a temporary folder.
///
/// Keep one as a member of a test fixture, declared before the Registry (whose HttpClient then closes its
/// kept-alive connections first, so that the service stops at once) and after any ManualClock:
///     testsupport::ServiceFixture service;
///     service.router().add(devservice::ServiceGroup::CloudApi, "GET", "/hello", handler);
///     service.faults().add({.path = "/hello", .status = 500});
///     ... request service.url("/hello") ..., then read service.journal().entries("/hello").

#include "sandbox.h"

#include "devservice/core/service.h"

#include <QString>

#include <memory>

namespace testsupport {

class ServiceFixture {
public:
    ServiceFixture(); // a start that fails is a test failure
    ~ServiceFixture();
    ServiceFixture(const ServiceFixture&) = delete;
    ServiceFixture& operator=(const ServiceFixture&) = delete;

    devservice::Service& service() { return *service_; }
    devservice::Router& router() { return service_->router(); }
    devservice::Journal& journal() { return service_->journal(); }
    devservice::Faults& faults() { return service_->faults(); }

    QString baseUrl() const;    // http://127.0.0.1:PORT
    QString tlsBaseUrl() const; // https://127.0.0.1:PORT
    QString url(const QString& path) const { return baseUrl() + path; }
    QString tlsUrl(const QString& path) const { return tlsBaseUrl() + path; }
    /// The certificate of the HTTPS port, for HttpClient::setExtraCaFile.
    QString certificateFile() const;
    QString dataFolder() const { return folder_.path(); }

    /// Stops the service and starts it again on the same data folder (its ports may change).
    void restart();

private:
    void start();

    TemporaryFolder folder_;
    std::unique_ptr<devservice::Service> service_;
};

} // namespace testsupport
