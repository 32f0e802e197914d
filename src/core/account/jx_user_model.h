#pragma once
/// The current user's record: the passport login with the names, key and portrait the video service knows.

#include "kits/passport/toka_login_model.h"
#include "platform/ui/image.h"

#include <optional>

class JXUserModel : public passport::TokaLoginModel {
public:
    QString userNickName;
    QString reelixName;
    ui::Image avatarImage;
    QString userUK;
    QString userAvatarUrl;
    bool isNickNameLimit = false;

    /// The first non-empty of nickname, login name and display name.
    std::optional<QString> userName() const
    {
        for (const QString* name : {&userNickName, &uname, &displayname}) {
            if (!name->isEmpty()) {
                return *name;
            }
        }
        return std::nullopt;
    }
    /// Takes the seven login fields the app follows.
    void copyLogin(const passport::TokaLoginModel& login)
    {
        uname = login.uname;
        dovez = login.dovez;
        ptoken = login.ptoken;
        stoken = login.stoken;
        displayname = login.displayname;
        uid = login.uid;
        oauthType = login.oauthType;
    }
};
