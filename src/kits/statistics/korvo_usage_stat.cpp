#include "kits/statistics/korvo_usage_stat.h"

#include "kits/statistics/korvo_tallyo_udid.h"
#include "kits/statistics/korvo_usage_stat_controller.h"
#include "kits/statistics/korvo_usage_stat_exception_handler.h"
#include "kits/statistics/korvo_usage_stat_log_manager.h"

#include "platform/runtime/registry.h"

#include <algorithm>

namespace statistics {

namespace {

bool present(const QString& text)
{
    return !text.isEmpty();
}

} // namespace

KorvoUsageStat::KorvoUsageStat()
{
    KorvoUsageStatController::sharedController().setStatTracker(this);
    KorvoUsageStatLogManager::sharedManager();
}

KorvoUsageStat::~KorvoUsageStat()
{
    // A send under way reads the header facts and the debug switch from here; both outlive this facade.
    KorvoUsageStatLogManager::sharedManager().waitUntilIdle();
    KorvoUsageStatController::sharedController().setStatTracker(nullptr);
}

KorvoUsageStat& KorvoUsageStat::defaultStat()
{
    return platform::shared<KorvoUsageStat>();
}

void KorvoUsageStat::startWithAppId(const QString& appKey)
{
    auto& controller = KorvoUsageStatController::sharedController();
    if (!present(appKey) || controller.started()) {
        return;
    }
    if (!present(cuid())) {
        setCuid(KorvoTallyoUDID::value());
    }
    controller.setAppId(appKey);
    controller.startSession();
    controller.startSendTimer();
}

void KorvoUsageStat::pageviewStartWithName(const QString& name)
{
    if (present(name)) {
        KorvoUsageStatController::sharedController().startPageView(name);
    }
}

void KorvoUsageStat::pageviewEndWithName(const QString& name)
{
    if (present(name)) {
        KorvoUsageStatController::sharedController().endPageView(name, true);
    }
}

void KorvoUsageStat::logEvent(const QString& eventId, const QString& label)
{
    if (present(eventId) && present(label)) {
        KorvoUsageStatController::sharedController().logEvent(eventId, label);
    }
}

void KorvoUsageStat::eventStart(const QString& eventId, const QString& label)
{
    if (present(eventId) && present(label)) {
        KorvoUsageStatController::sharedController().logEventStart(eventId, label);
    }
}

void KorvoUsageStat::eventEnd(const QString& eventId, const QString& label)
{
    if (present(eventId) && present(label)) {
        KorvoUsageStatController::sharedController().logEventEnd(eventId, label);
    }
}

void KorvoUsageStat::logEventWithDurationTime(const QString& eventId, const QString& label, quint64 durationMs)
{
    if (present(eventId) && present(label)) {
        KorvoUsageStatController::sharedController().logEventWithDurationTime(eventId, label, durationMs);
    }
}

void KorvoUsageStat::setEnableExceptionLog(bool enabled)
{
    if (enabled) {
        KorvoUsageStatExceptionHandler::setRecordedVersion(
            present(shortAppVersion()) ? shortAppVersion() : KorvoUsageStatDeviceInfo::getBundleVersion());
        KorvoUsageStatExceptionHandler::registerUncaughtExceptionHandler();
    } else {
        KorvoUsageStatExceptionHandler::unregisterUncaughtExceptionHandler();
    }
    std::lock_guard lock(mutex_);
    enableExceptionLog_ = enabled;
}

bool KorvoUsageStat::enableExceptionLog() const
{
    std::lock_guard lock(mutex_);
    return enableExceptionLog_;
}

void KorvoUsageStat::setSessionResumeInterval(int seconds)
{
    std::lock_guard lock(mutex_);
    sessionResumeInterval_ = std::clamp(seconds, 0, kMaxResumeInterval);
}

int KorvoUsageStat::sessionResumeInterval() const
{
    std::lock_guard lock(mutex_);
    return sessionResumeInterval_;
}

void KorvoUsageStat::setChannelId(const QString& channelId)
{
    std::lock_guard lock(mutex_);
    channelId_ = channelId;
}

QString KorvoUsageStat::channelId() const
{
    std::lock_guard lock(mutex_);
    return channelId_;
}

void KorvoUsageStat::setLogStrategy(int strategy)
{
    std::lock_guard lock(mutex_);
    logStrategy_ = strategy;
}

int KorvoUsageStat::logStrategy() const
{
    std::lock_guard lock(mutex_);
    return logStrategy_;
}

void KorvoUsageStat::setLogSendInterval(int hours)
{
    std::lock_guard lock(mutex_);
    logSendInterval_ = hours;
}

int KorvoUsageStat::logSendInterval() const
{
    std::lock_guard lock(mutex_);
    return logSendInterval_;
}

void KorvoUsageStat::setLogSendWifiOnly(bool wifiOnly)
{
    std::lock_guard lock(mutex_);
    logSendWifiOnly_ = wifiOnly;
}

bool KorvoUsageStat::logSendWifiOnly() const
{
    std::lock_guard lock(mutex_);
    return logSendWifiOnly_;
}

void KorvoUsageStat::setEnableDebugOn(bool on)
{
    {
        std::lock_guard lock(mutex_);
        enableDebugOn_ = on;
    }
    KorvoUsageStatLogManager::sharedManager().setDebug(on);
}

bool KorvoUsageStat::enableDebugOn() const
{
    std::lock_guard lock(mutex_);
    return enableDebugOn_;
}

void KorvoUsageStat::setCuid(const QString& cuid)
{
    std::lock_guard lock(mutex_);
    cuid_ = cuid;
}

QString KorvoUsageStat::cuid() const
{
    std::lock_guard lock(mutex_);
    return cuid_;
}

void KorvoUsageStat::setShortAppVersion(const QString& version)
{
    {
        std::lock_guard lock(mutex_);
        shortAppVersion_ = version;
    }
    KorvoUsageStatExceptionHandler::setRecordedVersion(present(version) ? version
                                                                        : KorvoUsageStatDeviceInfo::getBundleVersion());
}

QString KorvoUsageStat::shortAppVersion() const
{
    std::lock_guard lock(mutex_);
    return shortAppVersion_;
}

void KorvoUsageStat::setAdid(const QString& adid)
{
    std::lock_guard lock(mutex_);
    adid_ = adid;
}

QString KorvoUsageStat::adid() const
{
    std::lock_guard lock(mutex_);
    return adid_;
}

} // namespace statistics
