#pragma once
/// The desktop's stand-in for a phone's push connection: while the push channel has this device bound, one long
/// poll at a time waits at the channel for messages, and each message is handed on as a remote notification.

#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/timer.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace platform {

class PushReceiver {
public:
    /// After a failed poll the next waits this long, twice as long after each further failure, up to the longest.
    static constexpr auto kFirstRetryDelay = std::chrono::seconds(1);
    static constexpr auto kLongestRetryDelay = std::chrono::seconds(60);

    using Deliver = std::function<void(const QVariantMap& payload)>;

    explicit PushReceiver(Deliver deliver);
    PushReceiver(const PushReceiver&) = delete;
    PushReceiver& operator=(const PushReceiver&) = delete;

    /// Polls `messages` (http or https) as the device that `deviceToken` names, until stop(); a new address
    /// replaces the old one and its poll.
    void listen(const QUrl& messages, const QByteArray& deviceToken);
    void stop();
    bool isListening() const { return listening_; }
    /// The wait before the next poll after a failure.
    Clock::Duration retryDelay() const { return retryDelay_; }
    /// True between a failed poll and the next one, while no poll is in flight.
    bool isWaitingToRetry() const { return retry_.isActive(); }

private:
    void poll();
    void received(const HttpReply& reply);
    void retryLater(const QString& why);

    Deliver deliver_;
    QString address_;
    QByteArray token_;
    bool listening_ = false;
    Clock::Duration retryDelay_ = kFirstRetryDelay;
    HttpTask poll_;
    Connection nextPoll_; // the poll that follows an answer, on the next main-queue turn
    Timer retry_;
};

} // namespace platform
