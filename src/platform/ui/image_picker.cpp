#include "platform/ui/image_picker.h"

#include "platform/runtime/dispatch.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/table_view.h"

#include <QFileInfo>

namespace ui {

namespace {

constexpr double Gap = 2;
const char* const CellId = "photo";

void addCancel(ViewController& screen, ImagePickerController& picker, void (ImagePickerController::*cancel)())
{
    screen.navigationItem().setRightItem(
        std::make_unique<BarButtonItem>(QStringLiteral("取消"), [&picker, cancel] { (picker.*cancel)(); }));
}

/// A grid cell that decodes its thumbnail off the main thread and drops it when reused.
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

    void show(const QString& path, double side)
    {
        path_ = path;
        image_->setImage({});
        auto link = std::make_shared<platform::detail::Link>();
        load_ = platform::Connection(link);
        const double scale = displayScale();
        platform::globalQueue().async([link, path, side, scale, this] {
            if (!link->alive()) {
                return;
            }
            const Image thumbnail = Image::fromFile(path, scale, side);
            platform::mainQueue().async(
                [link, thumbnail, this] { link->invoke([&] { image_->setImage(thumbnail); }); });
        });
    }

    QString text() const override { return QFileInfo(path_).fileName(); }
    void prepareForReuse() override { load_.disconnect(); }

private:
    ImageView* image_ = nullptr;
    QString path_;
    platform::Connection load_;
};

} // namespace

/// The photos of one album, in a grid.
class PickerGrid final : public ViewController, public CollectionViewDataSource, public CollectionViewDelegate {
public:
    PickerGrid(ImagePickerController& picker, QString album) : picker_(picker), album_(std::move(album))
    {
        setTitle(album_);
        photos_ = picker.source_->photos(album_);
        addCancel(*this, picker, &ImagePickerController::cancel);
    }

    int numberOfItems(CollectionView&, int) override { return int(photos_.size()); }
    std::unique_ptr<CollectionViewCell> cellForItem(CollectionView& view, const IndexPath& p) override
    {
        auto cell = view.dequeueReusableCell(QString::fromLatin1(CellId));
        if (!cell) {
            cell = std::make_unique<ThumbnailCell>();
        }
        cell->setFrame({0, 0, side_, side_});
        static_cast<ThumbnailCell*>(cell.get())->show(photos_[p.item], side_);
        return cell;
    }
    void didSelectItem(CollectionView&, const IndexPath& p) override { picker_.pick(photos_[p.item]); }
    StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::Default; } // on a light bar

protected:
    void loadView() override
    {
        const Rect full = Screen::main() ? Screen::main()->bounds() : Rect{0, 0, 375, 667};
        side_ = (full.width() - Gap * (ImagePickerController::Columns + 1)) / ImagePickerController::Columns;
        auto layout = std::make_unique<FlowLayout>();
        layout->itemSize = {side_, side_};
        layout->minimumInteritemSpacing = Gap;
        layout->minimumLineSpacing = Gap;
        layout->sectionInset = {Gap, Gap, Gap, Gap};
        auto grid = std::make_unique<CollectionView>(full, std::move(layout));
        grid->setBackgroundColor(Color::white());
        grid->setContentInset({64, 0, 0, 0});
        grid->setContentOffset({0, -64});
        grid->setDataSource(this);
        grid->setDelegate(this);
        setView(std::move(grid));
    }

private:
    ImagePickerController& picker_;
    QString album_;
    QStringList photos_;
    double side_ = 0;
};

/// The albums, with their photo counts.
class PickerAlbumList final : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit PickerAlbumList(ImagePickerController& picker) : picker_(picker)
    {
        setTitle(QStringLiteral("照片"));
        albums_ = picker.source_->albums();
        addCancel(*this, picker, &ImagePickerController::cancel);
    }

    int numberOfRows(TableView&, int) override { return picker_.source_->isAuthorized() ? int(albums_.size()) : 0; }
    std::unique_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& p) override
    {
        auto cell = table.dequeueReusableCell(QStringLiteral("album"));
        if (!cell) {
            cell = std::make_unique<TableViewCell>(CellStyle::Value1, QStringLiteral("album"));
            cell->setAccessory(CellAccessory::DisclosureIndicator);
        }
        cell->textLabel()->setText(albums_[p.row()]);
        cell->detailTextLabel()->setText(QString::number(picker_.source_->photos(albums_[p.row()]).size()));
        return cell;
    }
    StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::Default; } // on a light bar
    void didSelectRow(TableView& table, const IndexPath& p) override
    {
        table.deselectRow(p);
        picker_.pushViewController(std::make_unique<PickerGrid>(picker_, albums_[p.row()]), true);
    }

protected:
    void loadView() override
    {
        const Rect full = Screen::main() ? Screen::main()->bounds() : Rect{0, 0, 375, 667};
        auto table = std::make_unique<TableView>(full);
        table->setContentInset({64, 0, 0, 0});
        table->setContentOffset({0, -64});
        table->setRowHeight(56);
        table->setDataSource(this);
        table->setDelegate(this);
        if (!picker_.source_->isAuthorized()) {
            auto note =
                std::make_unique<Label>(Rect{20, 0, full.width() - 40, 120}, QStringLiteral("请在设置中允许访问照片"));
            note->setAlignment(TextAlignment::Center);
            note->setNumberOfLines(0);
            note->setTextColor(Color::hex(QStringLiteral("#646478")));
            table->setTableHeaderView(std::move(note));
        }
        setView(std::move(table));
    }

private:
    ImagePickerController& picker_;
    QStringList albums_;
};

ImagePickerController::ImagePickerController(std::shared_ptr<PhotoSource> source, PickerSource kind)
    : source_(std::move(source))
{
    (void)kind; // the desktop has no camera of its own: the camera source is never available (isSourceAvailable)
    pushViewController(std::make_unique<PickerAlbumList>(*this), false);
}

bool ImagePickerController::isSourceAvailable(const PhotoSource& source, PickerSource kind)
{
    return kind == PickerSource::Camera ? source.hasCamera() : true;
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

void ImagePickerController::pick(const QString& path)
{
    // Decoded off the main thread, with its orientation applied; the answer comes on the main thread.
    Weak<ViewController> self(this);
    const double scale = displayScale();
    platform::globalQueue().async([self, path, scale] {
        const Image photo = Image::fromFile(path, scale);
        platform::mainQueue().async([self, photo, path] {
            if (auto* picker = static_cast<ImagePickerController*>(self.get()); picker && picker->onPick) {
                picker->onPick(photo, path);
            }
        });
    });
}

} // namespace ui
