#include "kits/passport/toka_login_service.h"

#include "kits/passport/toka_main_manager.h"

#include "platform/net/http_client.h"
#include "platform/runtime/dispatch.h"
#include "platform/storage/deployment.h"
#include "platform/storage/json.h"

namespace passport {

namespace {

const QString UnreadableMessage = QStringLiteral("服务器返回数据异常");

QVariantMap errorOf(const QVariant& code, const QString& message)
{
    return {{QStringLiteral("errno"), code}, {QStringLiteral("errmsg"), message}};
}

bool isZero(const QVariant& value)
{
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok && number == 0 && value.typeId() != QMetaType::QString;
}

QString mimeTypeOf(const QString& kind)
{
    return kind.contains(QLatin1Char('/')) ? kind : QStringLiteral("image/") + kind;
}

platform::HttpRequest formRequest(const QString& path, std::vector<std::pair<QString, QString>> fields)
{
    platform::HttpRequest request(TokaLoginService::serviceBase() + path);
    const auto& manager = TokaMainManager::sharedManager();
    fields.emplace_back(QStringLiteral("appid"), manager.appid());
    fields.emplace_back(QStringLiteral("tpl"), manager.tpl());
    fields.emplace_back(QStringLiteral("clientid"), manager.imei());
    request.fields = std::move(fields);
    request.useCookieStore = false;
    return request;
}

} // namespace

TokaLoginService::TokaLoginService(TokaMainManager& manager) : manager_(manager) {}

TokaLoginService::~TokaLoginService() = default;

QString TokaLoginService::serviceBase()
{
    return platform::Deployment::shared().host(QStringLiteral("passport"));
}

void TokaLoginService::send(platform::HttpRequest request, std::function<void(const QVariantMap&)> onReply,
                            Failure failure)
{
    tasks_.emplace_back();
    auto slot = std::prev(tasks_.end());
    auto forget = [this, slot] {
        // The task is destroyed after the report that ends it has returned.
        auto ended = std::make_shared<platform::HttpTask>(std::move(*slot));
        tasks_.erase(slot);
        platform::mainQueue().async([ended] {});
    };
    platform::HttpReports reports;
    reports.finished = [onReply, failure, forget](const platform::HttpReply& reply) {
        auto parsed = platform::parseJson(reply.body);
        const bool readable = parsed && parsed.value().typeId() == QMetaType::QVariantMap;
        const QVariantMap body = readable ? parsed.value().toMap() : QVariantMap{};
        forget();
        if (!readable || !body.contains(QStringLiteral("errno"))) {
            if (failure) {
                failure(errorOf(UnreadableReply, UnreadableMessage));
            }
            return;
        }
        if (!isZero(body.value(QStringLiteral("errno")))) {
            if (failure) {
                failure(body);
            }
            return;
        }
        onReply(body);
    };
    reports.failed = [failure, forget](const platform::Error& error, const platform::HttpReply&) {
        forget();
        if (failure) {
            failure(errorOf(QString::number(error.code), error.message));
        }
    };
    *slot = platform::HttpClient::shared().start(std::move(request), std::move(reports));
}

void TokaLoginService::getUserInfo(const QString& token, Completion completion, Failure failure)
{
    send(
        formRequest(QStringLiteral("/passport/api/userinfo"), {{QStringLiteral("dovez"), token}}),
        [completion](const QVariantMap& reply) {
            if (completion) {
                completion(reply);
            }
        },
        std::move(failure));
}

void TokaLoginService::getPortraitInfo(const TokaLoginModel& login, Completion completion, Failure failure)
{
    send(
        formRequest(QStringLiteral("/passport/api/portrait"), {{QStringLiteral("dovez"), login.dovez}}),
        [completion](const QVariantMap& reply) {
            if (completion) {
                completion(reply);
            }
        },
        std::move(failure));
}

void TokaLoginService::uploadPortrait(const QByteArray& image, const QString& mimeType, const TokaLoginModel& login,
                                      Completion completion, Failure failure)
{
    auto request =
        formRequest(QStringLiteral("/passport/api/portrait/upload"), {{QStringLiteral("dovez"), login.dovez}});
    request.files.push_back(platform::HttpFilePart{.name = QStringLiteral("file"),
                                                   .data = image,
                                                   .fileName = QStringLiteral("portrait"),
                                                   .contentType = mimeTypeOf(mimeType)});
    send(
        std::move(request),
        [completion](const QVariantMap& reply) {
            if (completion) {
                completion(reply);
            }
        },
        std::move(failure));
}

bool TokaLoginService::logout(const TokaLoginModel* login)
{
    if (!login) {
        return false;
    }
    manager_.removeLogin();
    return true;
}

bool TokaLoginService::reloginWithUid(const QString& uid, Completion completion, Failure failure)
{
    const auto stored = manager_.reloginData(uid);
    if (!stored) {
        return false;
    }
    const quint64 generation = manager_.loginGeneration();
    auto request = formRequest(QStringLiteral("/passport/api/relogin"), {{QStringLiteral("uid"), stored->uid},
                                                                         {QStringLiteral("stoken"), stored->stoken},
                                                                         {QStringLiteral("ptoken"), stored->ptoken}});
    send(
        std::move(request),
        [this, generation, completion, failure, uid](const QVariantMap& reply) {
            auto renewed = manager_.currentLoginModel().value_or(TokaLoginModel{});
            QVariantMap fields = reply.value(QStringLiteral("data")).toMap();
            auto fresh = TokaLoginModel::fromDictionary(fields);
            const bool sameLogin = manager_.loginGeneration() == generation && renewed.uid == uid;
            if (!sameLogin || fresh.uid != uid || fresh.dovez.isEmpty()) {
                if (failure) {
                    failure(errorOf(LoginChanged, QStringLiteral("登录状态已改变")));
                }
                return;
            }
            renewed.dovez = fresh.dovez;
            renewed.ptoken = fresh.ptoken.isEmpty() ? renewed.ptoken : fresh.ptoken;
            renewed.stoken = fresh.stoken.isEmpty() ? renewed.stoken : fresh.stoken;
            manager_.renewLogin(renewed);
            if (completion) {
                completion(reply);
            }
        },
        std::move(failure));
    return true;
}

} // namespace passport
