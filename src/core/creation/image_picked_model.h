#pragma once
/// One photo a new video may be made of: a phone photo (GridAsset) or a cloud photo, compared by URL or file id.

#include "platform/device/photo_library.h"
#include "platform/runtime/connection.h"
#include "platform/ui/image.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class CacheFileMetaModel;

/// A phone photo: the library asset, or only its URL until a thumbnail lookup finds the asset or finds it gone.
class GridAsset : public std::enable_shared_from_this<GridAsset> {
public:
    using ImageCompletion = std::function<void(const ui::Image&)>;

    static std::shared_ptr<GridAsset> initWithAsset(const platform::Asset& asset);
    static std::shared_ptr<GridAsset> initWithUrl(const QString& urlString);

    /// The asset's URL; without an asset the stored URL when it is not empty; otherwise none.
    std::optional<QString> url() const;
    const std::optional<platform::Asset>& asset() const { return asset_; }
    void setAsset(const std::optional<platform::Asset>& asset) { asset_ = asset; }
    std::optional<QDateTime> assetDate() const { return assetDate_; }
    void setAssetDate(const QDateTime& date) { assetDate_ = date; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }
    /// Set once a lookup by URL found no asset; never cleared.
    bool isDeleted() const { return deleted_; }

    /// The square thumbnail on the main queue. A wrapper with only a URL looks its asset up first: a photo that
    /// is gone answers "photo_miss.png" and marks the wrapper deleted; a refused library never answers, and
    /// neither does a wrapper with neither asset nor URL. Dropping the connection cancels the answer.
    platform::Connection thumbnaillWithCompletion(ImageCompletion completion);
    /// The picture fitted into `bounds` pixels, on the main queue; nothing is asked without an asset.
    platform::Connection fullScreenImage(QSize bounds, ImageCompletion completion);

private:
    GridAsset() = default;

    std::optional<platform::Asset> asset_;
    std::optional<QDateTime> assetDate_;
    QString url_;
    bool selected_ = false;
    bool deleted_ = false;
};

/// A picked or pickable photo of either origin; the object of every picker notification.
class ImagePickedModel {
public:
    using ImageObject = std::variant<std::monostate, std::shared_ptr<GridAsset>, std::shared_ptr<CacheFileMetaModel>>;

    static std::shared_ptr<ImagePickedModel> initWithAsset(std::shared_ptr<GridAsset> asset);
    static std::shared_ptr<ImagePickedModel> initWithCacheFileMetaModel(std::shared_ptr<CacheFileMetaModel> meta);

    const ImageObject& imageObj() const { return imageObj_; }
    std::shared_ptr<GridAsset> gridAsset() const;
    std::shared_ptr<CacheFileMetaModel> cloudFile() const;

    /// A phone photo its wrapper's flag; a cloud photo whether the service deleted it.
    bool isDeleted() const;
    /// Same URL for phone photos, same file id for cloud photos; the two origins never match.
    bool isEqual(const ImagePickedModel& other) const;
    friend bool operator==(const ImagePickedModel& a, const ImagePickedModel& b) { return a.isEqual(b); }

    /// A phone photo as GridAsset answers; a deleted cloud photo "photo_miss.png" at once; otherwise the cloud
    /// thumbnail, or a null image when it cannot be had.
    platform::Connection thumbnailWithCompletionBlock(GridAsset::ImageCompletion completion) const;

private:
    ImageObject imageObj_;
};

/// The placeholder of a photo that is gone.
ui::Image missingPhotoImage();
