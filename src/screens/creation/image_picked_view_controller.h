#pragma once
/// The panel of picked photos at the bottom of the photo picker: one scrolling row under a toolbar, all rows when
/// expanded, delete badges in edit mode; it slides in with the first photo and out with the last.

#include "platform/runtime/connection.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/view_controller.h"

#include <functional>
#include <memory>
#include <vector>

class GuideBubbleView;
class ImagePickedModel;
class VideoModel;

namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

/// The line over the photos: the count and the limit, the expand arrow and the edit button.
class ImagePickedToolBar final : public ui::View {
public:
    static constexpr double Height = 38;

    explicit ImagePickedToolBar(const ui::Rect& frame);

    void setImagePickedCount(unsigned count);
    unsigned imagePickedCount() const { return count_; }
    void setLimit(int limit);
    void setExpanded(bool expanded);
    void setEditing(bool editing);
    std::function<void()> expandedBlock;
    std::function<void()> editingBlock;

    ui::Label& pickedLabel() { return *pickedLabel_; }
    ui::Label& limitLabel() { return *limitLabel_; }
    ui::ImageView& arrow() { return *arrow_; }
    ui::Button& editButton() { return *editButton_; }

    void layoutSubviews() override;

private:
    void updateArrowImage();

    unsigned count_ = 0;
    bool expanded_ = false;
    bool editing_ = false;
    ui::Label* pickedLabel_ = nullptr;
    ui::Label* limitLabel_ = nullptr;
    ui::ImageView* arrow_ = nullptr;
    ui::Button* editButton_ = nullptr;
};

class ImagePickedCell final : public ui::CollectionViewCell {
public:
    static constexpr const char* Identifier = "ImagePickedCell";

    ImagePickedCell();

    void setModel(std::shared_ptr<ImagePickedModel> model);
    const std::shared_ptr<ImagePickedModel>& model() const { return model_; }
    void setEditing(bool editing);
    ui::ImageView& imageView() { return *image_; }
    ui::ImageView& overlayView() { return *badge_; }
    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    void tapped();

    std::shared_ptr<ImagePickedModel> model_;
    bool editing_ = false;
    ui::ImageView* image_ = nullptr;
    ui::ImageView* badge_ = nullptr;
    platform::Connection thumbnail_;
};

/// The strip's layout: five items a row, 4 points apart, inset 4 at the sides.
struct ImagePickedFlowLayout {
    static double itemSide();
    static std::unique_ptr<ui::FlowLayout> make(bool horizontal);
};

class ImagePickedViewController final : public ui::ViewController,
                                        public ui::CollectionViewDataSource,
                                        public ui::CollectionViewDelegate {
public:
    static constexpr int PerRow = 5;
    static constexpr double Spacing = 4;
    static constexpr double BottomMargin = 2;

    explicit ImagePickedViewController(std::shared_ptr<VideoModel> videoModel);
    ~ImagePickedViewController() override;

    /// Follows what the picker decided for a tapped photo: in the video model now and not here, it is put first;
    /// here and no longer in the model, it goes.
    void handlePicked(const std::shared_ptr<ImagePickedModel>& model);
    /// YES while no picked photo is known to be deleted (the name reads the other way round).
    bool hasImageDeleted() const;
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    bool isEditing() const { return editing_; }
    void setEditing(bool editing);
    const std::vector<std::shared_ptr<ImagePickedModel>>& pickedImages() const { return pickedImages_; }
    ImagePickedToolBar& toolBar() { return *toolBar_; }
    ui::CollectionView& collectionView() { return *collection_; }
    ui::View* maskView() const { return mask_; }
    /// Told when the panel's frame changes (the picker follows it).
    std::function<void(const ui::Rect&)> onFrameChange;
    /// The height of the area the panel lives in (the picker's view).
    double hostHeight() const;

    double initialHeight() const;
    double actualHeight() const;
    bool onlyOneRow() const { return pickedImages_.size() < 6; }

    int numberOfItems(ui::CollectionView& view, int section) override;
    std::unique_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view,
                                                        const ui::IndexPath& indexPath) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void registerNotifications();
    void addGestures();
    void browse(const ImagePickedModel& model);
    void rebuild();
    void lookUpPhones();
    void cloudFilesChanged(const QVariantMap& userInfo);
    void moveTo(double top, double duration, std::function<void()> completion = {});
    void applyLayout(bool expanded);
    void addMask();
    void removeMask();
    void showGuideView();
    void reloadItems();
    void animateInsertedItem();
    void setFrameNotifying(const ui::Rect& frame);

    std::shared_ptr<VideoModel> videoModel_;
    std::vector<std::shared_ptr<ImagePickedModel>> pickedImages_;
    ImagePickedToolBar* toolBar_ = nullptr;
    ui::CollectionView* collection_ = nullptr;
    ui::View* mask_ = nullptr; // in the window while shown, else in maskHolder_
    std::unique_ptr<ui::View> maskHolder_;
    bool expanded_ = false;
    bool editing_ = false;
    bool assetsLibraryChanged_ = false;
    std::vector<platform::Connection> observers_;
    std::vector<platform::Connection> lookups_;
    std::unique_ptr<GuideBubbleView> guideBubbleView_;
};
