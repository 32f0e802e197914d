#include "core/feed/video_operation_ui_helper.h"

#include "core/feed/feed_hooks.h"
#include "core/feed/video_operation_manager.h"

#include "core/account/jx_user.h"
#include "core/data/video_creation_file_model.h"
#include "core/transfer/cache_manager.h"
#include "core/usage/log_manage.h"
#include "core/util/localized_string.h"
#include "platform/ui/alert_controller.h"

namespace {

QString likeFailureKey(int code)
{
    switch (code) {
    case ZQError::ConnectionFailed:
    case ZQError::TimedOut:
        return QStringLiteral("Http_Error_Tip7");
    case VideoOperationUIHelper::RepeatDeleteLike:
        return QStringLiteral("Toast_Repeat_DelLike");
    case VideoOperationUIHelper::RepeatAddLike:
        return QStringLiteral("Toast_Repeat_AddLike");
    case VideoOperationManager::VideoNotExist:
        return QStringLiteral("Toast_Video_NotExist");
    default:
        return QStringLiteral("Toast_Error_Retry");
    }
}

int codeOf(const RequestResult& result)
{
    // A reply that is no JSON at all is no success either.
    return result.error() ? result.error()->code() : ZQError::RequestFailed;
}

} // namespace

VideoOperationUIHelper::~VideoOperationUIHelper() = default;

QStringList VideoOperationUIHelper::accuseReasons()
{
    return {localizedString(QStringLiteral("Accuse_Reason_Porn")),
            localizedString(QStringLiteral("Accuse_Reason_Politics")),
            localizedString(QStringLiteral("Accuse_Reason_Advert")),
            localizedString(QStringLiteral("Accuse_Reason_Copyright")),
            localizedString(QStringLiteral("Accuse_Reason_Other"))};
}

void VideoOperationUIHelper::likeOrDeleteLike(bool add, const QString& videoId, LikeBlock block)
{
    if (!JXUser::isLogin()) {
        if (block) {
            block(false, LikeFailure::NotLoggedIn);
        }
        if (const auto& login = FeedHooks::shared().login) {
            login();
        }
        return;
    }
    LogManage::sharedLogManage().addMutiLogKey(ZQLog_Video_Operation, 1,
                                               add ? QStringLiteral("VideoLike") : QStringLiteral("VideoUnlike"));
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([this, block](const RequestResult& result, RequestTag) {
        likeTag_ = NoRequest;
        const int code = codeOf(result);
        if (code == 0) {
            if (block) {
                block(true, LikeFailure::None);
            }
            return;
        }
        FeedHooks::shared().toast(likeFailureKey(code));
        const LikeFailure kind = code == RepeatDeleteLike ? LikeFailure::AlreadyUnliked
                                 : code == RepeatAddLike  ? LikeFailure::AlreadyLiked
                                                          : LikeFailure::Other;
        if (block) {
            block(false, kind);
        }
    });
    likeCallback_ = callback->tieToOwner();
    likeTag_ = VideoOperationManager::sharedVideoOperationManager().videoLikeWithVideoId(add, videoId, callback);
}

void VideoOperationUIHelper::accuseWithVideoId(const QString& videoId, AccuseBlock block)
{
    const auto& hooks = FeedHooks::shared();
    if (!JXUser::isLogin()) {
        if (hooks.login) {
            hooks.login();
        }
        return;
    }
    if (CacheManager::isAccuseVideoWith(videoId)) {
        hooks.successToast(QStringLiteral("Toast_Accuse_Done"));
        return;
    }
    if (!hooks.showActionSheet) {
        return;
    }
    auto sheet = std::make_unique<ui::AlertController>(localizedString(QStringLiteral("Accuse_Title")), QString(),
                                                       ui::AlertStyle::ActionSheet);
    const QStringList reasons = accuseReasons();
    for (int i = 0; i < reasons.size(); ++i) {
        sheet->addAction({reasons[i], ui::AlertActionStyle::Default,
                          [this, videoId, reason = i + 1, block] { sendAccuse(videoId, reason, block); }});
    }
    sheet->addAction({localizedString(QStringLiteral("Common_Cancel")), ui::AlertActionStyle::Cancel, {}});
    hooks.showActionSheet(std::move(sheet));
}

void VideoOperationUIHelper::sendAccuse(const QString& videoId, int reason, AccuseBlock block)
{
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([videoId, block](const RequestResult& result, RequestTag) {
        const int code = codeOf(result);
        if (code == 0) {
            if (!CacheManager::isAccuseVideoWith(videoId)) {
                CacheManager::addAccuseVideoIdWith(videoId);
            }
            FeedHooks::shared().successToast(QStringLiteral("Toast_Accuse_Success"));
        } else {
            FeedHooks::shared().toast(code == ZQError::ConnectionFailed || code == ZQError::TimedOut
                                          ? QStringLiteral("Http_Error_Tip7")
                                          : QStringLiteral("Toast_Error_Retry"));
        }
        if (block) {
            block(code == 0);
        }
    });
    accuseCallbacks_.push_back(callback->tieToOwner());
    VideoOperationManager::sharedVideoOperationManager().videoAccuseWithVideoId(videoId, reason, callback);
}

void VideoOperationUIHelper::shareWith(const std::shared_ptr<VideoModel>& video)
{
    LogManage::sharedLogManage().addMutiLogKey(ZQLog_Video_Share, 1, QStringLiteral("VideoShare"));
    if (const auto& share = FeedHooks::shared().openShare) {
        share(video);
    }
}
