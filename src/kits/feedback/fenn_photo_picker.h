#pragma once
/// The photo-library picker of the compose screen: the saved photos as a grid of thumbnails, newest first;
/// a tap hands back the upright picture.

#include "kits/feedback/fenn_base_view_controller.h"
#include "platform/device/photo_library.h"
#include "platform/ui/collection_view.h"

#include <QImage>
#include <functional>
#include <vector>

namespace ui {
class Label;
}

namespace feedback {

class FennPhotoPicker final : public FennBaseViewController,
                              public ui::CollectionViewDataSource,
                              public ui::CollectionViewDelegate {
public:
    /// The longest side a picked picture is decoded at.
    static constexpr int MaxPixelSide = 2048;

    explicit FennPhotoPicker(platform::PhotoLibrary& library);
    ~FennPhotoPicker() override;

    std::function<void(const QImage& picture)> onPick;
    std::function<void()> onCancel;

    int numberOfItems(ui::CollectionView& view, int section) override;
    std::unique_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view,
                                                        const ui::IndexPath& indexPath) override;
    void didSelectItem(ui::CollectionView& view, const ui::IndexPath& indexPath) override;

    const std::vector<platform::Asset>& assets() const { return assets_; }
    /// Picks the asset as a tap would.
    void pick(std::size_t index);

protected:
    void viewDidLoad() override;

private:
    void showMessage(const QString& text);

    platform::PhotoLibrary& library_;
    std::vector<platform::Asset> assets_;
    ui::CollectionView* grid_ = nullptr;
    ui::Label* message_ = nullptr;
    platform::Connection groups_;
    platform::Connection list_;
    platform::Connection picture_;
    bool picking_ = false;
};

} // namespace feedback
