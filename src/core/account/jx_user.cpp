#include "core/account/jx_user.h"

#include "core/account/jx_account_manage.h"

namespace {

std::optional<JXUserModel> snapshot()
{
    return JXAccountManage::sharedJXAccountManage().currentLoginModel();
}

std::optional<QString> field(QString JXUserModel::*member)
{
    auto model = snapshot();
    if (!model || (*model.*member).isEmpty()) {
        return std::nullopt;
    }
    return *model.*member;
}

} // namespace

bool JXUser::isLogin()
{
    return JXAccountManage::sharedJXAccountManage().isLogin();
}

std::optional<QString> JXUser::userId()
{
    return JXAccountManage::sharedJXAccountManage().currentUserIdentify();
}

std::optional<QString> JXUser::userName()
{
    auto model = snapshot();
    return model ? model->userName() : std::nullopt;
}

std::optional<QString> JXUser::dovez()
{
    return field(&JXUserModel::dovez);
}

ui::Image JXUser::userAvatarImage()
{
    auto model = snapshot();
    return model ? model->avatarImage : ui::Image();
}

std::optional<QString> JXUser::displayName()
{
    return field(&JXUserModel::displayname);
}

std::optional<QString> JXUser::nickName()
{
    return field(&JXUserModel::userNickName);
}

std::optional<QString> JXUser::userUK()
{
    return field(&JXUserModel::userUK);
}

std::optional<QString> JXUser::userAvatarUrl()
{
    return field(&JXUserModel::userAvatarUrl);
}

bool JXUser::isUserInfoComplete()
{
    return JXAccountManage::sharedJXAccountManage().isUserInfoComplete();
}
