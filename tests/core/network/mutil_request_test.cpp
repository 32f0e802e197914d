#include "network_fixture.h"

#include "core/network/mutil_request.h"
#include "platform/runtime/clock.h"

#include <algorithm>

using devservice::Fault;

namespace {

class Group : public NetworkTest {
protected:
    std::shared_ptr<MultiBaseRequest> group(Outcome& outcome, std::vector<std::shared_ptr<BaseRequest>> members)
    {
        auto request = BaseRequest::create<MultiBaseRequest>();
        request->setCallBack(outcome.callBack());
        for (auto& member : members) {
            request->addBaseRequest(member);
        }
        return request;
    }

    std::shared_ptr<BaseRequest> upload(Outcome& outcome, int bytes)
    {
        auto request = make<JsonRequest>(outcome, service.url("/upload"), RequestMethod::FormPost);
        request->setRequestType(RequestType::Upload);
        request->setParam("upload", "method");
        request->setFileParam(QVariantMap{{"data", bytePattern(bytes)}, {"filename", "blob"}, {"contenttype", "x/y"}},
                              "file");
        return request;
    }
};

} // namespace

TEST_F(Group, MembersRunTwoAtATimeAndReportWithTheirIndex)
{
    service.faults().add(Fault{.path = "/json", .times = Fault::Always, .stallAt = 0});
    Outcome whole;
    std::vector<Outcome> members(4);
    std::vector<std::shared_ptr<BaseRequest>> requests;
    for (auto& member : members) {
        requests.push_back(make<JsonRequest>(member, service.url("/json")));
    }
    const RequestTag tag = engine.startMutilRequests(group(whole, requests));
    WAIT_UNTIL(service.faults().stalledCount() == MutilRequest::Width);
    testsupport::processEvents();
    EXPECT_EQ(service.journal().count("/json"), 2u);
    service.faults().clear();
    for (int round = 0; round < 3; ++round) {
        service.faults().resumeStalled();
        testsupport::processEvents();
    }
    WAIT_UNTIL(whole.done.size() == 1);
    EXPECT_EQ(whole.done[0].tag, tag);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(members[i].done.size(), 1u);
        EXPECT_EQ(members[i].done[0].tag, static_cast<RequestTag>(i));
        EXPECT_EQ(members[i].started, 0); // no start callback within a group
    }
    ASSERT_TRUE(whole.done[0].result.model());
    EXPECT_EQ(whole.done[0].result.model()->errorno(), 0);
    EXPECT_FALSE(engine.isMutilRegistered(tag));
    engine.cancelMutilRequest(tag); // ended: nothing happens
}

TEST_F(Group, UploadProgressHasTheRealTotalFromTheFirstReport)
{
    Outcome whole, a, b;
    engine.startMutilRequests(group(whole, {upload(a, 100), upload(b, 50)}));
    WAIT_UNTIL(whole.done.size() == 1);
    EXPECT_FALSE(whole.done[0].result.isError());
    std::int64_t bodies = 0;
    for (const auto& entry : service.journal().entries("/upload")) {
        bodies += static_cast<std::int64_t>(entry.body.size());
    }
    ASSERT_FALSE(whole.up.empty());
    for (const auto& [soFar, total] : whole.up) {
        EXPECT_EQ(total, bodies);
        EXPECT_LE(soFar, total);
    }
    EXPECT_EQ(whole.up.back().first, bodies);
}

TEST_F(Group, DownloadGroupCountsBytesButNoTotal)
{
    Outcome whole, a, b;
    engine.startMutilRequests(group(whole, {make<FileRequest>(a, service.url("/bytes/300"), folder.file("a")),
                                            make<FileRequest>(b, service.url("/bytes/200"), folder.file("b"))}));
    WAIT_UNTIL(whole.done.size() == 1);
    ASSERT_FALSE(whole.down.empty());
    EXPECT_EQ(whole.down.back(), (std::pair<std::int64_t, std::int64_t>(500, 0)));
    EXPECT_EQ(fileBytes(folder.file("a")), bytePattern(300));
}

TEST_F(Group, TransportFailureCancelsTheRestAndFailsTheGroupOnce)
{
    for (const char* path : {"/drop", "/stall"}) {
        service.router().add(
            devservice::ServiceGroup::CloudApi, "GET", path, [](const httplib::Request&, httplib::Response& response) {
                response.set_content(R"({"errno":0,"padding":"0123456789"})", "application/json; charset=utf-8");
            });
    }
    // A ends at once and C takes its slot and hangs; B breaks off its reply a little later.
    service.faults().add(Fault{.path = "/drop", .delay = std::chrono::milliseconds(300), .cutAt = 5});
    service.faults().add(Fault{.path = "/stall", .stallAt = 0});
    Outcome whole, a, b, c;
    auto request = group(whole, {make<JsonRequest>(a, service.url("/json")), make<JsonRequest>(b, service.url("/drop")),
                                 make<JsonRequest>(c, service.url("/stall"))});
    int memberEndsBeforeGroup = -1;
    auto record = request->callBack()->doneBlock();
    request->callBack()->setDoneBlock([&, record](const RequestResult& result, RequestTag tag) {
        memberEndsBeforeGroup = static_cast<int>(a.done.size() + b.done.size() + c.done.size());
        record(result, tag);
    });
    engine.startMutilRequests(request);
    WAIT_UNTIL(whole.done.size() == 1);
    EXPECT_FALSE(a.error());
    ASSERT_TRUE(b.error());
    EXPECT_EQ(b.code(), ZQError::RequestFailed);
    ASSERT_EQ(c.done.size(), 1u);
    EXPECT_EQ(c.code(), ZQError::Cancelled);
    EXPECT_EQ(memberEndsBeforeGroup, 3);
    ASSERT_TRUE(whole.error());
    EXPECT_EQ(whole.code(), ZQError::GroupFailed);
    EXPECT_EQ(whole.error()->localizedDescription(), "下载失败");
    const auto info = whole.error()->originModel()->arrayValueForKey("info");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->size(), 2); // B and C
    testsupport::processEvents();
    EXPECT_EQ(whole.done.size(), 1u);
    service.faults().resumeStalled();
}

TEST_F(Group, FailingStatusFailsTheGroupButTheOthersRunOn)
{
    service.faults().add(Fault{.path = "/bytes/100", .status = 404});
    Outcome whole, missing, fine;
    engine.startMutilRequests(group(whole, {make<FileRequest>(missing, service.url("/bytes/100"), folder.file("m")),
                                            make<FileRequest>(fine, service.url("/bytes/200"), folder.file("f"))}));
    WAIT_UNTIL(whole.done.size() == 1);
    EXPECT_EQ(missing.code(), 404);
    EXPECT_EQ(missing.error()->localizedDescription(), "网络异常，请稍后再试");
    EXPECT_FALSE(QFile::exists(folder.file("m")));
    EXPECT_FALSE(fine.error());
    EXPECT_EQ(fileBytes(folder.file("f")), bytePattern(200));
    EXPECT_EQ(whole.code(), ZQError::GroupFailed); // two results, one of them an error
}

TEST_F(Group, OneMemberGroupsPassTheirResultOrTheirErrorCode)
{
    Outcome whole, member;
    engine.startMutilRequests(group(whole, {make<JsonRequest>(member, service.url("/json"))}));
    WAIT_UNTIL(whole.done.size() == 1);
    ASSERT_TRUE(whole.done[0].result.model());
    EXPECT_EQ(whole.done[0].result.model(), member.done[0].result.model());

    // A member parse that gives nothing is no result and no failure.
    Outcome empty, plain;
    engine.startMutilRequests(group(empty, {make<JsonRequest>(plain, service.url("/plain"))}));
    WAIT_UNTIL(empty.done.size() == 1);
    ASSERT_TRUE(empty.done[0].result.model());
    EXPECT_EQ(empty.done[0].result.model()->stringValueForKey("errno"), QString("0"));

    // A group without members ends once, after its tag was handed out, with the same no-results answer.
    Outcome none;
    const RequestTag tag = engine.startMutilRequests(group(none, {}));
    EXPECT_TRUE(none.done.empty());
    WAIT_UNTIL(none.done.size() == 1);
    EXPECT_EQ(none.done[0].tag, tag);
    ASSERT_TRUE(none.done[0].result.model());
    EXPECT_EQ(none.done[0].result.model()->stringValueForKey("errno"), QString("0"));
    EXPECT_FALSE(engine.isMutilRegistered(tag));
}

TEST_F(Group, TimedOutMemberIsSentAgainOnlyWhenRetriesAreAllowed)
{
    platform::ManualClock clock;
    service.faults().add(Fault{.path = "/json", .stallAt = 0});
    Outcome whole, member;
    engine.startMutilRequests(group(whole, {make<JsonRequest>(member, service.url("/json"))}));
    WAIT_UNTIL(service.faults().stalledCount() == 1);
    // The network thread notes the request's last activity on its own time, perhaps after the stall is seen
    // here: the clock moves on until the member is sent again, then stops so that the second try runs out.
    ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return service.journal().count("/json") == 2; }));
    WAIT_UNTIL(whole.done.size() == 1);
    EXPECT_EQ(service.journal().count("/json"), 2u);
    EXPECT_FALSE(whole.error());

    service.journal().clear();
    service.faults().add(Fault{.path = "/json", .stallAt = 0});
    Outcome once, lone;
    auto noRetry = group(once, {make<JsonRequest>(lone, service.url("/json"))});
    noRetry->setNeedAllowRetry(false);
    engine.startMutilRequests(noRetry);
    WAIT_UNTIL(service.faults().stalledCount() == 2);
    ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return once.done.size() == 1; }));
    EXPECT_EQ(service.journal().count("/json"), 1u);
    EXPECT_EQ(once.code(), ZQError::TimedOut);
    EXPECT_EQ(once.error()->localizedDescription(), "下载失败");
    service.faults().resumeStalled();
}

TEST_F(Group, CancellingAGroupEndsItOnceAsFailed)
{
    service.faults().add(Fault{.path = "/json", .times = Fault::Always, .stallAt = 0});
    Outcome whole, a, b, c;
    const RequestTag tag = engine.startMutilRequests(
        group(whole, {make<JsonRequest>(a, service.url("/json")), make<JsonRequest>(b, service.url("/json")),
                      make<JsonRequest>(c, service.url("/json"))}));
    WAIT_UNTIL(service.faults().stalledCount() == 2);
    engine.cancelMutilRequest(tag);
    WAIT_UNTIL(whole.done.size() == 1);
    for (const Outcome* member : {&a, &b, &c}) {
        EXPECT_EQ(member->code(), ZQError::Cancelled);
    }
    EXPECT_EQ(whole.code(), ZQError::GroupFailed);
    service.faults().clear();
    service.faults().resumeStalled();
}

namespace {

/// Records what a bare group tells its delegate.
struct GroupLog : MutilRequestDelegate {
    std::vector<std::pair<int, int>> finished; // member index, status
    std::vector<int> failed;
    int groupsFinished = 0;

    void didReceiveResponseHeaders(MutilRequest&, int, const platform::HttpReply&) override {}
    void oneRequestFinished(MutilRequest&, int member, const platform::HttpReply& reply) override
    {
        finished.emplace_back(member, reply.status);
    }
    void oneRequestFail(MutilRequest&, int member, const platform::Error&, const platform::HttpReply&) override
    {
        failed.push_back(member);
    }
    void mutilRequestFinished(MutilRequest&) override { ++groupsFinished; }
    void didReceiveBytes(MutilRequest&, std::uint64_t, std::uint64_t) override {}
    void didSendBytes(MutilRequest&, std::uint64_t, std::uint64_t) override {}
};

} // namespace

TEST_F(Group, HeadOperationGoesFirstAsHeadAndIsNotWaitedFor)
{
    service.router().add(devservice::ServiceGroup::CloudApi, "HEAD", "/head",
                         [](const httplib::Request&, httplib::Response& response) {
                             response.set_header("X-Size", "7");
                             response.status = 200;
                         });
    auto log = std::make_shared<GroupLog>();
    auto group = MutilRequest::queue();
    group->setDelegate(log);
    platform::HttpRequest member(service.url("/json"));
    member.tag = 0;
    platform::HttpRequest head(service.url("/head"));
    head.tag = 1;
    group->addRequest(member);
    group->addRequest(member);
    group->addRequest(member);
    group->addHEADOperation(head);
    group->start();
    WAIT_UNTIL(log->groupsFinished == 1 && log->finished.size() == 4u);
    const auto entries = service.journal().entries();
    ASSERT_EQ(entries.size(), 4u);
    // Queued last, it takes one of the first two slots.
    const auto sent = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.path == "/head"; });
    ASSERT_NE(sent, entries.end());
    EXPECT_LT(sent - entries.begin(), MutilRequest::Width);
    EXPECT_EQ(sent->method, "HEAD");
    EXPECT_EQ(service.journal().count("/json"), 3u);
    EXPECT_TRUE(log->failed.empty());
    EXPECT_EQ(std::count(log->finished.begin(), log->finished.end(), std::make_pair(1, 200)), 1);
    testsupport::processEvents();
    EXPECT_EQ(log->groupsFinished, 1);
}
