#include "core/creation/video_model_additions.h"

#include "core/creation/catalogue_manage.h"
#include "core/creation/image_picked_model.h"
#include "core/creation/video_create_manage.h"

#include "core/data/cache_file_meta_model.h"
#include "core/data/image_file_diff_dao.h"
#include "core/data/image_file_model.h"
#include "core/data/theme_model.h"

namespace {

bool sameIds(const QString& a, const QString& b)
{
    return a == b;
}

std::optional<quint64> fidOf(const QVariant& value)
{
    bool ok = false;
    const quint64 fid = value.toULongLong(&ok);
    return ok ? std::optional<quint64>(fid) : std::nullopt;
}

const EditableVideoModel* editable(const VideoModel& video)
{
    return dynamic_cast<const EditableVideoModel*>(&video);
}

} // namespace

EditableVideoModel::EditableVideoModel(const VideoModel& source) : VideoModel(source)
{
    // As a copy of a video: no short link or review state is carried over.
    shorturl = QString();
    misStatus = 0;
}

std::shared_ptr<EditableVideoModel> VideoModelAdditions::toEditable(const VideoModel& source)
{
    auto copy = std::make_shared<EditableVideoModel>(source);
    copy->setLocalImagesArray({});
    copy->setNetImagesArray({});
    copy->createType = VideoCreateType::NewVersion;
    for (const auto& photo : ImageFileDiffDao::getUnDeletedImageFileListWithFidArray(source.netImagesArray())) {
        if (photo) {
            copy->insertNetImage(copy->netImagesArray().size(), QVariant::fromValue<quint64>(photo->fid));
        }
    }
    const QStringList uploaded =
        VideoCreateManage::sharedVideoCreateManage().getLocalVideoTransFilesByVideoID(source.videoID);
    for (const QString& asset : uploaded) {
        copy->insertLocalImage(copy->localImagesArray().size(), asset);
    }
    copy->allowsImageEditing = imagePickedCount(*copy) == imagePickedCount(source);
    if (!copy->allowsImageEditing) {
        // A photo is gone: the edit keeps exactly what the video was made of, so nothing is sent twice.
        copy->setLocalImagesArray(source.localImagesArray());
        copy->setNetImagesArray(source.netImagesArray());
    }
    copy->originalModel = copy->copyVideo();
    return copy;
}

bool VideoModelAdditions::allowsImageEditing(const VideoModel& video)
{
    const auto* edit = editable(video);
    return edit && edit->allowsImageEditing;
}

std::shared_ptr<const VideoModel> VideoModelAdditions::originalModel(const VideoModel& video)
{
    const auto* edit = editable(video);
    return edit ? edit->originalModel : nullptr;
}

bool VideoModelAdditions::allowsProduce(const VideoModel& video)
{
    switch (video.createType) {
    case VideoCreateType::NewVideo:
        return validateTheme(video);
    case VideoCreateType::NewVersion:
        return !(sameTheme(video) && sameMusic(video) && sameImages(video));
    }
    return false;
}

bool VideoModelAdditions::validateTheme(const VideoModel& video)
{
    return !video.themeID.isEmpty();
}

bool VideoModelAdditions::sameTheme(const VideoModel& video)
{
    const auto original = originalModel(video);
    return original && sameIds(video.themeID, original->themeID);
}

bool VideoModelAdditions::sameMusic(const VideoModel& video)
{
    const auto original = originalModel(video);
    return original && sameIds(video.musicID, original->musicID);
}

bool VideoModelAdditions::sameImages(const VideoModel& video)
{
    const auto original = originalModel(video);
    if (!original) {
        return false;
    }
    if (!allowsImageEditing(video)) {
        return true;
    }
    if (video.localImagesArray().size() != original->localImagesArray().size() ||
        video.netImagesArray().size() != original->netImagesArray().size()) {
        return false;
    }
    for (const QString& asset : video.localImagesArray()) {
        if (!original->localImagesArray().contains(asset)) {
            return false;
        }
    }
    for (const QVariant& id : video.netImagesArray()) {
        const auto fid = fidOf(id);
        if (!fid || indexOfNetImage(*original, *fid) < 0) {
            return false;
        }
    }
    return true;
}

void VideoModelAdditions::saveStatus(VideoModel& video, VideoStatus draftStatus)
{
    if (video.createType != VideoCreateType::NewVideo) {
        return;
    }
    video.videoStatus = draftStatus;
    auto& manage = VideoCreateManage::sharedVideoCreateManage();
    if (hasImagePicked(video) || !video.themeID.isEmpty() || !video.musicID.isEmpty()) {
        manage.saveLocalDraftVideo(video);
    } else {
        manage.deleteLocalDraftVideo();
    }
}

bool VideoModelAdditions::hasImagePicked(const VideoModel& video)
{
    return !video.localImagesArray().isEmpty() || !video.netImagesArray().isEmpty();
}

unsigned VideoModelAdditions::imagePickedCount(const VideoModel& video)
{
    return unsigned(video.localImagesArray().size() + video.netImagesArray().size());
}

std::vector<std::shared_ptr<ImagePickedModel>> VideoModelAdditions::pickedImages(const VideoModel& video)
{
    std::vector<std::shared_ptr<ImagePickedModel>> models;
    for (const QString& asset : video.localImagesArray()) {
        models.push_back(ImagePickedModel::initWithAsset(GridAsset::initWithUrl(asset)));
    }
    if (!video.netImagesArray().isEmpty()) {
        for (const auto& photo : ImageFileDiffDao::getImageFileListWithFidArray(video.netImagesArray())) {
            if (photo) {
                models.push_back(ImagePickedModel::initWithCacheFileMetaModel(photo));
            }
        }
    }
    return models;
}

int VideoModelAdditions::indexOfNetImage(const VideoModel& video, quint64 fid)
{
    const QVariantList& ids = video.netImagesArray();
    for (int i = 0; i < ids.size(); ++i) {
        if (fidOf(ids[i]) == fid) {
            return i;
        }
    }
    return -1;
}

bool VideoModelAdditions::imageIsPicked(const VideoModel& video, const ImagePickedModel& model)
{
    if (auto asset = model.gridAsset()) {
        const auto url = asset->url();
        return url && video.localImagesArray().contains(*url);
    }
    if (auto meta = model.cloudFile()) {
        return indexOfNetImage(video, meta->fid) >= 0;
    }
    return false;
}

void VideoModelAdditions::pickedImage(VideoModel& video, const ImagePickedModel& model)
{
    if (imageIsPicked(video, model)) {
        return;
    }
    if (auto asset = model.gridAsset()) {
        if (const auto url = asset->url()) {
            video.insertLocalImage(video.localImagesArray().size(), *url);
        }
    } else if (auto meta = model.cloudFile()) {
        video.insertNetImage(video.netImagesArray().size(), QVariant::fromValue<quint64>(meta->fid));
    }
}

void VideoModelAdditions::unpickedImage(VideoModel& video, const ImagePickedModel& model)
{
    if (auto asset = model.gridAsset()) {
        const auto url = asset->url();
        const int index = url ? int(video.localImagesArray().indexOf(*url)) : -1;
        if (index >= 0) {
            video.removeLocalImage(index);
        }
    } else if (auto meta = model.cloudFile()) {
        const int index = indexOfNetImage(video, meta->fid);
        if (index >= 0) {
            video.removeNetImage(index);
        }
    }
}

std::optional<QUrl> ThemeModelAdditions::hotImageUrl(const ThemeModel& theme)
{
    if (theme.hotType == 0) {
        return std::nullopt;
    }
    return QUrl(theme.hotWord);
}

void ThemeModelAdditions::saveHot(ThemeModel& theme)
{
    if (theme.hotType != 1) {
        return;
    }
    theme.hotType = 0;
    ThemePickerManage::sharedThemePickerManage().updateThemeHotType(theme);
}
