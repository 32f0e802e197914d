#include "core/service/setting_manage.h"

#include "core/service/account_requests.h"
#include "core/service/http_facade.h"
#include "core/service/service_identity.h"
#include "core/service/zq_settings.h"
#include "core/util/date_helper.h"

#include "platform/device/application.h"
#include "platform/device/device_profile.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"

#include <QRegularExpression>

#include <cstdlib>

namespace {

constexpr const char* ApplicationName = "application";
constexpr const char* AdvertisesName = "advertises";

SettingManage::Time now()
{
    return platform::clock().wallNow();
}

bool isJsonNull(const QVariant& value)
{
    return value.isNull() || value.typeId() == QMetaType::Nullptr;
}

} // namespace

SettingManage::SettingManage()
{
    configKeyDic_ = {{0, {QString::fromLatin1(ApplicationName)}}, {1, {QString::fromLatin1(AdvertisesName)}}};
}

SettingManage& SettingManage::sharedSettingManage()
{
    return platform::shared<SettingManage>();
}

bool SettingManage::readsAsTrue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0;
    case QMetaType::QString: {
        static const QRegularExpression truthy(QStringLiteral("^\\s*[+-]?0*[YyTt1-9]"));
        return truthy.match(value.toString()).hasMatch();
    }
    default:
        return false;
    }
}

void SettingManage::addNotification()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(ZQUserLoginInNotification, [this](const auto&) { handleLogIn(); }));
    observers_.push_back(center.addObserver(ZQUserLoginOutNotification, [this](const auto&) { handleLogOut(); }));
    observers_.push_back(center.addObserver(platform::kApplicationDidBecomeActiveNotification,
                                            [this](const auto&) { handleApplicationDidBecomeActive(); }));
    observers_.push_back(center.addObserver(platform::kApplicationDidFinishLaunchingNotification,
                                            [this](const auto&) { handleApplicationLaunched(); }));
}

RequestTag SettingManage::reportUserActiveWithReason(const std::optional<QString>& reason, CallBack callback)
{
    const auto& identity = ServiceIdentity::shared();
    return HTTPFacade::reportUserActiveWithReason(reason, identity.currentPushChannelId(), identity.currentPushUserId(),
                                                  std::move(callback));
}

RequestTag SettingManage::reportUserDeActiveWithReason(const std::optional<QString>& reason, CallBack callback)
{
    // Sent as the user logs out, so it must survive the logout's cancelling of every request.
    auto request = BaseRequest::create<UserReportUserActiveRequest>(reason, QStringLiteral("0"), QStringLiteral("0"));
    request->setSurvivesCancelAll(true);
    return HTTPFacade::sendRequest(std::move(request), std::move(callback));
}

void SettingManage::sendUserActiveLog()
{
    if (ServiceIdentity::shared().currentIsLogin()) {
        sendVaultikActivelog();
    }
}

bool SettingManage::checkReportAvailable() const
{
    std::optional<Date> last;
    if (lastReportDate_) {
        last = *lastReportDate_;
    }
    const long long days = std::llabs(dayFCompare(now(), last));
    if (days == 0 && isHasReportActiveLog_) {
        return false;
    }
    return userActvieRequestID_ == NoRequest;
}

void SettingManage::sendVaultikActivelog()
{
    if (!checkReportAvailable()) {
        return;
    }
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([this](const RequestResult& result, RequestTag) {
        userActvieRequestID_ = NoRequest;
        lastReportDate_ = now();
        if (result.model()) {
            isHasReportActiveLog_ = true;
        }
    });
    callbacks_.push_back(callback->tieToOwner());
    const bool pad = platform::DeviceProfile::current().idiom() == platform::DeviceIdiom::Pad;
    const QString reason = pad ? QStringLiteral("reelix_ipad") : QStringLiteral("reelix_iphone");
    userActvieRequestID_ = static_cast<std::int32_t>(reportUserActiveWithReason(reason, callback));
}

void SettingManage::handleLogIn()
{
    sendUserActiveLog();
}

void SettingManage::handleLogOut()
{
    configRequestDic_.clear();
    if (receiveTaskSpaceRequestID_ != NoRequest) {
        const auto tag = static_cast<RequestTag>(receiveTaskSpaceRequestID_);
        receiveTaskSpaceRequestID_ = NoRequest;
        HTTPFacade::cancelRequestWithTag(tag);
    }
}

void SettingManage::handleApplicationLaunched()
{
    refreshServerCfgConfig(0);
}

void SettingManage::handleApplicationDidBecomeActive()
{
    sendUserActiveLog();
}

void SettingManage::setupBusinessSwitch(bool on, unsigned business, CallBack callback)
{
    auto mine = std::make_shared<HttpCallBack>();
    mine->setDoneBlock([this, on, business, callback](const RequestResult& result, RequestTag tag) {
        if (auto model = result.model(); model && model->errorno() == 0) {
            updateLocalSwtichType(business, on);
        }
        if (callback) {
            callback->call(callback->doneBlock(), result, tag);
        }
    });
    callbacks_.push_back(mine->tieToOwner());
    if (on) {
        HTTPFacade::setBusinessSwitchOn(business, 0, mine);
    } else {
        HTTPFacade::setBusinessSwitchOff(business, 0, mine);
    }
}

void SettingManage::getBusinessSwitchType(unsigned business, CallBack callback)
{
    auto mine = std::make_shared<HttpCallBack>();
    mine->setDoneBlock([this, business, callback](const RequestResult& result, RequestTag tag) {
        auto model = result.model();
        if (!model) {
            return;
        }
        const QVariant list = model->attributeForKey("list");
        if (model->errorno() == 0 && list.typeId() == QMetaType::QVariantMap) {
            updateLocalSwtichType(business, readsAsTrue(list.toMap().value(QString::number(business))));
        }
        if (callback) {
            callback->call(callback->doneBlock(), result, tag);
        }
    });
    callbacks_.push_back(mine->tieToOwner());
    HTTPFacade::getBusinessSwitch(business, 0, mine);
}

void SettingManage::updateLocalSwtichType(unsigned business, bool on)
{
    if (business == VideoNotifySwitch) {
        ZQSettings::setVideoNotifyClose(on);
    }
}

RequestTag SettingManage::getVersion(CallBack callback)
{
    return HTTPFacade::getVersion(std::move(callback));
}

RequestTag SettingManage::createTaskWithType(int type, CallBack callback)
{
    return HTTPFacade::createTaskWithType(type, std::move(callback));
}

void SettingManage::sendConfigReuqest(const QVariantMap& dictionary, int type, int checkType, CallBack callback)
{
    const RequestTag tag = type == 0
                               ? HTTPFacade::checkUserGlobalConfig(checkType, dictionary, std::move(callback))
                               : HTTPFacade::checkActivityConfigRequest(checkType, dictionary, std::move(callback));
    configRequestDic_[type] = tag;
}

bool SettingManage::isConfigRequestOngoing(int type) const
{
    return configRequestDic_.count(type) != 0;
}

void SettingManage::refreshServerCfgConfig(int type)
{
    if (isConfigRequestOngoing(type)) {
        return;
    }
    QVariantMap check;
    const auto stored = getCfgConfigDic(type);
    const QVariant version = stored && stored->contains("ver") ? stored->value("ver") : QVariant(0);
    if (const auto names = configKeyDic_.find(type); names != configKeyDic_.end()) {
        for (const QString& name : names->second) {
            check.insert(name, version);
        }
    }
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([this, type, check](const RequestResult& result, RequestTag) {
        configRequestDic_.erase(type);
        auto model = result.model<UserGlobalConfigModel>();
        if (!model) {
            return;
        }
        const auto config = model->globalConfigDic();
        if (!config || config->isEmpty()) {
            return;
        }
        QVariantMap fetch;
        for (auto it = config->cbegin(); it != config->cend(); ++it) {
            if (check.contains(it.key())) {
                fetch.insert(it.key(), it.value());
            }
        }
        if (!fetch.isEmpty()) {
            updateUserConfig(fetch, type);
        }
    });
    callbacks_.push_back(callback->tieToOwner());
    sendConfigReuqest(check, type, 0, callback);
}

void SettingManage::updateUserConfig(const QVariantMap& names, int type)
{
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([this, type, names](const RequestResult& result, RequestTag) {
        configRequestDic_.erase(type);
        auto model = result.model<UserGlobalConfigModel>();
        if (!model) {
            return;
        }
        const auto config = model->globalConfigDic();
        if (!config) {
            return;
        }
        QVariantMap merged = getCfgConfigDic(type).value_or(QVariantMap{});
        for (auto it = config->cbegin(); it != config->cend(); ++it) {
            if (!names.contains(it.key()) || it.value().typeId() != QMetaType::QVariantMap) {
                continue;
            }
            const QVariantMap content = it.value().toMap();
            for (auto entry = content.cbegin(); entry != content.cend(); ++entry) {
                // The settings store keeps no null; such an entry is left out.
                if (!isJsonNull(entry.value())) {
                    merged.insert(entry.key(), entry.value());
                }
            }
        }
        updateCfgConfigDicWithType(type, merged);
    });
    callbacks_.push_back(callback->tieToOwner());
    sendConfigReuqest(names, type, 1, callback);
}

std::optional<QVariantMap> SettingManage::getCfgConfigDic(int type) const
{
    if (type == 0) {
        return ZQSettings::globalConfigDicForApplication();
    }
    if (type == 1) {
        return ZQSettings::globalConfigDicForActivity();
    }
    return std::nullopt;
}

void SettingManage::updateCfgConfigDicWithType(int type, const QVariantMap& dictionary)
{
    if (type == 0) {
        ZQSettings::setConfigDicForApplication(dictionary);
    } else if (type == 1) {
        ZQSettings::setConfigDicForActivity(dictionary);
    }
}

QVariant SettingManage::getGlobalConfig(const QString& name) const
{
    const auto config = ZQSettings::globalConfigDicForApplication();
    return config ? config->value(name) : QVariant();
}

bool SettingManage::isOnlyWifiUploadLog() const
{
    return readsAsTrue(getGlobalConfig(QStringLiteral("onlywifi")));
}

std::int32_t SettingManage::receiveFreeSpaceTask(CallBack callback, int type)
{
    if (ZQSettings::isReceiveSpaceTaskCompleted()) {
        return NoRequest;
    }
    if (receiveTaskSpaceRequestID_ == NoRequest) {
        auto mine = std::make_shared<HttpCallBack>();
        mine->setDoneBlock([this, callback](const RequestResult& result, RequestTag tag) {
            receiveTaskSpaceRequestID_ = NoRequest;
            if (result.model()) {
                ZQSettings::setReceiveSpaceTaskCompeleted(true);
            }
            if (callback) {
                callback->call(callback->doneBlock(), result, tag);
            }
        });
        callbacks_.push_back(mine->tieToOwner());
        receiveTaskSpaceRequestID_ = static_cast<std::int32_t>(HTTPFacade::receiveFreeDiskSpace(mine, type));
    }
    return receiveTaskSpaceRequestID_;
}
