#pragma once
/// The passport kit's native calls: user info, portrait id and upload, silent re-login and logout. Every block
/// runs later, on the main queue; errors arrive as dictionaries whose "errno" is a number or a text.

#include "kits/passport/toka_login_model.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <list>
#include <memory>

namespace platform {
class HttpTask;
struct HttpRequest;
} // namespace platform

namespace passport {

class TokaMainManager;

class TokaLoginService {
public:
    using Completion = std::function<void(const QVariantMap& reply)>;
    using Failure = std::function<void(const QVariantMap& error)>;

    /// "errno" of a reply that is no JSON object.
    static constexpr int UnreadableReply = -100;
    /// "errno" of a re-login reply that came after the login it renewed was gone.
    static constexpr int LoginChanged = -101;

    explicit TokaLoginService(TokaMainManager& manager);
    ~TokaLoginService();

    void getUserInfo(const QString& token, Completion completion, Failure failure);
    /// The completion's dictionary holds "portrait", the portrait id.
    void getPortraitInfo(const TokaLoginModel& login, Completion completion, Failure failure);
    /// Multipart upload; `mimeType` names the image kind ("png" means image/png).
    void uploadPortrait(const QByteArray& image, const QString& mimeType, const TokaLoginModel& login,
                        Completion completion, Failure failure);
    /// Removes the login and tells the delegate before it returns; false (and nothing done) without a login.
    bool logout(const TokaLoginModel* login);
    /// Sends the silent re-login for a uid whose re-login data is stored; false, with no request, otherwise.
    /// On success the new login is stored before the completion; no delegate is told.
    bool reloginWithUid(const QString& uid, Completion completion, Failure failure);

    /// The base of the passport service's addresses.
    static QString serviceBase();

private:
    void send(platform::HttpRequest request, std::function<void(const QVariantMap&)> onReply, Failure failure);

    TokaMainManager& manager_;
    std::list<platform::HttpTask> tasks_;
};

} // namespace passport
