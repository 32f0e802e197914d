#include "platform/runtime/session_bus.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

constexpr const char* BusAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
/// The address that `neverLaunchASessionBus` put in place of none, so that this process and those it starts
/// tell the stand-in from an address of the user's (which may name the same socket).
constexpr const char* StandInVariable = "REELIX_SESSION_BUS_STAND_IN";
/// Where no per-user folder is set: a path that no bus listens on, so that a connection fails at once.
constexpr const char* NoBus = "unix:path=/dev/null";

/// A bus address value: bytes other than a few safe ones are written as %XX.
std::string escapedAddressValue(const char* text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string escaped;
    for (const char* at = text; *at != '\0'; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (std::isalnum(byte) != 0 || std::strchr("-_/.\\*", byte) != nullptr) {
            escaped += static_cast<char>(byte);
        } else {
            escaped += '%';
            escaped += Hex[byte >> 4];
            escaped += Hex[byte & 0x0f];
        }
    }
    return escaped;
}

std::string perUserBusAddress()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return NoBus;
    }
    return "unix:path=" + escapedAddressValue(runtime) + "/bus";
}

} // namespace

void neverLaunchASessionBus()
{
    if (sessionBusAddressGiven()) {
        return;
    }
    const char* address = std::getenv(BusAddressVariable);
    if (address != nullptr && *address != '\0') {
        return; // the stand-in, from the program that started this one
    }
    const std::string standIn = perUserBusAddress();
    ::setenv(BusAddressVariable, standIn.c_str(), 1);
    ::setenv(StandInVariable, standIn.c_str(), 1);
}

bool sessionBusAddressGiven()
{
    const char* address = std::getenv(BusAddressVariable);
    if (address == nullptr || *address == '\0') {
        return false;
    }
    const char* standIn = std::getenv(StandInVariable);
    return standIn == nullptr || std::strcmp(address, standIn) != 0;
}

} // namespace platform
