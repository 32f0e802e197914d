#pragma once
/// Typed views over the video service's replies, and their conversion into the app's stored models.

#include "core/network/base_request_model.h"

#include "core/data/data_values.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

class HotResourceModel;
class VideoModel;

/// A count of a reply (likes, plays, videos): a whole number from 0 that fits its field; anything else (below 0,
/// beyond 32 bits, not a number) reads as 0, unknown, as a missing count does.
int replyCount(const BaseRequestModel& reply, const QString& key);

/// One video of a list reply.
class VideoRequestModel : public BaseRequestModel {
public:
    std::optional<QString> videoID() const { return stringValueForKey("video_id"); }
    std::optional<QString> fsID() const { return stringValueForKey("fs_id"); }
    std::optional<QString> md5() const { return stringValueForKey("md5"); }
    /// None when missing, and for a text far beyond what the service lets a description be, which no screen could lay
    /// out in time.
    std::optional<QString> desc() const;
    std::optional<QString> thumbnail() const { return stringValueForKey("thumbnail"); }
    std::optional<QString> shorturl() const { return stringValueForKey("shorturl"); }
    std::optional<QString> coverDlink() const { return stringValueForKey("cover_dlink"); }
    std::optional<QString> coverMD5() const { return stringValueForKey("cover_md5"); }
    int status() const { return intValueForKey("status"); }
    int likeCount() const { return replyCount(*this, "like_count"); }
    int playCount() const { return replyCount(*this, "play_count"); }
    /// Seconds since 1970 from a number or numeric text; second 0 otherwise.
    Date ctime() const { return dateFor("ctime"); }
    Date mtime() const { return dateFor("mtime"); }
    /// Only the texts of an array that a tag can be: the service's tags, at most 100 of at most 100 characters.
    QStringList tags() const;
    bool liked() const { return boolValueForKey("like_before"); }
    int misStatus() const { return intValueForKey("mis_status"); }
    std::optional<QVariantList> imgFids() const { return arrayValueForKey("img_fids"); }
    std::optional<QString> themeID() const { return stringValueForKey("theme_id"); }
    std::optional<QString> musicID() const { return stringValueForKey("music_id"); }
    std::optional<QString> uk() const { return stringValueForKey("uk"); }
    std::optional<QString> nickName() const { return stringValueForKey("nick_name"); }
    std::optional<QString> avatarUrl() const { return stringValueForKey("avatar_url"); }
    int coverW() const { return coverSide("w"); }
    int coverH() const { return coverSide("h"); }
    QString className() const override { return QStringLiteral("VideoRequestModel"); }

private:
    Date dateFor(const QString& key) const;
    int coverSide(const QString& key) const;
};

using VideoRequestModels = std::vector<std::shared_ptr<VideoRequestModel>>;

/// A video list reply; its "video_list" holds the models built from the reply.
class VideoListRequestModel : public BaseRequestModel {
public:
    VideoRequestModels videoList() const { return videoList_; }
    void setVideoList(VideoRequestModels list) { videoList_ = std::move(list); }
    int videoCount() const { return replyCount(*this, "video_count"); }
    std::optional<QString> cursor() const { return stringValueForKey("cursor"); }
    QString className() const override { return QStringLiteral("VideoListRequestModel"); }

private:
    VideoRequestModels videoList_;
};

class VideoDynamicList : public BaseRequestModel {
public:
    VideoRequestModels feedList() const { return feedList_; }
    void setFeedList(VideoRequestModels list) { feedList_ = std::move(list); }
    std::optional<QString> lastTime() const { return stringValueForKey("lastTime"); }
    QString className() const override { return QStringLiteral("VideoDynamicList"); }

private:
    VideoRequestModels feedList_;
};

class VideoInfoRequestModel : public BaseRequestModel {
public:
    QVariant video() const { return attributeForKey("video_info"); }
};

class HotResourceInfoModel : public BaseRequestModel {
public:
    std::optional<QString> ID() const { return stringValueForKey("id"); }
    std::optional<QString> title() const { return stringValueForKey("title"); }
    std::optional<QString> desc() const { return stringValueForKey("desc"); }
    std::optional<QString> url() const { return stringValueForKey("url"); }
    std::optional<QString> logoUrl() const { return stringValueForKey("logo_url"); }
    std::optional<QString> originalUrl() const { return stringValueForKey("original_url"); }
    int type() const { return intValueForKey("type"); }
    QString className() const override { return QStringLiteral("HotResourceInfoModel"); }
};

class HotResourceRequsetModel : public BaseRequestModel {
public:
    /// None when the reply's list was empty or missing.
    const std::optional<std::vector<std::shared_ptr<HotResourceInfoModel>>>& resourceList() const { return list_; }
    void setResourceList(std::vector<std::shared_ptr<HotResourceInfoModel>> list) { list_ = std::move(list); }
    QString className() const override { return QStringLiteral("HotResourceRequsetModel"); }

private:
    std::optional<std::vector<std::shared_ptr<HotResourceInfoModel>>> list_;
};

class ConvertUnit {
public:
    static std::shared_ptr<VideoModel> convertVideoModelByRequestModel(const VideoRequestModel& reply);
    /// The service's states 1 to 6 become 5 to 10; anything else 11.
    static int convertVideoStatus(const VideoRequestModel& reply);
    static HotResourceModel convertHotResourceModelByRequestModel(const HotResourceInfoModel& reply);
};
