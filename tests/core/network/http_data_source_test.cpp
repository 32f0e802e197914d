#include "network_fixture.h"

#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/log.h"
#include "support/small_disk.h"

#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>

using devservice::Fault;

namespace {

class HeaderRequest : public JsonRequest {
public:
    RequestResult parseResponse(const QVariant& body, const QVariantMap& headers) override
    {
        auto result = JsonRequest::parseResponse(body);
        if (auto model = result.model()) {
            model->setAttribute(headers.value("Content-Type"), "type");
        }
        return result;
    }
};

class StatusRequest : public JsonRequest {
public:
    bool providesStatusParse() const override { return true; }
    RequestResult parseResponse(const QVariant&, const QVariantMap&, int status) override
    {
        return QVariantMap{{"status", status}};
    }
};

class CookieWatcher : public HttpDataSourceDelegate {
public:
    void handleResponseHeaderInfo(const QVariantMap& headers) override
    {
        seen.push_back(headers.value("Content-Type").toString());
        doneCountWhenSeen = outcome ? static_cast<int>(outcome->done.size()) : -1;
    }
    std::vector<QString> seen;
    Outcome* outcome = nullptr;
    int doneCountWhenSeen = -1;
};

} // namespace

TEST(BuildRequest, GetQueryFormAndFileParts)
{
    platform::Registry registry;
    auto get = BaseRequest::create<JsonRequest>("http://h/p");
    get->setParam("x y", "a");
    EXPECT_EQ(HttpDataSource::buildRequest(*get, {}).url, "http://h/p?a=x%20y");
    get->setUrl("http://h/p?v=1");
    get->setParam(5, "n");
    EXPECT_EQ(HttpDataSource::buildRequest(*get, {}).url, "http://h/p?v=1&a=x%20y&n=5");
    get->setParams({});
    get->setUrl("http://h/p?v=1&");
    EXPECT_EQ(HttpDataSource::buildRequest(*get, {}).url, "http://h/p?v=1");

    auto post = BaseRequest::create<JsonRequest>("http://h/p", RequestMethod::FormPost);
    EXPECT_FALSE(HttpDataSource::buildRequest(*post, {}).isPost()); // nothing to send goes as a GET
    post->setParam("v", "k");
    post->setPostData("raw");
    const auto raw = HttpDataSource::buildRequest(*post, "UA/1");
    EXPECT_EQ(raw.body, "raw");
    EXPECT_TRUE(raw.fields.empty());
    EXPECT_EQ(raw.userAgent, "UA/1");
    EXPECT_FALSE(raw.useCookieStore);
    EXPECT_EQ(raw.idleTimeout, std::chrono::seconds(30));

    post->setPostData({});
    post->setRequestType(RequestType::Upload);
    post->setFileParam(QByteArray("bytes"), "blob");
    post->setFileParam(QVariantMap{{"data", QByteArray("img")}, {"filename", "a.jpg"}, {"contenttype", "image/jpeg"}},
                       "photo");
    const auto multipart = HttpDataSource::buildRequest(*post, {});
    ASSERT_EQ(multipart.files.size(), 2u);
    EXPECT_EQ(multipart.files[0].name, "blob");
    EXPECT_EQ(multipart.files[0].fileName, "file");
    EXPECT_EQ(multipart.files[0].contentType, "application/octet-stream");
    EXPECT_EQ(multipart.files[1].fileName, "a.jpg");
    EXPECT_EQ(multipart.files[1].contentType, "image/jpeg");
    EXPECT_EQ(multipart.fields, (std::vector<std::pair<QString, QString>>{{"k", "v"}}));

    auto download = BaseRequest::create<FileRequest>("http://h/f", "/d/f.mp4");
    const auto built = HttpDataSource::buildRequest(*download, {});
    ASSERT_TRUE(built.download.has_value());
    EXPECT_EQ(built.download->partial, "/d/f.mp4.tmp");
    EXPECT_TRUE(built.download->resume);
}

TEST(BaseRequestTest, DefaultsParamsAndKey)
{
    auto request = BaseRequest::create<JsonRequest>("http://h/p");
    auto fresh = BaseRequest::create<MultiBaseRequest>();
    EXPECT_EQ(fresh->requestMethod(), RequestMethod::FormPost);
    EXPECT_EQ(fresh->requestType(), RequestType::Plain);
    EXPECT_EQ(fresh->domainType(), DomainType::Other);
    EXPECT_TRUE(fresh->needAllowRetry());
    EXPECT_FALSE(fresh->needResponseBody());
    EXPECT_FALSE(fresh->needResponseHeader());
    EXPECT_FALSE(fresh->needHiddenIndicator());

    request->setParam("1", "a");
    const QString before = request->key();
    request->setQSParam("q", "qs");
    EXPECT_NE(request->key(), before);
    EXPECT_EQ(request->key(), "http://h/p1q");
    EXPECT_FALSE(HttpDataSource::buildRequest(*request, {}).url.contains("qs"));
    request->setParam(QVariant(), "a");
    EXPECT_FALSE(request->paramForKey("a").isValid());

    EXPECT_TRUE(ZQError(1).userInfo().isEmpty());
    EXPECT_EQ(ZQError(1, QString("m")).userInfo().keys(), QStringList{"NSLocalizedDescription"});
    EXPECT_EQ(ZQError::parserUnZipError(31184), ZQError::parserUnZipError(31182));
    EXPECT_EQ(ZQError::parserUnZipError(0), "系统繁忙，请稍候再试");
}

TEST_F(NetworkTest, TagsCountFromZeroAcrossRequestsAndGroups)
{
    Outcome a, b, group;
    EXPECT_EQ(engine.startRequest(make<JsonRequest>(a, service.url("/json"))), 0u);
    auto multi = BaseRequest::create<MultiBaseRequest>();
    multi->setCallBack(group.callBack());
    EXPECT_EQ(engine.startMutilRequests(multi), 1u);
    EXPECT_EQ(engine.startRequest(make<JsonRequest>(b, service.url("/json"))), 2u);
    WAIT_UNTIL(a.done.size() == 1 && b.done.size() == 1 && group.done.size() == 1);
    EXPECT_EQ(a.done[0].tag, 0u);
    EXPECT_EQ(a.done[0].result.model()->stringValueForKey("name"), QString("中文"));
    EXPECT_EQ(a.started, 1);
    EXPECT_EQ(a.headers, 1);
    // An empty group ends with the result for no results.
    EXPECT_EQ(group.done[0].tag, 1u);
    ASSERT_TRUE(group.done[0].result.model());
    EXPECT_EQ(group.done[0].result.model()->stringValueForKey("errno"), QString("0"));
    EXPECT_FALSE(engine.isRegistered(0));
}

TEST_F(NetworkTest, FailingStatusIsAnErrorUnlessTheBodyIsWanted)
{
    service.faults().add(Fault{.path = "/json", .times = 2, .status = 404});
    Outcome plain, wanted, nothing;
    engine.startRequest(make<JsonRequest>(plain, service.url("/json")));
    WAIT_UNTIL(plain.done.size() == 1);
    EXPECT_EQ(plain.code(), ZQError::RequestFailed);
    EXPECT_EQ(plain.error()->localizedDescription(), "网络异常，请稍后再试");

    auto status = make<StatusRequest>(wanted, service.url("/json"));
    status->setNeedResponseBody(true);
    status->setNeedResponseHeader(true);
    engine.startRequest(status);
    WAIT_UNTIL(wanted.done.size() == 1);
    EXPECT_EQ(wanted.done[0].result.dictionary()->value("status"), 404);

    // With headers asked for, a class with only the one-argument hook gets the base's empty answer.
    auto oneArgument = make<JsonRequest>(nothing, service.url("/json"));
    oneArgument->setNeedResponseHeader(true);
    engine.startRequest(oneArgument);
    WAIT_UNTIL(nothing.done.size() == 1);
    EXPECT_TRUE(nothing.done[0].result.isNothing());

    Outcome text;
    engine.startRequest(make<JsonRequest>(text, service.url("/plain")));
    WAIT_UNTIL(text.done.size() == 1);
    EXPECT_TRUE(text.done[0].result.isNothing()); // no JSON is no error
}

TEST_F(NetworkTest, CookieHookRunsBeforeDoneForSuccessfulCloudApiRepliesOnly)
{
    auto watcher = std::make_shared<CookieWatcher>();
    engine.setDelegate(watcher);
    Outcome ok;
    watcher->outcome = &ok;
    auto header = make<HeaderRequest>(ok, service.url("/json"));
    header->setDomainType(DomainType::CloudApi);
    header->setNeedResponseHeader(true);
    engine.startRequest(header);
    WAIT_UNTIL(ok.done.size() == 1);
    ASSERT_EQ(watcher->seen.size(), 1u);
    EXPECT_EQ(watcher->doneCountWhenSeen, 0);
    EXPECT_EQ(ok.done[0].result.model()->stringValueForKey("type"), QString("application/json; charset=utf-8"));

    service.faults().add(Fault{.path = "/json", .status = 404});
    Outcome failed, other;
    auto cloud = make<JsonRequest>(failed, service.url("/json"));
    cloud->setDomainType(DomainType::CloudApi);
    engine.startRequest(cloud);
    WAIT_UNTIL(failed.done.size() == 1);
    EXPECT_EQ(failed.code(), ZQError::RequestFailed);
    engine.startRequest(make<JsonRequest>(other, service.url("/json")));
    WAIT_UNTIL(other.done.size() == 1);
    EXPECT_EQ(watcher->seen.size(), 1u);
}

TEST_F(NetworkTest, DownloadResumesAfterAShortBody)
{
    const QString path = folder.file("clip.mp4");
    service.faults().add(Fault{.path = "/bytes/1000", .cutAt = 900});
    Outcome first;
    engine.startRequest(make<FileRequest>(first, service.url("/bytes/1000"), path));
    WAIT_UNTIL(first.done.size() == 1);
    EXPECT_EQ(first.code(), ZQError::LengthMismatch);
    EXPECT_EQ(fileBytes(path + ".tmp").size(), 900);
    EXPECT_FALSE(QFile::exists(path));

    Outcome second;
    engine.startRequest(make<FileRequest>(second, service.url("/bytes/1000"), path));
    WAIT_UNTIL(second.done.size() == 1);
    EXPECT_EQ(service.journal().entries("/bytes/1000").back().header("Range"), "bytes=900-");
    ASSERT_FALSE(second.down.empty());
    EXPECT_EQ(second.down.back(), (std::pair<std::int64_t, std::int64_t>(1000, 1000)));
    EXPECT_EQ(second.done[0].result.dictionary()->value("bytes").toByteArray(), bytePattern(1000));
    EXPECT_EQ(fileBytes(path), bytePattern(1000));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
}

TEST_F(NetworkTest, DownloadStartsAgainWhenTheServerIgnoresTheRange)
{
    const QString path = folder.file("clip.mp4");
    QFile partial(path + ".tmp");
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write(bytePattern(400));
    partial.close();
    service.faults().add(Fault{.path = "/bytes/1000", .ignoreRange = true});
    Outcome outcome;
    engine.startRequest(make<FileRequest>(outcome, service.url("/bytes/1000"), path));
    WAIT_UNTIL(outcome.done.size() == 1);
    EXPECT_FALSE(outcome.error());
    EXPECT_EQ(outcome.down.back(), (std::pair<std::int64_t, std::int64_t>(1000, 1000)));
    EXPECT_EQ(fileBytes(path), bytePattern(1000));
}

TEST_F(NetworkTest, FailedDownloadsLeaveNoFileAndACompletePartialFileIsCleared)
{
    const QString path = folder.file("clip.mp4");
    service.faults().add(Fault{.path = "/bytes/1000", .status = 500});
    Outcome failed;
    engine.startRequest(make<FileRequest>(failed, service.url("/bytes/1000"), path));
    WAIT_UNTIL(failed.done.size() == 1);
    EXPECT_EQ(failed.code(), ZQError::RequestFailed);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));

    // With the body asked for, the error page lands alone at the destination for the parse to read.
    service.faults().add(Fault{.path = "/bytes/1000", .status = 500});
    Outcome wanted;
    auto request = make<FileRequest>(wanted, service.url("/bytes/1000"), path);
    request->setNeedResponseBody(true);
    engine.startRequest(request);
    WAIT_UNTIL(wanted.done.size() == 1);
    ASSERT_TRUE(wanted.done[0].result.dictionary());
    EXPECT_NE(wanted.done[0].result.dictionary()->value("bytes").toByteArray(), bytePattern(1000));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));

    // A partial file that is already whole gets 416; it must not stay, or the download is stuck for ever.
    QFile::remove(path);
    QFile partial(path + ".tmp");
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write(bytePattern(1000));
    partial.close();
    for (int attempt = 0; attempt < 2 && !QFile::exists(path); ++attempt) {
        Outcome whole;
        engine.startRequest(make<FileRequest>(whole, service.url("/bytes/1000"), path));
        WAIT_UNTIL(whole.done.size() == 1);
        EXPECT_FALSE(QFile::exists(path + ".tmp"));
    }
    EXPECT_EQ(fileBytes(path), bytePattern(1000));
}

TEST_F(NetworkTest, AFailedDownloadsPageThatCannotBeWrittenSaysSoOnceAndNoOlderFileIsReadInItsPlace)
{
    testsupport::TemporaryFolder mountPoint;
    testsupport::SmallDisk disk(mountPoint.path(), 1);
    ASSERT_TRUE(disk.failure().isEmpty()) << "no small disk here: " << disk.failure().toStdString();
    // An older file at the destination, then a full disk for the error page that should replace it.
    const QString path = disk.view() + QStringLiteral("/clip.mp4");
    QFile older(path);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write(bytePattern(1000));
    older.close();
    ASSERT_TRUE(disk.fill());
    std::mutex mutex; // the page is written on a background queue
    QStringList warnings;
    platform::setLogSink([&](platform::LogLevel level, const char*, const QString& message) {
        if (level >= platform::LogLevel::Warning) {
            std::lock_guard lock(mutex);
            warnings.append(message);
        }
    });
    service.faults().add(Fault{.path = "/bytes/1000", .status = 500});
    Outcome outcome;
    auto request = make<FileRequest>(outcome, service.url("/bytes/1000"), path);
    request->setNeedResponseBody(true);
    engine.startRequest(request);
    const bool done = testsupport::waitUntil([&] { return outcome.done.size() == 1; });
    platform::setLogSink({});
    ASSERT_TRUE(done);
    EXPECT_FALSE(outcome.done[0].result.dictionary()) << "the older file was read as the reply's page";
    EXPECT_FALSE(QFile::exists(path));
    std::lock_guard lock(mutex);
    ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(warnings[0], QStringLiteral("a failed download's reply could not be kept: cannot write %1: %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(ENOSPC))));
}

TEST_F(NetworkTest, TenRunAtOnceAndCancelledRequestsEndOnceWithMinus1002)
{
    service.faults().add(Fault{.path = "/json", .times = Fault::Always, .stallAt = 0});
    std::vector<Outcome> outcomes(12);
    std::vector<RequestTag> tags;
    for (auto& outcome : outcomes) {
        tags.push_back(engine.startRequest(make<JsonRequest>(outcome, service.url("/json"))));
    }
    WAIT_UNTIL(service.faults().stalledCount() == platform::HttpClient::Width);
    testsupport::processEvents();
    EXPECT_EQ(service.journal().count("/json"), 10u);

    engine.cancelRequest(tags[0]);  // running
    engine.cancelRequest(tags[11]); // still queued
    engine.cancelRequest(999);      // never started: nothing happens
    WAIT_UNTIL(outcomes[0].done.size() == 1 && outcomes[11].done.size() == 1);
    for (const int index : {0, 11}) {
        EXPECT_EQ(outcomes[index].code(), ZQError::Cancelled);
        EXPECT_EQ(outcomes[index].error()->localizedDescription(), "");
    }
    engine.cancelRequest(tags[0]); // ended already
    engine.cancelAllRequest();
    WAIT_UNTIL(std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return !o.done.empty(); }));
    testsupport::processEvents();
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome.done.size(), 1u);
        EXPECT_EQ(outcome.code(), ZQError::Cancelled);
    }
    service.faults().clear();
    service.faults().resumeStalled();
}

TEST_F(NetworkTest, TimeOutAndConnectionFailureMapToTheirCodes)
{
    platform::ManualClock clock;
    service.faults().add(Fault{.path = "/json", .stallAt = 0});
    Outcome slow;
    engine.startRequest(make<JsonRequest>(slow, service.url("/json")));
    WAIT_UNTIL(service.faults().stalledCount() == 1);
    // The stalled reply's head may reach the client only after a step, and counts as activity: the clock moves on
    // until 31 silent seconds have passed.
    WAIT_UNTIL((clock.advance(std::chrono::seconds(31)), slow.done.size() == 1));
    EXPECT_EQ(slow.code(), ZQError::TimedOut);
    EXPECT_EQ(slow.error()->localizedDescription(), "网络连接超时，请稍后再试");
    service.faults().resumeStalled();

    Outcome refused;
    engine.startRequest(make<JsonRequest>(refused, "http://127.0.0.1:1/json"));
    WAIT_UNTIL(refused.done.size() == 1);
    EXPECT_EQ(refused.code(), ZQError::ConnectionFailed);

    Outcome local;
    engine.startRequest(make<JsonRequest>(local, "file:///etc/passwd"));
    WAIT_UNTIL(local.done.size() == 1);
    EXPECT_EQ(local.code(), ZQError::RequestFailed); // only http and https are spoken
}

TEST_F(NetworkTest, SynchronousRequestAnswersInLine)
{
    auto request = BaseRequest::create<JsonRequest>(service.url("/json"));
    const RequestResult result = engine.startSyncRequest(request);
    ASSERT_TRUE(result.model());
    EXPECT_EQ(result.model()->errorno(), 0);
    service.faults().add(Fault{.path = "/json", .status = 500});
    // The synchronous path parses whatever the status.
    EXPECT_TRUE(engine.startSyncRequest(request).model());
}

TEST_F(NetworkTest, CancellingASynchronousRunEndsItWhileTheServerStalls)
{
    service.faults().add(Fault{.path = "/json", .times = Fault::Always, .stallAt = 0});
    auto request = BaseRequest::create<JsonRequest>(service.url("/json"));
    auto run = std::async(std::launch::async, [&] { return engine.startSyncRequest(request); });
    WAIT_UNTIL(service.faults().stalledCount() == 1);
    engine.cancelSyncRequest(*request);
    const bool ended =
        testsupport::waitUntil([&] { return run.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    service.faults().clear();
    service.faults().resumeStalled(); // lets a run that went on end before the engine goes
    const RequestResult result = run.get();
    EXPECT_TRUE(ended) << "the run went on after its cancel";
    ASSERT_TRUE(result.error());
    EXPECT_EQ(result.error()->code(), ZQError::Cancelled);
}

namespace {

/// A parse that runs a hook of the test first, on the engine's background queue.
class HookedRequest : public JsonRequest {
public:
    RequestResult parseResponse(const QVariant& body) override
    {
        if (duringParse) {
            duringParse();
        }
        return JsonRequest::parseResponse(body);
    }
    std::function<void()> duringParse;
};

} // namespace

TEST_F(NetworkTest, ACancelDuringTheParseGivesNoSecondDone)
{
    Outcome outcome;
    auto request = make<HookedRequest>(outcome, service.url("/json"));
    std::atomic<RequestTag> tag{0};
    std::atomic_bool cancelled{false};
    request->duringParse = [&] {
        engine.cancelRequest(tag);
        cancelled = true;
    };
    tag = engine.startRequest(request);
    WAIT_UNTIL(cancelled && outcome.done.size() == 1);
    testsupport::processEvents();
    ASSERT_EQ(outcome.done.size(), 1u);
    EXPECT_TRUE(outcome.done[0].result.model()); // the reply, not a cancel
}

TEST_F(NetworkTest, CallbacksTiedToAnOwnerStopWithIt)
{
    Outcome outcome;
    auto request = make<JsonRequest>(outcome, service.url("/json"));
    {
        const platform::Connection owner = request->callBack()->tieToOwner();
    } // the owner is gone before the reply comes
    engine.startRequest(request);
    WAIT_UNTIL(!engine.isRegistered(0));
    testsupport::processEvents();
    EXPECT_TRUE(outcome.done.empty());
}
