#pragma once
/// A video-creation task (the photos, theme and music a user chose) and its subclass, the app's record of a video.

#include "core/data/data_values.h"
#include "core/data/video_codes.h"

#include "platform/runtime/connection.h"
#include "platform/storage/keyed_archive.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TransFileModel;

/// A change of one of the two observable image lists.
struct ImagesChange {
    enum class Kind { Setting, Insertion, Removal, Replacement };
    QString key; // "netImagesArray" or "localImagesArray"
    Kind kind = Kind::Setting;
    int index = -1; // the element inserted, removed or replaced
};

class VideoCreationFileModel : public platform::Archivable {
public:
    using ImagesObserver = std::function<void(const ImagesChange&)>;

    /// A new task: a fresh local id, empty image lists, status and type 0, no times.
    VideoCreationFileModel();
    virtual ~VideoCreationFileModel() = default;
    VideoCreationFileModel& operator=(const VideoCreationFileModel&) = delete;

    /// A new object of the receiver's class with every field copied and lists of its own.
    virtual std::shared_ptr<VideoCreationFileModel> copy() const;

    /// "local_" and the current time in seconds since 1970, fraction included.
    static QString newLocalVideoId();

    QString videoID;
    QString themeID;
    QString musicID;
    std::optional<Date> createTime;
    std::optional<Date> modifyTime;
    VideoStatus videoStatus = VideoStatus::New;
    TransReason transReason = TransReason::None;
    VideoCreateType createType = VideoCreateType::NewVideo;

    /// Cloud file ids, as unsigned 64-bit numbers or as their texts.
    const QVariantList& netImagesArray() const { return netImages_; }
    void setNetImagesArray(const QVariantList& images);
    void insertNetImage(int index, const QVariant& image);
    void removeNetImage(int index);
    void replaceNetImage(int index, const QVariant& image);

    /// Photo-library asset URL texts.
    const QStringList& localImagesArray() const { return localImages_; }
    void setLocalImagesArray(const QStringList& images);
    void insertLocalImage(int index, const QString& image);
    void removeLocalImage(int index);
    void replaceLocalImage(int index, const QString& image);

    /// Observes both image lists; observers are called on the changing thread after the change.
    platform::Connection observeImages(ImagesObserver observer);

    /// A transfer row that stands for the whole task: its associate id is this task's id.
    std::shared_ptr<TransFileModel> convertToTransFile() const;
    bool isLocalVideoID() const;
    bool isCreateFailVideo() const;

    /// The keyed archive: texts, lists and dates as objects, the codes as numbers (missing ones read as 0).
    QString archiveClassName() const override { return QStringLiteral("VideoCreationFileModel"); }
    void encodeWith(platform::KeyedArchiver& archiver) const override;
    void decodeWith(const platform::KeyedUnarchiver& unarchiver) override;

protected:
    VideoCreationFileModel(const VideoCreationFileModel& other); // fields only, no observers

private:
    struct Observer {
        std::shared_ptr<platform::detail::Link> link;
        std::shared_ptr<ImagesObserver> call;
    };
    void notify(const ImagesChange& change);

    QVariantList netImages_;
    QStringList localImages_;
    std::mutex observersMutex_;
    std::vector<Observer> observers_;
};

class VideoModel : public VideoCreationFileModel {
public:
    VideoModel() = default;

    /// The base's copy and this class's fields, except `shorturl` and `misStatus`, which stay empty.
    std::shared_ptr<VideoCreationFileModel> copy() const override;
    /// copy() as a video.
    std::shared_ptr<VideoModel> copyVideo() const;

    bool isPortrait() const { return coverWidth < coverHeight; }

    QString archiveClassName() const override { return QStringLiteral("VideoModel"); }
    void encodeWith(platform::KeyedArchiver& archiver) const override;
    void decodeWith(const platform::KeyedUnarchiver& unarchiver) override;

    QString fsID;
    QString md5;
    QString desc;
    QString shorturl;
    QStringList tags;
    int misStatus = 0; // 1: did not pass review
    int likeCount = 0;
    int playCount = 0;
    QString thumbnail;
    QString coverDlink;
    QString coverMD5;
    int coverWidth = 0;
    int coverHeight = 0;
    QString uk;
    QString nickName;
    QString avatarUrl;
    bool liked = false;

protected:
    VideoModel(const VideoModel& other) = default;
};
