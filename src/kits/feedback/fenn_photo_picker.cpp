#include "kits/feedback/fenn_photo_picker.h"

#include "kits/feedback/user_app_info_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_item.h"

#include <algorithm>

namespace feedback {

namespace {

constexpr int Columns = 4;
constexpr double Spacing = 2;
const QString CellId = QStringLiteral("photo");

/// One thumbnail, loaded when the cell is made and dropped with it.
class PhotoCell final : public ui::CollectionViewCell {
public:
    PhotoCell() : ui::CollectionViewCell(CellId)
    {
        image_ = add<ui::ImageView>();
        image_->setContentMode(ui::ContentMode::ScaleAspectFill);
        image_->setClipsToBounds(true);
        image_->setAutoresizingMask(ui::FlexibleSize);
        setBackgroundColor(ui::Color::hex(QStringLiteral("#e4e4ea")));
    }
    void show(platform::PhotoLibrary& library, const platform::Asset& asset)
    {
        image_->setFrame(bounds());
        load_ = library.thumbnail(asset, [this](platform::Result<QImage> thumbnail) {
            if (thumbnail) {
                image_->setImage(ui::Image(thumbnail.value(), 2.0));
            }
        });
    }
    void layoutSubviews() override
    {
        ui::CollectionViewCell::layoutSubviews();
        image_->setFrame(bounds());
    }
    void prepareForReuse() override
    {
        load_.disconnect();
        image_->setImage({});
    }

private:
    ui::ImageView* image_ = nullptr;
    platform::Connection load_;
};

} // namespace

FennPhotoPicker::FennPhotoPicker(platform::PhotoLibrary& library) : library_(library) {}

FennPhotoPicker::~FennPhotoPicker() = default;

void FennPhotoPicker::viewDidLoad()
{
    view()->setBackgroundColor(ui::Color::white());
    installTitleLabel(QStringLiteral("相机胶卷"));
    auto cancel = std::make_unique<ui::Button>(ui::Rect(0, 0, 44, 30));
    cancel->setTitle(QStringLiteral("取消"));
    cancel->setTitleColor(appModel().titleControlColor.value_or(ui::Color::white()));
    cancel->setFont(appModel().rightButtonFont);
    cancel->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
        if (onCancel) {
            onCancel();
        }
    });
    navigationItem().setRightItem(std::make_unique<ui::BarButtonItem>(std::move(cancel)));
    navigationItem().setHidesBackButton(true);
    applyBarTheme();

    const ui::Rect bounds = contentView()->bounds();
    auto layout = std::make_unique<ui::FlowLayout>();
    const double side = std::floor((bounds.width() - Spacing * (Columns + 1)) / Columns);
    layout->itemSize = {side, side};
    layout->minimumInteritemSpacing = Spacing;
    layout->minimumLineSpacing = Spacing;
    layout->sectionInset = {Spacing, Spacing, Spacing, Spacing};
    const double height = bounds.height();
    grid_ = contentView()->add<ui::CollectionView>(ui::Rect(0, 0, bounds.width(), height), std::move(layout));
    grid_->setBackgroundColor(ui::Color::white());
    grid_->setDataSource(this);
    grid_->setDelegate(this);
    message_ = contentView()->add<ui::Label>(ui::Rect(20, 120, bounds.width() - 40, 60));
    message_->setAlignment(ui::TextAlignment::Center);
    message_->setNumberOfLines(0);
    message_->setTextColor(ui::Color::hex(QStringLiteral("#646478")));
    message_->setFont(ui::Font::system(16));
    message_->setHidden(true);

    if (library_.authorization() == platform::PhotoAuthorization::Denied ||
        library_.authorization() == platform::PhotoAuthorization::Restricted) {
        showMessage(QStringLiteral("没有访问相册的权限"));
        return;
    }
    groups_ = library_.groups(
        platform::AssetGroupType::SavedPhotos, [this](platform::Result<std::vector<platform::AssetGroup>> groups) {
            if (!groups || groups.value().empty()) {
                showMessage(QStringLiteral("相册里还没有照片"));
                return;
            }
            list_ =
                library_.assets(groups.value().front(), [this](platform::Result<std::vector<platform::Asset>> found) {
                    if (!found || found.value().empty()) {
                        showMessage(QStringLiteral("相册里还没有照片"));
                        return;
                    }
                    assets_ = found.value();
                    std::reverse(assets_.begin(), assets_.end());
                    grid_->reloadData();
                });
        });
}

void FennPhotoPicker::showMessage(const QString& text)
{
    message_->setText(text);
    message_->setHidden(false);
}

int FennPhotoPicker::numberOfItems(ui::CollectionView& view, int section)
{
    (void)view, (void)section;
    return int(assets_.size());
}

std::unique_ptr<ui::CollectionViewCell> FennPhotoPicker::cellForItem(ui::CollectionView& view,
                                                                     const ui::IndexPath& indexPath)
{
    std::unique_ptr<ui::CollectionViewCell> reused = view.dequeueReusableCell(CellId);
    std::unique_ptr<PhotoCell> cell(dynamic_cast<PhotoCell*>(reused.release()));
    if (!cell) {
        cell = std::make_unique<PhotoCell>();
    }
    const auto* layout = static_cast<ui::FlowLayout*>(view.layout());
    cell->setFrame(ui::Rect(0, 0, layout->itemSize.width, layout->itemSize.height));
    cell->show(library_, assets_.at(std::size_t(indexPath.item)));
    return cell;
}

void FennPhotoPicker::didSelectItem(ui::CollectionView& view, const ui::IndexPath& indexPath)
{
    (void)view;
    pick(std::size_t(indexPath.item));
}

void FennPhotoPicker::pick(std::size_t index)
{
    if (picking_ || index >= assets_.size()) {
        return;
    }
    picking_ = true;
    picture_ = library_.fullScreenImage(assets_[index], QSize(MaxPixelSide, MaxPixelSide),
                                        [this](platform::Result<QImage> picture) {
                                            picking_ = false;
                                            if (!picture) {
                                                showMessage(QStringLiteral("这张照片读不出来，换一张试试"));
                                                return;
                                            }
                                            if (onPick) {
                                                onPick(picture.value());
                                            }
                                        });
}

} // namespace feedback
