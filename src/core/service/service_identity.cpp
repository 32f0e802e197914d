#include "core/service/service_identity.h"

#include "platform/runtime/registry.h"

namespace {

std::optional<QString> ask(const std::function<std::optional<QString>()>& answer)
{
    if (!answer) {
        return std::nullopt;
    }
    auto value = answer();
    if (value && value->isEmpty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

ServiceIdentity& ServiceIdentity::shared()
{
    return platform::shared<ServiceIdentity>();
}

std::optional<QString> ServiceIdentity::currentUserId() const
{
    return ask(userId);
}

std::optional<QString> ServiceIdentity::currentUserName() const
{
    return ask(userName);
}

bool ServiceIdentity::currentIsLogin() const
{
    return isLogin && isLogin();
}

std::optional<QString> ServiceIdentity::currentDeviceId() const
{
    return ask(deviceId);
}

std::optional<QString> ServiceIdentity::currentPushChannelId() const
{
    return ask(pushChannelId);
}

std::optional<QString> ServiceIdentity::currentPushUserId() const
{
    return ask(pushUserId);
}
