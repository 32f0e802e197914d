#include "kits/statistics/korvo_usage_stat_controller.h"

#include "kits/statistics/korvo_usage_stat.h"

#include "platform/device/application.h"
#include "platform/device/device_profile.h"
#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/user_defaults.h"

#include <algorithm>

namespace statistics {

namespace {

constexpr const char* kCategory = "statistics";

QString text(const char* latin)
{
    return QString::fromLatin1(latin);
}

bool sameEvent(const QVariant& entry, const QString& eventId, const QString& label)
{
    const QVariantMap event = entry.toMap();
    return event.value(QStringLiteral("i")).toString() == eventId &&
           event.value(QStringLiteral("l")).toString() == label;
}

} // namespace

// Session

void KorvoUsageStatSession::start()
{
    sStart_ = nowMs();
    id_ = QString::number(sStart_);
}

void KorvoUsageStatSession::end()
{
    if (sStart_ != -1) {
        sEnd_ = nowMs();
    }
}

void KorvoUsageStatSession::addPageView(const QVariantMap& pageView)
{
    pageViews_.append(pageView);
}

QVariantMap KorvoUsageStatSession::dictionaryRepresentation() const
{
    return {{QStringLiteral("s"), sStart_},
            {QStringLiteral("e"), sEnd_},
            {QStringLiteral("i"), id_},
            {QStringLiteral("p"), pageViews_},
            {QStringLiteral("c"), logSentCount()}};
}

// Controller

KorvoUsageStatController::KorvoUsageStatController()
{
    resetLastVisitPageViewName();
    auto& center = platform::NotificationCenter::defaultCenter();
    // The profile's system version is above 4.0, where the life-cycle notifications exist.
    if (platform::DeviceProfile::compareVersions(platform::DeviceProfile::current().systemVersion(),
                                                 QStringLiteral("4.0")) >= 0) {
        backgroundObserver_ = center.addObserver(text(platform::kApplicationDidEnterBackgroundNotification),
                                                 [this](const platform::Notification&) { enteredBackground(); });
        foregroundObserver_ = center.addObserver(text(platform::kApplicationWillEnterForegroundNotification),
                                                 [this](const platform::Notification&) { enteredForeground(); });
    }
    sentObserver_ = center.addObserver(text(kSuccessSendLongNotification),
                                       [this](const platform::Notification&) { successSendLong(); });
}

KorvoUsageStatController& KorvoUsageStatController::sharedController()
{
    return platform::shared<KorvoUsageStatController>();
}

void KorvoUsageStatController::setAppId(const QString& appId)
{
    started_ = true;
    appId_ = appId;
    checkAppKey();
}

void KorvoUsageStatController::checkAppKey() const
{
    if (appId_.isEmpty()) {
        platform::logError(kCategory, QStringLiteral("The app key is invalid: start the statistics kit with the app "
                                                     "key that the statistics service's console issued for this app."));
        throw InvalidAppKeyException();
    }
}

void KorvoUsageStatController::startSession()
{
    checkAppKey();
    auto& logs = KorvoUsageStatLogManager::sharedManager();
    logs.resetLogSentIndexPerSession();
    auto session = std::make_shared<KorvoUsageStatSession>();
    session->start();
    setSession(session);
    trace(QStringLiteral("Session Start %1").arg(session->sStart()));
}

void KorvoUsageStatController::endSession()
{
    checkAppKey();
    if (!session_) {
        return;
    }
    session_->end();
    trace(QStringLiteral("Session End %1").arg(session_->sEnd()));
    auto& logs = KorvoUsageStatLogManager::sharedManager();
    logs.putSession(session_->dictionaryRepresentation());
    logs.putInprogressSession(session_->Id());
}

void KorvoUsageStatController::startPageView(const QString& name)
{
    if (name.isEmpty()) {
        return;
    }
    checkAppKey();
    if (!session_) {
        return;
    }
    trace(QStringLiteral("startPageView %1").arg(name));
    currentPageView_ =
        QVariantMap{{QStringLiteral("d"), 0}, {QStringLiteral("n"), name}, {QStringLiteral("s"), nowMs()}};
}

void KorvoUsageStatController::endPageView(const QString& name, bool syncToCache)
{
    if (name.isEmpty()) {
        return;
    }
    checkAppKey();
    if (!session_ || !currentPageView_ || currentPageView_->value(QStringLiteral("n")).toString() != name) {
        return;
    }
    trace(QStringLiteral("endPageView %1").arg(name));
    recordLastVistePageViewName(name);
    QVariantMap pageView = *currentPageView_;
    const qint64 start = pageView.value(QStringLiteral("s")).toLongLong();
    const qint64 duration = nowMs() - start;
    pageView.insert(QStringLiteral("d"), duration);
    pageView.insert(QStringLiteral("ps"), start - session_->sStart());
    pageView.remove(QStringLiteral("s"));
    trace(QStringLiteral("end pv d=%1").arg(duration));
    session_->addPageView(pageView);
    session_->end();
    if (syncToCache) {
        KorvoUsageStatLogManager::sharedManager().putSession(session_->dictionaryRepresentation());
    }
    currentPageView_.reset();
}

void KorvoUsageStatController::startWithLastPageView()
{
    if (!std::exchange(pageEndedByLeaving_, false)) {
        return;
    }
    startPageView(getLastVisitPageViewName());
}

void KorvoUsageStatController::logEvent(const QString& eventId, const QString& label)
{
    checkAppKey();
    KorvoUsageStatLogManager::sharedManager().putEvent({{QStringLiteral("c"), 1},
                                                        {QStringLiteral("l"), label},
                                                        {QStringLiteral("i"), eventId},
                                                        {QStringLiteral("t"), nowMs()},
                                                        {QStringLiteral("d"), 0},
                                                        {QStringLiteral("s"), QStringLiteral("0|")}});
}

void KorvoUsageStatController::logEventStart(const QString& eventId, const QString& label)
{
    checkAppKey();
    trace(QStringLiteral("startEvent eventId:%1 eventLabel:%2").arg(eventId, label));
    if (std::any_of(eventArray_.cbegin(), eventArray_.cend(),
                    [&](const QVariant& entry) { return sameEvent(entry, eventId, label); })) {
        logEventEnd(eventId, label);
    }
    eventArray_.append(QVariantMap{{QStringLiteral("c"), 1},
                                   {QStringLiteral("l"), label},
                                   {QStringLiteral("i"), eventId},
                                   {QStringLiteral("t"), nowMs()},
                                   {QStringLiteral("d"), 0}});
}

void KorvoUsageStatController::logEventEnd(const QString& eventId, const QString& label)
{
    checkAppKey();
    trace(QStringLiteral("EndEvent eventId:%1 eventLabel:%2").arg(eventId, label));
    for (qsizetype i = 0; i < eventArray_.size(); ++i) {
        if (!sameEvent(eventArray_.at(i), eventId, label)) {
            continue;
        }
        QVariantMap event = eventArray_.takeAt(i).toMap();
        event.insert(QStringLiteral("d"), nowMs() - event.value(QStringLiteral("t")).toLongLong());
        event.insert(QStringLiteral("s"), QStringLiteral("0"));
        KorvoUsageStatLogManager::sharedManager().putEventWithDurationTime(event);
        return;
    }
}

void KorvoUsageStatController::logEventWithDurationTime(const QString& eventId, const QString& label,
                                                        quint64 durationMs)
{
    KorvoUsageStatLogManager::sharedManager().putEventWithDurationTime({{QStringLiteral("c"), 1},
                                                                        {QStringLiteral("l"), label},
                                                                        {QStringLiteral("i"), eventId},
                                                                        {QStringLiteral("t"), nowMs()},
                                                                        {QStringLiteral("d"), durationMs},
                                                                        {QStringLiteral("s"), QStringLiteral("0")}});
}

void KorvoUsageStatController::startSendTimer()
{
    checkAppKey();
    auto& logs = KorvoUsageStatLogManager::sharedManager();
    logs.setAppId(appId_);
    KorvoUsageStat* tracker = statTracker();
    const int strategy = tracker ? tracker->logStrategy() : 0;
    switch (static_cast<LogStrategy>(strategy)) {
    case LogStrategy::AtStart:
        sendLog();
        break;
    case LogStrategy::Daily: {
        const qint64 last = logs.lastSendTimestamp();
        if (last == -1 || nowMs() / 1000 - last / 1000 >= kDailySeconds) {
            sendLog();
        }
        break;
    }
    case LogStrategy::OnTimer: {
        sendLog();
        const int hours = tracker ? tracker->logSendInterval() : 1;
        const std::chrono::seconds period =
            hours <= 0 ? std::chrono::seconds(kDefaultTimerPeriod)
                       : std::chrono::seconds(std::chrono::hours(std::min(hours, kMaxTimerHours)));
        timerPeriod_ = period;
        timerSendStats_ = platform::Timer::every(period, [this] { sendLog(); });
        break;
    }
    default:
        break;
    }
}

void KorvoUsageStatController::sendLog()
{
    KorvoUsageStatLogManager::sharedManager().sendLog(sendContext());
}

void KorvoUsageStatController::enteredBackground()
{
    if (!session_) {
        return;
    }
    trace(QStringLiteral("enteredBackground currentPageView=%1")
              .arg(currentPageView_ ? currentPageView_->value(QStringLiteral("n")).toString() : QString()));
    pageEndedByLeaving_ = false;
    if (currentPageView_) {
        const QString name = currentPageView_->value(QStringLiteral("n")).toString();
        endPageView(name, false);
        pageEndedByLeaving_ = !currentPageView_.has_value();
    }
    endSession();
}

void KorvoUsageStatController::enteredForeground()
{
    trace(QStringLiteral("enteredForeground"));
    if (!started_) {
        return; // nothing to continue before the kit has its key
    }
    if (!session_) {
        startSession();
        return;
    }
    const auto last = KorvoUsageStatLogManager::sharedManager().getInprogressSession();
    if (!last) {
        return;
    }
    trace(QStringLiteral("lastSession %1").arg(last->value(QStringLiteral("i")).toString()));
    const qint64 ended = last->value(QStringLiteral("e")).toLongLong();
    KorvoUsageStat* tracker = statTracker();
    const int resume = tracker ? tracker->sessionResumeInterval() : KorvoUsageStat::kDefaultResumeInterval;
    if (nowMs() - ended >= static_cast<qint64>(resume) * 1000) {
        startSession();
        startWithLastPageView();
        if (tracker && tracker->logStrategy() == static_cast<int>(LogStrategy::AtStart)) {
            sendLog();
        }
        return;
    }
    trace(QStringLiteral("resume last session"));
    startWithLastPageView();
}

void KorvoUsageStatController::successSendLong()
{
    std::lock_guard lock(sessionMutex_);
    if (session_) {
        session_->raiseLogSentCount();
        trace(QStringLiteral("%1").arg(session_->logSentCount()));
    }
}

void KorvoUsageStatController::recordLastVistePageViewName(const QString& name)
{
    (void)platform::UserDefaults::standard().setValue(text(kLastVisitPageKey), name);
}

QString KorvoUsageStatController::getLastVisitPageViewName() const
{
    return platform::UserDefaults::standard().stringValue(text(kLastVisitPageKey));
}

void KorvoUsageStatController::resetLastVisitPageViewName()
{
    (void)platform::UserDefaults::standard().remove(text(kLastVisitPageKey));
}

std::shared_ptr<KorvoUsageStatSession> KorvoUsageStatController::session() const
{
    std::lock_guard lock(sessionMutex_);
    return session_;
}

void KorvoUsageStatController::setSession(std::shared_ptr<KorvoUsageStatSession> session)
{
    std::lock_guard lock(sessionMutex_);
    session_ = std::move(session);
}

SendContext KorvoUsageStatController::sendContext() const
{
    SendContext context;
    if (KorvoUsageStat* tracker = statTracker()) {
        context.channelId = tracker->channelId();
        context.cuid = tracker->cuid();
        context.shortAppVersion = tracker->shortAppVersion();
        context.adid = tracker->adid();
        context.wifiOnly = tracker->logSendWifiOnly();
        context.debug = tracker->enableDebugOn();
    }
    context.sessionStart = session_ ? session_->sStart() : 0;
    return context;
}

bool KorvoUsageStatController::debug() const
{
    KorvoUsageStat* tracker = statTracker();
    return tracker && tracker->enableDebugOn();
}

void KorvoUsageStatController::trace(const QString& line) const
{
    if (debug()) {
        platform::logInfo(kCategory, line);
    }
}

} // namespace statistics
