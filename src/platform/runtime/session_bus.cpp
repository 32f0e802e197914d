#include "platform/runtime/session_bus.h"

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr const char* BusAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
/// The library's own default without its launcher: the bus at $XDG_RUNTIME_DIR/bus, when it is there.
constexpr const char* PerUserBusOnly = "unix:runtime=yes";

} // namespace

void neverLaunchASessionBus()
{
    if (!sessionBusAddressGiven()) {
        ::setenv(BusAddressVariable, PerUserBusOnly, 1);
    }
}

bool sessionBusAddressGiven()
{
    const char* address = std::getenv(BusAddressVariable);
    return address != nullptr && *address != '\0' && std::strcmp(address, PerUserBusOnly) != 0;
}

} // namespace platform
