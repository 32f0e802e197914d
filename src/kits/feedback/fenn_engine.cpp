#include "kits/feedback/fenn_engine.h"

#include "kits/feedback/fenn_data.h"
#include "kits/feedback/fenn_utils.h"
#include "kits/feedback/user_app_info_manager.h"
#include "platform/device/device_profile.h"
#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"
#include "platform/storage/json.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QUrl>

#include <map>

namespace feedback {

namespace {

constexpr const char* LogCategory = "feedback";
constexpr int LowestJpegQuality = 0;
// The screens' toasts give up after 30 seconds, yet a reply that comes later is still handled (it clears a sent
// draft, reloads the list): the transport waits for it as long as a blocking send may last.
constexpr std::chrono::seconds ReplyTimeout{500};

void putText(QVariantMap& request, const char* key, const std::optional<QString>& value)
{
    if (value) {
        request.insert(QLatin1String(key), *value);
    }
}

void putNonEmpty(QVariantMap& request, const char* key, const QString& value)
{
    if (!value.isEmpty()) {
        request.insert(QLatin1String(key), value);
    }
}

QByteArray jpegBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(LowestJpegQuality);
    writer.write(image.convertToFormat(QImage::Format_RGB32));
    return bytes;
}

bool isSuccess(const QVariantMap& reply)
{
    const QVariant code = reply.value(QStringLiteral("errno"));
    switch (code.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::Double:
        return code.toDouble() == 0;
    default:
        return false;
    }
}

/// The result the delegate receives; none when the reply does not carry what the command needs.
std::optional<QVariantMap> resultFor(const QString& cmd, const QVariantMap& reply)
{
    QVariantMap result{{QStringLiteral("cmd"), cmd}};
    if (cmd == QLatin1String(FennEngine::NewMessageNotice)) {
        result.insert(QStringLiteral("newmsg"), replyInteger(reply.value(QStringLiteral("newmsg"))));
    } else if (cmd == QLatin1String(FennEngine::PostImage)) {
        // An upload without an address is a failed upload: the message must not go out without its picture.
        const QString url = replyText(reply.value(QStringLiteral("imgurl")));
        if (url.isEmpty()) {
            return std::nullopt;
        }
        result.insert(QStringLiteral("imgurl"), url);
    } else if (cmd == QLatin1String(FennEngine::PostMessage)) {
        const QString id = replyText(reply.value(QStringLiteral("id")));
        if (!id.isEmpty()) {
            result.insert(QStringLiteral("id"), id);
        }
    } else if (cmd == QLatin1String(FennEngine::History) || cmd == QLatin1String(FennEngine::WholeThread) ||
               cmd == QLatin1String(FennEngine::NewReplies)) {
        result.insert(QStringLiteral("msg"), reply.value(QStringLiteral("msg")));
    }
    return result;
}

QString withoutQuery(const QString& url)
{
    return QUrl(url).adjusted(QUrl::RemoveQuery).toString();
}

} // namespace

struct FennEngine::State {
    std::map<int, platform::HttpTask> tasks;
    int nextId = 1;
};

FennEngine& FennEngine::getInstance()
{
    return platform::shared<FennEngine>();
}

FennEngine::FennEngine() : state_(std::make_shared<State>()) {}

FennEngine::~FennEngine() = default;

int FennEngine::pendingCount() const
{
    return int(state_->tasks.size());
}

QString FennEngine::serviceRoot()
{
    QString root = platform::Deployment::shared().host(QStringLiteral("feedback"));
    if (!root.endsWith(u'/')) {
        root += u'/';
    }
    return root;
}

QString FennEngine::cipherKey()
{
    return platform::Deployment::shared().value(QStringLiteral("feedback.aesKey"));
}

QString FennEngine::cipherIv()
{
    return platform::Deployment::shared().value(QStringLiteral("feedback.aesIv"));
}

QVariantMap FennEngine::requestDictionary(const QString& cmd, const QVariantMap& info)
{
    const UserApplicationModel& model = UserAppInfoManager::getInstance().getUserAppModel();
    QVariantMap request;
    putText(request, "appid", model.appID);
    putText(request, "clientid", model.clientID);
    putText(request, "devid", model.devID);
    request.insert(QStringLiteral("appvn"), model.appVersion);
    request.insert(QStringLiteral("os"), QStringLiteral("ios"));
    if (cmd == QLatin1String(PostClientInfo)) {
        request.insert(QStringLiteral("pkgname"), model.appBundelID);
        const double milliseconds = platform::secondsSince1970() * 1000.0;
        request.insert(QStringLiteral("cuid"), QString::asprintf("%f", milliseconds));
        request.insert(QStringLiteral("sdkvn"), QLatin1String(SdkVersion));
        putText(request, "model", UserAppInfoManager::deviceString());
        return request;
    }
    request.insert(QStringLiteral("korvocuid"), model.korvoCuid);
    request.insert(QStringLiteral("extra"), model.extraString);
    putText(request, "uid", model.userID);
    if (cmd == QLatin1String(PostMessage)) {
        putNonEmpty(request, "content", info.value(QStringLiteral("content")).toString());
        putNonEmpty(request, "screenshot", info.value(QStringLiteral("imgUrl")).toString());
        putNonEmpty(request, "id", info.value(QStringLiteral("id")).toString());
        if (model.source > 0) {
            request.insert(QStringLiteral("extend_feedback_channel"), QString::number(model.source));
        }
        putNonEmpty(request, "referer", model.refererUrl);
        request.insert(QStringLiteral("nettype"), UserAppInfoManager::getNetStatue());
        request.insert(QStringLiteral("osvn"), platform::DeviceProfile::current().systemVersion());
        request.insert(QStringLiteral("screensize"), UserAppInfoManager::currentResolution());
    } else if (cmd == QLatin1String(DeleteThread) || cmd == QLatin1String(WholeThread) ||
               cmd == QLatin1String(NewReplies)) {
        putNonEmpty(request, "id", info.value(QStringLiteral("feedID")).toString());
        if (cmd == QLatin1String(NewReplies)) {
            request.insert(QStringLiteral("interval"), QStringLiteral("10"));
        }
    }
    return request;
}

std::optional<QByteArray> FennEngine::encodeBody(const QVariantMap& request, const QString& key, const QString& iv,
                                                 const QByteArray& jpeg)
{
    const auto json = platform::writeJson(request);
    if (!json) {
        return std::nullopt;
    }
    const auto cipher = aes128Encrypt(json.value(), key, iv);
    if (!cipher) {
        return std::nullopt;
    }
    QString body =
        QStringLiteral("sdk_encrypt=") + FennUtils::encodeToPercentEscapeString(fennBase64EncodedString(*cipher));
    if (!jpeg.isNull()) {
        body += QStringLiteral("&screenshot=") + FennUtils::encodeToPercentEscapeString(fennBase64EncodedString(jpeg));
    }
    return body.toUtf8();
}

std::optional<QVariantMap> FennEngine::decodeReply(const QByteArray& body, const QString& key, const QString& iv)
{
    const QByteArray cipher = dataFromBase64String(QString::fromUtf8(body));
    const auto plain = aes128Decrypt(cipher, key, iv);
    if (!plain || plain->isEmpty()) {
        return std::nullopt;
    }
    const auto parsed = platform::parseJson(*plain);
    if (!parsed || parsed.value().typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return parsed.value().toMap();
}

void FennEngine::requestWithCmd(EngineDelegate* delegate, const QString& cmd, const QVariantMap& info)
{
    const UserApplicationModel& model = UserAppInfoManager::getInstance().getUserAppModel();
    const bool registration = cmd == QLatin1String(PostClientInfo);
    if (!model.isRegistered() && !registration) {
        return;
    }
    const bool hadIdentity = model.isRegistered();
    const QVariantMap request = requestDictionary(cmd, info);
    const QImage image =
        cmd == QLatin1String(PostImage) ? info.value(QStringLiteral("image")).value<QImage>() : QImage();
    const QString url = serviceRoot() + QStringLiteral("?m=Index&a=") + cmd;
    const QString key = cipherKey();
    const QString iv = cipherIv();
    platform::logDebug(LogCategory, QStringLiteral("command %1 to %2").arg(cmd, withoutQuery(url)));

    ui::Weak<EngineDelegate> receiver(delegate);
    std::weak_ptr<State> weakState = state_;
    const int id = state_->nextId++;

    auto deliver = [weakState, id, cmd, hadIdentity, receiver](std::optional<QVariantMap> reply) {
        auto state = weakState.lock();
        if (!state) {
            return;
        }
        state->tasks.erase(id);
        if (!reply || !isSuccess(*reply)) {
            return;
        }
        if (cmd == QLatin1String(PostClientInfo)) {
            UserAppInfoManager::getInstance().saveUserAppModel(*reply);
            if (hadIdentity) {
                return;
            }
        }
        const auto result = resultFor(cmd, *reply);
        if (!result) {
            return;
        }
        if (EngineDelegate* target = receiver.get()) {
            target->didRecieveMsg(*result);
        }
    };

    auto send = [weakState, id, url, key, iv, deliver](QByteArray body) {
        auto state = weakState.lock();
        if (!state) {
            return;
        }
        platform::HttpRequest http(url);
        http.body = std::move(body);
        http.idleTimeout = ReplyTimeout;
        platform::HttpReports reports;
        reports.finished = [key, iv, deliver](const platform::HttpReply& reply) {
            const QByteArray bytes = reply.body;
            platform::globalQueue().async([bytes, key, iv, deliver] {
                auto decoded = decodeReply(bytes, key, iv);
                platform::mainQueue().async([decoded, deliver] { deliver(decoded); });
            });
        };
        reports.failed = [deliver](const platform::Error& error, const platform::HttpReply&) {
            platform::logDebug(LogCategory, QStringLiteral("request failed: ") + error.message);
            deliver(std::nullopt);
        };
        state->tasks[id] = platform::HttpClient::shared().start(std::move(http), std::move(reports));
    };

    state_->tasks[id] = platform::HttpTask(); // counts as pending while the body is made
    platform::globalQueue().async([request, image, key, iv, send, deliver] {
        const QByteArray jpeg = image.isNull() ? QByteArray() : jpegBytes(image);
        auto body = encodeBody(request, key, iv, jpeg);
        platform::mainQueue().async([body, send, deliver] {
            if (!body) {
                deliver(std::nullopt);
                return;
            }
            send(*body);
        });
    });
}

} // namespace feedback
