#include "devservice/core/service.h"

#include "devservice/core/certificate.h"
#include "devservice/core/fault_scope.h"
#include "devservice/core/reply.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>

#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace devservice {

namespace {

constexpr const char* Loopback = "127.0.0.1";
constexpr const char* ControlPrefix = "/_control/";
constexpr std::size_t WorkerThreads = 48; // stalled replies hold a worker each
constexpr std::chrono::milliseconds StallSlice{50};
constexpr time_t KeepAliveSeconds = 1; // an idle kept-alive connection holds a worker, and stop() waits for it

thread_local const Fault* activeFault = nullptr;

const char* PortalPage = "<!DOCTYPE html><html><head><title>Sign in to the network</title></head>"
                         "<body><h1>Sign in to the network</h1><form method=\"post\" action=\"/login\">"
                         "<input name=\"user\"><input name=\"password\" type=\"password\"></form></body></html>";

std::string queryOf(const std::string& target)
{
    const auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

/// The headers as the client sent them, without the addresses that the server library adds.
std::vector<std::pair<std::string, std::string>> sentHeaders(const httplib::Request& request)
{
    static const std::set<std::string> added{"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& header : request.headers) {
        if (!added.count(header.first)) {
            headers.push_back(header);
        }
    }
    return headers;
}

/// Splits a multipart/form-data body into its parts, as endpoints read them from request.files.
void parseMultipart(httplib::Request& request, const std::string& boundary)
{
    const std::string delimiter = "--" + boundary;
    const std::string& body = request.body;
    std::size_t at = body.find(delimiter);
    while (at != std::string::npos) {
        at += delimiter.size();
        if (body.compare(at, 2, "--") == 0) {
            break; // the closing delimiter
        }
        at += 2; // CRLF after the delimiter
        const auto headersEnd = body.find("\r\n\r\n", at);
        const auto next = body.find("\r\n" + delimiter, at);
        if (headersEnd == std::string::npos || next == std::string::npos || headersEnd > next) {
            break;
        }
        httplib::MultipartFormData part;
        std::istringstream headers(body.substr(at, headersEnd - at));
        for (std::string line; std::getline(headers, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const auto colon = line.find(':');
            if (colon == std::string::npos) {
                continue;
            }
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            const std::string value = line.substr(line.find_first_not_of(' ', colon + 1));
            if (name == "content-type") {
                part.content_type = value;
            } else if (name == "content-disposition") {
                static const std::regex field(R"re(;\s*(name|filename)="([^"]*)")re");
                for (std::sregex_iterator it(value.begin(), value.end(), field), end; it != end; ++it) {
                    ((*it)[1] == "name" ? part.name : part.filename) = (*it)[2];
                }
            }
        }
        part.content = body.substr(headersEnd + 4, next - headersEnd - 4);
        request.files.emplace(part.name, part);
        at = next + 2;
    }
}

void parseBody(httplib::Request& request)
{
    const std::string type = request.get_header_value("Content-Type");
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
        httplib::detail::parse_query_text(request.body, request.params);
    } else if (type.rfind("multipart/form-data", 0) == 0) {
        static const std::regex boundary(R"re(boundary="?([^";]+)"?)re");
        std::smatch match;
        if (std::regex_search(type, match, boundary)) {
            parseMultipart(request, match[1]);
        }
    }
}

nlohmann::json toJson(const JournalEntry& entry)
{
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : entry.headers) {
        headers.push_back({name, value});
    }
    return {{"method", entry.method}, {"path", entry.path},
            {"target", entry.target}, {"query", entry.query},
            {"headers", headers},     {"body", entry.body},
            {"tls", entry.tls},       {"time", std::chrono::duration<double>(entry.time.time_since_epoch()).count()},
            {"status", entry.status}, {"reply", entry.reply}};
}

int portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return -1;
}

/// The socket that `request` came on, found among the process's descriptors by the ports of its two ends; the
/// server library keeps it to itself. -1 when there is none.
int connectionOf(const httplib::Request& request)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int descriptor = std::atoi(entry.path().filename().c_str());
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
            getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 &&
            portOf(local) == request.local_port && portOf(peer) == request.remote_port) {
            return descriptor;
        }
    }
    return -1;
}

Fault faultFromJson(const nlohmann::json& json)
{
    Fault fault;
    fault.path = json.at("path").get<std::string>();
    fault.times = json.value("times", 1);
    if (json.contains("status")) {
        fault.status = json.at("status").get<int>();
    }
    if (json.contains("errno")) {
        fault.errnoValue = json.at("errno").get<int>();
    }
    fault.delay = std::chrono::milliseconds(json.value("delayMs", 0));
    if (json.contains("stallAt")) {
        fault.stallAt = json.at("stallAt").get<std::size_t>();
    }
    if (json.contains("cutAt")) {
        fault.cutAt = json.at("cutAt").get<std::size_t>();
    }
    if (json.contains("cutRequestAt")) {
        fault.cutRequestAt = json.at("cutRequestAt").get<std::size_t>();
    }
    fault.ignoreRange = json.value("ignoreRange", false);
    fault.gzip = json.value("gzip", false);
    if (json.contains("gzipDamagedAt")) {
        fault.gzipDamagedAt = json.at("gzipDamagedAt").get<std::size_t>();
    }
    if (json.contains("rangeFrom")) {
        fault.rangeFrom = json.at("rangeFrom").get<std::size_t>();
    }
    fault.redirectTo = json.value("redirectTo", std::string());
    fault.portal = json.value("portal", false);
    if (json.contains("text")) {
        fault.text = json.at("text").get<std::string>();
    }
    return fault;
}

} // namespace

const Fault* currentFault()
{
    return activeFault;
}

FaultScope::FaultScope(const Fault* fault) : previous_(activeFault)
{
    activeFault = fault;
}

FaultScope::~FaultScope()
{
    activeFault = previous_;
}

struct Service::Impl {
    Options options;
    Router router;
    Journal journal;
    Faults faults;
    Store store;
    std::mutex controlsMutex;
    // The worker pools that the servers have made: each starts all its threads as it is made.
    std::atomic<int> poolsMade{0};
    std::map<std::pair<std::string, std::string>, Handler>
        controls; // the controls the services add, by name and method
    std::unique_ptr<httplib::Server> http;
    std::unique_ptr<httplib::SSLServer> https;
    std::thread httpThread;
    std::thread httpsThread;
    int port = 0;
    int tlsPort = 0;

    std::filesystem::path certificate() const { return options.dataDir / "tls-certificate.pem"; }
    std::filesystem::path key() const { return options.dataDir / "tls-key.pem"; }

    void install(httplib::Server& server, bool tls)
    {
        server.new_task_queue = [this] {
            auto* pool = new httplib::ThreadPool(WorkerThreads);
            poolsMade.fetch_add(1);
            return pool;
        };
        auto handler = [this, tls](const httplib::Request& request, httplib::Response& response) {
            handle(request, response, tls);
        };
        auto withBody = [this, tls](const httplib::Request& request, httplib::Response& response,
                                    const httplib::ContentReader& reader) {
            handleWithBody(request, response, reader, tls);
        };
        server.set_keep_alive_timeout(KeepAliveSeconds);
        // A reply goes out in two writes, its headers and then its body; without this the body waits for the
        // client's delayed acknowledgement of the headers, some 40 ms for every request on a kept-alive connection.
        server.set_tcp_nodelay(true);
        server.Get(".*", handler);
        server.Post(".*", withBody);
        server.Put(".*", withBody);
        server.Patch(".*", withBody);
        server.Delete(".*", withBody);
        server.Options(".*", handler);
    }

    /// Bodies are read here, raw, so that the journal holds them as sent; forms and parts are parsed after.
    void handleWithBody(const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader& reader, bool tls)
    {
        auto& readable = const_cast<httplib::Request&>(request);
        const auto cut = options.control && request.path.rfind(ControlPrefix, 0) == 0
                             ? std::nullopt
                             : faults.takeRequestCut(request.path);
        const std::size_t limit = cut ? *cut->cutRequestAt : std::string::npos;
        // The library reads a multipart body only part by part; hiding its type gets the raw bytes.
        const std::string type = readable.get_header_value("Content-Type");
        readable.headers.erase("Content-Type");
        reader([&](const char* data, std::size_t length) {
            readable.body.append(data, std::min(length, limit - readable.body.size()));
            return readable.body.size() < limit;
        });
        if (!type.empty()) {
            readable.headers.emplace("Content-Type", type);
        }
        if (cut && readable.body.size() >= limit) {
            cutRequest(request, tls);
            return;
        }
        parseBody(readable);
        handle(request, response, tls);
    }

    /// Ends the connection as a proxy that cuts it does: both ways, with no reply. The request is journaled with
    /// the bytes that came, and no status.
    void cutRequest(const httplib::Request& request, bool tls)
    {
        journal.add({request.method, request.path, request.target, queryOf(request.target), sentHeaders(request),
                     request.body, tls, std::chrono::system_clock::now()});
        const int connection = connectionOf(request);
        if (connection >= 0) {
            // The library still owns the descriptor and closes it; a reply it then writes goes nowhere.
            ::shutdown(connection, SHUT_RDWR);
        }
    }

    void handle(const httplib::Request& request, httplib::Response& response, bool tls)
    {
        // Endpoints answer ranges themselves (replyBytes), so that a fault can ignore them.
        const_cast<httplib::Request&>(request).ranges.clear();
        if (options.control && request.path.rfind(ControlPrefix, 0) == 0) {
            control(request, response);
            return;
        }
        JournalEntry entry{request.method,
                           request.path,
                           request.target,
                           queryOf(request.target),
                           sentHeaders(request),
                           request.body,
                           tls,
                           std::chrono::system_clock::now()};
        const auto number = journal.add(std::move(entry));
        serve(request, response);
        // A handler that sets no status is answered with 200.
        journal.answered(number, response.status < 0 ? 200 : response.status, response.body);
    }

    /// Answers as the router would, unless a fault is installed for the request's path.
    void serve(const httplib::Request& request, httplib::Response& response)
    {
        const auto fault = faults.take(request.path);
        FaultScope scope(fault ? &*fault : nullptr);
        if (fault && fault->delay.count() > 0) {
            const auto until = std::chrono::steady_clock::now() + fault->delay;
            while (std::chrono::steady_clock::now() < until && faults.running()) {
                faults.sleep(std::min<std::chrono::steady_clock::duration>(StallSlice,
                                                                           until - std::chrono::steady_clock::now()));
            }
        }
        if (fault && !fault->redirectTo.empty()) {
            response.set_redirect(fault->redirectTo, 302);
        } else if (fault && fault->portal) {
            response.status = 200;
            response.set_content(PortalPage, "text/html; charset=utf-8");
        } else if (fault && fault->text) {
            response.status = fault->status.value_or(200);
            response.set_content(*fault->text, "text/plain; charset=utf-8");
        } else if (fault && fault->errnoValue) {
            replyJson(response, {{"errno", *fault->errnoValue}}, fault->status.value_or(200));
        } else if (fault && fault->status) {
            replyError(response, *fault->status, "fault installed for " + request.path);
        } else {
            router.dispatch(request, response);
        }
        if (fault && (fault->stallAt || fault->cutAt)) {
            breakBody(response, *fault);
        }
    }

    /// Sends the body up to the fault's mark, then stalls (until resumed) or closes the connection.
    void breakBody(httplib::Response& response, const Fault& fault)
    {
        auto body = std::make_shared<std::string>(std::move(response.body));
        response.body.clear();
        const std::string type = response.get_header_value("Content-Type");
        response.headers.erase("Content-Type");
        const bool stall = fault.stallAt.has_value();
        const std::size_t mark = std::min(stall ? *fault.stallAt : *fault.cutAt, body->size());
        auto stalled = std::make_shared<bool>(false);
        response.set_content_provider(
            body->size(), type,
            [this, body, mark, stall, stalled](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (offset >= mark && !*stalled) {
                    if (!stall || !faults.waitForResume()) {
                        return false;
                    }
                    *stalled = true;
                }
                const std::size_t end = *stalled ? body->size() : mark;
                const std::size_t count = std::min(length, end - offset);
                return sink.write(body->data() + offset, count);
            });
    }

    Handler addedControl(const std::string& name, const std::string& method)
    {
        std::lock_guard lock(controlsMutex);
        const auto found = controls.find({name, method});
        return found == controls.end() ? Handler() : found->second;
    }

    void control(const httplib::Request& request, httplib::Response& response)
    {
        const std::string what = request.path.substr(std::string(ControlPrefix).size());
        try {
            if (what == "journal" && request.method == "GET") {
                nlohmann::json list = nlohmann::json::array();
                for (const auto& entry : journal.entries()) {
                    list.push_back(toJson(entry));
                }
                // Uploaded photos are binary: bytes that are not UTF-8 are listed as U+FFFD, so the listing
                // never fails as a whole.
                response.set_content(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                                     "application/json; charset=utf-8");
            } else if (what == "journal" && request.method == "DELETE") {
                journal.clear();
                replyJson(response, nlohmann::json::object());
            } else if (what == "faults" && request.method == "POST") {
                faults.add(faultFromJson(nlohmann::json::parse(request.body)));
                replyJson(response, nlohmann::json::object());
            } else if (what == "faults" && request.method == "DELETE") {
                faults.clear();
                replyJson(response, nlohmann::json::object());
            } else if (what == "resume" && request.method == "POST") {
                const auto body = request.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(request.body);
                faults.resumeStalled(body.value("count", Faults::All));
                replyJson(response, nlohmann::json::object());
            } else if (auto added = addedControl(what, request.method)) {
                added(request, response);
            } else {
                replyError(response, 404, "no such control: " + request.method + " " + request.path);
            }
        } catch (const nlohmann::json::exception& error) {
            replyError(response, 400, error.what());
        }
    }

    std::string startServer(httplib::Server& server, int wanted, int& bound, std::thread& thread)
    {
        bound = wanted == 0 ? server.bind_to_any_port(Loopback) : (server.bind_to_port(Loopback, wanted) ? wanted : -1);
        if (bound <= 0) {
            bound = 0;
            return "cannot listen on " + std::string(Loopback) + ":" + std::to_string(wanted);
        }
        auto ended = std::make_shared<std::atomic_bool>(false);
        const int pools = poolsMade.load();
        thread = std::thread([&server, ended] {
            server.listen_after_bind();
            *ended = true;
        });
        // stop() is lost on a server that has not begun to listen, so start() returns only once it has, and once
        // its workers have started: a caller that forks next (a test's helper process) then forks no thread that is
        // being made.
        while ((!server.is_running() || poolsMade.load() == pools) && !*ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {};
    }
};

Service::Service(Options options) : impl_(std::make_unique<Impl>())
{
    impl_->options = std::move(options);
}

Service::~Service()
{
    stop();
}

std::string Service::start()
{
    auto& d = *impl_;
    std::error_code error;
    std::filesystem::create_directories(d.options.dataDir, error);
    if (error) {
        return "cannot make the data folder " + d.options.dataDir.string() + ": " + error.message();
    }
    std::filesystem::permissions(d.options.dataDir, std::filesystem::perms::owner_all, error);
    if (auto opened = d.store.open(d.options.dataDir / "service.sqlite"); !opened.empty()) {
        return opened;
    }
    if (auto made = ensureCertificate(d.certificate(), d.key()); !made.empty()) {
        return made;
    }
    d.faults.reset();
    d.http = std::make_unique<httplib::Server>();
    d.https = std::make_unique<httplib::SSLServer>(d.certificate().c_str(), d.key().c_str());
    if (!d.https->is_valid()) {
        return "cannot load the certificate of the HTTPS port from " + d.certificate().string();
    }
    d.install(*d.http, false);
    d.install(*d.https, true);
    if (auto failed = d.startServer(*d.http, d.options.port, d.port, d.httpThread); !failed.empty()) {
        stop();
        return failed;
    }
    if (auto failed = d.startServer(*d.https, d.options.tlsPort, d.tlsPort, d.httpsThread); !failed.empty()) {
        stop();
        return failed;
    }
    return {};
}

void Service::stop()
{
    auto& d = *impl_;
    d.faults.release();
    for (auto* server : {static_cast<httplib::Server*>(d.http.get()), static_cast<httplib::Server*>(d.https.get())}) {
        if (server) {
            server->stop();
        }
    }
    for (auto* thread : {&d.httpThread, &d.httpsThread}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
    d.http.reset();
    d.https.reset();
    d.store.close();
    d.port = 0;
    d.tlsPort = 0;
}

int Service::port() const
{
    return impl_->port;
}

int Service::tlsPort() const
{
    return impl_->tlsPort;
}

std::string Service::baseUrl() const
{
    return "http://" + std::string(Loopback) + ":" + std::to_string(impl_->port);
}

std::string Service::tlsBaseUrl() const
{
    return "https://" + std::string(Loopback) + ":" + std::to_string(impl_->tlsPort);
}

std::filesystem::path Service::certificateFile() const
{
    return impl_->certificate();
}

std::filesystem::path Service::dataDir() const
{
    return impl_->options.dataDir;
}

Router& Service::router()
{
    return impl_->router;
}

void Service::addControl(const std::string& name, Handler handler, const std::string& method)
{
    std::lock_guard lock(impl_->controlsMutex);
    impl_->controls[{name, method}] = std::move(handler);
}

Journal& Service::journal()
{
    return impl_->journal;
}

Faults& Service::faults()
{
    return impl_->faults;
}

Store& Service::store()
{
    return impl_->store;
}

} // namespace devservice
