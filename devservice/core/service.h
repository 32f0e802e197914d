#pragma once
/// The local stand-in for the remote services: a loopback HTTP and HTTPS server with a router, a journal and faults.

#include "devservice/core/faults.h"
#include "devservice/core/journal.h"
#include "devservice/core/router.h"
#include "devservice/core/store.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace devservice {

struct Options {
    std::filesystem::path dataDir; // state kept across restarts; made when missing
    int port = 0;                  // 0 picks a free port
    int tlsPort = 0;               // likewise for the HTTPS port
    bool control = false;          // serve /_control/ for tests in another process
};

class Service {
public:
    explicit Service(Options options);
    ~Service(); // stops
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    /// Binds both ports on 127.0.0.1 and serves on threads of its own; an empty text means success.
    std::string start();
    void stop();

    int port() const;
    int tlsPort() const;
    std::string baseUrl() const;    // "http://127.0.0.1:PORT"
    std::string tlsBaseUrl() const; // "https://127.0.0.1:PORT"
    /// The self-signed certificate of the HTTPS port, for the client's extra CA file.
    std::filesystem::path certificateFile() const;
    /// The data folder, where services keep what they make (media they encode, say).
    std::filesystem::path dataDir() const;

    Router& router();
    /// Serves `method` /_control/<name> with `handler` for tests and people in another process (only with
    /// Options::control).
    void addControl(const std::string& name, Handler handler, const std::string& method = "GET");
    Journal& journal();
    Faults& faults();
    Store& store();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace devservice
