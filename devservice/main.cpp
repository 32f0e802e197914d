// reelix-devservice: serves the local stand-in for the remote services until SIGINT or SIGTERM.
#include "devservice/cloud/cloud.h"
#include "devservice/core/service.h"
#include "devservice/endpoints.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

constexpr const char* Usage = "usage: reelix-devservice --data DIR [--port N] [--tls-port N] [--control]";

bool parsePort(const std::string& text, int& port)
{
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used != text.size() || value < 0 || value > 65535) {
            return false;
        }
        port = value;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    devservice::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--help") {
            std::cout << Usage << "\n";
            return 0;
        } else if (argument == "--control") {
            options.control = true;
        } else if (argument == "--data" && hasValue) {
            options.dataDir = argv[++i];
        } else if ((argument == "--port" || argument == "--tls-port") && hasValue) {
            if (!parsePort(argv[++i], argument == "--port" ? options.port : options.tlsPort)) {
                std::cerr << "reelix-devservice: " << argument << " needs a port number from 0 to 65535\n";
                return 2;
            }
        } else {
            std::cerr << "reelix-devservice: unknown or incomplete option " << argument << "\n" << Usage << "\n";
            return 2;
        }
    }
    if (options.dataDir.empty()) {
        std::cerr << "reelix-devservice: --data is required\n" << Usage << "\n";
        return 2;
    }

    // Block the stop signals before any thread starts, so that only sigwait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    devservice::Service service(options);
    devservice::installEndpoints(service);
    if (auto failed = service.start(); !failed.empty()) {
        std::cerr << "reelix-devservice: " << failed << "\n";
        return 1;
    }
    // An app that connects as soon as it reads the address finds the feed full, even on the very first start.
    devservice::cloud::startStarterContent(service);
    devservice::cloud::waitForStarterContent(service);
    std::cout << "listening on " << service.baseUrl() << std::endl;
    std::cerr << "reelix-devservice: HTTPS on " << service.tlsBaseUrl() << ", certificate "
              << service.certificateFile().string() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    service.stop();
    return 0;
}
