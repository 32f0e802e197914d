#include "kits/feedback/fenn_check_new_feedback.h"

#include "kits/feedback/fenn_engine.h"
#include "kits/feedback/fenn_utils.h"
#include "kits/feedback/user_app_info_manager.h"
#include "platform/net/http_client.h"
#include "platform/storage/json.h"
#include "platform/storage/user_defaults.h"

#include <vector>

namespace feedback {

struct FennCheckNewFeedback::Requests {
    std::vector<platform::HttpTask> tasks;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

FennCheckNewFeedback::FennCheckNewFeedback(NewFeedbackDelegate* delegate)
    : delegate_(delegate), requests_(std::make_unique<Requests>())
{}

FennCheckNewFeedback::~FennCheckNewFeedback() = default;

void FennCheckNewFeedback::answer(bool hasNew)
{
    if (NewFeedbackDelegate* target = delegate_.get()) {
        target->notifyHasNewFeedback(hasNew);
    }
}

void FennCheckNewFeedback::requestHasNewFeedback(const std::optional<QString>& userID)
{
    const QVariant switchValue = platform::UserDefaults::standard().value(QLatin1String(SwitchKey));
    const bool isNumber = switchValue.typeId() == QMetaType::LongLong || switchValue.typeId() == QMetaType::Double ||
                          switchValue.typeId() == QMetaType::Int;
    if (isNumber && replyInteger(switchValue) == SwitchedOff && delegate_) {
        answer(false);
        return;
    }
    userID_ = userID;
    if (!UserAppInfoManager::readIdentityFile()) {
        answer(false);
        return;
    }
    requestNewFeedback();
}

QString FennCheckNewFeedback::requestUrl(const QVariantMap& identity, const std::optional<QString>& userID)
{
    auto value = [&](const char* key) {
        return FennUtils::encodeToPercentEscapeString(replyText(identity.value(QLatin1String(key))));
    };
    QString query =
        QStringLiteral("appid=%1&devid=%2&clientid=%3").arg(value("appid"), value("devid"), value("clientid"));
    if (userID) {
        query += QStringLiteral("&uid=") + FennUtils::encodeToPercentEscapeString(*userID);
    }
    query += QStringLiteral("&os=ios");
    return FennEngine::serviceRoot() + QStringLiteral("?m=Index&a=newmsgnotice&") + query;
}

bool FennCheckNewFeedback::answerFor(const QByteArray& body)
{
    const auto parsed = platform::parseJson(body);
    if (!parsed || parsed.value().typeId() != QMetaType::QVariantMap) {
        return false;
    }
    const QVariantMap reply = parsed.value().toMap();
    const QVariant code = reply.value(QStringLiteral("errno"));
    const bool numeric = code.typeId() == QMetaType::LongLong || code.typeId() == QMetaType::Double;
    return numeric && code.toDouble() == 0 && replyInteger(reply.value(QStringLiteral("newmsg"))) == 1;
}

void FennCheckNewFeedback::requestNewFeedback()
{
    const auto identity = UserAppInfoManager::readIdentityFile();
    if (!identity) {
        return;
    }
    platform::HttpRequest request(requestUrl(*identity, userID_));
    platform::HttpReports reports;
    std::weak_ptr<bool> alive = requests_->alive;
    reports.finished = [this, alive](const platform::HttpReply& reply) {
        if (alive.expired() || reply.body.isEmpty()) {
            return;
        }
        answer(answerFor(reply.body));
    };
    auto& tasks = requests_->tasks;
    std::erase_if(tasks, [](const platform::HttpTask& task) { return task.isDone(); });
    tasks.push_back(platform::HttpClient::shared().start(std::move(request), std::move(reports)));
}

} // namespace feedback
