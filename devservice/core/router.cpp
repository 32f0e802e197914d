#include "devservice/core/router.h"

#include "devservice/core/reply.h"

#include <httplib.h>

namespace devservice {

void Router::add(ServiceGroup group, const std::string& method, const std::string& pattern, Handler handler)
{
    std::lock_guard lock(mutex_);
    routes_.insert(routes_.begin(), Route{group, method, pattern, std::regex(pattern), std::move(handler)});
}

bool Router::dispatch(const httplib::Request& request, httplib::Response& response) const
{
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        for (const auto& route : routes_) {
            std::smatch matches;
            if (route.method == request.method && std::regex_match(request.path, matches, route.regex)) {
                const_cast<httplib::Request&>(request).matches = matches;
                handler = route.handler;
                break;
            }
        }
    }
    if (!handler) {
        replyError(response, 404, "no such endpoint: " + request.method + " " + request.path);
        return false;
    }
    handler(request, response);
    return true;
}

std::vector<std::string> Router::patterns(ServiceGroup group) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const auto& route : routes_) {
        if (route.group == group) {
            found.push_back(route.method + " " + route.pattern);
        }
    }
    return found;
}

} // namespace devservice
