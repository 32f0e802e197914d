#include "core/creation/catalogue_manage.h"

#include "core/creation/creation_hooks.h"
#include "core/creation/video_create_manage.h"

#include "core/data/theme_list_dao.h"
#include "core/data/theme_model.h"
#include "core/data/video_creation_file_model.h"
#include "core/network/zq_error.h"
#include "core/service/account_requests.h"
#include "core/service/http_facade.h"
#include "core/service/setting_manage.h"
#include "core/service/zq_settings.h"

#include "platform/device/application.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/json.h"

namespace {

constexpr int PublishedTaskType = 11;

qint64 versionNumber(const QVariant& version)
{
    return version.isValid() && !version.isNull() ? version.toLongLong() : 0;
}

std::shared_ptr<UserGlobalConfigModel> configOf(const RequestResult& reply)
{
    auto model = reply.model<UserGlobalConfigModel>();
    if (!model) {
        return nullptr;
    }
    const auto dictionary = model->globalConfigDic();
    return dictionary && !dictionary->isEmpty() ? model : nullptr;
}

} // namespace

CreationHooks& CreationHooks::shared()
{
    return platform::shared<CreationHooks>();
}

GlobalConfigManage::GlobalConfigManage(QString key, std::function<QVariant()> storedVersion)
    : key_(std::move(key)), storedVersion_(std::move(storedVersion))
{}

GlobalConfigManage::~GlobalConfigManage()
{
    life_.disconnect();
}

void GlobalConfigManage::addNotification()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* event : {platform::kApplicationDidFinishLaunchingNotification,
                              platform::kApplicationWillEnterForegroundNotification}) {
        observers_.push_back(center.addObserver(QString::fromLatin1(event), [this](const auto&) { refresh(); }));
    }
}

void GlobalConfigManage::queryCfgWithType(ConfigType type, Done done)
{
    if (globalConfigRequestID_ != NoRequest) {
        return;
    }
    const QVariant stored = storedVersion_();
    const QVariantMap check{{key_, stored.isValid() && !stored.isNull() ? stored : QVariant(qint64(0))}};
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([this, done](const RequestResult& result, RequestTag tag) {
        globalConfigRequestID_ = NoRequest;
        if (done) {
            done(result, tag);
        }
    });
    requests_.push_back(callback->tieToOwner());
    if (requests_.size() > 8) {
        requests_.erase(requests_.begin()); // long answered
    }
    globalConfigRequestID_ = HTTPFacade::checkUserGlobalConfig(int(type), check, callback);
}

void GlobalConfigManage::runCheck(
    std::function<void(const RequestResult& reply, const QVariant& version, RequestTag)> contents,
    std::function<void(const RequestResult& failure, RequestTag)> failure)
{
    if (globalConfigRequestID_ != NoRequest) {
        return;
    }
    checking_ = true;
    queryCfgWithType(ConfigType::Versions, [this, contents, failure](const RequestResult& result, RequestTag tag) {
        auto config = configOf(result);
        if (!config) {
            checking_ = false;
            // A reply that cannot be read is a failure like any other; only "nothing newer" goes unanswered.
            failure(result.isNothing() ? RequestResult(ZQError(ZQError::MalformedReply, QString())) : result, tag);
            return;
        }
        const QVariant version = config->globalConfigDic()->value(key_);
        if (versionNumber(version) < versionNumber(storedVersion_())) {
            checking_ = false;
            failure(RequestResult(), tag); // nothing newer: no answer
            return;
        }
        queryCfgWithType(ConfigType::Contents,
                         [this, contents, version](const RequestResult& reply, RequestTag contentTag) {
                             checking_ = false;
                             contents(reply, version, contentTag);
                         });
    });
}

std::optional<QVariantMap> GlobalConfigManage::catalogueIn(const RequestResult& reply) const
{
    auto config = configOf(reply);
    if (!config) {
        return std::nullopt;
    }
    const QVariant catalogue = config->globalConfigDic()->value(key_);
    if (catalogue.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return catalogue.toMap();
}

// Themes.

ThemePickerManage::ThemePickerManage() : GlobalConfigManage(QStringLiteral("reelix_theme"), &ZQSettings::themeVersion)
{}

ThemePickerManage& ThemePickerManage::sharedThemePickerManage()
{
    return platform::shared<ThemePickerManage>();
}

ThemePickerManage::Themes ThemePickerManage::getThemeList() const
{
    Themes themes;
    for (const ThemeModel& theme : ThemeListDAO::getAllTheme()) {
        themes.push_back(std::make_shared<ThemeModel>(theme));
    }
    return themes;
}

void ThemePickerManage::resetThemeVersion()
{
    ZQSettings::setThemeVersion(QStringLiteral("0"));
}

void ThemePickerManage::updateThemeHotType(const ThemeModel& theme)
{
    ThemeListDAO::updateThemeHotType(&theme);
}

void ThemePickerManage::refresh()
{
    (void)queryThemeDiffWithCallBack({}).detach();
}

platform::Connection ThemePickerManage::queryThemeDiffWithCallBack(Callback callback)
{
    platform::Connection connection = waiters_.add(std::move(callback));
    if (isChecking()) {
        return connection;
    }
    runCheck(
        [this](const RequestResult& reply, const QVariant& version, RequestTag tag) {
            if (!configOf(reply)) {
                waiters_.serve({std::nullopt, reply}, tag);
                return;
            }
            const auto catalogue = catalogueIn(reply);
            if (!catalogue) {
                waiters_.serve({std::nullopt, reply}, tag);
                return;
            }
            const QVariant list = catalogue->value(QStringLiteral("theme_list"));
            if (list.typeId() != QMetaType::QVariantList) {
                // No usable list: the stored catalogue and its version stay, and a screen with none shows why.
                waiters_.serve({std::nullopt, reply}, tag);
                return;
            }
            ThemeListDAO::deleteAllTheme();
            Themes themes;
            for (const QVariant& item : list.toList()) {
                auto theme = std::make_shared<ThemeModel>(ThemeModel::initWithDictionary(item.toMap()));
                ThemeListDAO::insertTheme(theme.get());
                themes.push_back(theme);
            }
            // The version follows its rows, so that a version never stands for a catalogue not stored.
            ZQSettings::setThemeVersion(version);
            waiters_.serve({themes, reply}, tag);
        },
        [this](const RequestResult& failure, RequestTag tag) {
            if (failure.isNothing()) {
                waiters_.drop();
                return;
            }
            waiters_.serve({std::nullopt, failure}, tag);
        });
    return connection;
}

// Music.

MusicPickerManage::MusicPickerManage() : GlobalConfigManage(QStringLiteral("reelix_music"), &ZQSettings::musicVersion)
{}

MusicPickerManage& MusicPickerManage::sharedMusicPickerManage()
{
    return platform::shared<MusicPickerManage>();
}

MusicPickerManage::Musics MusicPickerManage::getMusicList() const
{
    Musics musics;
    for (const MusicModel& music : MusicListDAO::getAllMusic()) {
        musics.push_back(std::make_shared<MusicModel>(music));
    }
    return musics;
}

std::shared_ptr<MusicModel> MusicPickerManage::getMusicWithID(const QString& musicId) const
{
    const auto music = MusicListDAO::getMusicWithID(musicId);
    return music ? std::make_shared<MusicModel>(*music) : nullptr;
}

void MusicPickerManage::resetMusicVersion()
{
    ZQSettings::setMusicVersion(QStringLiteral("0"));
}

void MusicPickerManage::refresh()
{
    (void)queryMusicDiffWithCallBack({}).detach();
}

platform::Connection MusicPickerManage::queryMusicDiffWithCallBack(Callback callback)
{
    platform::Connection connection = waiters_.add(std::move(callback));
    if (isChecking()) {
        return connection;
    }
    runCheck(
        [this](const RequestResult& reply, const QVariant& version, RequestTag tag) {
            const auto catalogue = catalogueIn(reply);
            if (!catalogue) {
                waiters_.serve({std::nullopt, reply}, tag);
                return;
            }
            const QVariant list = catalogue->value(QStringLiteral("music_list"));
            if (list.typeId() != QMetaType::QVariantList) {
                waiters_.serve({std::nullopt, reply}, tag);
                return;
            }
            MusicListDAO::deleteAll();
            Musics musics;
            for (const QVariant& item : list.toList()) {
                auto music = std::make_shared<MusicModel>(MusicModel::initWithDictionary(item.toMap()));
                MusicListDAO::insertMusic(music.get());
                musics.push_back(music);
            }
            ZQSettings::setMusicVersion(version);
            waiters_.serve({musics, reply}, tag);
        },
        [this](const RequestResult& failure, RequestTag tag) {
            if (failure.isNothing()) {
                waiters_.drop();
                return;
            }
            waiters_.serve({std::nullopt, failure}, tag);
        });
    return connection;
}

// Tags and publishing.

VideoPublishManage::VideoPublishManage() : GlobalConfigManage(QStringLiteral("reelix_tags"), &ZQSettings::tagsVersion)
{}

VideoPublishManage& VideoPublishManage::sharedVideoPublishManage()
{
    return platform::shared<VideoPublishManage>();
}

void VideoPublishManage::resetTagsVersion()
{
    ZQSettings::setTagsVersion(QStringLiteral("0"));
}

void VideoPublishManage::refresh()
{
    (void)queryTagsWithCallBack({}).detach();
}

QStringList VideoPublishManage::storedTags()
{
    const QVariant stored = ZQSettings::tags();
    const auto parsed = platform::parseJson(stored.toString().toUtf8());
    QStringList tags;
    if (parsed.ok()) {
        for (const QVariant& tag : parsed.value().toList()) {
            if (tag.typeId() == QMetaType::QString) {
                tags.append(tag.toString());
            }
        }
    }
    return tags;
}

platform::Connection VideoPublishManage::queryTagsWithCallBack(Callback callback)
{
    platform::Connection connection = waiters_.add(std::move(callback));
    if (isChecking()) {
        return connection;
    }
    runCheck(
        [this](const RequestResult& reply, const QVariant& version, RequestTag tag) {
            const auto catalogue = catalogueIn(reply);
            const QVariantList tags = catalogue ? catalogue->value(QStringLiteral("tags")).toList() : QVariantList();
            const auto text = platform::writeJson(tags);
            if (tags.isEmpty() || !text.ok()) {
                waiters_.drop();
                return;
            }
            ZQSettings::setTags(QString::fromUtf8(text.value()));
            ZQSettings::setTagsVersion(version);
            waiters_.serve(tags, tag);
        },
        [this](const RequestResult&, RequestTag) { waiters_.drop(); });
    return connection;
}

RequestTag VideoPublishManage::videoPublishWithVideoModel(const std::shared_ptr<VideoModel>& task,
                                                          const QString& description, const QStringList& tags,
                                                          std::shared_ptr<HttpCallBack> callback)
{
    if (!task) {
        return NoRequest;
    }
    QVariant tagField;
    if (!tags.isEmpty()) {
        const auto text = platform::writeJson(QVariant(tags));
        if (text.ok()) {
            tagField = QString::fromUtf8(text.value());
        }
    }
    auto inner = std::make_shared<HttpCallBack>();
    inner->setDoneBlock([task, callback](const RequestResult& result, RequestTag tag) {
        if (callback && callback->doneBlock()) {
            callback->call(callback->doneBlock(), result, tag);
        }
        auto reply = result.model<BaseRequestModel>();
        if (!reply || reply->errorCode() != 0) {
            return;
        }
        if (const auto& count = CreationHooks::shared().addMutiLogKey) {
            count(QStringLiteral("ZQLog_Core_Data"), 1, QStringLiteral("Core_Vide_Publish"));
        }
        SettingManage::sharedSettingManage().createTaskWithType(PublishedTaskType, nullptr);
        task->videoStatus = VideoStatus::Published;
        VideoCreateManage::sharedVideoCreateManage().updateVideo(task);
    });
    requests_.push_back(inner->tieToOwner());
    return HTTPFacade::videoPublishWithVideoId(task->videoID, description, tagField, inner);
}
