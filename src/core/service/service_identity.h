#pragma once
/// What the service layer needs of the account, the statistics SDK and the push SDK above it: the upper
/// folders install their answers here, and nothing here knows who they are.

#include <QString>

#include <functional>
#include <optional>

struct ServiceIdentity {
    /// The current user's id (MD5 of the login uid), none while nobody is logged in.
    std::function<std::optional<QString>()> userId;
    /// The current user's name as the app shows it, none without a login model.
    std::function<std::optional<QString>()> userName;
    /// A login model with a uid and a token.
    std::function<bool()> isLogin;
    /// The statistics SDK's device id; none until that SDK has started.
    std::function<std::optional<QString>()> deviceId;
    /// The push SDK's channel and user ids of its last binding.
    std::function<std::optional<QString>()> pushChannelId;
    std::function<std::optional<QString>()> pushUserId;

    /// The one of the current registry; every answer is empty until it is installed.
    static ServiceIdentity& shared();

    std::optional<QString> currentUserId() const;
    std::optional<QString> currentUserName() const;
    bool currentIsLogin() const;
    std::optional<QString> currentDeviceId() const;
    std::optional<QString> currentPushChannelId() const;
    std::optional<QString> currentPushUserId() const;
};
