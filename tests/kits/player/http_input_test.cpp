// The engine's HTTP input against a loopback server that shows each request as sent.
#include <gtest/gtest.h>

#include "player_fixture.h"
#include "raw_http_server.h"

#include "kits/player/input/http_input.h"
#include "kits/player/input/http_settings.h"

#include "platform/crypto/gzip.h"

#include <zlib.h>

#include <atomic>
#include <functional>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

using namespace player::input;
using namespace playertest;

namespace {

std::string body(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}

class HttpInputTest : public ::testing::Test {
protected:
    HttpInputTest()
    {
        HttpSettings settings;
        settings.headerText = "Cookie: DOVEZ=secret\r\n";
        settings.userAgent = "ReelixTest/1.0";
        settings.sourceHost = "127.0.0.1";
        setHttpSettings(settings);
    }
    ~HttpInputTest() override { clearHttpSession(); }

    std::unique_ptr<HttpInput> open(const std::string& url, int& error)
    {
        return HttpInput::open(url, {}, nullptr, error);
    }

    std::string readAll(HttpInput& input, size_t limit = SIZE_MAX)
    {
        std::string text;
        uint8_t buffer[4096];
        while (text.size() < limit) {
            const int got = input.read(buffer, static_cast<int>(std::min<size_t>(sizeof buffer, limit - text.size())));
            if (got < 0) {
                break;
            }
            text.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(got));
        }
        return text;
    }
};

TEST_F(HttpInputTest, SendsItsHeadersInOrderWithTheSessionLinesLast)
{
    const std::string content = body(1000);
    RawHttpServer server([&](const RawRequest& request) { return RawHttpServer::rangeReply(request, content); });
    int error = 0;
    auto input = open(server.url("/movie.mp4"), error);
    ASSERT_TRUE(input) << error;
    EXPECT_EQ(readAll(*input), content);
    EXPECT_EQ(input->read(nullptr, 0), AVERROR_EOF);
    const std::string expected = "GET /movie.mp4 HTTP/1.1\r\n"
                                 "User-Agent: ReelixTest/1.0\r\n"
                                 "Accept: */*\r\n"
                                 "Range: bytes=0-\r\n"
                                 "Connection: close\r\n"
                                 "Host: 127.0.0.1:" +
                                 std::to_string(server.port()) +
                                 "\r\n"
                                 "Cookie: DOVEZ=secret\r\n\r\n";
    EXPECT_EQ(server.requests().at(0).head, expected);
    EXPECT_NE(input->remoteUrl().find("\r\nremote ip:127.0.0.1:"), std::string::npos);
}

TEST_F(HttpInputTest, AUserAgentInTheSessionLinesReplacesTheGeneratedOne)
{
    auto settings = httpSettings();
    settings.headerText = "User-Agent: Mine\r\n";
    setHttpSettings(settings);
    RawHttpServer server([](const RawRequest& request) { return RawHttpServer::rangeReply(request, "x"); });
    int error = 0;
    ASSERT_TRUE(open(server.url("/a"), error));
    const std::string head = server.requests().at(0).head;
    EXPECT_EQ(head.find("User-Agent: ReelixTest"), std::string::npos);
    EXPECT_NE(head.find("User-Agent: Mine\r\n"), std::string::npos);
}

TEST_F(HttpInputTest, RetriesRefusedOpensButNotClientErrors)
{
    std::atomic_int refusals{3};
    RawHttpServer flaky([&](const RawRequest& request) {
        return refusals-- > 0 ? std::string() : RawHttpServer::rangeReply(request, "data");
    });
    int error = 0;
    auto input = open(flaky.url("/a"), error);
    ASSERT_TRUE(input) << error;
    EXPECT_EQ(flaky.requestCount(), 4);

    RawHttpServer missing([](const RawRequest&) { return std::string("HTTP/1.1 404 Not Found\r\n\r\n"); });
    EXPECT_FALSE(open(missing.url("/a"), error));
    EXPECT_EQ(error, AVERROR(EIO));
    EXPECT_EQ(missing.requestCount(), 1);
}

TEST_F(HttpInputTest, TheServicesMarkedForbiddenReplyCarriesItsCode)
{
    struct Case {
        std::string code;
        int expected;
    };
    for (const Case& c :
         {Case{"3", -768}, Case{"0", AVERROR(EIO)}, Case{"-2", AVERROR(EIO)}, Case{"99999999999", AVERROR(EIO)}}) {
        RawHttpServer server([&](const RawRequest&) {
            return "HTTP/1.1 403 Forbidden\r\nServer: MULTI-MEDIA-FRONT\r\nUAS_VALIDATE_ERRCODE: " + c.code +
                   "\r\n\r\n";
        });
        int error = 0;
        EXPECT_FALSE(open(server.url("/a"), error));
        EXPECT_EQ(error, c.expected) << c.code;
        EXPECT_EQ(server.requestCount(), 1) << c.code;
    }
}

TEST_F(HttpInputTest, SeeksWithinTheHistoryWithoutANewRequest)
{
    const std::string content = body(100'000);
    RawHttpServer server([&](const RawRequest& request) { return RawHttpServer::rangeReply(request, content); });
    int error = 0;
    auto input = open(server.url("/a"), error);
    ASSERT_TRUE(input);
    ASSERT_EQ(readAll(*input, 20'000), content.substr(0, 20'000));
    EXPECT_EQ(input->seek(10'000, SEEK_SET), 10'000);
    EXPECT_EQ(readAll(*input, 15'000), content.substr(10'000, 15'000));
    EXPECT_EQ(server.requestCount(), 1);

    // A far seek makes a second connection; going back to the first region needs none.
    EXPECT_EQ(input->seek(80'000, SEEK_SET), 80'000);
    EXPECT_EQ(readAll(*input, 1000), content.substr(80'000, 1000));
    EXPECT_EQ(server.requests().back().header("Range"), "bytes=80000-");
    EXPECT_EQ(input->seek(24'000, SEEK_SET), 24'000);
    EXPECT_EQ(readAll(*input, 2000), content.substr(24'000, 2000));
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(input->seek(0, AVSEEK_SIZE), 100'000);
}

TEST_F(HttpInputTest, AServerThatIgnoresRangeIsReadForwardAndAReplyFromElsewhereFailsTheSeek)
{
    const std::string content = body(200'000);
    const std::string whole = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(content.size()) + "\r\n\r\n";
    const struct {
        const char* name;
        std::function<std::string()> later; // the reply to every request after the first
        bool seeks;
    } cases[] = {
        {"ignores Range", [&] { return whole + content; }, true},
        {"range from elsewhere",
         [&] {
             return "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(content.size() - 100) +
                    "\r\nContent-Range: bytes 100-199999/200000\r\n\r\n" + content.substr(100);
         },
         false},
        {"ends before the offset", [&] { return whole + content.substr(0, 120'000); }, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        RawHttpServer server([&](const RawRequest& request) {
            return request.header("Range") == "bytes=0-" ? RawHttpServer::rangeReply(request, content) : item.later();
        });
        int error = 0;
        auto input = open(server.url("/a"), error);
        ASSERT_TRUE(input);
        ASSERT_EQ(readAll(*input, 1000), content.substr(0, 1000));
        if (item.seeks) {
            EXPECT_EQ(input->seek(150'000, SEEK_SET), 150'000);
            EXPECT_EQ(readAll(*input, 1000), content.substr(150'000, 1000));
            EXPECT_EQ(input->seek(500, SEEK_SET), 500); // the first connection's history
            EXPECT_EQ(readAll(*input, 1000), content.substr(500, 1000));
            EXPECT_EQ(server.requestCount(), 2);
        } else {
            EXPECT_LT(input->seek(150'000, SEEK_SET), 0);
            EXPECT_EQ(readAll(*input, 1000), content.substr(1000, 1000));
        }
    }
}

TEST_F(HttpInputTest, TheLoginCookieStaysWithTheSourceHost)
{
    const std::string content = body(10);
    RawHttpServer foreign([&](const RawRequest& request) { return RawHttpServer::rangeReply(request, content); });
    RawHttpServer source([&](const RawRequest&) {
        return "HTTP/1.1 302 Found\r\nLocation: http://localhost:" + std::to_string(foreign.port()) +
               "/elsewhere\r\nContent-Length: 0\r\n\r\n";
    });
    int error = 0;
    auto input = open(source.url("/a"), error);
    ASSERT_TRUE(input) << error;
    EXPECT_NE(source.requests().at(0).head.find("Cookie: DOVEZ=secret"), std::string::npos);
    ASSERT_EQ(foreign.requestCount(), 1);
    EXPECT_EQ(foreign.requests().at(0).head.find("DOVEZ"), std::string::npos);
    EXPECT_EQ(foreign.requests().at(0).path, "/elsewhere");
}

TEST_F(HttpInputTest, RefusesLocalRedirectsAndHeaderInjection)
{
    RawHttpServer server([](const RawRequest&) {
        return std::string("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");
    });
    int error = 0;
    EXPECT_FALSE(open(server.url("/a"), error));
    EXPECT_EQ(server.requestCount(), 1);

    auto settings = httpSettings();
    settings.userAgent = "Agent\r\nX-Injected: 1";
    setHttpSettings(settings);
    RawHttpServer plain([](const RawRequest& request) { return RawHttpServer::rangeReply(request, "x"); });
    EXPECT_FALSE(open(plain.url("/a"), error));
    EXPECT_EQ(error, AVERROR(EINVAL));
    EXPECT_EQ(plain.requestCount(), 0);
}

TEST_F(HttpInputTest, ReadsChunkedAndCompressedBodies)
{
    RawHttpServer server([](const RawRequest&) {
        return std::string(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    });
    int error = 0;
    auto input = open(server.url("/a"), error);
    ASSERT_TRUE(input);
    EXPECT_EQ(readAll(*input), "hello world");

    const std::string text = body(5000);
    std::string packed(compressBound(static_cast<uLong>(text.size())) + 32, '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    RawHttpServer zipped([&](const RawRequest&) {
        return "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(packed.size()) +
               "\r\n\r\n" + packed;
    });
    auto unpacked = open(zipped.url("/z"), error);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(readAll(*unpacked), text);
}

TEST_F(HttpInputTest, ACompressedReplyIsNeverAskedForFromAnOffsetAndSeeksByReadingOnOrAgain)
{
    // A file kept compressed and served with a header that says so, whatever was asked for: Range counts bytes of
    // the compressed form.
    const std::string text = body(200000);
    const QByteArray packed = platform::gzipCompress(QByteArrayView(text.data(), qsizetype(text.size())));
    const std::string stored(packed.constData(), size_t(packed.size()));
    for (const bool honoursRange : {true, false}) {
        SCOPED_TRACE(honoursRange ? "with Range" : "without Range");
        RawHttpServer server([&](const RawRequest& request) {
            if (honoursRange) {
                return RawHttpServer::rangeReply(request, stored, "Content-Encoding: gzip\r\n");
            }
            return "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(stored.size()) +
                   "\r\n\r\n" + stored;
        });
        int error = 0;
        auto input = open(server.url("/kept.mp4"), error);
        ASSERT_TRUE(input);
        EXPECT_FALSE(input->seekable());
        EXPECT_LT(input->fileSize(), 0);
        EXPECT_EQ(readAll(*input, 1000), text.substr(0, 1000));
        // Ahead: read on along the same reply. Back beyond the history: the whole body again, decoded up to there.
        EXPECT_EQ(input->seek(150000, SEEK_SET), 150000);
        EXPECT_EQ(readAll(*input, 1000), text.substr(150000, 1000));
        EXPECT_EQ(server.requestCount(), 1);
        EXPECT_EQ(input->seek(2000, SEEK_SET), 2000);
        EXPECT_EQ(readAll(*input, 1000), text.substr(2000, 1000));
        // The decoded size is unknown: no seek from the end.
        EXPECT_LT(input->seek(0, SEEK_END), 0);
        EXPECT_EQ(readAll(*input), text.substr(3000));
        EXPECT_EQ(server.requestCount(), 2);
        for (const auto& request : server.requests()) {
            EXPECT_EQ(request.header("Range"), "bytes=0-");
        }
    }
}

TEST_F(HttpInputTest, ACompressedReplyWhoseConnectionEndsDuringASeekAheadIsAskedForAgainFromItsStart)
{
    // The first reply's connection ends half-way through its body, as a peer that drops it does; the next is whole.
    const std::string text = body(200000);
    const QByteArray packed = platform::gzipCompress(QByteArrayView(text.data(), qsizetype(text.size())));
    const std::string stored(packed.constData(), size_t(packed.size()));
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(stored.size()) + "\r\n\r\n";
    std::atomic<int> replies{0};
    RawHttpServer server(
        [&](const RawRequest&) { return head + (replies++ == 0 ? stored.substr(0, stored.size() / 2) : stored); });
    int error = 0;
    auto input = open(server.url("/kept.mp4"), error);
    ASSERT_TRUE(input) << error;
    EXPECT_EQ(input->seek(190000, SEEK_SET), 190000);
    EXPECT_FALSE(input->gaveUp());
    EXPECT_EQ(readAll(*input), text.substr(190000));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(HttpInputTest, ACompressedReplyThatStopsDecodingGivesUpWithoutAnotherRequest)
{
    // zlib fails the same way at every later try, and a new reading would meet the same bytes: the input gives up
    // at the first failure, whether a read or a seek ahead meets it, so that the player ends the video.
    const std::string text = body(200000);
    size_t damagedAt = 0;
    const std::string damaged = playertest::gzipDamagedAfter(text, 100000, damagedAt);
    const struct {
        const char* name;
        const std::string& stored;
        size_t decodable;
        bool seeksAhead;
    } cases[] = {
        {"said to be gzip, and not", text, 0, false},
        {"damaged part-way, read", damaged, 100000, false},
        {"damaged part-way, skipped by a seek", damaged, 100000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server([&](const RawRequest& request) {
            return RawHttpServer::rangeReply(request, c.stored, "Content-Encoding: gzip\r\n");
        });
        int error = 0;
        auto input = open(server.url("/kept.mp4"), error);
        ASSERT_TRUE(input) << error;
        EXPECT_FALSE(input->gaveUp());
        uint8_t buffer[4096];
        if (c.seeksAhead) {
            EXPECT_EQ(input->seek(150000, SEEK_SET), AVERROR(EIO));
        } else {
            const std::string decoded = readAll(*input);
            EXPECT_EQ(decoded.size(), c.decodable);
            EXPECT_TRUE(text.compare(0, decoded.size(), decoded) == 0) << "the bytes before the damage as sent";
        }
        EXPECT_TRUE(input->gaveUp());
        EXPECT_EQ(input->read(buffer, sizeof buffer), AVERROR(EIO));
        EXPECT_LT(input->seek(c.decodable + 50000, SEEK_SET), 0);
        EXPECT_LT(input->seek(1, SEEK_SET), 0);
        EXPECT_EQ(input->read(buffer, sizeof buffer), AVERROR(EIO));
        EXPECT_EQ(server.requestCount(), 1);
    }
}

TEST_F(HttpInputTest, AnswersBasicAndDigestChallengesWithTheUrlsCredentials)
{
    for (const std::string scheme : {"Basic realm=\"media\"", "Digest realm=\"media\", nonce=\"abc\", qop=\"auth\""}) {
        RawHttpServer server([&](const RawRequest& request) {
            if (request.header("Authorization").empty()) {
                return "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: " + scheme + "\r\nContent-Length: 0\r\n\r\n";
            }
            return RawHttpServer::rangeReply(request, "ok");
        });
        int error = 0;
        const std::string url = "http://user:pass@127.0.0.1:" + std::to_string(server.port()) + "/a";
        auto input = open(url, error);
        ASSERT_TRUE(input) << scheme;
        ASSERT_EQ(server.requestCount(), 2);
        const std::string answer = server.requests().at(1).header("Authorization");
        if (scheme.rfind("Basic", 0) == 0) {
            EXPECT_EQ(answer, "Basic dXNlcjpwYXNz");
        } else {
            EXPECT_EQ(answer.rfind("Digest username=\"user\", realm=\"media\", nonce=\"abc\", uri=\"/a\"", 0), 0u);
            EXPECT_NE(answer.find("qop=auth, nc=00000001"), std::string::npos);
        }
    }
}

TEST_F(HttpInputTest, GoesThroughTheConfiguredProxy)
{
    RawHttpServer proxy([](const RawRequest& request) { return RawHttpServer::rangeReply(request, "proxied"); });
    setenv("http_proxy", proxy.url("").c_str(), 1);
    int error = 0;
    auto input = open("http://media.invalid/clip.mp4", error);
    unsetenv("http_proxy");
    ASSERT_TRUE(input) << error;
    EXPECT_EQ(readAll(*input), "proxied");
    EXPECT_EQ(proxy.requests().at(0).path, "http://media.invalid/clip.mp4");
    EXPECT_NE(proxy.requests().at(0).head.find("Host: media.invalid\r\n"), std::string::npos);
}

TEST_F(HttpInputTest, AnswersTheProxysChallengeWithTheProxyUrlsCredentials)
{
    for (const std::string scheme : {"Basic realm=\"proxy\"", "Digest realm=\"proxy\", nonce=\"xyz\""}) {
        RawHttpServer proxy([&](const RawRequest& request) {
            if (request.header("Proxy-Authorization").empty()) {
                return "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + scheme +
                       "\r\nContent-Length: 0\r\n\r\n";
            }
            return RawHttpServer::rangeReply(request, "proxied");
        });
        setenv("http_proxy", ("http://user:pass@127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
        int error = 0;
        auto input = open("http://media.invalid/clip.mp4", error);
        ASSERT_TRUE(input) << scheme << " " << error;
        EXPECT_EQ(readAll(*input), "proxied");
        ASSERT_EQ(proxy.requestCount(), 2);
        const std::string answer = proxy.requests().at(1).header("Proxy-Authorization");
        if (scheme.rfind("Basic", 0) == 0) {
            EXPECT_EQ(answer, "Basic dXNlcjpwYXNz");
        } else {
            EXPECT_EQ(answer.rfind("Digest username=\"user\", realm=\"proxy\", nonce=\"xyz\", "
                                   "uri=\"http://media.invalid/clip.mp4\"",
                                   0),
                      0u);
        }
        EXPECT_EQ(proxy.requests().at(1).header("Authorization"), "") << "the media server asked for nothing";

        // Without credentials the challenge is a plain client error: no retries.
        setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
        EXPECT_FALSE(open("http://media.invalid/clip.mp4", error));
        EXPECT_EQ(proxy.requestCount(), 3);
        unsetenv("http_proxy");
    }
}

TEST_F(HttpInputTest, PostsAPreparedBody)
{
    std::string posted;
    RawHttpServer server([&](const RawRequest& request) { return RawHttpServer::rangeReply(request, "done"); });
    HttpRequestOptions options;
    options.postData = "a=1&b=2";
    options.contentType = "application/x-www-form-urlencoded";
    int error = 0;
    auto input = HttpInput::open(server.url("/form"), options, nullptr, error);
    ASSERT_TRUE(input) << error;
    const std::string head = server.requests().at(0).head;
    EXPECT_EQ(head.rfind("POST /form HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(head.find("Content-Length: 7\r\n"), std::string::npos);
    EXPECT_NE(head.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_EQ(head.find("Range:"), std::string::npos);
}

TEST(HttpCookies, MatchDomainsAtADotAndPathsByPrefix)
{
    const std::string jar = "a=1; path=/; domain=example.com\n"
                            "b=2; path=/video; domain=.example.com\n"
                            "c=3; path=/; domain=ample.com\n"
                            "novalue; path=/\n";
    EXPECT_EQ(cookieHeaderFor(jar, "example.com", "/video/1"), "a=1; b=2");
    EXPECT_EQ(cookieHeaderFor(jar, "cdn.example.com", "/other"), "a=1");
    EXPECT_EQ(cookieHeaderFor(jar, "badexample.com", "/video"), "");
    EXPECT_EQ(cookieHeaderFor(jar, "ample.com", "/"), "c=3");
}

TEST(HttpLog, MasksCookiesAndCredentials)
{
    const std::string masked = maskSensitiveHeaders("GET / HTTP/1.1\r\nCookie: DOVEZ=secret\r\nHost: h\r\n"
                                                    "Authorization: Basic abc\r\nSet-Cookie: s=1\r\n");
    EXPECT_EQ(masked.find("secret"), std::string::npos);
    EXPECT_EQ(masked.find("abc"), std::string::npos);
    EXPECT_EQ(masked.find("s=1"), std::string::npos);
    EXPECT_NE(masked.find("Host: h\r\n"), std::string::npos);
}

} // namespace
