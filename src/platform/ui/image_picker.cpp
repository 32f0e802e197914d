#include "platform/ui/image_picker.h"

#include "platform/device/camera.h"
#include "platform/device/photo_library.h"
#include "platform/runtime/log.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/table_view.h"

#include <cmath>

namespace ui {

namespace {

constexpr double Gap = 2;
constexpr double BarHeight = 64;
const char* const CellId = "photo";

Rect screenBounds()
{
    return Screen::main() ? Screen::main()->bounds() : Rect{0, 0, 375, 667};
}

void addCancel(ViewController& screen, ImagePickerController& picker, void (ImagePickerController::*cancel)())
{
    screen.navigationItem().setRightItem(
        std::make_unique<BarButtonItem>(QStringLiteral("取消"), [&picker, cancel] { (picker.*cancel)(); }));
}

/// What the user reads instead of the albums when the library cannot be read.
QString refusalText(const platform::Error& error)
{
    if (error.domain == QLatin1String(platform::kPhotoLibraryErrorDomain)) {
        switch (platform::PhotoLibraryError(error.code)) {
        case platform::PhotoLibraryError::AccessUserDenied:
            return QStringLiteral("请在设置中允许访问照片");
        case platform::PhotoLibraryError::AccessGloballyDenied:
            return QStringLiteral("此设备不允许访问照片");
        default:
            break;
        }
    }
    return QStringLiteral("无法读取照片");
}

std::unique_ptr<Label> noteLabel(const QString& text, double width)
{
    auto note = std::make_unique<Label>(Rect{20, 0, width - 40, 120}, text);
    note->setAlignment(TextAlignment::Center);
    note->setNumberOfLines(0);
    note->setTextColor(Color::hex(QStringLiteral("#646478")));
    return note;
}

/// A grid cell whose thumbnail the library makes off the main thread; a reused cell drops its earlier one.
class ThumbnailCell final : public CollectionViewCell {
public:
    ThumbnailCell() : CollectionViewCell(QString::fromLatin1(CellId))
    {
        image_ = contentView()->add<ImageView>(contentView()->bounds());
        image_->setContentMode(ContentMode::ScaleAspectFill);
        image_->setClipsToBounds(true);
        image_->setAutoresizingMask(FlexibleSize);
        setBackgroundColor(Color::hex(QStringLiteral("#646478")));
    }

    void show(platform::PhotoLibrary& library, const platform::Asset& asset)
    {
        name_ = asset.fileName;
        image_->setImage({});
        const double scale = displayScale();
        load_ = library.thumbnail(asset, [this, scale](platform::Result<QImage> thumbnail) {
            if (thumbnail.ok()) {
                image_->setImage(Image(thumbnail.value(), scale));
            }
        });
    }

    QString text() const override { return name_; }
    void prepareForReuse() override { load_.disconnect(); }

private:
    ImageView* image_ = nullptr;
    QString name_;
    platform::Connection load_;
};

} // namespace

/// The photos of one album, in a grid.
class PickerGrid final : public ViewController, public CollectionViewDataSource, public CollectionViewDelegate {
public:
    PickerGrid(ImagePickerController& picker, const platform::AssetGroup& group) : picker_(picker)
    {
        setTitle(group.name);
        addCancel(*this, picker, &ImagePickerController::cancel);
        load_ = picker.library_->assets(group, [this](platform::Result<std::vector<platform::Asset>> assets) {
            if (!assets.ok()) {
                platform::logWarning("ui", QStringLiteral("photo album: %1").arg(assets.error().message));
                return;
            }
            assets_ = assets.value();
            if (grid_) {
                grid_->reloadData();
            }
        });
    }

    int numberOfItems(CollectionView&, int) override { return int(assets_.size()); }
    std::unique_ptr<CollectionViewCell> cellForItem(CollectionView& view, const IndexPath& p) override
    {
        auto cell = view.dequeueReusableCell(QString::fromLatin1(CellId));
        if (!cell) {
            cell = std::make_unique<ThumbnailCell>();
        }
        cell->setFrame({0, 0, side_, side_});
        static_cast<ThumbnailCell*>(cell.get())->show(*picker_.library_, assets_[p.item]);
        return cell;
    }
    void didSelectItem(CollectionView&, const IndexPath& p) override { picker_.pick(assets_[p.item]); }
    StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::Default; } // on a light bar

protected:
    void loadView() override
    {
        const Rect full = screenBounds();
        side_ = (full.width() - Gap * (ImagePickerController::Columns + 1)) / ImagePickerController::Columns;
        auto layout = std::make_unique<FlowLayout>();
        layout->itemSize = {side_, side_};
        layout->minimumInteritemSpacing = Gap;
        layout->minimumLineSpacing = Gap;
        layout->sectionInset = {Gap, Gap, Gap, Gap};
        auto grid = std::make_unique<CollectionView>(full, std::move(layout));
        grid->setBackgroundColor(Color::white());
        grid->setContentInset({BarHeight, 0, 0, 0});
        grid->setContentOffset({0, -BarHeight});
        grid->setDataSource(this);
        grid->setDelegate(this);
        grid_ = grid.get();
        setView(std::move(grid));
    }

private:
    ImagePickerController& picker_;
    std::vector<platform::Asset> assets_;
    CollectionView* grid_ = nullptr;
    double side_ = 0;
    platform::Connection load_;
};

/// The albums with their photo counts, or why there are none to show.
class PickerAlbumList final : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    PickerAlbumList(ImagePickerController& picker, PickerSource kind) : picker_(picker)
    {
        setTitle(kind == PickerSource::Camera ? QStringLiteral("相机") : QStringLiteral("照片"));
        addCancel(*this, picker, &ImagePickerController::cancel);
        if (kind == PickerSource::Camera && !ImagePickerController::isSourceAvailable(kind)) {
            note_ = QStringLiteral("此设备没有相机");
            return;
        }
        load_ = picker.library_->groups(platform::AssetGroupType::All,
                                        [this](platform::Result<std::vector<platform::AssetGroup>> groups) {
                                            if (groups.ok()) {
                                                groups_ = groups.value();
                                            } else {
                                                note_ = refusalText(groups.error());
                                            }
                                            showState();
                                        });
    }

    int numberOfRows(TableView&, int) override { return int(groups_.size()); }
    std::unique_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& p) override
    {
        auto cell = table.dequeueReusableCell(QStringLiteral("album"));
        if (!cell) {
            cell = std::make_unique<TableViewCell>(CellStyle::Value1, QStringLiteral("album"));
            cell->setAccessory(CellAccessory::DisclosureIndicator);
        }
        const platform::AssetGroup& group = groups_[p.row()];
        cell->textLabel()->setText(group.name);
        cell->detailTextLabel()->setText(QString::number(group.count));
        return cell;
    }
    StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::Default; } // on a light bar
    void didSelectRow(TableView& table, const IndexPath& p) override
    {
        table.deselectRow(p);
        picker_.pushViewController(std::make_unique<PickerGrid>(picker_, groups_[p.row()]), true);
    }

protected:
    void loadView() override
    {
        auto table = std::make_unique<TableView>(screenBounds());
        table->setContentInset({BarHeight, 0, 0, 0});
        table->setContentOffset({0, -BarHeight});
        table->setRowHeight(56);
        table->setDataSource(this);
        table->setDelegate(this);
        table_ = table.get();
        setView(std::move(table));
        showState();
    }

private:
    void showState()
    {
        if (!table_) {
            return;
        }
        if (!note_.isEmpty()) {
            table_->setTableHeaderView(noteLabel(note_, table_->bounds().width()));
        }
        table_->reloadData();
    }

    ImagePickerController& picker_;
    std::vector<platform::AssetGroup> groups_;
    QString note_;
    TableView* table_ = nullptr;
    platform::Connection load_;
};

ImagePickerController::ImagePickerController(std::shared_ptr<platform::PhotoLibrary> library, PickerSource kind)
    : library_(std::move(library))
{
    pushViewController(std::make_unique<PickerAlbumList>(*this, kind), false);
}

bool ImagePickerController::isSourceAvailable(PickerSource kind)
{
    return platform::Camera::shared().isSourceAvailable(
        kind == PickerSource::Camera ? platform::PictureSource::Camera : platform::PictureSource::PhotoLibrary);
}

bool ImagePickerController::handleEscape()
{
    if (viewControllers().size() > 1) {
        return NavigationController::handleEscape();
    }
    cancel();
    return true;
}

void ImagePickerController::cancel()
{
    if (onCancel) {
        onCancel();
    } else {
        dismissViewController(true);
    }
}

void ImagePickerController::pick(const platform::Asset& asset)
{
    // The library decodes it upright at the screen's size off the main thread; the answer comes on the main queue.
    const double scale = displayScale();
    const Rect full = screenBounds();
    const QSize pixels(int(std::lround(full.width() * scale)), int(std::lround(full.height() * scale)));
    picking_ =
        library_->fullScreenImage(asset, pixels, [this, scale, path = asset.path](platform::Result<QImage> photo) {
            if (!photo.ok()) {
                platform::logWarning("ui", QStringLiteral("picked photo: %1").arg(photo.error().message));
                return;
            }
            if (onPick) {
                onPick(Image(photo.value(), scale), path);
            }
        });
}

} // namespace ui
