#include "platform/crypto/gzip.h"
#include "platform/net/cookie_store.h"
#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "support/small_disk.h"
#include "support/wait.h"

#include "devservice/core/reply.h"

#include <httplib.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

using namespace platform;
using devservice::Fault;
using devservice::ServiceGroup;

namespace {

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct Outcome {
    bool started = false;
    std::optional<HttpReply> headers;
    std::optional<HttpReply> reply;
    std::optional<Error> error;
    int endings = 0;
    std::vector<HttpProgress> received;
    std::vector<std::pair<qint64, qint64>> sent;

    bool done() const { return endings > 0; }
    int kind() const { return error ? error->code : 0; }
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& router = service.router();
        router.add(ServiceGroup::CloudApi, "GET", "/ok", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ok", "text/plain");
        });
        router.add(ServiceGroup::CloudApi, "POST", "/ok", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("posted", "text/plain");
        });
        router.add(ServiceGroup::Storage, "GET", R"(/bytes/(\d+))",
                   [](const httplib::Request& request, httplib::Response& response) {
                       const QByteArray bytes = pattern(std::stoi(request.matches[1].str()));
                       devservice::replyBytes(request, response, bytes.toStdString(), "application/octet-stream");
                   });
        // A file kept in a coded form and served as it is kept, whatever was asked for; a range counts the coded
        // bytes.
        router.add(ServiceGroup::Storage, "GET", R"(/kept/(\w+)/(\d+))",
                   [](const httplib::Request& request, httplib::Response& response) {
                       const std::string coding = request.matches[1].str();
                       const QByteArray bytes = pattern(std::stoi(request.matches[2].str()));
                       const QByteArray kept = coding == "gzip" ? gzipCompress(bytes) : bytes;
                       devservice::replyBytes(request, response, kept.toStdString(), "video/mp4");
                       response.set_header("Content-Encoding", coding);
                   });
        router.add(ServiceGroup::CloudApi, "GET", "/text/(.*)",
                   [](const httplib::Request& request, httplib::Response& response) {
                       const std::string kind = request.matches[1].str();
                       if (kind == "gbk") {
                           response.set_content("\xd6\xd0\xce\xc4", "text/plain; charset=GBK");
                       } else if (kind == "utf8") {
                           response.set_content("caf\xc3\xa9", "text/plain;charset=\"utf-8\"");
                       } else if (kind == "badutf8") {
                           response.set_content("caf\xe9", "text/plain; charset=utf-8");
                       } else if (kind == "ascii") {
                           response.set_content("cafe", "text/plain");
                       } else {
                           response.set_content("caf\xe9", "text/plain");
                       }
                   });
        router.add(ServiceGroup::Login, "GET", "/login", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", "sid=abc; Path=/");
            response.set_content("in", "text/plain");
        });
    }

    HttpTask start(HttpRequest request, Outcome& outcome)
    {
        HttpReports reports;
        reports.started = [&outcome] { outcome.started = true; };
        reports.headersReceived = [&outcome](const HttpReply& reply) { outcome.headers = reply; };
        reports.bytesReceived = [&outcome](const HttpProgress& progress) { outcome.received.push_back(progress); };
        reports.bytesSent = [&outcome](qint64 sent, qint64 total) { outcome.sent.emplace_back(sent, total); };
        reports.finished = [&outcome](const HttpReply& reply) {
            outcome.reply = reply;
            ++outcome.endings;
        };
        reports.failed = [&outcome](const Error& error, const HttpReply& reply) {
            outcome.error = error;
            outcome.reply = reply;
            ++outcome.endings;
        };
        return client().start(std::move(request), std::move(reports));
    }

    Outcome fetch(HttpRequest request)
    {
        Outcome outcome;
        auto task = start(std::move(request), outcome);
        EXPECT_TRUE(testsupport::waitUntil([&] { return outcome.done(); }));
        return outcome;
    }

    HttpClient& client() { return HttpClient::shared(); }

    HttpRequest download(const QString& path, const QString& name)
    {
        HttpRequest request(service.url(path));
        request.download = HttpDownload{folder.file(name), folder.file(name + ".tmp")};
        return request;
    }

    testsupport::ServiceFixture service;
    Registry registry; // a fresh client and cookie store for each test; ends first, closing its connections
    testsupport::TemporaryFolder folder;
};

TEST_F(HttpClientTest, GetSendsTheUrlAsGivenWithItsHeaders)
{
    HttpRequest request(service.url("/ok?a=x%20y&b=%2F&c=%e4"));
    request.headers.set("X-Token", "one");
    request.headers.set("x-token", "two"); // the same header, whatever its case
    request.userAgent = "ReelixTest/1.0";
    const auto outcome = fetch(request);

    ASSERT_TRUE(outcome.reply);
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.reply->status, 200);
    EXPECT_EQ(outcome.reply->body, "ok");
    EXPECT_EQ(outcome.reply->headers.value("CONTENT-TYPE").value_or(""), "text/plain");
    EXPECT_EQ(outcome.reply->bytesRead, 2);
    // Plain requests accept compression, so the announced length is that of the wire.
    EXPECT_EQ(QString::number(outcome.reply->announcedLength), outcome.reply->headers.value("content-length"));
    ASSERT_TRUE(outcome.headers);
    EXPECT_EQ(outcome.headers->status, 200);

    const auto entries = service.journal().entries("/ok");
    ASSERT_EQ(entries.size(), 1u);
    const auto& sent = entries.front();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/ok?a=x%20y&b=%2F&c=%e4");
    EXPECT_EQ(sent.header("x-token"), "two");
    EXPECT_EQ(sent.header("User-Agent"), "ReelixTest/1.0");
    EXPECT_FALSE(sent.hasHeader("Expect"));
    EXPECT_TRUE(sent.body.empty());
}

TEST_F(HttpClientTest, DotSegmentsGoOutAsWritten)
{
    (void)fetch(HttpRequest(service.url("/x/../ok/./y")));
    const auto entries = service.journal().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().target, "/x/../ok/./y");
}

TEST_F(HttpClientTest, BodiesDecideBetweenGetAndPost)
{
    struct Case {
        const char* name;
        HttpRequest request;
        const char* method;
        std::string body;
        std::string contentType;
    };
    HttpRequest form;
    form.fields = {{"name", "a b&c"}, {"n", "5"}};
    HttpRequest raw;
    raw.body = "{\"x\":1}";
    raw.bodyContentType = "application/json";
    raw.fields = {{"ignored", "1"}};
    const Case cases[] = {
        {"nothing", HttpRequest(), "GET", "", ""},
        {"form", form, "POST", "name=a%20b%26c&n=5", "application/x-www-form-urlencoded; charset=utf-8"},
        {"raw", raw, "POST", "{\"x\":1}", "application/json"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        service.journal().clear();
        HttpRequest request = item.request;
        request.url = service.url("/ok");
        const auto outcome = fetch(request);
        ASSERT_TRUE(outcome.reply);
        EXPECT_EQ(outcome.reply->status, 200);
        const auto entries = service.journal().entries("/ok");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].method, item.method);
        EXPECT_EQ(entries[0].body, item.body);
        if (!item.contentType.empty()) {
            EXPECT_EQ(entries[0].header("Content-Type"), item.contentType);
            EXPECT_EQ(outcome.reply->bodyLength, static_cast<qint64>(item.body.size()));
            EXPECT_EQ(outcome.reply->bytesSent, static_cast<qint64>(item.body.size()));
        }
    }
}

TEST_F(HttpClientTest, MultipartSendsFieldsThenFilesAndReportsUploadProgress)
{
    HttpRequest request(service.url("/ok"));
    request.fields = {{"dir", "/photos"}};
    request.files = {HttpFilePart{"file", pattern(300000), "a.jpg", "image/jpeg"}, HttpFilePart{"raw", "xyz"}};
    const auto outcome = fetch(request);
    ASSERT_TRUE(outcome.reply);
    EXPECT_EQ(outcome.reply->status, 200);

    const auto entries = service.journal().entries("/ok");
    ASSERT_EQ(entries.size(), 1u);
    const std::string& body = entries[0].body;
    EXPECT_EQ(entries[0].method, "POST");
    EXPECT_EQ(entries[0].header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    const auto field = body.find("name=\"dir\"");
    const auto photo = body.find("name=\"file\"; filename=\"a.jpg\"\r\nContent-Type: image/jpeg");
    const auto rawPart = body.find("name=\"raw\"; filename=\"file\"\r\nContent-Type: application/octet-stream");
    ASSERT_NE(field, std::string::npos);
    ASSERT_NE(photo, std::string::npos);
    ASSERT_NE(rawPart, std::string::npos);
    EXPECT_LT(field, photo);
    EXPECT_NE(body.find(pattern(300000).toStdString()), std::string::npos);

    ASSERT_FALSE(outcome.sent.empty());
    EXPECT_EQ(outcome.sent.back().first, static_cast<qint64>(body.size()));
    EXPECT_EQ(outcome.sent.back().second, static_cast<qint64>(body.size()));
    EXPECT_EQ(outcome.reply->bodyLength, static_cast<qint64>(body.size()));
}

TEST_F(HttpClientTest, ProgressComesNoOftenerThanTheIntervalAndEndsWithTheLastBytes)
{
    // With the clock standing still no interval passes: a transfer of megabytes reports once as it moves and once
    // more with its last bytes, where every piece it moved would have been a report of its own.
    ManualClock clock;
    constexpr int Bytes = 4 * 1024 * 1024;

    HttpRequest upload(service.url("/ok"));
    upload.files = {HttpFilePart{"file", pattern(Bytes), "big.jpg", "image/jpeg"}};
    const auto sent = fetch(upload);
    ASSERT_TRUE(sent.reply);
    ASSERT_FALSE(sent.sent.empty());
    EXPECT_LE(sent.sent.size(), 2u);
    EXPECT_EQ(sent.sent.back().first, sent.reply->bodyLength);
    EXPECT_GT(sent.reply->bodyLength, Bytes);

    const auto received = fetch(download(QStringLiteral("/bytes/%1").arg(Bytes), "big"));
    ASSERT_TRUE(received.reply);
    ASSERT_FALSE(received.received.empty());
    EXPECT_LE(received.received.size(), 2u);
    EXPECT_EQ(received.received.back().totalReceived(), Bytes);

    // Bytes held back by the interval are reported once it has passed, not only with the end: here the service
    // has taken the whole body and holds its answer.
    service.faults().add(Fault{.path = "/ok", .stallAt = 0});
    Outcome waiting;
    auto task = start(upload, waiting);
    WAIT_UNTIL(service.faults().stalledCount() == 1);
    const auto body = static_cast<qint64>(service.journal().entries("/ok").back().body.size());
    clock.advance(std::chrono::seconds(1)); // well short of the idle time-out
    WAIT_UNTIL(!waiting.sent.empty() && waiting.sent.back().first == body);
    EXPECT_FALSE(waiting.done());
    service.faults().resumeStalled();
    WAIT_UNTIL(waiting.done());
}

TEST_F(HttpClientTest, RefusesWhatCannotBeSentSafely)
{
    struct Case {
        const char* name;
        QString url;
        QString header;
        QString value;
        QString userAgent;
        HttpErrorKind kind;
    };
    const Case cases[] = {
        {"CR in a value", service.url("/ok"), "X-A", "a\rSet-Cookie: x=1", "", HttpErrorKind::BadRequest},
        {"LF in a value", service.url("/ok"), "X-A", "a\nX-B: 1", "", HttpErrorKind::BadRequest},
        {"LF in a name", service.url("/ok"), "X-A\nX-B", "1", "", HttpErrorKind::BadRequest},
        {"LF in the agent", service.url("/ok"), "", "", "agent\r\nX-B: 1", HttpErrorKind::BadRequest},
        {"another scheme", "file:///etc/passwd", "", "", "", HttpErrorKind::BadUrl},
        {"no scheme", "127.0.0.1/ok", "", "", "", HttpErrorKind::BadUrl},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        HttpRequest request(item.url);
        if (!item.header.isEmpty()) {
            request.headers.set(item.header, item.value);
        }
        request.userAgent = item.userAgent;
        const auto outcome = fetch(request);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, HttpErrorDomain);
        EXPECT_EQ(outcome.kind(), static_cast<int>(item.kind));
        EXPECT_EQ(outcome.endings, 1);
    }
    EXPECT_EQ(service.journal().entries().size(), 0u);
}

TEST_F(HttpClientTest, TextIsDecodedInTheDeclaredCharsetElseLatin1)
{
    struct Case {
        const char* path;
        QString text;
        bool bodyIsUtf8Text;
    };
    const Case cases[] = {
        {"/text/gbk", QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87"), false},
        {"/text/utf8", QString::fromUtf8("caf\xc3\xa9"), true},
        {"/text/badutf8", QString::fromUtf8("caf\xef\xbf\xbd"), false},
        {"/text/none", QString::fromUtf8("caf\xc3\xa9"), false},
        {"/text/ascii", QStringLiteral("cafe"), true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.path);
        const auto outcome = fetch(HttpRequest(service.url(item.path)));
        ASSERT_TRUE(outcome.reply);
        EXPECT_EQ(outcome.reply->text(), item.text);
        EXPECT_EQ(outcome.reply->bodyIsUtf8Text(), item.bodyIsUtf8Text);
        if (item.bodyIsUtf8Text) {
            EXPECT_EQ(QString::fromUtf8(outcome.reply->body), item.text);
        }
    }
}

TEST_F(HttpClientTest, FollowsRedirectsWithoutCarryingCookiesToAnotherHost)
{
    const QString otherHost = QStringLiteral("http://localhost:%1").arg(service.service().port());
    service.faults().add(Fault{.path = "/hop", .redirectTo = "/ok"});
    service.faults().add(Fault{.path = "/away", .redirectTo = QString(otherHost + "/ok").toStdString()});

    for (const char* path : {"/hop", "/away"}) {
        SCOPED_TRACE(path);
        service.journal().clear();
        HttpRequest request(service.url(path));
        request.headers.set("Cookie", "sid=secret");
        request.headers.set("X-Trace", "7");
        const auto outcome = fetch(request);
        ASSERT_TRUE(outcome.reply);
        EXPECT_EQ(outcome.reply->status, 200);
        EXPECT_EQ(outcome.reply->body, "ok");
        EXPECT_TRUE(outcome.reply->url.endsWith("/ok"));
        const auto landed = service.journal().entries("/ok");
        ASSERT_EQ(landed.size(), 1u);
        EXPECT_EQ(landed[0].header("X-Trace"), "7");
        EXPECT_EQ(landed[0].header("Cookie"), std::string(path) == "/hop" ? "sid=secret" : "");
    }
}

TEST_F(HttpClientTest, RefusesARedirectToAnotherScheme)
{
    for (const char* target : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        SCOPED_TRACE(target);
        service.faults().add(Fault{.path = "/hop", .redirectTo = target});
        const auto outcome = fetch(HttpRequest(service.url("/hop")));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.kind(), static_cast<int>(HttpErrorKind::BadUrl));
    }
}

TEST_F(HttpClientTest, VerifiesCertificatesAndTrustsTheExtraCaFile)
{
    // A refused handshake is named once, at warning level, with its host and the reason.
    std::vector<QString> warnings;
    setLogSink([&](LogLevel level, const char*, const QString& message) {
        if (level == LogLevel::Warning) {
            warnings.push_back(message);
        }
    });
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto rejected = fetch(HttpRequest(service.tlsUrl("/ok")));
        ASSERT_TRUE(rejected.error);
        EXPECT_EQ(rejected.kind(), static_cast<int>(HttpErrorKind::CertificateRejected));
    }
    setLogSink({});
    EXPECT_EQ(service.journal().entries().size(), 0u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("127.0.0.1:%1").arg(QUrl(service.tlsUrl("/")).port())))
        << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("self-signed certificate"))) << warnings[0].toStdString();

    client().setExtraCaFile(service.certificateFile());
    const auto accepted = fetch(HttpRequest(service.tlsUrl("/ok")));
    ASSERT_TRUE(accepted.reply);
    EXPECT_FALSE(accepted.error);
    EXPECT_EQ(accepted.reply->status, 200);
    const auto entries = service.journal().entries("/ok");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].tls);
}

TEST_F(HttpClientTest, LoopbackNeverGoesThroughAProxy)
{
    qputenv("http_proxy", "http://127.0.0.1:9"); // nothing listens there
    const auto outcome = fetch(HttpRequest(service.url("/ok")));
    qunsetenv("http_proxy");
    ASSERT_TRUE(outcome.reply);
    EXPECT_EQ(outcome.reply->status, 200);
}

TEST_F(HttpClientTest, CountsTheRequestsThatShowTheActivityIndicator)
{
    std::vector<bool> changes;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(HttpActivityChangedNotification),
        [&](const Notification& note) { changes.push_back(note.userInfo.value(QStringLiteral("active")).toBool()); });
    service.faults().add(Fault{.path = "/ok", .times = 2, .stallAt = 0});
    Outcome shown;
    Outcome hidden;
    HttpRequest quiet(service.url("/ok"));
    quiet.hideActivityIndicator = true;
    auto hiddenTask = start(quiet, hidden);
    WAIT_UNTIL(service.faults().stalledCount() == 1);
    EXPECT_EQ(client().visibleActivityCount(), 0);
    auto shownTask = start(HttpRequest(service.url("/ok")), shown);
    WAIT_UNTIL(service.faults().stalledCount() == 2);
    EXPECT_EQ(client().visibleActivityCount(), 1);

    service.faults().resumeStalled();
    WAIT_UNTIL(shown.done() && hidden.done());
    WAIT_UNTIL(changes.size() == 2);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_EQ(client().visibleActivityCount(), 0);
}

TEST_F(HttpClientTest, TimesOutWhenNoDataMovesAndRetries)
{
    ManualClock clock;
    const auto started = clock.now();
    service.faults().add(Fault{.path = "/bytes/1000", .stallAt = 100});
    Outcome outcome;
    auto task = start(HttpRequest(service.url("/bytes/1000")), outcome);
    WAIT_UNTIL(service.faults().stalledCount() == 1);
    WAIT_UNTIL(outcome.headers.has_value());

    // The network thread notes the last bytes on its own, perhaps a little after the stall is seen here: so
    // the time-out may come later than thirty seconds from the start, never sooner.
    clock.advance(std::chrono::seconds(29));
    testsupport::processEvents();
    EXPECT_FALSE(outcome.done());
    ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return outcome.done(); }));
    EXPECT_GE(clock.now() - started, std::chrono::seconds(30));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.kind(), static_cast<int>(HttpErrorKind::TimedOut));
    EXPECT_EQ(outcome.endings, 1);

    // With one retry, a stall in the first attempt is survived.
    service.journal().clear();
    service.faults().add(Fault{.path = "/bytes/1000", .stallAt = 0});
    Outcome retried;
    HttpRequest request(service.url("/bytes/1000"));
    request.retriesAfterTimeout = 1;
    request.idleTimeout = std::chrono::seconds(5);
    auto again = start(request, retried);
    WAIT_UNTIL(service.faults().stalledCount() == 2); // the first test's reply still hangs, until the end
    // Time stops once the second attempt is in, so that it has its full five seconds.
    ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return service.journal().count("/bytes/1000") == 2; }));
    WAIT_UNTIL(retried.done());
    ASSERT_TRUE(retried.reply);
    EXPECT_FALSE(retried.error);
    EXPECT_EQ(retried.reply->body, pattern(1000));
    EXPECT_EQ(service.journal().count("/bytes/1000"), 2u);
}

TEST_F(HttpClientTest, CancelGivesOneFailureLaterWhetherRunningOrQueued)
{
    service.faults().add(Fault{.path = "/ok", .times = Fault::Always, .stallAt = 0});
    std::vector<Outcome> outcomes(HttpClient::Width + 1);
    std::vector<HttpTask> tasks;
    for (auto& outcome : outcomes) {
        tasks.push_back(start(HttpRequest(service.url("/ok")), outcome));
    }
    WAIT_UNTIL(service.faults().stalledCount() == HttpClient::Width);
    EXPECT_EQ(client().runningCount(), HttpClient::Width);
    EXPECT_EQ(client().waitingCount(), 1);

    tasks.back().cancel(); // waiting; first, or the slot that the running one frees would start it
    tasks.back().cancel(); // twice changes nothing
    tasks[0].cancel();     // running
    EXPECT_EQ(outcomes[0].endings, 0);
    EXPECT_EQ(outcomes.back().endings, 0);
    WAIT_UNTIL(outcomes[0].done() && outcomes.back().done());
    for (auto* outcome : {&outcomes[0], &outcomes.back()}) {
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->kind(), static_cast<int>(HttpErrorKind::Cancelled));
    }
    EXPECT_FALSE(outcomes.back().started);

    service.faults().clear();
    service.faults().resumeStalled();
    WAIT_UNTIL(std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.done(); }));
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome.endings, 1);
    }
    EXPECT_EQ(service.journal().count("/ok"), static_cast<std::size_t>(HttpClient::Width));
}

TEST_F(HttpClientTest, ADetachedRequestRunsToItsEndAndReports)
{
    // Detached at once, while a slot is free, and detached while it waits for one.
    Outcome immediate;
    start(HttpRequest(service.url("/bytes/10")), immediate).detach();
    WAIT_UNTIL(immediate.done());

    service.faults().add(Fault{.path = "/ok", .times = HttpClient::Width, .stallAt = 0});
    std::vector<Outcome> fillers(HttpClient::Width);
    std::vector<HttpTask> tasks;
    for (auto& outcome : fillers) {
        tasks.push_back(start(HttpRequest(service.url("/ok?fill")), outcome));
    }
    WAIT_UNTIL(service.faults().stalledCount() == HttpClient::Width);
    Outcome waiting;
    start(HttpRequest(service.url("/ok?waiting")), waiting).detach();
    EXPECT_EQ(client().waitingCount(), 1);
    service.faults().resumeStalled();
    WAIT_UNTIL(waiting.done());

    for (const auto* outcome : {&immediate, &waiting}) {
        EXPECT_TRUE(outcome->started);
        ASSERT_TRUE(outcome->reply);
        EXPECT_FALSE(outcome->error);
        EXPECT_EQ(outcome->reply->status, 200);
        EXPECT_EQ(outcome->endings, 1);
    }
    EXPECT_EQ(service.journal().count("/bytes/10"), 1u);
    EXPECT_EQ(service.journal().count("/ok"), HttpClient::Width + 1u);
    WAIT_UNTIL(std::all_of(fillers.begin(), fillers.end(), [](const Outcome& o) { return o.done(); }));
}

TEST_F(HttpClientTest, AnEndedClientReportsNothingMore)
{
    service.faults().add(Fault{.path = "/ok", .times = Fault::Always, .stallAt = 0});
    int reports = 0;
    std::vector<HttpTask> tasks;
    {
        HttpClient own;
        HttpReports counting;
        counting.finished = [&reports](const HttpReply&) { ++reports; };
        counting.failed = [&reports](const Error&, const HttpReply&) { ++reports; };
        for (int i = 0; i < HttpClient::Width + 2; ++i) {
            tasks.push_back(own.start(HttpRequest(service.url("/ok")), counting));
        }
        own.start(HttpRequest(service.url("/ok")), counting).detach();
        WAIT_UNTIL(service.faults().stalledCount() == HttpClient::Width);
        EXPECT_EQ(own.waitingCount(), 3);
    }
    for (const auto& task : tasks) {
        EXPECT_TRUE(task.isDone());
    }
    // Whatever the ending posted comes before this marker.
    bool marked = false;
    mainQueue().async([&marked] { marked = true; });
    WAIT_UNTIL(marked);
    EXPECT_EQ(reports, 0);
    service.faults().clear();
    service.faults().resumeStalled();
}

TEST_F(HttpClientTest, RunsTenAtOnceAndStartsWaitingOnesByPriority)
{
    service.faults().add(Fault{.path = "/ok", .times = Fault::Always, .stallAt = 0});
    std::vector<Outcome> outcomes(HttpClient::Width + 3);
    std::vector<HttpTask> tasks;
    for (int i = 0; i < HttpClient::Width; ++i) {
        tasks.push_back(start(HttpRequest(service.url("/ok?fill")), outcomes[i]));
    }
    WAIT_UNTIL(service.faults().stalledCount() == HttpClient::Width);
    const std::pair<const char*, HttpPriority> waiting[] = {
        {"low", HttpPriority::Low}, {"normal", HttpPriority::Normal}, {"high", HttpPriority::High}};
    for (int i = 0; i < 3; ++i) {
        HttpRequest request(service.url(QStringLiteral("/ok?%1").arg(waiting[i].first)));
        request.priority = waiting[i].second;
        tasks.push_back(start(request, outcomes[HttpClient::Width + i]));
    }
    EXPECT_EQ(client().waitingCount(), 3);
    EXPECT_EQ(service.journal().count("/ok"), static_cast<std::size_t>(HttpClient::Width));

    // Each reply let through frees one slot, and the best waiting request takes it.
    for (std::size_t freed = 1; freed <= 3; ++freed) {
        service.faults().resumeStalled(1);
        WAIT_UNTIL(service.journal().count("/ok") == HttpClient::Width + freed);
        WAIT_UNTIL(service.faults().stalledCount() == HttpClient::Width);
    }
    const auto entries = service.journal().entries("/ok");
    EXPECT_EQ(entries[HttpClient::Width].query, "high");
    EXPECT_EQ(entries[HttpClient::Width + 1].query, "normal");
    EXPECT_EQ(entries[HttpClient::Width + 2].query, "low");

    service.faults().clear();
    service.faults().resumeStalled();
    WAIT_UNTIL(std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.done(); }));
}

TEST_F(HttpClientTest, ABodyKeptInMemoryEndsTheRequestOnceItPassesItsBound)
{
    const struct {
        qint64 bound;
        bool fits;
    } cases[] = {{5000, true}, {4999, false}, {1, false}};
    for (const auto& [bound, fits] : cases) {
        SCOPED_TRACE(bound);
        HttpRequest request(service.url("/bytes/5000"));
        request.maxBodyBytes = bound;
        const auto outcome = fetch(std::move(request));
        ASSERT_EQ(outcome.endings, 1);
        if (fits) {
            EXPECT_FALSE(outcome.error);
            EXPECT_EQ(outcome.reply->body, pattern(5000));
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->code, static_cast<int>(HttpErrorKind::BodyTooLarge));
            EXPECT_LE(outcome.reply->body.size(), bound);
        }
    }
}

TEST_F(HttpClientTest, DownloadsThroughThePartialFile)
{
    const auto outcome = fetch(download("/bytes/5000", "video.mp4"));
    ASSERT_TRUE(outcome.reply);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(readFile(folder.file("video.mp4")), pattern(5000));
    EXPECT_FALSE(QFile::exists(folder.file("video.mp4.tmp")));
    EXPECT_TRUE(outcome.reply->body.isEmpty());
    EXPECT_EQ(outcome.reply->bytesRead, 5000);
    ASSERT_FALSE(outcome.received.empty());
    EXPECT_EQ(outcome.received.back().totalReceived(), 5000);
    EXPECT_EQ(outcome.received.back().totalExpected(), 5000);
    const auto entries = service.journal().entries("/bytes/5000");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].header("Accept-Encoding"), "identity");
    EXPECT_FALSE(entries[0].hasHeader("Range"));
}

TEST_F(HttpClientTest, ResumesWithRangeAndStartsOverWhenTheRangeIsIgnored)
{
    struct Case {
        const char* name;
        std::optional<Fault> fault;
        int status;
        qint64 resumedFrom;
        qint64 bytesRead;
        std::size_t requests;
    };
    const Case cases[] = {
        {"honoured", std::nullopt, 206, 400, 600, 1},
        {"ignored", Fault{.path = "/bytes/1000", .ignoreRange = true}, 200, 0, 1000, 1},
        {"answered from another byte", Fault{.path = "/bytes/1000", .rangeFrom = 200}, 200, 0, 1000, 2},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        service.journal().clear();
        QFile::remove(folder.file("clip"));
        writeFile(folder.file("clip.tmp"), pattern(1000).left(400));
        if (item.fault) {
            service.faults().add(*item.fault);
        }
        const auto outcome = fetch(download("/bytes/1000", "clip"));
        ASSERT_TRUE(outcome.reply);
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.reply->status, item.status);
        EXPECT_EQ(outcome.reply->resumedFrom, item.resumedFrom);
        EXPECT_EQ(outcome.reply->bytesRead, item.bytesRead);
        EXPECT_EQ(readFile(folder.file("clip")), pattern(1000));
        ASSERT_FALSE(outcome.received.empty());
        EXPECT_EQ(outcome.received.back().totalReceived(), 1000);
        EXPECT_EQ(outcome.received.back().totalExpected(), 1000);
        const auto requests = service.journal().entries("/bytes/1000");
        ASSERT_EQ(requests.size(), item.requests);
        EXPECT_EQ(requests.front().header("Range"), "bytes=400-");
        EXPECT_EQ(requests.back().header("Range"), item.requests > 1 ? "" : "bytes=400-") << "starting over asks all";
    }
}

TEST(HttpProgressTest, ATotalPastTheLargestSizeIsUnknown)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    EXPECT_EQ((HttpProgress{.announcedLength = 600, .resumedFrom = 400}).totalExpected(), 1000);
    EXPECT_EQ((HttpProgress{.announcedLength = largest - 400, .resumedFrom = 400}).totalExpected(), largest);
    EXPECT_EQ((HttpProgress{.announcedLength = largest - 399, .resumedFrom = 400}).totalExpected(), -1);
    EXPECT_EQ((HttpProgress{.announcedLength = -1, .resumedFrom = 400}).totalExpected(), -1);
}

TEST_F(HttpClientTest, APartialFileThatDoesNotFitStartsOver)
{
    writeFile(folder.file("clip.tmp"), pattern(1200)); // longer than the file now is
    const auto outcome = fetch(download("/bytes/1000", "clip"));
    ASSERT_TRUE(outcome.reply);
    EXPECT_EQ(outcome.reply->status, 200);
    EXPECT_EQ(readFile(folder.file("clip")), pattern(1000));
    EXPECT_EQ(service.journal().count("/bytes/1000"), 2u);
}

TEST_F(HttpClientTest, AShortReplyKeepsThePartialFileForTheNextAttempt)
{
    service.faults().add(Fault{.path = "/bytes/1000", .cutAt = 900});
    const auto cut = fetch(download("/bytes/1000", "clip"));
    ASSERT_TRUE(cut.error);
    EXPECT_EQ(cut.kind(), static_cast<int>(HttpErrorKind::LengthMismatch));
    EXPECT_EQ(cut.error->message, "Failed downfile contentlenght ='1000' and downlenght ='900'");
    EXPECT_FALSE(QFile::exists(folder.file("clip")));
    EXPECT_EQ(readFile(folder.file("clip.tmp")), pattern(900));

    const auto resumed = fetch(download("/bytes/1000", "clip"));
    ASSERT_TRUE(resumed.reply);
    EXPECT_FALSE(resumed.error);
    EXPECT_EQ(resumed.reply->resumedFrom, 900);
    EXPECT_EQ(readFile(folder.file("clip")), pattern(1000));
    EXPECT_EQ(service.journal().entries("/bytes/1000").back().header("Range"), "bytes=900-");
}

TEST_F(HttpClientTest, AnErrorStatusLeavesTheFilesAlone)
{
    writeFile(folder.file("clip.tmp"), "abc");
    service.faults().add(Fault{.path = "/bytes/1000", .status = 500});
    const auto outcome = fetch(download("/bytes/1000", "clip"));
    ASSERT_TRUE(outcome.reply);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.reply->status, 500);
    EXPECT_FALSE(outcome.reply->body.isEmpty()); // the error body is there to read
    EXPECT_FALSE(QFile::exists(folder.file("clip")));
    EXPECT_EQ(readFile(folder.file("clip.tmp")), "abc");
}

TEST_F(HttpClientTest, ADownloadSentCodedIsStoredDecodedAndNeverResumedInTheCodedForm)
{
    const QByteArray whole = pattern(200000);
    struct Case {
        const char* name;
        qint64 partial; // bytes of the file already there
        std::size_t requests;
    };
    for (const Case& item : {Case{"fresh", 0, 1}, Case{"resumed", 4000, 2}}) {
        SCOPED_TRACE(item.name);
        service.journal().clear();
        QFile::remove(folder.file("clip"));
        if (item.partial > 0) {
            writeFile(folder.file("clip.tmp"), whole.left(item.partial));
        }
        const auto outcome = fetch(download("/kept/gzip/200000", "clip"));
        ASSERT_TRUE(outcome.reply);
        EXPECT_FALSE(outcome.error) << outcome.error->message.toStdString();
        EXPECT_EQ(readFile(folder.file("clip")), whole);
        EXPECT_FALSE(QFile::exists(folder.file("clip.tmp")));
        const auto requests = service.journal().entries("/kept/gzip/200000");
        ASSERT_EQ(requests.size(), item.requests);
        EXPECT_EQ(requests.front().header("Accept-Encoding"), "identity");
        EXPECT_EQ(requests.back().header("Range"), "") << "a coded file is fetched whole";
    }

    // A coding that cannot be undone fails the download and keeps nothing as the file.
    const auto unknown = fetch(download("/kept/reelixcoding/3000", "odd"));
    ASSERT_TRUE(unknown.error);
    EXPECT_FALSE(QFile::exists(folder.file("odd")));
}

TEST_F(HttpClientTest, AFullDiskFailsTheDownloadWithItsCauseAndTheNextAttemptResumes)
{
    // The video goes to a small disk with room for a part of it.
    testsupport::TemporaryFolder mountPoint;
    testsupport::SmallDisk disk(mountPoint.path(), 1);
    ASSERT_TRUE(disk.failure().isEmpty()) << "no small disk here: " << disk.failure().toStdString();
    ASSERT_TRUE(disk.fill(64 * 1024));
    std::vector<std::pair<LogLevel, QString>> lines;
    setLogSink([&](LogLevel level, const char* category, const QString& message) {
        if (QByteArray(category) == "net") {
            lines.emplace_back(level, message);
        }
    });
    HttpRequest request(service.url("/bytes/300000"));
    const QString destination = disk.view() + QStringLiteral("/video.mp4");
    request.download = HttpDownload{destination, destination + ".tmp"};
    const auto full = fetch(request);
    setLogSink({});
    ASSERT_TRUE(full.error);
    EXPECT_EQ(full.kind(), static_cast<int>(HttpErrorKind::FileError));
    EXPECT_TRUE(full.error->message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << full.error->message.toStdString();
    EXPECT_FALSE(QFile::exists(destination));
    const QByteArray kept = readFile(destination + ".tmp");
    ASSERT_GT(kept.size(), 0);
    EXPECT_EQ(kept, pattern(300000).left(kept.size()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, LogLevel::Warning);
    EXPECT_TRUE(lines[0].second.contains(destination + ".tmp"));

    disk.empty();
    const auto resumed = fetch(request);
    ASSERT_TRUE(resumed.reply);
    EXPECT_FALSE(resumed.error);
    EXPECT_EQ(resumed.reply->resumedFrom, kept.size());
    EXPECT_EQ(readFile(destination), pattern(300000));
}

TEST_F(HttpClientTest, AWholeDownloadThatCannotTakeItsFilesPlaceSaysWhyOnceAndKeepsItsPart)
{
    // A folder with something in it where the file belongs.
    ASSERT_TRUE(QDir().mkpath(folder.file("clip/inside")));
    std::vector<std::pair<LogLevel, QString>> lines;
    setLogSink([&](LogLevel level, const char* category, const QString& message) {
        if (QByteArray(category) == "net") {
            lines.emplace_back(level, message);
        }
    });
    const auto outcome = fetch(download("/bytes/1000", "clip"));
    setLogSink({});
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.kind(), static_cast<int>(HttpErrorKind::FileError));
    const QString expected = QStringLiteral("cannot move the download to %1: %2")
                                 .arg(folder.file("clip"), QString::fromLocal8Bit(std::strerror(EISDIR)));
    EXPECT_EQ(outcome.error->message, expected);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, LogLevel::Warning);
    EXPECT_EQ(lines[0].second, expected);
    EXPECT_TRUE(QFileInfo(folder.file("clip")).isDir());
    EXPECT_EQ(readFile(folder.file("clip.tmp")), pattern(1000));
}

TEST_F(HttpClientTest, RunsSynchronouslyOnTheCallingThread)
{
    qint64 lastReceived = 0;
    HttpReports progress;
    progress.bytesReceived = [&](const HttpProgress& now) { lastReceived = now.totalReceived(); };
    const auto reply = client().run(download("/bytes/3000", "sync"), progress);
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(lastReceived, 3000);
    EXPECT_EQ(readFile(folder.file("sync")), pattern(3000));

    const auto refused = client().run(HttpRequest("ftp://127.0.0.1/"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, static_cast<int>(HttpErrorKind::BadUrl));
}

TEST_F(HttpClientTest, AHeldLibraryLoadKeepsRequestsWaitingUntilItIsLetGoOrARequestRunsOnItsThread)
{
    struct LetGo {
        ~LetGo() { HttpClient::loadLibraryNow(); }
    } letGo;
    using namespace std::chrono_literals;

    HttpClient::holdLibraryLoad();
    Outcome held;
    auto task = start(HttpRequest(service.url("/ok")), held);
    Outcome cancelled;
    auto cancelledTask = start(HttpRequest(service.url("/ok")), cancelled);
    cancelledTask.cancel(); // ends while the load is held, as it would on the network thread
    WAIT_UNTIL(cancelled.done());
    ASSERT_TRUE(cancelled.error);
    EXPECT_EQ(cancelled.error->code, static_cast<int>(HttpErrorKind::Cancelled));
    EXPECT_FALSE(testsupport::waitUntil([&] { return held.done(); }, 300ms));
    EXPECT_TRUE(service.journal().entries("/ok").empty());
    HttpClient::loadLibraryNow();
    WAIT_UNTIL(held.done());
    ASSERT_TRUE(held.reply);
    EXPECT_EQ(held.reply->body, "ok");

    // A request on the calling thread cannot wait for a frame: it lets the load go, and the waiting ones with it.
    HttpClient::holdLibraryLoad();
    HttpClient own;
    HttpReports reports;
    bool ownDone = false;
    reports.finished = [&ownDone](const HttpReply&) { ownDone = true; };
    own.start(HttpRequest(service.url("/ok")), reports).detach();
    const auto reply = own.run(HttpRequest(service.url("/ok")));
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->body, "ok");
    WAIT_UNTIL(ownDone);

    // A client that goes while the load is held ends at once, and its waiting request with it.
    HttpClient::holdLibraryLoad();
    HttpTask unstarted;
    {
        HttpClient going;
        unstarted = going.start(HttpRequest(service.url("/ok")), {});
    }
    EXPECT_TRUE(unstarted.isDone());
}

TEST_F(HttpClientTest, TheCookieStoreIsUsedOnlyWhenSwitchedOn)
{
    HttpRequest off(service.url("/login"));
    off.useCookieStore = false;
    (void)fetch(off);
    EXPECT_TRUE(CookieStore::shared().cookies().empty());

    (void)fetch(HttpRequest(service.url("/login")));
    ASSERT_EQ(CookieStore::shared().cookies().size(), 1u);
    (void)fetch(HttpRequest(service.url("/ok")));
    HttpRequest quiet(service.url("/ok"));
    quiet.useCookieStore = false;
    (void)fetch(quiet);
    const auto entries = service.journal().entries("/ok");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].header("Cookie"), "sid=abc");
    EXPECT_FALSE(entries[1].hasHeader("Cookie"));
}

TEST(CookieStoreTest, FarExpiriesStayFarAhead)
{
    Registry registry;
    ManualClock clock;
    auto& store = CookieStore::shared();
    const QUrl origin(QStringLiteral("http://www.example.test/"));
    store.storeSetCookie("age=1; Max-Age=99999999999", origin);
    store.storeSetCookie("digits=2; Max-Age=999999999999999999999999", origin);
    store.storeSetCookie("date=3; Expires=Fri, 31 Dec 9999 23:59:59 GMT", origin);
    store.storeSetCookie("past=4; Expires=Sun, 01 Jan 1610 00:00:00 GMT", origin);

    clock.advance(std::chrono::hours(24 * 365 * 10));
    const auto cookies = store.cookies();
    ASSERT_EQ(cookies.size(), 3u);
    for (const auto& cookie : cookies) {
        SCOPED_TRACE(cookie.name.toStdString());
        ASSERT_TRUE(cookie.expires);
        EXPECT_GT(*cookie.expires, clock.wallNow() + std::chrono::hours(24 * 365 * 50));
    }
}

TEST(CookieStoreTest, ReadsTheDateFormsThatServersSend)
{
    Registry registry;
    ManualClock clock(Clock::WallTime(std::chrono::hours(24 * 365 * 20))); // 1990: the dates below lie ahead
    auto& store = CookieStore::shared();
    const QUrl origin(QStringLiteral("http://www.example.test/"));
    const qint64 expected = QDateTime(QDate(2015, 10, 21), QTime(7, 28), Qt::UTC).toMSecsSinceEpoch();
    const char* dates[] = {
        "Wed, 21 Oct 2015 07:28:00 GMT",
        "Wednesday, 21-Oct-15 07:28:00 GMT",
        "Wed Oct 21 07:28:00 2015",
        "21 oct 2015 7:28:0",
    };
    for (const char* date : dates) {
        SCOPED_TRACE(date);
        store.clear();
        store.storeSetCookie(QStringLiteral("a=1; Expires=%1").arg(QString::fromLatin1(date)), origin);
        const auto cookies = store.cookies();
        ASSERT_EQ(cookies.size(), 1u);
        ASSERT_TRUE(cookies.front().expires);
        EXPECT_EQ(
            std::chrono::duration_cast<std::chrono::milliseconds>(cookies.front().expires->time_since_epoch()).count(),
            expected);
    }
    // A date that cannot be read leaves a cookie for the session; one in the past removes it.
    store.clear();
    store.storeSetCookie("a=1; Expires=Feb 30 2015 07:28:00", origin);
    ASSERT_EQ(store.cookies().size(), 1u);
    EXPECT_FALSE(store.cookies().front().expires);
    store.storeSetCookie("a=; Expires=Thu, 01-Jan-1970 00:00:01 GMT", origin);
    EXPECT_TRUE(store.cookies().empty());
}

TEST(HttpHeadersTest, TheDictionaryFoldsNamesWithoutRegardToCase)
{
    HttpHeaders headers;
    headers.add("Set-Cookie", "a=1");
    headers.add("Content-Type", "text/plain");
    headers.add("set-cookie", "b=2");
    headers.add("SET-COOKIE", "c=3");
    const QVariantMap expected{{"Set-Cookie", "a=1, b=2, c=3"}, {"Content-Type", "text/plain"}};
    EXPECT_EQ(headers.toMap(), expected);
}

TEST(CookieStoreTest, MatchesDomainPathSchemeAndExpiry)
{
    Registry registry;
    ManualClock clock;
    auto& store = CookieStore::shared();
    const QUrl origin(QStringLiteral("http://www.example.test/app/page"));
    store.storeSetCookie("host=1", origin);
    store.storeSetCookie("wide=2; Domain=.example.test; Path=/", origin);
    store.storeSetCookie("deep=3; Path=/app/inner", origin);
    store.storeSetCookie("safe=4; Secure; Path=/", origin);
    store.storeSetCookie("brief=5; Max-Age=60; Path=/", origin);
    store.storeSetCookie("foreign=6; Domain=other.test", origin); // refused

    const std::pair<const char*, QString> cases[] = {
        {"http://www.example.test/app/x", "brief=5; host=1; wide=2"},
        {"http://cdn.example.test/", "wide=2"},
        {"https://www.example.test/app/inner/y", "deep=3; host=1; brief=5; safe=4; wide=2"},
        {"http://www.example.test/other", "brief=5; wide=2"},
        {"http://other.test/", ""},
    };
    auto sorted = [](QString header) {
        QStringList parts = header.split(QStringLiteral("; "), Qt::SkipEmptyParts);
        parts.sort();
        return parts.join(QStringLiteral("; "));
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(sorted(store.cookieHeader(QUrl(QString::fromLatin1(url)))), sorted(expected));
    }
    EXPECT_TRUE(store.cookieHeader(QUrl(QStringLiteral("https://www.example.test/app/inner/y"))).startsWith("deep=3"));

    clock.advance(std::chrono::seconds(61));
    EXPECT_EQ(sorted(store.cookieHeader(QUrl(QStringLiteral("http://www.example.test/app/x")))),
              sorted(QStringLiteral("host=1; wide=2")));
    store.storeSetCookie("host=gone; Max-Age=0", origin);
    EXPECT_EQ(store.cookies().size(), 3u);
}

} // namespace
