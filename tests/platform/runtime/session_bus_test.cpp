// Which session bus address counts as one named, and what stands in for none.
#include "platform/runtime/session_bus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char* Variable = "DBUS_SESSION_BUS_ADDRESS";

/// Puts the address back as the test found it, however the test ends.
class KeptAddress {
public:
    KeptAddress()
    {
        if (const char* now = std::getenv(Variable)) {
            kept_ = now;
        }
    }
    ~KeptAddress() { set(kept_); }

    static void set(const std::optional<std::string>& address)
    {
        if (address) {
            ::setenv(Variable, address->c_str(), 1);
        } else {
            ::unsetenv(Variable);
        }
    }

private:
    std::optional<std::string> kept_;
};

TEST(SessionBus, NoAddressBecomesThePerUserBusAloneAndANamedOneStaysAsItIs)
{
    const KeptAddress kept;
    struct Case {
        std::optional<std::string> before;
        bool given;
        std::string after;
    };
    const Case cases[] = {
        {std::nullopt, false, "unix:runtime=yes"},
        {"", false, "unix:runtime=yes"},
        {"unix:runtime=yes", false, "unix:runtime=yes"},
        {"unix:path=/run/user/1000/bus", true, "unix:path=/run/user/1000/bus"},
        {"unix:abstract=/tmp/dbus-x,guid=0f", true, "unix:abstract=/tmp/dbus-x,guid=0f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.value_or("(none)"));
        KeptAddress::set(c.before);
        EXPECT_EQ(platform::sessionBusAddressGiven(), c.given);
        platform::neverLaunchASessionBus();
        ASSERT_NE(std::getenv(Variable), nullptr);
        EXPECT_EQ(std::string(std::getenv(Variable)), c.after);
        EXPECT_EQ(platform::sessionBusAddressGiven(), c.given);
    }
}

} // namespace
