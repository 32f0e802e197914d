#include "support/sandbox.h"
#include "support/service_fixture.h"

#include "devservice/core/codec.h"
#include "devservice/core/reply.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using devservice::Fault;
using devservice::ServiceGroup;

namespace {

class DevServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service.router().add(ServiceGroup::Storage, "GET", "/file", [](const auto& request, auto& response) {
            devservice::replyBytes(request, response, "0123456789", "application/octet-stream");
        });
        service.router().add(ServiceGroup::CloudApi, "POST", "/form", [](const auto& request, auto& response) {
            nlohmann::json parts = nlohmann::json::object();
            for (const auto& [name, part] : request.files) {
                parts[name] = {part.filename, part.content_type, part.content};
            }
            devservice::replyJson(response, {{"params", request.params}, {"parts", parts}});
        });
    }

    httplib::Client client() { return httplib::Client(service.baseUrl().toStdString()); }

    testsupport::ServiceFixture service;
};

TEST_F(DevServiceTest, AnswersUnknownPathsWithAJsonError)
{
    auto http = client();
    const std::function<httplib::Result()> requests[] = {
        [&] { return http.Get("/nowhere?x=1"); },
        [&] { return http.Post("/nowhere", "a=1", "text/plain"); },
        [&] { return http.Delete("/form"); },
    };
    for (const auto& send : requests) {
        auto result = send();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 404);
        EXPECT_EQ(result->get_header_value("Content-Type").rfind("application/json", 0), 0u);
        EXPECT_TRUE(nlohmann::json::parse(result->body).contains("error"));
    }
}

TEST_F(DevServiceTest, JournalsRequestsAsSent)
{
    auto http = client();
    ASSERT_TRUE(http.Post("/form?v=1%202", {{"X-Token", "t"}}, "a=1&b=x%20y", "application/x-www-form-urlencoded"));
    const auto entries = service.journal().entries("/form");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].method, "POST");
    EXPECT_EQ(entries[0].target, "/form?v=1%202");
    EXPECT_EQ(entries[0].query, "v=1%202");
    EXPECT_EQ(entries[0].header("x-token"), "t");
    EXPECT_FALSE(entries[0].hasHeader("REMOTE_ADDR"));
    EXPECT_EQ(entries[0].body, "a=1&b=x%20y");
    EXPECT_EQ(entries[0].status, 200);
    EXPECT_EQ(nlohmann::json::parse(entries[0].reply)["params"]["b"], "x y");
    EXPECT_EQ(service.journal().count("/nowhere"), 0u);
}

TEST_F(DevServiceTest, JournalsTheReplyOfEachRequestAlsoAfterAClear)
{
    auto http = client();
    ASSERT_TRUE(http.Get("/file"));
    service.journal().clear();
    service.faults().add(Fault{.path = "/file", .errnoValue = -6});
    ASSERT_TRUE(http.Get("/file"));
    ASSERT_TRUE(http.Get("/nowhere"));
    const auto entries = service.journal().entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].status, 200);
    EXPECT_EQ(nlohmann::json::parse(entries[0].reply)["errno"], -6);
    EXPECT_EQ(entries[1].status, 404);
    EXPECT_TRUE(nlohmann::json::parse(entries[1].reply).contains("error"));
}

TEST_F(DevServiceTest, ParsesFormsAndMultipartBodies)
{
    auto http = client();
    auto form = http.Post("/form", "a=1&b=x%20y", "application/x-www-form-urlencoded");
    ASSERT_TRUE(form);
    const auto fields = nlohmann::json::parse(form->body);
    EXPECT_EQ(fields["params"]["b"], "x y");

    httplib::MultipartFormDataItems items = {{"dir", "/photos", "", ""},
                                             {"file", "\r\n--x\r\nbytes", "a.jpg", "image/jpeg"}};
    auto multipart = http.Post("/form", items);
    ASSERT_TRUE(multipart);
    const auto parts = nlohmann::json::parse(multipart->body)["parts"];
    EXPECT_EQ(parts["dir"][2], "/photos");
    EXPECT_EQ(parts["file"], nlohmann::json({"a.jpg", "image/jpeg", "\r\n--x\r\nbytes"}));
    EXPECT_NE(service.journal().entries("/form").back().body.find("\r\n--x\r\nbytes"), std::string::npos);
}

TEST_F(DevServiceTest, AnswersRanges)
{
    struct Case {
        const char* range;
        int status;
        const char* body;
        const char* contentRange;
    };
    const Case cases[] = {
        {"", 200, "0123456789", ""},
        {"bytes=2-4", 206, "234", "bytes 2-4/10"},
        {"bytes=7-", 206, "789", "bytes 7-9/10"},
        {"bytes=-3", 206, "789", "bytes 7-9/10"},
        {"bytes=8-20", 206, "89", "bytes 8-9/10"},
        {"bytes=10-", 416, "", "bytes */10"},
    };
    auto http = client();
    for (const auto& item : cases) {
        SCOPED_TRACE(item.range);
        httplib::Headers headers;
        if (*item.range) {
            headers.emplace("Range", item.range);
        }
        auto result = http.Get("/file", headers);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, item.status);
        EXPECT_EQ(result->body, item.body);
        EXPECT_EQ(result->get_header_value("Content-Range"), item.contentRange);
    }
}

TEST_F(DevServiceTest, FaultsApplyToTheirPathAsOftenAsAsked)
{
    service.faults().add(Fault{.path = "/file", .times = 2, .status = 503});
    service.faults().add(Fault{.path = "/form", .times = Fault::Always, .errnoValue = -6});
    service.faults().add(Fault{.path = "/portal", .portal = true});
    service.faults().add(Fault{.path = "/moved", .redirectTo = "/file"});
    service.faults().add(Fault{.path = "/range", .ignoreRange = true});
    service.router().add(ServiceGroup::Storage, "GET", "/range", [](const auto& request, auto& response) {
        devservice::replyBytes(request, response, "0123456789", "application/octet-stream");
    });

    auto http = client();
    EXPECT_EQ(http.Get("/file")->status, 503);
    EXPECT_EQ(http.Get("/file")->status, 503);
    EXPECT_EQ(http.Get("/file")->status, 200);
    for (int i = 0; i < 3; ++i) {
        auto result = http.Post("/form", "", "text/plain");
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(nlohmann::json::parse(result->body)["errno"], -6);
    }
    auto portal = http.Get("/portal");
    EXPECT_EQ(portal->status, 200);
    EXPECT_EQ(portal->get_header_value("Content-Type").rfind("text/html", 0), 0u);
    auto moved = http.Get("/moved");
    EXPECT_EQ(moved->status, 302);
    EXPECT_EQ(moved->get_header_value("Location"), "/file");
    auto whole = http.Get("/range", {{"Range", "bytes=4-"}});
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, "0123456789");

    service.faults().clear();
    EXPECT_EQ(http.Get("/portal")->status, 404);
}

TEST_F(DevServiceTest, SendsABodyGzipEncodedWithRangeCountedInTheEncodedBytesOrIgnored)
{
    // A body that compresses, so that encoded offsets differ from the file's own.
    std::string file;
    for (int i = 0; i < 400; ++i) {
        file += "frame " + std::to_string(i % 7) + ";";
    }
    service.router().add(ServiceGroup::Storage, "GET", "/movie", [file](const auto& request, auto& response) {
        devservice::replyBytes(request, response, file, "video/mp4");
    });
    const std::string encoded = devservice::gzip(file);
    ASSERT_EQ(devservice::gunzip(encoded), file);
    ASSERT_LT(encoded.size(), file.size());
    const std::string size = std::to_string(encoded.size());
    struct Case {
        const char* name;
        bool ignoreRange;
        const char* range;
        int status;
        std::string body;
        std::string contentRange;
    };
    const Case cases[] = {
        {"whole", false, nullptr, 200, encoded, ""},
        {"a range of the encoded bytes", false, "bytes=10-", 206, encoded.substr(10),
         "bytes 10-" + std::to_string(encoded.size() - 1) + "/" + size},
        {"beyond the encoded end", false, "bytes=3000-", 416, "", "bytes */" + size},
        {"range ignored", true, "bytes=10-", 200, encoded, ""},
    };
    auto http = client();
    http.set_decompress(false);
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        service.faults().add(Fault{.path = "/movie", .ignoreRange = item.ignoreRange, .gzip = true});
        httplib::Headers headers{{"Accept-Encoding", "identity"}};
        if (item.range) {
            headers.emplace("Range", item.range);
        }
        auto result = http.Get("/movie", headers);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, item.status);
        EXPECT_EQ(result->get_header_value("Content-Encoding"), "gzip");
        EXPECT_EQ(result->get_header_value("Content-Range"), item.contentRange);
        EXPECT_EQ(result->body, item.body);
    }
    // Without the fault the file is sent as it is.
    EXPECT_EQ(http.Get("/movie")->body, file);
}

TEST_F(DevServiceTest, BreaksBodiesMidway)
{
    service.faults().add(Fault{.path = "/file", .cutAt = 4});
    auto http = client();
    EXPECT_FALSE(http.Get("/file")); // the connection closes before the announced length

    service.faults().add(Fault{.path = "/file", .stallAt = 3});
    std::optional<httplib::Result> stalled;
    std::thread reader([&] { stalled.emplace(client().Get("/file")); });
    while (service.faults().stalledCount() == 0) {
        std::this_thread::yield();
    }
    service.faults().resumeStalled(1);
    reader.join();
    ASSERT_TRUE(stalled && *stalled);
    EXPECT_EQ((*stalled)->body, "0123456789");
}

/// Sends a form request with a body of `length` bytes on a connection of its own and returns all that comes back
/// before the connection ends.
std::string sendRawForm(const QString& baseUrl, std::size_t length)
{
    const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(QUrl(baseUrl).port()));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    EXPECT_EQ(::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request =
        "POST /form HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: text/plain\r\n"
        "Content-Length: " +
        std::to_string(length) + "\r\n\r\n" + std::string(length, 'x');
    // Sending may fail part way once the service has cut the connection: that is the point.
    for (std::size_t sent = 0; sent < request.size();) {
        const auto count = ::send(connection, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(count);
    }
    std::string reply;
    char buffer[4096];
    for (ssize_t count; (count = ::recv(connection, buffer, sizeof buffer, 0)) > 0;) {
        reply.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(connection);
    return reply;
}

TEST_F(DevServiceTest, CutsARequestMidwayWithNoReply)
{
    service.faults().add(Fault{.path = "/form", .cutRequestAt = 1000});
    EXPECT_EQ(sendRawForm(service.baseUrl(), 256 * 1024), "");
    const auto cut = service.journal().entries("/form");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].body, std::string(1000, 'x'));
    EXPECT_EQ(cut[0].status, 0);

    // Once used up the fault is gone, and a body shorter than the mark goes through.
    EXPECT_EQ(sendRawForm(service.baseUrl(), 10).rfind("HTTP/1.1 200", 0), 0u);
    service.faults().add(Fault{.path = "/form", .cutRequestAt = 1000});
    EXPECT_EQ(client().Post("/form", "short", "text/plain")->status, 200);
    // Another fault installed first for the path is not passed over.
    service.faults().add(Fault{.path = "/form", .status = 503});
    service.faults().add(Fault{.path = "/form", .cutRequestAt = 0});
    EXPECT_EQ(client().Post("/form", "a", "text/plain")->status, 503);
    EXPECT_FALSE(client().Post("/form", "a", "text/plain"));
}

TEST_F(DevServiceTest, KeepsItsStateAndCertificateAcrossRestarts)
{
    service.service().store().setSetting("answer", "42");
    const auto certificate = service.certificateFile();
    QFile before(certificate);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray pem = before.readAll();

    service.restart();
    EXPECT_EQ(service.service().store().setting("answer"), "42");
    QFile after(certificate);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), pem);
    EXPECT_EQ(QFile(service.dataFolder() + "/tls-key.pem").permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
    // Values are bound, never spliced into the statement.
    service.service().store().setSetting("x'); DROP TABLE settings; --", "1");
    EXPECT_EQ(service.service().store().setting("answer"), "42");
}

/// The program, as ./run and out-of-process tests start it.
class DevServiceProgram {
public:
    explicit DevServiceProgram(QStringList arguments)
    {
        process_.start(QStringLiteral(REELIX_DEVSERVICE_PROGRAM), arguments);
    }
    ~DevServiceProgram()
    {
        process_.terminate();
        process_.waitForFinished();
    }

    std::string baseUrl()
    {
        static const QRegularExpression line(QStringLiteral("^listening on (http://127\\.0\\.0\\.1:\\d+)\n$"));
        // A first start lays out its starter content before it says where it listens.
        if (!process_.canReadLine() && !process_.waitForReadyRead(60000)) {
            return {};
        }
        const auto match = line.match(QString::fromUtf8(process_.readLine()));
        return match.hasMatch() ? match.captured(1).toStdString() : std::string();
    }

    QProcess process_;
};

TEST_F(DevServiceTest, ServesTheProductPagesAsHtml)
{
    auto http = client();
    const std::pair<const char*, const char*> pages[] = {{"/", "<title>Reelix</title>"},
                                                         {"/duty/eula", "<title>用户协议</title>"},
                                                         {"/duty/right", "<title>版权声明</title>"}};
    for (const auto& [path, title] : pages) {
        auto reply = http.Get(path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 200) << path;
        EXPECT_EQ(reply->get_header_value("Content-Type"), "text/html; charset=utf-8") << path;
        EXPECT_NE(reply->body.find(title), std::string::npos) << path;
    }
    EXPECT_NE(http.Get("/")->body.find("href=\"/duty/eula\""), std::string::npos);
    EXPECT_EQ(http.Get("/duty/other")->status, 404);
}

TEST(DevServiceProgramTest, ServesTheControlSurfaceOnlyWhenAsked)
{
    testsupport::TemporaryFolder folder;
    {
        DevServiceProgram program({"--port", "0", "--data", folder.file("data"), "--control"});
        const auto base = program.baseUrl();
        ASSERT_FALSE(base.empty());
        httplib::Client http(base);
        ASSERT_TRUE(http.Post("/_control/faults", R"({"path": "/x", "status": 503})", "application/json"));
        EXPECT_EQ(http.Get("/x")->status, 503);
        EXPECT_EQ(http.Get("/x")->status, 404);
        ASSERT_TRUE(http.Post("/_control/faults", R"({"path": "/x", "cutRequestAt": 0})", "application/json"));
        EXPECT_FALSE(http.Post("/x", "a", "text/plain"));
        auto journal = nlohmann::json::parse(http.Get("/_control/journal")->body);
        ASSERT_EQ(journal.size(), 3u);
        EXPECT_EQ(journal[0]["path"], "/x");
        EXPECT_EQ(http.Post("/_control/faults", "{", "application/json")->status, 400);
        ASSERT_TRUE(http.Delete("/_control/journal"));
        EXPECT_TRUE(nlohmann::json::parse(http.Get("/_control/journal")->body).empty());
    }
    DevServiceProgram plain({"--port", "0", "--data", folder.file("data")});
    const auto base = plain.baseUrl();
    ASSERT_FALSE(base.empty());
    httplib::Client http(base);
    EXPECT_EQ(http.Get("/_control/journal")->status, 404);
}

TEST(DevServiceProgramTest, AFirstStartSaysWhereItListensOnceTheHotFeedIsFull)
{
    testsupport::TemporaryFolder folder;
    DevServiceProgram program({"--port", "0", "--data", folder.file("data")});
    const auto base = program.baseUrl();
    ASSERT_FALSE(base.empty());
    httplib::Client http(base);
    const auto hot = http.Get("/reelix/hotlist?start=0&limit=30&type=1");
    ASSERT_TRUE(hot);
    const auto reply = nlohmann::json::parse(hot->body);
    EXPECT_EQ(reply.value("video_list", nlohmann::json::array()).size(), 3u) << hot->body;
}

TEST(DevServiceProgramTest, SendsPushesThroughTheControlCallAndItsCommand)
{
    testsupport::TemporaryFolder folder;
    DevServiceProgram program({"--port", "0", "--data", folder.file("data"), "--control"});
    const auto base = program.baseUrl();
    ASSERT_FALSE(base.empty());
    httplib::Client http(base);
    for (const char* bad : {"{", R"({"payload": "text"})", R"({"payload": {}, "device_id": 7})",
                            R"({"payload": {}, "user_id": 7})", "[]"}) {
        EXPECT_EQ(http.Post("/_control/push", bad, "application/json")->status, 400) << bad;
    }
    for (const char* unbound : {R"({"payload": {"from": "reelix"}, "device_id": "nobody"})",
                                R"({"payload": {"from": "reelix"}, "user_id": "500000001"})"}) {
        EXPECT_EQ(http.Post("/_control/push", unbound, "application/json")->status, 404) << unbound;
    }
    EXPECT_EQ(nlohmann::json::parse(
                  http.Post("/_control/push", R"({"payload": {"from": "reelix"}})", "application/json")->body),
              nlohmann::json({{"channels", nlohmann::json::array()}}));

    // The command: exit 0 once sent, 1 when the service refuses or is not there, 2 for bad usage.
    const auto run = [](const QStringList& arguments) {
        QProcess command;
        command.start(QStringLiteral(REELIX_DEVSERVICE_PROGRAM), QStringList{"push"} + arguments);
        command.waitForFinished(20000);
        return std::pair{command.exitCode(), QString::fromUtf8(command.readAllStandardOutput())};
    };
    const QString url = QString::fromStdString(base);
    EXPECT_EQ(run({"--service", url, "--video", "42", "--alert", "new"}),
              (std::pair{0, QStringLiteral("sent to 0 devices\n")}));
    EXPECT_EQ(run({"--service", url, "--payload", R"({"from": "reelix"})", "--device", "nobody"}).first, 1);
    EXPECT_EQ(run({"--service", url, "--video", "42", "--user", "500000001"}).first, 1);
    EXPECT_EQ(run({"--service", url, "--video", "42", "--user", "5", "--device", "d"}).first, 2);
    EXPECT_EQ(run({"--service", "http://127.0.0.1:1", "--video", "42"}).first, 1);
    EXPECT_EQ(run({"--service", url}).first, 2);
    EXPECT_EQ(run({"--service", url, "--video", "42", "--payload", "{}"}).first, 2);
    EXPECT_EQ(run({"--service", url, "--payload", "[1]"}).first, 2);
}

TEST(DevServiceProgramTest, RefusesBadArguments)
{
    for (const QStringList& arguments :
         {QStringList{"--port", "http"}, QStringList{"--port", "0"}, QStringList{"--what"}}) {
        QProcess process;
        process.start(QStringLiteral(REELIX_DEVSERVICE_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardError().startsWith("reelix-devservice: "));
    }
}

TEST(DevServiceProgramTest, RefusesToStartWithoutTheAppsDeploymentValues)
{
    // Without the keys it shares with the app, every storage request would be refused as from an unknown app.
    testsupport::TemporaryFolder folder;
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("REELIX_RESOURCES"), folder.file(QStringLiteral("no-resources")));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(REELIX_DEVSERVICE_PROGRAM),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), folder.path()});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 1);
    const QByteArray said = process.readAllStandardError();
    EXPECT_TRUE(said.startsWith("reelix-devservice: no deployment.json")) << said.toStdString();
    EXPECT_TRUE(said.contains("no-resources/deployment.json")) << said.toStdString();
}

} // namespace

namespace {

// The feeds, public videos and configuration serve a caller who is not signed in; what acts for a user does not,
// and a token the service never issued fails everywhere (that is how a kicked-out app learns it).
TEST_F(DevServiceTest, FeedsServeAnonymousCallersAndUserActionsNeedALogin)
{
    auto http = client();
    const auto errnoOf = [](const httplib::Result& result) {
        return result ? nlohmann::json::parse(result->body).value("errno", 12345) : 12345;
    };
    const httplib::Headers unknownToken{{"Cookie", "DOVEZ=never-issued"}};
    for (const char* open : {"/reelix/hotlist?start=0&limit=30&type=1", "/reelix/dynamiclist?start=0&limit=30",
                             "/api/version/getlatestversion"}) {
        EXPECT_EQ(errnoOf(http.Get(open)), 0) << open;
        EXPECT_EQ(errnoOf(http.Get(open, unknownToken)), -6) << open;
    }
    for (const char* personal : {"/reelix/like/add?video_id=1", "/reelix/create", "/api/user/getinfo"}) {
        EXPECT_EQ(errnoOf(http.Get(personal)), -6) << personal;
    }
}

} // namespace
