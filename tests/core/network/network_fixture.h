#pragma once
/// The engine against the local service: a fresh registry, a temporary folder, and request classes that
/// record what they were given.

#include "core/network/http_data_source.h"
#include "platform/runtime/registry.h"
#include "platform/storage/json.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/wait.h"

#include "devservice/core/reply.h"

#include <httplib.h>

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

/// A reply body as a model: the JSON fields of the reply, or nothing for a body that is no JSON object.
class JsonRequest : public BaseRequest {
public:
    RequestResult parseResponse(const QVariant& body) override
    {
        const QByteArray bytes = body.typeId() == QMetaType::QByteArray ? body.toByteArray() : body.toString().toUtf8();
        auto parsed = platform::parseJson(bytes);
        if (!parsed || parsed.value().typeId() != QMetaType::QVariantMap) {
            return {};
        }
        auto model = std::make_shared<BaseRequestModel>();
        const QVariantMap fields = parsed.value().toMap();
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            model->setAttribute(it.value(), it.key());
        }
        return RequestResult(model);
    }

    void setUp(const QString& url, RequestMethod method = RequestMethod::Get)
    {
        setUrl(url);
        setRequestMethod(method);
    }
};

/// A download whose parse reports the file it finds at its destination.
class FileRequest : public BaseRequest {
public:
    RequestResult parseResponse(const QVariant&) override
    {
        QFile file(downPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QVariantMap{{QStringLiteral("bytes"), file.readAll()}};
    }

    void setUp(const QString& url, const QString& path)
    {
        setUrl(url);
        setRequestMethod(RequestMethod::Get);
        setRequestType(RequestType::Download);
        setDownPath(path);
    }
};

struct Done {
    RequestResult result;
    RequestTag tag = 0;
};

/// Everything one request's callbacks were given.
struct Outcome {
    std::vector<Done> done;
    std::vector<std::pair<std::int64_t, std::int64_t>> down;
    std::vector<std::pair<std::int64_t, std::int64_t>> up;
    int started = 0;
    int headers = 0;

    std::shared_ptr<HttpCallBack> callBack()
    {
        auto callBack = std::make_shared<HttpCallBack>();
        callBack->setDoneBlock([this](const RequestResult& result, RequestTag tag) { done.push_back({result, tag}); });
        callBack->setDownProgressBlock(
            [this](std::int64_t soFar, std::int64_t total, RequestTag) { down.emplace_back(soFar, total); });
        callBack->setUploadProgressBlock(
            [this](std::int64_t soFar, std::int64_t total, RequestTag) { up.emplace_back(soFar, total); });
        callBack->setStartBlock([this](RequestTag) { ++started; });
        callBack->setResponseHeadBlock([this](const QVariantMap&, RequestTag) { ++headers; });
        return callBack;
    }

    const ZQError* error() const { return done.empty() ? nullptr : done.back().result.error(); }
    int code() const { return error() ? error()->code() : 0; }
};

inline QByteArray bytePattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class NetworkTest : public ::testing::Test {
protected:
    NetworkTest()
    {
        auto& router = service.router();
        router.add(devservice::ServiceGroup::CloudApi, "GET", "/json",
                   [](const httplib::Request&, httplib::Response& response) {
                       response.set_content(R"({"errno":0,"name":"中文"})", "application/json; charset=utf-8");
                   });
        router.add(devservice::ServiceGroup::CloudApi, "POST", "/json",
                   [](const httplib::Request&, httplib::Response& response) {
                       response.set_content(R"({"errno":0})", "application/json; charset=utf-8");
                   });
        router.add(devservice::ServiceGroup::CloudApi, "GET", "/plain",
                   [](const httplib::Request&, httplib::Response& response) {
                       response.set_content("not json", "text/plain; charset=utf-8");
                   });
        router.add(devservice::ServiceGroup::Storage, "GET", R"(/bytes/(\d+))",
                   [](const httplib::Request& request, httplib::Response& response) {
                       const QByteArray bytes = bytePattern(std::stoi(request.matches[1].str()));
                       devservice::replyBytes(request, response, bytes.toStdString(), "application/octet-stream");
                   });
        router.add(devservice::ServiceGroup::Storage, "POST", "/upload",
                   [](const httplib::Request&, httplib::Response& response) {
                       response.set_content(R"({"errno":0})", "application/json; charset=utf-8");
                   });
    }

    template <class T, class... Args> std::shared_ptr<T> make(Outcome& outcome, Args&&... args)
    {
        auto request = BaseRequest::create<T>(std::forward<Args>(args)...);
        request->setCallBack(outcome.callBack());
        return request;
    }

    platform::Registry registry;
    testsupport::ServiceFixture service;
    testsupport::TemporaryFolder folder;
    HttpDataSource engine;
};
