// The storage API: upload servers, block uploads, downloads and thumbnails of the caller's files.
#include "devservice/cloud/cloud_state.h"

#include "devservice/cloud/renderer.h"
#include "devservice/core/reply.h"
#include "devservice/core/router.h"

#include <httplib.h>

#include <QBuffer>
#include <QImage>

#include <regex>

namespace devservice::cloud {

namespace {

constexpr int StorageNoFile = 31066;
constexpr int StorageBadParameter = 31023;
constexpr int MaxThumbnailSide = 1600;

void storageError(httplib::Response& response, int status, int code, const std::string& message)
{
    replyJson(response, {{"error_code", code}, {"error_msg", message}}, status);
}

void locate(Cloud& cloud, const Caller&, const httplib::Request& request, httplib::Response& response)
{
    const std::string host = request.get_header_value("Host");
    json servers = json::array();
    for (const auto& server : cloud.uploadServers()) {
        servers.push_back(server);
    }
    if (servers.empty()) {
        servers.push_back(host);
    }
    replyJson(response, {{"errno", 0},
                         {"host", host},
                         {"server", servers},
                         {"client_ip", request.remote_addr},
                         {"path", "/rest/2.0/qbs/file"},
                         {"urls", json::array()}});
}

void upload(Cloud& cloud, const Caller&, const httplib::Request& request, httplib::Response& response)
{
    const auto file = request.files.find("file");
    if (param(request, "type") != "tmpfile" || file == request.files.end()) {
        storageError(response, 400, StorageBadParameter, "no block");
        return;
    }
    const std::string md5 = cloud.putBlock(file->second.content);
    replyJson(response, {{"md5", md5}, {"size", file->second.content.size()}});
}

void download(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    const auto file = cloud.fileByPath(caller.uk, param(request, "path"));
    const auto bytes = file ? cloud.fileBytes(*file) : std::nullopt;
    if (!bytes) {
        storageError(response, 404, StorageNoFile, "file does not exist");
        return;
    }
    replyBytes(request, response, *bytes, "application/octet-stream");
}

void thumbnail(Cloud& cloud, const Caller& caller, const httplib::Request& request, httplib::Response& response)
{
    response.set_header("x-bs-request-id", "thumbnail");
    static const std::regex size(R"(c([0-9]+)_u([0-9]+))");
    std::smatch match;
    const std::string sizeText = param(request, "size");
    if (param(request, "method") != "generate" || !std::regex_match(sizeText, match, size)) {
        storageError(response, 400, StorageBadParameter, "bad thumbnail size");
        return;
    }
    const int width = std::clamp(std::stoi(match[1]), 1, MaxThumbnailSide);
    const int height = std::clamp(std::stoi(match[2]), 1, MaxThumbnailSide);
    const auto file = cloud.fileByPath(caller.uk, param(request, "path"));
    const auto bytes = file ? cloud.fileBytes(*file) : std::nullopt;
    const QImage picture = bytes ? uprightImage(QByteArray::fromStdString(*bytes), QSize(width, height)) : QImage();
    if (picture.isNull()) {
        storageError(response, 404, StorageNoFile, "file does not exist");
        return;
    }
    const QImage covered = picture.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QImage scaled = covered.copy((covered.width() - width) / 2, (covered.height() - height) / 2, width, height);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    scaled.save(&buffer, "JPEG", 85);
    replyBytes(request, response, jpeg.toStdString(), "image/jpeg");
}

Handler storage(const std::shared_ptr<Cloud>& cloud)
{
    return [cloud](const httplib::Request& request, httplib::Response& response) {
        auto caller = cloud->storageCaller(request, response);
        if (!caller) {
            return;
        }
        const std::string method = param(request, "method");
        static const std::map<std::string, CloudHandler> methods{
            {"locateupload", locate}, {"upload", upload}, {"download", download}};
        const auto found = methods.find(method);
        if (found == methods.end()) {
            storageError(response, 400, StorageBadParameter, "unknown method");
            return;
        }
        found->second(*cloud, *caller, request, response);
    };
}

} // namespace

void registerStorage(Router& router, const std::shared_ptr<Cloud>& cloud)
{
    for (const char* method : {"GET", "POST"}) {
        router.add(ServiceGroup::Storage, method, "/rest/2.0/qbs/file", storage(cloud));
        router.add(ServiceGroup::Storage, method, "/rest/2.0/qbs/thumbnail",
                   [cloud](const httplib::Request& request, httplib::Response& response) {
                       if (auto caller = cloud->storageCaller(request, response)) {
                           thumbnail(*cloud, *caller, request, response);
                       }
                   });
    }
}

} // namespace devservice::cloud
