#pragma once
/// The three catalogues the service may change without an app update (themes, music, tags), each kept on the
/// device and refreshed by one two-step version check; and the publishing of a produced video.

#include "core/network/base_request.h"
#include "core/util/base_manage.h"

#include "platform/runtime/connection.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MusicModel;
class ThemeModel;
class VideoModel;

/// What a catalogue check ends with: the new list, or the reply (or error) that brought none.
template <class Item> struct CatalogueResult {
    std::optional<std::vector<Item>> list;
    RequestResult reply;
};

/// The version check of one catalogue: versions first ("cfgcheck"), then, when the service's version is at least
/// the stored one, the contents ("cfgtext"). One request at a time; a check asked for while one runs gets that
/// check's outcome.
class GlobalConfigManage : public BaseManage {
public:
    static constexpr RequestTag NoRequest = 2147483647;
    enum class ConfigType : int { Versions = 0, Contents = 1 };

    GlobalConfigManage(QString key, std::function<QVariant()> storedVersion);
    ~GlobalConfigManage() override;

    /// Refreshes at launch and at every return to the foreground.
    void addNotification() override;
    RequestTag globalConfigRequestID() const { return globalConfigRequestID_; }

protected:
    using Done = std::function<void(const RequestResult&, RequestTag)>;
    /// One request; dropped (and `done` never called) while one is in flight.
    void queryCfgWithType(ConfigType type, Done done);
    /// Runs the check; `contents` gets the contents reply and the service's version.
    void runCheck(std::function<void(const RequestResult& reply, const QVariant& version, RequestTag)> contents,
                  std::function<void(const RequestResult& failure, RequestTag)> failure);
    /// Whether a check is under way; the subclass then only adds its waiter.
    bool isChecking() const { return checking_; }
    void endCheck() { checking_ = false; }
    virtual void refresh() = 0;
    const QString& key() const { return key_; }
    /// The catalogue's dictionary in a contents reply, if it is one.
    std::optional<QVariantMap> catalogueIn(const RequestResult& reply) const;

    std::vector<platform::Connection> requests_;

private:
    QString key_;
    std::function<QVariant()> storedVersion_;
    RequestTag globalConfigRequestID_ = NoRequest;
    bool checking_ = false;
    std::vector<platform::Connection> observers_;
    std::shared_ptr<platform::detail::Link> link_ = std::make_shared<platform::detail::Link>();
    platform::Connection life_{link_};

protected:
    const std::shared_ptr<platform::detail::Link>& link() const { return link_; }
};

/// Waiters of a running check, each tied to a connection its caller keeps.
template <class Result> class CheckWaiters {
public:
    using Callback = std::function<void(const Result&, RequestTag)>;
    platform::Connection add(Callback callback)
    {
        auto link = std::make_shared<platform::detail::Link>();
        if (callback) {
            waiters_.push_back({link, std::move(callback)});
        }
        return platform::Connection(link);
    }
    void serve(const Result& result, RequestTag tag)
    {
        auto waiters = std::move(waiters_);
        waiters_.clear();
        for (auto& waiter : waiters) {
            waiter.link->invoke([&] { waiter.callback(result, tag); });
        }
    }
    void drop() { waiters_.clear(); }

private:
    struct Waiter {
        std::shared_ptr<platform::detail::Link> link;
        Callback callback;
    };
    std::vector<Waiter> waiters_;
};

class ThemePickerManage : public GlobalConfigManage {
public:
    using Themes = std::vector<std::shared_ptr<ThemeModel>>;
    using Result = CatalogueResult<std::shared_ptr<ThemeModel>>;
    using Callback = std::function<void(const Result&, RequestTag)>;

    ThemePickerManage();
    static ThemePickerManage& sharedThemePickerManage();

    Themes getThemeList() const;
    /// Stored version "0": the next check fetches the contents.
    void resetThemeVersion();
    /// The check; the callback (kept while the connection is) gets the new list, or the reply without one.
    platform::Connection queryThemeDiffWithCallBack(Callback callback);
    void updateThemeHotType(const ThemeModel& theme);

private:
    void refresh() override;
    CheckWaiters<Result> waiters_;
};

class MusicPickerManage : public GlobalConfigManage {
public:
    using Musics = std::vector<std::shared_ptr<MusicModel>>;
    using Result = CatalogueResult<std::shared_ptr<MusicModel>>;
    using Callback = std::function<void(const Result&, RequestTag)>;

    MusicPickerManage();
    static MusicPickerManage& sharedMusicPickerManage();

    Musics getMusicList() const;
    std::shared_ptr<MusicModel> getMusicWithID(const QString& musicId) const;
    void resetMusicVersion();
    platform::Connection queryMusicDiffWithCallBack(Callback callback);

private:
    void refresh() override;
    CheckWaiters<Result> waiters_;
};

class VideoPublishManage : public GlobalConfigManage {
public:
    using Callback = std::function<void(const QVariantList& tags, RequestTag)>;

    VideoPublishManage();
    static VideoPublishManage& sharedVideoPublishManage();

    void resetTagsVersion();
    /// The check; only a non-empty tag list reaches the callback, errors end it silently.
    platform::Connection queryTagsWithCallBack(Callback callback);
    /// The stored tag catalogue (titles), empty when none is stored.
    static QStringList storedTags();

    /// Sends the publish request; the caller's block gets the reply first, then a successful publish marks the
    /// task published (status 7), stores and announces it.
    RequestTag videoPublishWithVideoModel(const std::shared_ptr<VideoModel>& task, const QString& description,
                                          const QStringList& tags, std::shared_ptr<HttpCallBack> callback);

private:
    void refresh() override;
    CheckWaiters<QVariantList> waiters_;
};
