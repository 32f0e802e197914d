#include "screens/creation/creation_log.h"

#include "core/account/jx_user.h"
#include "core/creation/creation_hooks.h"
#include "core/usage/log_manage.h"

namespace creationlog {

void count(const QString& key, const QString& source, int count)
{
    if (const auto& add = CreationHooks::shared().addMutiLogKey) {
        add(key, count, source);
    }
}

void countWhenLoggedIn(const QString& source)
{
    if (JXUser::isLogin()) {
        count(QString::fromLatin1(LoginUserConvert), source);
    }
}

void event(const QString& eventId, const QString& label)
{
    LogManage::tallyoLogEvent(eventId, label);
}

} // namespace creationlog
