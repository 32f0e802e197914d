#include "core/creation/video_producer.h"

#include "core/creation/video_create_manage.h"

#include "core/account/jx_user.h"
#include "core/data/data_values.h"
#include "core/data/video_creation_file_model.h"
#include "core/network/network_state.h"
#include "core/service/zq_settings.h"
#include "core/util/base_manage.h"
#include "core/util/localized_string.h"

#include "platform/net/reachability.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"

#include <cmath>

namespace {

QString text(const char* key)
{
    return localizedString(QString::fromLatin1(key));
}

} // namespace

VideoProducer& VideoProducer::sharedVideoProducer()
{
    return platform::shared<VideoProducer>();
}

void VideoProducer::produceVideo(const std::shared_ptr<VideoModel>& video)
{
    videoModel_ = video;
    videoProduceWithStateMachine(State::NetworkCheck);
}

VideoProducer::State VideoProducer::videoProduceStateMachine() const
{
    if (!JXUser::isLogin()) {
        return State::Login;
    }
    const auto nickname = JXUser::nickName();
    if (!nickname || nickname->isEmpty()) {
        return State::Nickname;
    }
    return State::AntiSpam;
}

void VideoProducer::videoProduceWithStateMachine(State state)
{
    auto guarded = [link = link_](std::function<void()> step) {
        return [link, step = std::move(step)] { link->invoke(step); };
    };
    switch (state) {
    case State::NetworkCheck:
        networkCheckWithCancelBlock({}, guarded([this] { videoProduceWithStateMachine(videoProduceStateMachine()); }));
        return;
    case State::Login: {
        // Observed once, and only while the login page is up: a page left without a login ends the run.
        loginObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(ZQUserLoginInNotification), [this](const auto&) { handleStateNotification(); });
        if (auto shown = presenter()) {
            shown->login(guarded([this] { loginObserver_.disconnect(); }));
        }
        return;
    }
    case State::Nickname:
        if (auto shown = presenter()) {
            shown->modifyNickname([this, link = link_](bool success, const QString&) {
                link->invoke([&] {
                    if (success) {
                        videoProduceWithStateMachine(State::AntiSpam);
                    }
                });
            });
        }
        return;
    case State::AntiSpam:
        antiSpamCheckWithStateMachineCallBack(guarded([this] { videoProduceWithStateMachine(State::Unfinished); }));
        return;
    case State::Unfinished:
        draftCheckWithStateMachineCallBack(guarded([this] { videoProduceWithStateMachine(State::Create); }));
        return;
    case State::Create:
        break;
    }
    if (!videoModel_) {
        return;
    }
    VideoCreateManage::sharedVideoCreateManage().createVideo(videoModel_);
    cacheAntiSpamVideo();
    if (auto shown = presenter()) {
        shown->switchToPersonalPage(nullptr);
    }
}

void VideoProducer::handleStateNotification()
{
    loginObserver_.disconnect();
    videoProduceWithStateMachine(videoProduceStateMachine());
}

void VideoProducer::networkCheckWithCancelBlock(std::function<void()> cancel, std::function<void()> done)
{
    switch (platform::Reachability::shared().status()) {
    case platform::NetworkStatus::NotReachable:
        if (auto shown = presenter()) {
            shown->showErrorWithStatus(text("Http_Error_Tip2"));
        }
        return;
    case platform::NetworkStatus::ViaCellular:
        if (ZQSettings::wifiUpload()) {
            auto shown = presenter();
            if (!shown) {
                return;
            }
            shown->showAlert(text("VideoProduce_Network"), text("Common_Cancel"), {text("WWAN_Produce")},
                             [link = link_, cancel, done](int button) {
                                 link->invoke([&] {
                                     if (button == 0) {
                                         if (cancel) {
                                             cancel();
                                         }
                                         return;
                                     }
                                     ZQSettings::setWifiUpload(false);
                                     platform::NotificationCenter::defaultCenter().post(
                                         QString::fromLatin1(ZQNetworkWifiSwitch));
                                     if (done) {
                                         done();
                                     }
                                 });
                             });
            return;
        }
        break;
    case platform::NetworkStatus::ViaWiFi:
        break;
    }
    if (done) {
        done();
    }
}

void VideoProducer::antiSpamCheckWithStateMachineCallBack(std::function<void()> next)
{
    if (int(cachedModels_.size()) < AntiSpamCount) {
        next();
        return;
    }
    const auto& oldest = cachedModels_.front();
    const double created = oldest && oldest->createTime ? secondsOf(*oldest->createTime) : 0;
    const double since = std::fabs(platform::secondsSince1970() - created);
    if (since < double(AntiSpamWindow.count())) {
        if (auto shown = presenter()) {
            shown->showAlert(text("VideoProduce_AntiSpam"), QString(), {text("Common_Confirm")}, [](int) {});
        }
        return;
    }
    next();
}

void VideoProducer::draftCheckWithStateMachineCallBack(std::function<void()> next)
{
    const auto unfinished = VideoCreateManage::sharedVideoCreateManage().getVideoArrayByStatusArray(
        {VideoStatus::Producing, VideoStatus::Produced, VideoStatus::Uploading});
    const bool isEdit = videoModel_ && videoModel_->createType == VideoCreateType::NewVersion;
    if (int(unfinished.size()) > UnfinishedLimit && !isEdit) {
        if (auto shown = presenter()) {
            shown->showAlert(text("VideoProduce_Draft"), text("Common_Cancel"), {text("ToPersonalPage")},
                             [link = link_, presenter = presenter_](int button) {
                                 link->invoke([&] {
                                     auto target = presenter.lock();
                                     if (button == 1 && target) {
                                         target->switchToPersonalPage(nullptr);
                                     }
                                 });
                             });
        }
        return;
    }
    next();
}

void VideoProducer::cacheAntiSpamVideo()
{
    if (int(cachedModels_.size()) >= AntiSpamCount) {
        cachedModels_.pop_front();
    }
    cachedModels_.push_back(videoModel_);
}
