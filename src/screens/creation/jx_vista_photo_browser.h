#pragma once
/// Full-screen pages of the photos being picked from: swipe, zoom, and pick or unpick the photo shown.

#include "platform/ui/photo_browser.h"
#include "platform/ui/view.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CacheFileMetaModel;
class ImagePickedModel;

namespace ui {
class ActivityIndicator;
class Button;
} // namespace ui

/// The loading indicator of a page: a large white spinner, 40 × 40.
class VistaPhotoIndicator final : public ui::View {
public:
    explicit VistaPhotoIndicator(const ui::Rect& frame = {0, 0, 40, 40});
    void showIndicator();
    void hidenIndicator();
    void updateIndicator() {}

private:
    ui::ActivityIndicator* activityIndicator_ = nullptr;
};

class JXVistaPhotoBrowser final : public ui::PhotoBrowser {
public:
    using Pages = std::vector<std::shared_ptr<ImagePickedModel>>;
    /// Sets the pick mark for the photo shown, from the opener's own list.
    using ConfigureBlock = std::function<void(JXVistaPhotoBrowser&, const ImagePickedModel&)>;

    JXVistaPhotoBrowser(Pages photos, int currentIndex, ConfigureBlock configureBlock);
    ~JXVistaPhotoBrowser() override;

    void setImagePicked(bool picked);
    bool isImagePickedShown() const { return picked_; }
    const Pages& photos() const { return pages_; }
    /// The photo of the current page, or null.
    std::shared_ptr<ImagePickedModel> currentPhoto() const;
    ui::Button* pickButton() const { return pickButton_; }

    bool prefersStatusBarHidden() const override { return false; }

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    static std::vector<Photo> browserPhotos(const Pages& pages, JXVistaPhotoBrowser* self);
    /// Cancels the cloud images still awaited for pages away from `shown` (all of them for a negative one).
    void cancelFarLoads(int shown);
    void buttonAction();
    void configureCurrent();

    Pages pages_;
    ConfigureBlock configureBlock_;
    ui::Button* pickButton_ = nullptr;
    bool picked_ = false;
    std::map<int, std::shared_ptr<CacheFileMetaModel>> cloudLoads_;
};
