#pragma once
/// The one way the rest of the app reads the current user; every answer is a snapshot, safe on any thread.

#include "platform/ui/image.h"

#include <QString>

#include <optional>

class JXUser {
public:
    static bool isLogin();
    static std::optional<QString> userId();
    static std::optional<QString> userName();
    static std::optional<QString> dovez();
    static ui::Image userAvatarImage();
    static std::optional<QString> displayName();
    static std::optional<QString> nickName();
    static std::optional<QString> userUK();
    static std::optional<QString> userAvatarUrl();
    static bool isUserInfoComplete();
};
