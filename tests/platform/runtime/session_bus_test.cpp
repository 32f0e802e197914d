// What stands in for no session bus address, and which address counts as one of the user's.
#include "platform/runtime/session_bus.h"

#include "support/kept_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using testsupport::KeptEnvironment;

constexpr const char* Address = "DBUS_SESSION_BUS_ADDRESS";
constexpr const char* StandIn = "REELIX_SESSION_BUS_STAND_IN";
constexpr const char* Runtime = "XDG_RUNTIME_DIR";

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "(none)";
}

TEST(SessionBus, NoAddressBecomesThePerUserBusOrNoneAndAnAddressOfTheUsersStaysAsItIs)
{
    const auto kept = testsupport::keptSessionBus();
    struct Case {
        const char* what;
        std::optional<std::string> address;
        std::optional<std::string> standIn;
        std::optional<std::string> runtime;
        bool givenBefore;
        std::string addressAfter;
    };
    const Case cases[] = {
        {"no address", std::nullopt, std::nullopt, "/run/user/1000", false, "unix:path=/run/user/1000/bus"},
        {"an empty address", "", std::nullopt, "/run/user/1000", false, "unix:path=/run/user/1000/bus"},
        {"no per-user folder", std::nullopt, std::nullopt, std::nullopt, false, "unix:path=/dev/null"},
        {"a folder to escape", std::nullopt, std::nullopt, "/tmp/a b;c", false, "unix:path=/tmp/a%20b%3bc/bus"},
        {"the user's own address", "unix:path=/run/user/1000/bus", std::nullopt, "/run/user/1000", true,
         "unix:path=/run/user/1000/bus"},
        {"the stand-in inherited", "unix:path=/run/user/1000/bus", "unix:path=/run/user/1000/bus", "/elsewhere", false,
         "unix:path=/run/user/1000/bus"},
        {"an address set over an inherited stand-in", "unix:abstract=/tmp/dbus-x,guid=0f",
         "unix:path=/run/user/1000/bus", "/run/user/1000", true, "unix:abstract=/tmp/dbus-x,guid=0f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeptEnvironment::set(Address, c.address);
        KeptEnvironment::set(StandIn, c.standIn);
        KeptEnvironment::set(Runtime, c.runtime);
        EXPECT_EQ(platform::sessionBusAddressGiven(), c.givenBefore);
        platform::neverLaunchASessionBus();
        EXPECT_EQ(variable(Address), c.addressAfter);
        EXPECT_EQ(platform::sessionBusAddressGiven(), c.givenBefore);
        platform::neverLaunchASessionBus(); // a second call changes nothing
        EXPECT_EQ(variable(Address), c.addressAfter);
    }
}

} // namespace
