#pragma once
/// Publishes a produced video with an optional description and tags; the reply ends in success, an illegal word,
/// a video gone, or a failure with retry.

#include "screens/common/base_view_controller.h"

#include "platform/runtime/connection.h"
#include "platform/ui/view.h"

#include <memory>
#include <vector>

class HttpCallBack;
class RequestResult;
class VideoDescriptionView;
class VideoModel;
class VideoTagsView;

namespace ui {
class Button;
class ImageView;
class ScrollView;
} // namespace ui

/// The cover of the video: portrait 103 × 155, landscape 275 × 155.
class VideoThumbnailView final : public ui::View {
public:
    explicit VideoThumbnailView(const VideoModel& video);
    ui::ImageView& imageView() { return *image_; }

private:
    ui::ImageView* image_ = nullptr;
};

class VideoPublishViewController final : public BaseViewController {
public:
    static constexpr int IllegalWord = 4104;
    static constexpr int VideoNotExist = 4101;

    explicit VideoPublishViewController(std::shared_ptr<VideoModel> videoModel);
    ~VideoPublishViewController() override;

    void publishAction();
    void cancelAction();
    /// The outcome of one publish reply.
    void handleReply(const RequestResult& result);

    VideoDescriptionView& descView() { return *descView_; }
    VideoTagsView& tagView() { return *tagView_; }
    ui::Button& publishButton() { return *publishButton_; }
    ui::Button& cancelButton() { return *cancelButton_; }

    bool prefersStatusBarHidden() const override { return true; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void setupTags();
    void successAction();
    void illegalWordAction();
    void otherErrorAction();
    void keyboardWillShow(const QVariantMap& info);
    void keyboardWillHide();

    std::shared_ptr<VideoModel> videoModel_;
    ui::ScrollView* scroll_ = nullptr;
    VideoDescriptionView* descView_ = nullptr;
    VideoTagsView* tagView_ = nullptr;
    ui::Button* publishButton_ = nullptr;
    ui::Button* cancelButton_ = nullptr;
    std::shared_ptr<HttpCallBack> publishCallback_;
    platform::Connection publishTie_;
    platform::Connection tagsQuery_;
    std::vector<platform::Connection> observers_;
};
