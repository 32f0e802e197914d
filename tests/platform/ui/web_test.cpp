#include "platform/media/media_fixtures.h"
#include "platform/net/http_client.h"
#include "platform/storage/atomic_file.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/web_cookie_store.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "support/sandbox.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

using namespace ui;

/// A tiny HTTP server on loopback: pages, a redirect and a form echo.
class Pages {
public:
    Pages()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    QStringList requests;
    QStringList cookies;
    QByteArray lastBody;

private:
    void serve(QTcpSocket* socket)
    {
        buffer_[socket] += socket->readAll();
        QByteArray& data = buffer_[socket];
        const int headerEnd = data.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        const QByteArray head = data.left(headerEnd);
        int length = 0;
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toInt();
            }
        }
        if (data.size() < headerEnd + 4 + length) {
            return;
        }
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("cookie:")) {
                cookies << QString::fromLatin1(line.mid(7).trimmed());
            }
        }
        const QList<QByteArray> first = head.split('\n').front().split(' ');
        const QString path = QString::fromLatin1(first.value(1));
        requests << QString::fromLatin1(first.value(0)) + u' ' + path;
        QByteArray body;
        QByteArray status = "200 OK";
        QByteArray extra;
        if (path == QLatin1String("/")) {
            body = "<html><head><title>Start</title></head><body><a id=next href=\"/next\">next</a></body></html>";
        } else if (path == QLatin1String("/redirect")) {
            status = "302 Found";
            extra = "Location: /target\r\n";
        } else if (path == QLatin1String("/echo")) {
            lastBody = data.mid(headerEnd + 4, length);
            body = "<html><body>" + lastBody + "</body></html>";
        } else {
            body = "<html><body>page</body></html>";
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nConnection: close\r\n" + extra +
                      "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
        buffer_.erase(socket);
    }

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> buffer_;
};

TEST(WebView, TheEngineLoadsWithTheFirstWebViewAndPagesLoadAndReport)
{
    testsupport::UiDriver driver;
    EXPECT_FALSE(WebView::isEngineLoaded());
    Pages pages;
    auto* web = driver.window().add<WebView>(Rect{0, 20, 375, 647});
    EXPECT_TRUE(WebView::isEngineLoaded());
    QStringList log;
    web->onStart = [&] { log << "start"; };
    web->onFinish = [&] { log << "finish"; };
    std::vector<int> failures;
    web->onFail = [&](const platform::Error& e) {
        log << "fail " + e.message;
        failures.push_back(e.code);
    };
    QList<QUrl> asked;
    web->shouldStartLoad = [&](const QUrl& url, WebNavigationType, bool) {
        asked << url;
        return url.path() != QLatin1String("/target") && url.scheme() != QLatin1String("toka");
    };
    // A view on top of the page.
    auto* badge = web->add<Label>(Rect{20, 200, 200, 40}, QStringLiteral("over the page"));
    badge->setBackgroundColor(Color::hex(QStringLiteral("#ac83ed")).withAlpha(0.8));
    badge->setTransform(Transform::rotation(0.2));

    web->load(pages.url(QStringLiteral("/")));
    WAIT_UNTIL(log.contains("finish"));
    EXPECT_EQ(log.front(), QStringLiteral("start"));
    WAIT_UNTIL(web->title() == QLatin1String("Start"));
    driver.advance(std::chrono::milliseconds(500)); // the page paints on its own after it has loaded
    driver.screenshot(QStringLiteral("web"));

    // A press inside the page goes to the page's own items, which are no views.
    driver.tap(Point{120, 420});
    driver.advance(std::chrono::milliseconds(100));

    QVariant result;
    web->evaluateJavaScript(QStringLiteral("1 + 2"), [&](const QVariant& v) { result = v; });
    WAIT_UNTIL(result.isValid());
    EXPECT_EQ(result.toInt(), 3);

    // A custom scheme reaches the veto and stops there, silently, without a load that starts and never ends;
    // a refused redirect loads nothing and ends its load as interrupted.
    asked.clear();
    log.clear();
    web->evaluateJavaScript(QStringLiteral("location.href = 'toka://bridge?cmd=login'"));
    WAIT_UNTIL(
        std::any_of(asked.begin(), asked.end(), [](const QUrl& u) { return u.scheme() == QLatin1String("toka"); }));
    driver.advance(std::chrono::milliseconds(300));
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    EXPECT_FALSE(web->isLoading());
    web->load(pages.url(QStringLiteral("/redirect")));
    WAIT_UNTIL(!failures.empty());
    EXPECT_TRUE(
        std::any_of(asked.begin(), asked.end(), [](const QUrl& u) { return u.path() == QLatin1String("/target"); }));
    driver.advance(std::chrono::milliseconds(300));
    EXPECT_FALSE(pages.requests.contains("GET /target"));
    EXPECT_EQ(failures, std::vector<int>{int(WebError::Interrupted)});

    // Local files are never shown.
    web->load(QUrl(QStringLiteral("file:///etc/hostname")));
    WAIT_UNTIL(std::any_of(log.begin(), log.end(), [](const QString& s) { return s.startsWith("fail"); }));
}

TEST(WebView, PostsAFormBodyWithItsValuesEscaped)
{
    testsupport::UiDriver driver;
    Pages pages;
    auto* web = driver.window().add<WebView>(driver.window().bounds());
    QList<QUrl> asked;
    web->shouldStartLoad = [&](const QUrl& url, WebNavigationType, bool) {
        asked << url;
        return true;
    };
    bool finished = false;
    web->onFinish = [&] { finished = pages.requests.contains("POST /echo"); };
    web->post(pages.url(QStringLiteral("/echo")), QByteArray("user=a%22b&sign=x%26y"));
    WAIT_UNTIL(finished);
    EXPECT_EQ(pages.lastBody, QByteArray("user=a%22b&sign=x%26y"));
    // The veto hears of the target, never of the view's own page that carries the form.
    EXPECT_EQ(asked, QList<QUrl>{pages.url(QStringLiteral("/echo"))});

    asked.clear();
    finished = false;
    web->onFinish = [&] { finished = true; };
    const QUrl base(QStringLiteral("https://reelix.invalid/help"));
    web->loadHtml(QStringLiteral("<html><body>help</body></html>"), base);
    WAIT_UNTIL(finished);
    EXPECT_EQ(asked, QList<QUrl>{base});
}

TEST(WebView, ACookieWithoutADomainOrOneTheEngineRefusesLetsTheLoadGo)
{
    testsupport::UiDriver driver;
    Pages pages;
    auto* web = driver.window().add<WebView>(driver.window().bounds());
    WebCookieStore& store = WebCookieStore::shared();
    ASSERT_TRUE(store.isAttached());
    store.setCookie(QNetworkCookie("BARE", "1"), pages.url(QStringLiteral("/")));
    bool finished = false;
    web->onFinish = [&] { finished = true; };
    web->load(pages.url(QStringLiteral("/")));
    WAIT_UNTIL(finished);
    ASSERT_FALSE(pages.cookies.isEmpty());
    EXPECT_TRUE(pages.cookies.back().contains(QStringLiteral("BARE=1")));

    QNetworkCookie foreign("FOREIGN", "2");
    foreign.setDomain(QStringLiteral("elsewhere.invalid"));
    store.setCookie(foreign, pages.url(QStringLiteral("/")));
    finished = false;
    web->load(pages.url(QStringLiteral("/next")));
    WAIT_UNTIL(finished);
    EXPECT_FALSE(store.hasPendingChanges());
}

TEST(WebView, CookiesSetByTheAppReachTheFirstLoadAndPageCookiesReachTheApp)
{
    testsupport::UiDriver driver;
    Pages pages;
    QNetworkCookie session("DOVEZ", "token-1");
    session.setDomain(QStringLiteral("127.0.0.1"));
    session.setPath(QStringLiteral("/"));
    WebCookieStore& store = WebCookieStore::shared();
    store.setCookie(session, pages.url(QStringLiteral("/")));
    EXPECT_TRUE(store.hasPendingChanges()); // no engine yet: it waits

    auto* web = driver.window().add<WebView>(driver.window().bounds());
    ASSERT_TRUE(store.isAttached());
    bool finished = false;
    web->onFinish = [&] { finished = true; };
    web->load(pages.url(QStringLiteral("/")));
    WAIT_UNTIL(finished);
    ASSERT_FALSE(pages.cookies.isEmpty());
    EXPECT_TRUE(pages.cookies.front().contains(QStringLiteral("DOVEZ=token-1")));

    const auto holds = [&](const QByteArray& name) {
        const QList<QNetworkCookie> all = store.cookies();
        return std::any_of(all.begin(), all.end(), [&](const QNetworkCookie& c) { return c.name() == name; });
    };
    web->evaluateJavaScript(QStringLiteral("document.cookie = 'VLTPSC=web; path=/'"));
    WAIT_UNTIL(holds("VLTPSC"));
    store.deleteCookie(session, pages.url(QStringLiteral("/")));
    WAIT_UNTIL(!holds("DOVEZ"));
}

// A page over https shows when the authorities that the HTTP client trusts vouch for its certificate, and only then:
// an unknown authority, or the right authority for another host name, leaves it refused.
TEST(WebView, TrustsThePageCertificatesThatTheHttpClientTrusts)
{
    testsupport::UiDriver driver;
    testsupport::TemporaryFolder folder;
    const auto certificate = mediatest::makeCertificate(folder.path());
    ASSERT_TRUE(platform::writeFileAtomically(folder.file("page.html"),
                                              "<html><head><title>Secure</title></head><body>ok</body></html>")
                    .ok());
    mediatest::WebServer server(folder.path(), &certificate);
    auto* web = driver.window().add<WebView>(driver.window().bounds());
    std::optional<platform::Error> failure;
    bool finished = false;
    web->onFail = [&](const platform::Error& error) { failure = error; };
    web->onFinish = [&] { finished = true; };
    const QUrl page(server.url(QStringLiteral("page.html")));
    QUrl otherName = page;
    otherName.setHost(QStringLiteral("other-name.localhost"));

    struct Case {
        QUrl url;
        QString extraCaFile;
        bool shows;
    };
    for (const auto& [url, extraCaFile, shows] :
         {Case{page, QString(), false}, Case{otherName, certificate.certificateFile, false},
          Case{page, certificate.certificateFile, true}}) {
        SCOPED_TRACE(url.toString().toStdString() + " trusting " + extraCaFile.toStdString());
        platform::HttpClient::shared().setExtraCaFile(extraCaFile);
        failure.reset();
        finished = false;
        web->load(url);
        WAIT_UNTIL(failure || finished);
        EXPECT_EQ(finished, shows);
        if (shows) {
            WAIT_UNTIL(web->title() == QLatin1String("Secure"));
        }
    }
    platform::HttpClient::shared().setExtraCaFile(QString());
}

} // namespace
