#include "support/login/login_page.h"

#include "kits/passport/toka_login_view_controller.h"
#include "platform/net/http_client.h"

#include <QRegularExpression>

namespace testsupport {

QUrl signInOnTheLoginPage(const QString& loginUrl, const QString& name, const QString& password)
{
    platform::HttpRequest request(loginUrl);
    request.fields = {{QStringLiteral("name"), name}, {QStringLiteral("password"), password}};
    const auto reply = platform::HttpClient::shared().run(request);
    if (!reply.ok()) {
        return {};
    }
    // The result page links to the result, with the query's "&" written as HTML writes it.
    static const QRegularExpression target(QStringLiteral("href=\"(toka://login\\?[^\"]+)\""));
    const auto match = target.match(QString::fromUtf8(reply.value().body));
    return match.hasMatch() ? QUrl(match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"))) : QUrl();
}

bool takeTheLoginPageResult(const QUrl& result, const QString& loginUrl)
{
    passport::TokaLoginViewController screen;
    return result.isValid() && screen.takeResult(result, QUrl(loginUrl));
}

bool logInThroughTheLoginPage(const QString& loginUrl, const QString& name, const QString& password)
{
    return takeTheLoginPageResult(signInOnTheLoginPage(loginUrl, name, password), loginUrl);
}

} // namespace testsupport
