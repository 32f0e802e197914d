// reelix-devservice: serves the local stand-in for the remote services until SIGINT or SIGTERM.
#include "devservice/cloud/cloud.h"
#include "devservice/core/service.h"
#include "devservice/endpoints.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

constexpr const char* Usage =
    "usage: reelix-devservice --data DIR [--port N] [--tls-port N] [--control]\n"
    "       reelix-devservice push --service URL (--video ID [--alert TEXT] | --payload JSON) [--device ID | --user "
    "ID]\n"
    "  push: sends a push to the devices bound at the running service URL (started with --control), or to the one\n"
    "  device, or to the binding whose push user id a device reported";
constexpr const char* Product = "reelix";
constexpr int PushTimeoutSeconds = 10;

int usageError(const std::string& message)
{
    std::cerr << "reelix-devservice: " << message << "\n" << Usage << "\n";
    return 2;
}

/// `push`: the control call /_control/push of a running service, for a person at a terminal.
int sendPushCommand(int argc, char** argv)
{
    std::string service;
    std::string video;
    std::string alert;
    std::string payloadText;
    std::string device;
    std::string user;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc) {
            return usageError("unknown or incomplete option " + argument);
        }
        std::string* value = argument == "--service"   ? &service
                             : argument == "--video"   ? &video
                             : argument == "--alert"   ? &alert
                             : argument == "--payload" ? &payloadText
                             : argument == "--device"  ? &device
                             : argument == "--user"    ? &user
                                                       : nullptr;
        if (!value) {
            return usageError("unknown option " + argument);
        }
        *value = argv[++i];
    }
    if (service.empty() || video.empty() == payloadText.empty()) {
        return usageError("push needs --service and either --video or --payload");
    }
    if (!device.empty() && !user.empty()) {
        return usageError("push takes --device or --user, not both");
    }
    nlohmann::json payload;
    if (!payloadText.empty()) {
        payload = nlohmann::json::parse(payloadText, nullptr, false);
        if (!payload.is_object()) {
            return usageError("--payload takes a JSON object");
        }
    } else {
        payload = {{"from", Product}, {"video_id", video}};
        if (!alert.empty()) {
            payload["aps"] = {{"alert", alert}};
        }
    }
    nlohmann::json body{{"payload", payload}};
    if (!device.empty()) {
        body["device_id"] = device;
    }
    if (!user.empty()) {
        body["user_id"] = user;
    }
    httplib::Client client(service);
    client.set_connection_timeout(PushTimeoutSeconds);
    client.set_read_timeout(PushTimeoutSeconds);
    const auto reply = client.Post("/_control/push", body.dump(), "application/json");
    if (!reply) {
        std::cerr << "reelix-devservice: no service answers at " << service << "\n";
        return 1;
    }
    if (reply->status != 200) {
        std::cerr << "reelix-devservice: the service refused the push (HTTP " << reply->status << "): " << reply->body
                  << "\n";
        return 1;
    }
    const auto answer = nlohmann::json::parse(reply->body, nullptr, false);
    const auto count = answer.is_object() && answer.contains("channels") ? answer.at("channels").size() : 0;
    std::cout << "sent to " << count << (count == 1 ? " device" : " devices") << std::endl;
    return 0;
}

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
    if (argc > 1 && std::string(argv[1]) == "push") {
        return sendPushCommand(argc, argv);
    }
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

    // The cloud signs and checks with the app's own keys: without them every storage request would be refused.
    if (const auto deployment = devservice::cloud::deploymentFile(); !std::filesystem::is_regular_file(deployment)) {
        std::cerr
            << "reelix-devservice: no deployment.json of the app's resources found beside the program (looked for "
            << deployment.string() << "); set REELIX_RESOURCES\n";
        return 1;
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
