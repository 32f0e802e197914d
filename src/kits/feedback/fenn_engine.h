#pragma once
/// The one road from the feedback screens to the feedback service: AES-encrypted JSON commands posted as a
/// form, replies decrypted off the main thread and handed to the screen that asked, on the main thread.

#include "platform/ui/weak.h"

#include <QString>
#include <QVariantMap>
#include <memory>

namespace feedback {

/// What a screen implements to hear the engine's replies. Only replies the service marked as successful arrive.
class EngineDelegate : public virtual ui::Referable {
public:
    virtual ~EngineDelegate() = default;
    /// The result dictionary: always "cmd", the command as sent, then the command's own keys.
    virtual void didRecieveMsg(const QVariantMap& result) = 0;
};

class FennEngine {
public:
    static constexpr const char* SdkVersion = "1.2";
    static constexpr const char* PostClientInfo = "postclientinfo";
    static constexpr const char* PostImage = "postimg";
    static constexpr const char* PostMessage = "postmsg&offline=0";
    static constexpr const char* History = "gethisbyclient";
    static constexpr const char* DeleteThread = "delmsgbyid";
    static constexpr const char* WholeThread = "getallmsgbyclientid";
    static constexpr const char* NewReplies = "getmsgbyclient";
    static constexpr const char* NewMessageNotice = "newmsgnotice";

    /// The engine of the current registry; its requests end with it.
    static FennEngine& getInstance();
    FennEngine();
    ~FennEngine();
    FennEngine(const FennEngine&) = delete;
    FennEngine& operator=(const FennEngine&) = delete;

    /// Returns at once. The delegate is held weakly: a screen that is gone hears nothing. Before the client is
    /// registered only "postclientinfo" is sent. `info` may carry "image" (a QImage), "content", "imgUrl", "id"
    /// and "feedID" as the command needs them.
    void requestWithCmd(EngineDelegate* delegate, const QString& cmd, const QVariantMap& info = {});

    /// The JSON object that a command carries, from the shared client model.
    static QVariantMap requestDictionary(const QString& cmd, const QVariantMap& info);
    /// The feedback service's root address, ending in "/".
    static QString serviceRoot();
    /// The cipher's key and IV texts, from the deployment values.
    static QString cipherKey();
    static QString cipherIv();
    /// The decrypted reply, or none when it is no Base64 of whole cipher blocks or no JSON object.
    static std::optional<QVariantMap> decodeReply(const QByteArray& body, const QString& key, const QString& iv);
    /// The body of a request: the encrypted, escaped JSON, and for a picture its escaped JPEG Base64.
    static std::optional<QByteArray> encodeBody(const QVariantMap& request, const QString& key, const QString& iv,
                                                const QByteArray& jpeg = {});

    /// Requests sent and not yet answered.
    int pendingCount() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace feedback
