#pragma once
/// Where each service registers its endpoints; unknown paths are answered 404 with a JSON error.

#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace devservice {

/// The remote services the app talks to; each groups its own endpoints.
enum class ServiceGroup : int {
    CloudApi = 0,
    Video = 1,
    Storage = 2,
    Login = 3,
    Social = 4,
    Statistics = 5,
    Push = 6,
    Feedback = 7,
    Control = 8,
    Product = 9,
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

class Router {
public:
    /// Registers `handler` for `method` ("GET", "POST", …) on paths that fully match `pattern`
    /// (an ECMAScript regular expression; its groups land in the request's matches). Later registrations win.
    void add(ServiceGroup group, const std::string& method, const std::string& pattern, Handler handler);

    /// Answers the request with the first matching endpoint, or 404; true when an endpoint matched.
    bool dispatch(const httplib::Request& request, httplib::Response& response) const;

    /// The patterns registered for a group, for diagnostics.
    std::vector<std::string> patterns(ServiceGroup group) const;

private:
    struct Route {
        ServiceGroup group;
        std::string method;
        std::string pattern;
        std::regex regex;
        Handler handler;
    };

    mutable std::mutex mutex_;
    std::vector<Route> routes_;
};

} // namespace devservice
