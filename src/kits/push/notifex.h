#pragma once
/// The push kit's front: binds the device's push token to the push channel, unbinds it, manages tags and
/// counts received notifications; the app hears each outcome through its NotifexDelegate.

#include "kits/push/method_connector.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
struct LaunchOptions;
}

namespace push {

/// Implemented by the app; each outcome comes on the main thread. Methods: "bind", "unbind", "set_tag",
/// "del_tag", "list_tag".
class NotifexDelegate {
public:
    virtual ~NotifexDelegate() = default;
    virtual void onMethod(const QString& method, const QVariantMap& response) = 0;
};

// Answers that the kit makes itself.
inline constexpr const char* kCachedRequestId = "88888888";
inline constexpr const char* kTooFrequentCode = "22";
inline constexpr const char* kTooFrequentMessage = "Bind too frequence";
inline constexpr const char* kNetworkErrorCode = "10002";
inline constexpr const char* kNetworkErrorMessage = "Network invalible";

class Notifex final : public MethodConnectorDelegate {
public:
    static constexpr int kBindRingSize = 3;
    static constexpr qint64 kBindWindowSeconds = 60;

    Notifex();
    ~Notifex() override = default;
    Notifex(const Notifex&) = delete;
    Notifex& operator=(const Notifex&) = delete;

    static Notifex& sharedInstance();

    // The facade's class operations, on the shared instance.
    static void setupChannel(const platform::LaunchOptions& launchOptions);
    static void setDelegate(NotifexDelegate* delegate);
    static void registerDeviceToken(const QByteArray& token);
    static void bindChannel();
    static void unbindChannel();
    static void setTag(const QString& tag);
    static void setTags(const QStringList& tags);
    static void delTag(const QString& tag);
    static void delTags(const QStringList& tags);
    static void listTags();
    static void setAccessToken(const QString& accessToken);
    static void setDovez(const QString& dovez, const QString& appId);
    static void handleNotification(const QVariantMap& userInfo);
    static std::optional<QString> getChannelId();
    static std::optional<QString> getUserId();
    static std::optional<QString> getAppId();

    // Request bodies, parameters in their fixed order, every value percent-encoded.
    QString buildGeneralParams() const;
    QString buildBindParams(const QString& token, const QString& deviceId) const;
    QString buildUnbindParams() const;
    QString buildSetTagsParams(const QStringList& tags) const;
    QString buildDelTagsParams(const QStringList& tags) const;
    /// The tags as a JSON array.
    static QString buildTagsParams(const QStringList& tags);
    QString buildListTagsParams() const;

    void onResponse(MethodConnector& connector, const QByteArray& data, CompletionCode code) override;

    QString deviceToken() const { return mDeviceToken_; }
    bool isWaitingForToken() const { return waitingForToken_; }
    /// Requests under way.
    int pendingCount() const { return static_cast<int>(connectors_.size()); }

private:
    void doSetupChannel(const platform::LaunchOptions& launchOptions);
    void doRegisterDeviceToken(const QByteArray& token);
    void doBindChannel();
    void doHandleNotification(const QVariantMap& userInfo);
    /// While this device is bound: the device's push connection waits at the channel for its messages.
    void listenForMessages();
    /// True while an unbind of the binding in the settings has not reached the channel.
    static bool isUnbindOwed();
    /// Sends the owed unbind, unless one is under way; with `thenBind` the bind follows once the channel answered.
    void sendOwedUnbind(bool thenBind);
    bool isUnbindUnderWay() const;
    /// Once the channel has taken an unbind, the binding has ended here too: the next bind is a real one.
    static void endBinding();
    /// True when the channel says the binding is gone: it took the unbind, or it holds no such binding.
    static bool unbindTaken(const MethodConnector& connector, const std::optional<QVariant>& reply,
                            CompletionCode code);
    /// The bind that waited for an owed unbind: sent once the channel took it, else answered with its refusal.
    void bindAfterUnbind(const QString& method, const QVariantMap& unbindResponse);
    void send(const QString& method, const QString& body, const QVariantMap& userInfo = {});
    QVariantMap responseFor(const MethodConnector& connector, const std::optional<QVariant>& reply,
                            CompletionCode code);
    /// True when the reply is the channel API's own answer, and not a failure on the way to it.
    static bool channelAnswered(const MethodConnector& connector, const std::optional<QVariant>& reply,
                                CompletionCode code);
    void countApiAction(const QString& method, const std::optional<QVariant>& reply);

    QString mDeviceToken_;
    NotifexDelegate* delegate_ = nullptr;
    bool waitingForToken_ = false;
    bool bindAfterUnbind_ = false; // a bind waits for the owed unbind's answer
    std::array<qint64, kBindRingSize> bindRing_{};
    std::vector<std::shared_ptr<MethodConnector>> connectors_;
};

} // namespace push
