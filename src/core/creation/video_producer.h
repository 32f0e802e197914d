#pragma once
/// The gate between the creation flow and the task manager: checks network, login, nickname, the anti-spam window
/// and the number of unfinished videos, asks the user where a check needs an answer, then creates the task and
/// shows the personal page.

#include "platform/runtime/connection.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class VideoModel;

/// What the producer needs of the screens; the coordinator supplies it.
class VideoProducerPresenter {
public:
    virtual ~VideoProducerPresenter() = default;
    /// An alert without title; `answer` gets the tapped button: 0 the cancel button, then the others in order
    /// (with no cancel button the first other button is 0).
    virtual void showAlert(const QString& message, const QString& cancelTitle, const QStringList& otherTitles,
                           std::function<void(int button)> answer) = 0;
    /// The failure toast.
    virtual void showErrorWithStatus(const QString& text) = 0;
    /// Presents the login page unless a user is logged in; `closedWithoutLogin` runs when the page goes without one.
    virtual void login(std::function<void()> closedWithoutLogin) = 0;
    /// The nickname editor over the top screen, with an empty old name; `done` gets whether a name was accepted.
    virtual void modifyNickname(std::function<void(bool success, const QString& nickname)> done) = 0;
    /// Dismisses what is presented and shows the personal page, at the video when one is given.
    virtual void switchToPersonalPage(const std::shared_ptr<VideoModel>& video) = 0;
};

class VideoProducer {
public:
    enum class State : int { NetworkCheck = 1, Login = 2, Nickname = 3, AntiSpam = 4, Unfinished = 5, Create = 6 };

    static constexpr std::chrono::seconds AntiSpamWindow{60};
    static constexpr int AntiSpamCount = 3;
    static constexpr int UnfinishedLimit = 9; // more than this many unfinished videos refuse a new one

    VideoProducer() = default;
    static VideoProducer& sharedVideoProducer();

    void setPresenter(std::weak_ptr<VideoProducerPresenter> presenter) { presenter_ = std::move(presenter); }

    /// Keeps the model and runs the checks; they go on asynchronously where the user is asked.
    void produceVideo(const std::shared_ptr<VideoModel>& video);
    void videoProduceWithStateMachine(State state);
    /// No network: the failure toast. Mobile data with Wi-Fi-only uploads: asks, and going on turns the setting
    /// off. Otherwise `done` at once.
    void networkCheckWithCancelBlock(std::function<void()> cancel, std::function<void()> done);
    /// Login, nickname or anti-spam, by the current user.
    State videoProduceStateMachine() const;
    void handleStateNotification();
    void antiSpamCheckWithStateMachineCallBack(std::function<void()> next);
    void draftCheckWithStateMachineCallBack(std::function<void()> next);
    void cacheAntiSpamVideo();

    std::shared_ptr<VideoModel> videoModel() const { return videoModel_; }
    const std::deque<std::shared_ptr<VideoModel>>& cachedModels() const { return cachedModels_; }
    bool isWaitingForLogin() const { return loginObserver_.connected(); }

private:
    std::shared_ptr<VideoProducerPresenter> presenter() const { return presenter_.lock(); }

    std::shared_ptr<VideoModel> videoModel_;
    std::deque<std::shared_ptr<VideoModel>> cachedModels_;
    std::weak_ptr<VideoProducerPresenter> presenter_;
    platform::Connection loginObserver_;
    std::shared_ptr<platform::detail::Link> link_ = std::make_shared<platform::detail::Link>();
    platform::Connection life_{link_};
};
