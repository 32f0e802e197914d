#pragma once
/// One row of the phone album: up to four square tiles, each a photo with its pick mark.

#include "platform/runtime/connection.h"
#include "platform/ui/table_view.h"

#include <memory>
#include <vector>

class GridAsset;

namespace ui {
class ImageView;
}

/// A tile; a tap on its top-right quarter asks to pick or unpick, anywhere else to browse.
class GridAssetView final : public ui::View {
public:
    explicit GridAssetView(const ui::Rect& frame);

    void setAsset(std::shared_ptr<GridAsset> asset);
    const std::shared_ptr<GridAsset>& asset() const { return asset_; }
    ui::ImageView& imageView() { return *image_; }
    ui::ImageView& markView() { return *mark_; }

private:
    void tapped(ui::Point at);

    std::shared_ptr<GridAsset> asset_;
    ui::ImageView* image_ = nullptr;
    ui::ImageView* mark_ = nullptr;
    platform::Connection thumbnail_;
};

class GridAssetCell final : public ui::TableViewCell {
public:
    static constexpr const char* Identifier = "GridAssetCellIdentifier";
    static constexpr int PerRow = 4;

    GridAssetCell();

    static double getImageMarginWidthPerRow() { return 4; }
    /// The side of a tile on this screen.
    static double getCustomizedWidth();
    /// Computed from the first table asked and kept for the process.
    static double rowHeight(double tableWidth);

    void setAssets(std::vector<std::shared_ptr<GridAsset>> rowAssets);
    const std::vector<GridAssetView*>& containViews() const { return tiles_; }

private:
    std::vector<std::shared_ptr<GridAsset>> rowAssets_;
    std::vector<GridAssetView*> tiles_;
};
