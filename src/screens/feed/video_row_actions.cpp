#include "screens/feed/video_row_actions.h"

#include "core/account/jx_user.h"
#include "core/creation/video_create_manage.h"
#include "core/data/video_creation_file_model.h"
#include "core/feed/feed_hooks.h"
#include "core/feed/video_operation_manager.h"
#include "core/feed/video_operation_ui_helper.h"
#include "core/network/zq_error.h"
#include "core/service/http_facade.h"
#include "core/usage/log_manage.h"
#include "core/util/localized_string.h"
#include "core/util/object_helper.h"
#include "screens/common/status_hud.h"

#include "platform/runtime/dispatch.h"
#include "platform/ui/alert_controller.h"

#include <algorithm>
#include <cstdint>

namespace {

/// One like more or less, never below 0 nor beyond the field.
int likeCountAfter(int count, bool add)
{
    return std::max(0, clampedToInt32(std::int64_t{count} + (add ? 1 : -1)));
}

bool isLocalTask(const VideoModel& video)
{
    return video.videoStatus == VideoStatus::Uploading || video.videoStatus == VideoStatus::LocalFailed;
}

} // namespace

VideoRowActions::VideoRowActions(ui::View& hudView)
    : hudView_(hudView), helper_(std::make_unique<VideoOperationUIHelper>())
{}

VideoRowActions::~VideoRowActions()
{
    if (deleteTag_ != NoRequest) {
        HTTPFacade::cancelRequestWithTag(deleteTag_);
    }
}

void VideoRowActions::like(const std::shared_ptr<VideoModel>& video, LikeChanged changed)
{
    if (!helper_->canLikeOperation()) {
        StatusHUD::showSuccessWithStatus(localizedString(QStringLiteral("Toast_Waiting")), ToastSeconds);
        return;
    }
    const bool add = !video->liked;
    helper_->likeOrDeleteLike(add, video->videoID,
                              [video, add, changed](bool success, VideoOperationUIHelper::LikeFailure kind) {
                                  if (success) {
                                      video->liked = add;
                                      video->likeCount = likeCountAfter(video->likeCount, add);
                                      changed(video, true);
                                  } else if (kind == VideoOperationUIHelper::LikeFailure::AlreadyLiked) {
                                      video->liked = true;
                                      changed(video, false);
                                  } else if (kind == VideoOperationUIHelper::LikeFailure::AlreadyUnliked) {
                                      video->liked = false;
                                      changed(video, false);
                                  }
                              });
}

void VideoRowActions::share(const std::shared_ptr<VideoModel>& video, const QString& source)
{
    LogManage::sharedLogManage().addMutiLogKey(QStringLiteral("ZQLog_Video_Share"), 1, source);
    helper_->shareWith(video);
}

void VideoRowActions::report(const QString& videoId)
{
    helper_->accuseWithVideoId(videoId, {});
}

void VideoRowActions::offerDelete(const std::shared_ptr<VideoModel>& video, Removed removed)
{
    std::weak_ptr<char> life = life_;
    auto sheet = std::make_unique<ui::AlertController>(QString(), QString(), ui::AlertStyle::ActionSheet);
    sheet->addAction(
        {QStringLiteral("删除"), ui::AlertActionStyle::Destructive, [this, life, video, removed] {
             if (life.expired()) {
                 return;
             }
             auto alert = std::make_unique<ui::AlertController>(QString(), QStringLiteral("确认删除该视频吗？"));
             alert->addAction({localizedString(QStringLiteral("Common_Cancel")), ui::AlertActionStyle::Cancel, {}});
             alert->addAction({localizedString(QStringLiteral("Delete")), ui::AlertActionStyle::Destructive,
                               [this, life, video, removed] {
                                   if (!life.expired()) {
                                       deleteVideo(video, removed);
                                   }
                               }});
             ui::AlertController::show(std::move(alert));
         }});
    sheet->addAction({localizedString(QStringLiteral("Common_Cancel")), ui::AlertActionStyle::Cancel, {}});
    FeedHooks::shared().showActionSheet(std::move(sheet));
}

void VideoRowActions::deleteVideo(const std::shared_ptr<VideoModel>& video, Removed removed)
{
    if (isLocalTask(*video)) {
        // Only on the phone: nothing to ask the service.
        VideoCreateManage::sharedVideoCreateManage().deleteVideo(video);
        removed(video);
        return;
    }
    StatusHUD::showInView(&hudView_, localizedString(QStringLiteral("Toast_Waiting")), HUDMaskType::Clear);
    LogManage::sharedLogManage().addMutiLogKey(QStringLiteral("ZQLog_Video_Operation"), 1,
                                               video->videoStatus == VideoStatus::Published
                                                   ? QStringLiteral("Delete_Publish")
                                                   : QStringLiteral("Delete_NoPublish"));
    auto callBack = std::make_shared<HttpCallBack>();
    std::weak_ptr<char> life = life_;
    callBack->setDoneBlock([this, life, video, removed](const RequestResult& result, RequestTag) {
        if (!life.expired()) {
            deleteAnswered(video, result, removed);
        }
    });
    deleteTag_ = VideoOperationManager::sharedVideoOperationManager().videoDeleteWithVideoId(
        video->videoID, JXUser::userUK().value_or(QString()), callBack);
}

void VideoRowActions::deleteAnswered(const std::shared_ptr<VideoModel>& video, const RequestResult& result,
                                     const Removed& removed)
{
    StatusHUD::dismissForView(&hudView_);
    deleteTag_ = NoRequest;
    const ZQError* error = result.error();
    if (!error) {
        return;
    }
    bool gone = false;
    switch (error->code()) {
    case 0:
        StatusHUD::showSuccessWithStatus(localizedString(QStringLiteral("Delete_Success")), ToastSeconds);
        gone = true;
        break;
    case 4101:
    case 4106:
        StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("Toast_Video_NotExist")), ToastSeconds);
        gone = true;
        break;
    case -1000:
    case -1001:
        StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("Http_Error_Tip7")), ToastSeconds);
        break;
    default:
        StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("Toast_Error_Retry")), ToastSeconds);
        break;
    }
    if (!gone) {
        return; // the row and its stored task stay for another try
    }
    VideoCreateManage::sharedVideoCreateManage().deleteVideo(video);
    std::weak_ptr<char> life = life_;
    platform::mainQueue().async([life, video, removed] {
        if (!life.expired()) {
            removed(video);
        }
    });
}
