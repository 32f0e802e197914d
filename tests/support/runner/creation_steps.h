#pragma once
/// The steps of the main road's creation that need no screen: a login as the login page makes it, and the album as
/// the photo picker lists it. For programs and tests that link the passport kit and the photo library.

#include "core/data/video_codes.h"
#include "kits/passport/toka_login_model.h"
#include "kits/passport/toka_main_manager.h"
#include "platform/device/photo_library.h"
#include "platform/net/http_client.h"
#include "support/wait.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <optional>
#include <vector>

namespace testsupport {

/// Every status a creation task can have, to list all of a user's tasks.
inline const QList<VideoStatus> AllTaskStatuses = {VideoStatus::New,
                                                   VideoStatus::DraftAtPhotos,
                                                   VideoStatus::DraftAtTheme,
                                                   VideoStatus::Uploading,
                                                   VideoStatus::Producing,
                                                   VideoStatus::Produced,
                                                   VideoStatus::Published,
                                                   VideoStatus::ServiceFailed,
                                                   VideoStatus::ServiceFailedOther,
                                                   VideoStatus::ServiceFailedNoSpace,
                                                   VideoStatus::ServiceUnknown,
                                                   VideoStatus::LocalFailed};

/// Signs in on the service's login page at `loginUrl` and hands the page's result to the passport kit, as the login
/// screen does; false when the page gave no result.
inline bool logInAsTheLoginPage(const QString& loginUrl, const QString& name,
                                const QString& password = QStringLiteral("Secret 42!"))
{
    platform::HttpRequest request(loginUrl);
    request.fields = {{QStringLiteral("name"), name}, {QStringLiteral("password"), password}};
    auto reply = platform::HttpClient::shared().run(request);
    static const QRegularExpression target(QStringLiteral("href=\"(toka://login\\?[^\"]+)\""));
    const auto match = target.match(reply.ok() ? QString::fromUtf8(reply.value().body) : QString());
    if (!match.hasMatch()) {
        return false;
    }
    const QUrlQuery result(QUrl(match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"))));
    passport::TokaLoginModel login;
    login.uid = result.queryItemValue(QStringLiteral("uid"), QUrl::FullyDecoded);
    login.uname = name;
    login.displayname = name;
    login.dovez = result.queryItemValue(QStringLiteral("dovez"), QUrl::FullyDecoded);
    login.ptoken = result.queryItemValue(QStringLiteral("ptoken"), QUrl::FullyDecoded);
    login.stoken = result.queryItemValue(QStringLiteral("stoken"), QUrl::FullyDecoded);
    auto& kit = passport::TokaMainManager::sharedManager();
    kit.storeLogin(login);
    kit.notifyLogin(login, false);
    return true;
}

/// Every photo of the album's saved-photos group, as the picker lists them; empty when there is none.
inline QStringList albumAssets(platform::PhotoLibrary& library)
{
    std::optional<QStringList> urls;
    std::vector<platform::Connection> lookups;
    lookups.push_back(library.groups(platform::AssetGroupType::SavedPhotos, [&](auto groups) {
        if (!groups.ok() || groups.value().empty()) {
            urls = QStringList();
            return;
        }
        lookups.push_back(library.assets(groups.value().front(), [&](auto assets) {
            QStringList found;
            for (const auto& asset : assets.ok() ? assets.value() : std::vector<platform::Asset>{}) {
                found.append(asset.url);
            }
            urls = found;
        }));
    }));
    waitUntil([&] { return urls.has_value(); });
    return urls.value_or(QStringList());
}

} // namespace testsupport
