#pragma once
/// The world of one test: the local service, and a fresh registry whose current sandbox is a temporary data
/// folder and whose service hosts all point at that service.
///
/// Keep one as a test fixture member, after any ManualClock:
///     platform::ManualClock clock;
///     testsupport::AppWorld world;
/// Members end in reverse order: the registry's managers first, then the data folder, then the service.

#include "support/sandbox.h"
#include "support/service_fixture.h"

#include "platform/runtime/registry.h"

#include <memory>

namespace platform {
class Sandbox;
}

namespace testsupport {

class AppWorld {
public:
    AppWorld();
    ~AppWorld();
    AppWorld(const AppWorld&) = delete;
    AppWorld& operator=(const AppWorld&) = delete;

    ServiceFixture service;
    TemporaryFolder data;
    platform::Registry registry;

    platform::Sandbox& sandbox() { return *sandbox_; }

private:
    std::shared_ptr<platform::Sandbox> sandbox_;
};

} // namespace testsupport
