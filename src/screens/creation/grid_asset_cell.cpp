#include "screens/creation/grid_asset_cell.h"

#include "screens/creation/creation_log.h"
#include "screens/creation/thumbnail_memory_cache.h"

#include "core/creation/creation_notifications.h"
#include "core/creation/image_picked_model.h"
#include "screens/common/zq_styles.h"

#include "platform/runtime/notification_center.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"

#include <optional>

GridAssetView::GridAssetView(const ui::Rect& frame) : View(frame)
{
    setBackgroundColor(ui::Color::clear());
    auto image = std::make_unique<ui::ImageView>(bounds());
    image->setContentMode(ui::ContentMode::ScaleAspectFill);
    image->setClipsToBounds(true);
    image->setBackgroundColor(ui::Color::hex(QStringLiteral("#2b2b38")));
    image_ = addSubview(std::move(image));

    const ui::Image empty = ui::Image::named(QStringLiteral("Overlay_Empty"));
    auto mark = std::make_unique<ui::ImageView>(
        ui::Rect(frame.width() - empty.size().width - 3, 3, empty.size().width, empty.size().height));
    mark->setImage(empty);
    mark->setUserInteractionEnabled(false);
    mark_ = addSubview(std::move(mark));

    addGestureRecognizer(
        std::make_unique<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& tap) { tapped(tap.location(this)); }));
}

void GridAssetView::setAsset(std::shared_ptr<GridAsset> asset)
{
    asset_ = std::move(asset);
    thumbnail_ = {};
    mark_->setImage(
        ui::Image::named(asset_ && asset_->isSelected() ? QStringLiteral("Overlay") : QStringLiteral("Overlay_Empty")));
    const std::optional<QString> key = asset_ ? asset_->url() : std::nullopt;
    if (!key) {
        image_->setImage({});
        return;
    }
    if (auto cached = ThumbnailMemoryCache::shared().find(*key)) {
        image_->setImage(*cached);
        return;
    }
    image_->setImage({});
    // Decoded off the main thread; a tile that shows another photo meanwhile has dropped this answer.
    thumbnail_ = asset_->thumbnaillWithCompletion([this, key = *key](const ui::Image& image) {
        ThumbnailMemoryCache::shared().insert(key, image);
        image_->setImage(image);
    });
}

void GridAssetView::tapped(ui::Point at)
{
    if (!asset_) {
        return;
    }
    const auto model = ImagePickedModel::initWithAsset(asset_);
    const bool corner = at.x >= bounds().width() / 2 && at.y <= bounds().height() / 2;
    if (corner) {
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQImagePickedNotification),
                                                           QVariant::fromValue(model));
        return;
    }
    creationlog::countWhenLoggedIn(QStringLiteral("ImagePickerBrowse"));
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQImageBrowseNotification),
                                                       QVariant::fromValue(model));
}

GridAssetCell::GridAssetCell() : TableViewCell(ui::CellStyle::Default, QString::fromLatin1(Identifier))
{
    setSelectionStyle(ui::CellSelectionStyle::None);
    setBackgroundColor(ui::Color::clear());
    contentView()->setBackgroundColor(ui::Color::clear());
}

double GridAssetCell::getCustomizedWidth()
{
    return (ZQStyles::screenWidth() - 5 * getImageMarginWidthPerRow()) / PerRow;
}

double GridAssetCell::rowHeight(double tableWidth)
{
    static const double height = (tableWidth - 10) / 4 + 2;
    return height;
}

void GridAssetCell::setAssets(std::vector<std::shared_ptr<GridAsset>> rowAssets)
{
    for (auto* tile : tiles_) {
        (void)tile->removeFromSuperview();
    }
    tiles_.clear();
    rowAssets_ = std::move(rowAssets);
    const double side = getCustomizedWidth();
    double x = getImageMarginWidthPerRow();
    for (const auto& asset : rowAssets_) {
        auto tile = std::make_unique<GridAssetView>(ui::Rect(x, 0, side, side));
        tile->setAsset(asset);
        x = tile->frame().maxX() + getImageMarginWidthPerRow();
        tiles_.push_back(contentView()->addSubview(std::move(tile)));
    }
}
