#include "platform/device/push_receiver.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/storage/json.h"

namespace platform {

namespace {

constexpr const char* kCategory = "push";
constexpr int kStatusOk = 200;
// The channel's answers that say this device is no longer bound there: polling again would not change them.
constexpr int kStatusUnauthorised = 401;
constexpr int kStatusForbidden = 403;
constexpr int kStatusNotFound = 404;
constexpr int kStatusGone = 410;

bool isRefusal(int status)
{
    return status == kStatusUnauthorised || status == kStatusForbidden || status == kStatusNotFound ||
           status == kStatusGone;
}

} // namespace

PushReceiver::PushReceiver(Deliver deliver) : deliver_(std::move(deliver)) {}

void PushReceiver::listen(const QUrl& messages, const QByteArray& deviceToken)
{
    const QString address = messages.toString(QUrl::FullyEncoded);
    if (listening_ && address == address_ && deviceToken == token_) {
        return;
    }
    stop();
    if (!messages.isValid() ||
        (messages.scheme() != QLatin1String("https") && messages.scheme() != QLatin1String("http"))) {
        logWarning(kCategory, QStringLiteral("the push channel gave no address to wait at"));
        return;
    }
    address_ = address;
    token_ = deviceToken;
    listening_ = true;
    poll();
}

void PushReceiver::stop()
{
    listening_ = false;
    poll_ = {};
    nextPoll_.disconnect();
    retry_.cancel();
    retryDelay_ = kFirstRetryDelay;
}

void PushReceiver::poll()
{
    HttpRequest request(address_);
    request.fields = {{QStringLiteral("device_token"), QString::fromLatin1(token_.toHex())}};
    request.useCookieStore = false;
    request.hideActivityIndicator = true; // waiting for a message is no activity the user asked for
    request.priority = HttpPriority::Low;
    HttpReports reports;
    reports.finished = [this](const HttpReply& reply) { received(reply); };
    reports.failed = [this](const Error& error, const HttpReply&) { retryLater(error.message); };
    poll_ = HttpClient::shared().start(std::move(request), std::move(reports));
}

void PushReceiver::received(const HttpReply& reply)
{
    if (isRefusal(reply.status)) {
        logWarning(kCategory, QStringLiteral("the push channel no longer knows this device (HTTP %1); not waiting "
                                             "for messages until it binds again")
                                  .arg(reply.status));
        stop();
        return;
    }
    // Each message stands on its own: one that cannot be read is dropped, and the others are still handed on.
    const auto parsed = parseJsonRecords(reply.body, QStringLiteral("messages"));
    const QVariant messages = parsed ? parsed->document.toMap().value(QStringLiteral("messages")) : QVariant();
    if (reply.status != kStatusOk || messages.typeId() != QMetaType::QVariantList) {
        retryLater(QStringLiteral("HTTP %1 without a message list").arg(reply.status));
        return;
    }
    for (int dropped = 0; dropped < parsed->droppedRecords; ++dropped) {
        logWarning(kCategory, QStringLiteral("a push message nested too deep to be read was dropped"));
    }
    retryDelay_ = kFirstRetryDelay;
    // The next poll starts on a later turn, outside this poll's own report; a delivery that stops the
    // receiver cancels it.
    auto link = std::make_shared<detail::Link>();
    nextPoll_ = Connection(link);
    mainQueue().async([this, link] { link->invoke([this] { poll(); }); });
    for (const QVariant& message : messages.toList()) {
        if (message.typeId() != QMetaType::QVariantMap) {
            logWarning(kCategory, QStringLiteral("a push message that is no dictionary was dropped"));
            continue;
        }
        deliver_(message.toMap());
        if (!listening_) {
            return;
        }
    }
}

void PushReceiver::retryLater(const QString& why)
{
    logInfo(kCategory, QStringLiteral("waiting for push messages failed (%1); again in %2 s")
                           .arg(why)
                           .arg(std::chrono::duration_cast<std::chrono::seconds>(retryDelay_).count()));
    retry_ = Timer::after(retryDelay_, [this] { poll(); });
    retryDelay_ = std::min<Clock::Duration>(retryDelay_ * 2, kLongestRetryDelay);
}

} // namespace platform
