#pragma once
/// Environment variables that a test changes, put back as the test found them however it ends.

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class KeptEnvironment {
public:
    explicit KeptEnvironment(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            kept_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~KeptEnvironment()
    {
        for (const auto& [name, value] : kept_) {
            set(name.c_str(), value);
        }
    }
    KeptEnvironment(const KeptEnvironment&) = delete;
    KeptEnvironment& operator=(const KeptEnvironment&) = delete;

    /// Sets `name` to `value`, or removes it for none.
    static void set(const char* name, const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

/// The session-bus variables, which the test mains set before any test runs.
inline KeptEnvironment keptSessionBus()
{
    return KeptEnvironment{"DBUS_SESSION_BUS_ADDRESS", "REELIX_SESSION_BUS_STAND_IN", "XDG_RUNTIME_DIR"};
}

} // namespace testsupport
