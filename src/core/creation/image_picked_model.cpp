#include "core/creation/image_picked_model.h"

#include "core/data/image_file_model.h"
#include "core/transfer/assets_library_manage.h"
#include "core/transfer/jx_image_manager.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/registry.h"

namespace {

using platform::detail::Link;

/// Hands `image` to the completion on the main queue while the link lives.
void answerOnMain(const std::shared_ptr<Link>& link, const GridAsset::ImageCompletion& completion,
                  const ui::Image& image)
{
    platform::mainQueue().async([link, completion, image] { link->invoke([&] { completion(image); }); });
}

ui::Image imageOf(const platform::Result<QImage>& pixels)
{
    return pixels.ok() && !pixels.value().isNull() ? ui::Image(pixels.value()) : ui::Image();
}

} // namespace

ui::Image missingPhotoImage()
{
    return ui::Image::named(QStringLiteral("photo_miss.png"));
}

std::shared_ptr<GridAsset> GridAsset::initWithAsset(const platform::Asset& asset)
{
    std::shared_ptr<GridAsset> wrapper(new GridAsset);
    wrapper->asset_ = asset;
    wrapper->assetDate_ = asset.date;
    return wrapper;
}

std::shared_ptr<GridAsset> GridAsset::initWithUrl(const QString& urlString)
{
    std::shared_ptr<GridAsset> wrapper(new GridAsset);
    wrapper->url_ = urlString;
    return wrapper;
}

std::optional<QString> GridAsset::url() const
{
    if (asset_) {
        return asset_->url;
    }
    if (!url_.isEmpty()) {
        return url_;
    }
    return std::nullopt;
}

platform::Connection GridAsset::thumbnaillWithCompletion(ImageCompletion completion)
{
    auto link = std::make_shared<Link>();
    auto& library = ALAssetsLibraryManage::sharedALAssetsLibraryManage().alAssetsLibray();
    if (asset_) {
        // Decoding stays off the main thread, so even a known asset answers on a later turn.
        platform::globalQueue().async([link, completion, asset = *asset_, &library] {
            if (link->alive()) {
                answerOnMain(link, completion, imageOf(library.makeThumbnail(asset)));
            }
        });
        return platform::Connection(link);
    }
    const std::optional<QString> address = url();
    if (!address) {
        return platform::Connection(link);
    }
    std::weak_ptr<GridAsset> weak = weak_from_this();
    platform::globalQueue().async([link, completion, weak, address = *address, &library] {
        if (!link->alive()) {
            return;
        }
        const auto found = library.findAsset(address);
        if (!found.ok()) {
            return; // a refused library never answers
        }
        ui::Image image;
        if (found.value()) {
            image = imageOf(library.makeThumbnail(*found.value()));
        }
        platform::mainQueue().async([link, completion, weak, asset = found.value(), image] {
            link->invoke([&] {
                auto wrapper = weak.lock();
                if (wrapper) {
                    wrapper->asset_ = asset;
                }
                if (wrapper && wrapper->asset_) {
                    if (!wrapper->assetDate_) {
                        wrapper->assetDate_ = wrapper->asset_->date;
                    }
                    completion(image);
                    return;
                }
                if (wrapper) {
                    wrapper->deleted_ = true;
                }
                completion(missingPhotoImage());
            });
        });
    });
    return platform::Connection(link);
}

platform::Connection GridAsset::fullScreenImage(QSize bounds, ImageCompletion completion)
{
    auto link = std::make_shared<Link>();
    if (!asset_) {
        return platform::Connection(link);
    }
    auto& library = ALAssetsLibraryManage::sharedALAssetsLibraryManage().alAssetsLibray();
    platform::globalQueue().async([link, completion, asset = *asset_, bounds, &library] {
        if (link->alive()) {
            answerOnMain(link, completion, imageOf(library.makeFullScreenImage(asset, bounds)));
        }
    });
    return platform::Connection(link);
}

std::shared_ptr<ImagePickedModel> ImagePickedModel::initWithAsset(std::shared_ptr<GridAsset> asset)
{
    auto model = std::make_shared<ImagePickedModel>();
    if (asset) {
        model->imageObj_ = std::move(asset);
    }
    return model;
}

std::shared_ptr<ImagePickedModel> ImagePickedModel::initWithCacheFileMetaModel(std::shared_ptr<CacheFileMetaModel> meta)
{
    auto model = std::make_shared<ImagePickedModel>();
    if (meta) {
        model->imageObj_ = std::move(meta);
    }
    return model;
}

std::shared_ptr<GridAsset> ImagePickedModel::gridAsset() const
{
    const auto* asset = std::get_if<std::shared_ptr<GridAsset>>(&imageObj_);
    return asset ? *asset : nullptr;
}

std::shared_ptr<CacheFileMetaModel> ImagePickedModel::cloudFile() const
{
    const auto* meta = std::get_if<std::shared_ptr<CacheFileMetaModel>>(&imageObj_);
    return meta ? *meta : nullptr;
}

bool ImagePickedModel::isDeleted() const
{
    if (auto asset = gridAsset()) {
        return asset->isDeleted();
    }
    if (auto photo = std::dynamic_pointer_cast<ImageFileModel>(cloudFile())) {
        return photo->isDelete;
    }
    return false;
}

bool ImagePickedModel::isEqual(const ImagePickedModel& other) const
{
    if (auto mine = gridAsset()) {
        auto theirs = other.gridAsset();
        if (!theirs) {
            return false;
        }
        const auto a = mine->url();
        const auto b = theirs->url();
        return a && b && *a == *b;
    }
    if (auto mine = cloudFile()) {
        auto theirs = other.cloudFile();
        return theirs && mine->fid == theirs->fid;
    }
    return false;
}

platform::Connection ImagePickedModel::thumbnailWithCompletionBlock(GridAsset::ImageCompletion completion) const
{
    if (auto asset = gridAsset()) {
        return asset->thumbnaillWithCompletion(std::move(completion));
    }
    auto meta = cloudFile();
    if (!meta) {
        return {};
    }
    if (isDeleted()) {
        completion(missingPhotoImage());
        return {};
    }
    // The fetch itself is never cancelled; dropping the connection only drops this answer.
    auto link = std::make_shared<Link>();
    JXImageManager::sharedInstance().asynchronouslyRetrieveThumbnailForCacheFileMeta(
        meta,
        [link, completion](const ui::Image& image, const std::optional<platform::Error>&) {
            link->invoke([&] { completion(image); });
        },
        [](unsigned long long) {});
    return platform::Connection(link);
}
