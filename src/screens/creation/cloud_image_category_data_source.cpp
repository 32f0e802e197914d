#include "screens/creation/cloud_image_category_data_source.h"

#include "core/creation/creation_notifications.h"
#include "core/creation/image_picked_model.h"
#include "core/data/image_file_model.h"
#include "core/transfer/jx_image_manager.h"
#include "screens/common/view_additions.h"
#include "screens/common/zq_styles.h"

#include "platform/runtime/notification_center.h"
#include "platform/ui/gesture_recognizer.h"

#include <algorithm>
#include <utility>

namespace {

constexpr double DateColumnWidth = 70;
constexpr double HeaderHeight = 60;
constexpr double ClosingRowHeight = 5;
constexpr double Gap = 4;
constexpr int PerRow = 3;
constexpr int OverlayTag = 1000;
const char* const BottomCell = "CellTimelineBottomCell";
const char* const TopCell = "CellTimelineTopCell";
const char* const LineCell = "CloudTimeLineCell";
const char* const ImageCell = "CloudTimelineImageCell";
const ui::Color LineColor = ui::Color::hex(QStringLiteral("#434359"));

} // namespace

JXCloudImageView::JXCloudImageView(const ui::Rect& frame) : ImageView(frame)
{
    setBackgroundColor(ui::Color::hex(QStringLiteral("#2b2b38")));
    setContentMode(ui::ContentMode::ScaleAspectFill);
    setClipsToBounds(true);
    overlay_ = add<ui::ImageView>(ui::Rect(0, 0, frame.width(), frame.height()));
    overlay_->setImage(ui::Image::named(QStringLiteral("Overlay_Empty")));
    overlay_->setTag(OverlayTag);
    overlay_->setUserInteractionEnabled(false);
}

JXCloudTableViewCell::JXCloudTableViewCell(const QString& identifier)
    : TableViewCell(ui::CellStyle::Default, identifier)
{}

CloudImageCategoryDataSource::CloudImageCategoryDataSource(ModelType type)
    : type_(type), rowHeight_(thumbnailSide() + Gap),
      placeholder_(ui::Image::named(QStringLiteral("file_image_big.png")))
{
    fileList.reserve(10);
}

CloudImageCategoryDataSource::~CloudImageCategoryDataSource()
{
    cancelAllImageRequest();
}

double CloudImageCategoryDataSource::thumbnailSide()
{
    return (ZQStyles::screenWidth() - DateColumnWidth - 16) / PerRow;
}

int CloudImageCategoryDataSource::numberOfSections(ui::TableView&)
{
    return int(fileList.size());
}

int CloudImageCategoryDataSource::rowsIn(int section) const
{
    if (section < 0 || section >= int(fileList.size())) {
        return 0;
    }
    const int count = int(fileList[std::size_t(section)].size());
    return (count + PerRow - 1) / PerRow + 1;
}

int CloudImageCategoryDataSource::numberOfRows(ui::TableView&, int section)
{
    return rowsIn(section);
}

double CloudImageCategoryDataSource::heightForRowAtIndexPath(const ui::IndexPath& indexPath) const
{
    if (indexPath.row() == rowsIn(indexPath.section) - 1) {
        return ClosingRowHeight;
    }
    if (type_ == DateColumn && indexPath.row() == 0) {
        return rowHeight_ - HeaderHeight;
    }
    return rowHeight_;
}

std::unique_ptr<ui::TableViewCell> CloudImageCategoryDataSource::cellForRow(ui::TableView& table,
                                                                            const ui::IndexPath& indexPath)
{
    auto plainCell = [&](const char* identifier, double lineHeight, bool lineShown) {
        std::unique_ptr<ui::TableViewCell> cell = table.dequeueReusableCell(QString::fromLatin1(identifier));
        if (!cell) {
            cell = std::make_unique<ui::TableViewCell>(ui::CellStyle::Default, QString::fromLatin1(identifier));
            cell->setSelectionStyle(ui::CellSelectionStyle::None);
            cell->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
            auto* line = cell->contentView()->add<ui::View>(ui::Rect(58, 0, 1, lineHeight));
            line->setTag(OverlayTag);
            line->setBackgroundColor(LineColor);
        }
        if (auto* line = cell->contentView()->viewWithTag(OverlayTag)) {
            line->setFrame({58, 0, 1, lineHeight});
            line->setHidden(!lineShown);
        }
        return cell;
    };
    if (indexPath.row() == rowsIn(indexPath.section) - 1) {
        return plainCell(BottomCell, ClosingRowHeight, type_ == DateColumn);
    }
    if (type_ == DateColumn) {
        return plainCell(indexPath.row() == 0 ? TopCell : LineCell, heightForRowAtIndexPath(indexPath), true);
    }

    std::unique_ptr<ui::TableViewCell> reused = table.dequeueReusableCell(QString::fromLatin1(ImageCell));
    std::unique_ptr<JXCloudTableViewCell> cell(static_cast<JXCloudTableViewCell*>(reused.release()));
    if (!cell) {
        cell = std::make_unique<JXCloudTableViewCell>(QString::fromLatin1(ImageCell));
        cell->setSelectionStyle(ui::CellSelectionStyle::None);
        cell->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
        const double side = thumbnailSide();
        for (int i = 0; i < PerRow; ++i) {
            auto* view = cell->contentView()->add<JXCloudImageView>(ui::Rect(i * (side + Gap), Gap, side, side));
            view->setTag(i + 1);
            view->setUserInteractionEnabled(true);
            ui::Weak<JXCloudImageView> weak(view);
            view->addGestureRecognizer(
                std::make_unique<ui::TapGestureRecognizer>([this, weak](ui::GestureRecognizer& tap) {
                    if (auto* tapped = weak.get()) {
                        handleTap(*tapped, tap.location(tapped));
                    }
                }));
            cell->containsView.push_back(view);
        }
    } else {
        for (auto* view : cell->containsView) {
            forget(view->fileID);
        }
    }
    auto* scrolling = delegate.get();
    loadCellImage(*cell, indexPath, !(scrolling && scrolling->cloudImageTableViewIsScrolling()));
    return cell;
}

void CloudImageCategoryDataSource::forget(quint64 fid)
{
    // The entry goes before the cancel: a cancelled request answers at once, and its answer forgets it too.
    if (auto it = imageRequests_.find(fid); it != imageRequests_.end()) {
        const unsigned long long key = it->second;
        imageRequests_.erase(it);
        JXImageManager::sharedInstance().cancelDownloaderOperation(key);
    }
}

void CloudImageCategoryDataSource::loadCellImage(JXCloudTableViewCell& cell, const ui::IndexPath& indexPath,
                                                 bool isReload)
{
    if (indexPath.section < 0 || indexPath.section >= int(fileList.size())) {
        return;
    }
    const ImageFileSection& section = fileList[std::size_t(indexPath.section)];
    const ui::Image overlay = ui::Image::named(QStringLiteral("Overlay"));
    for (int i = 0; i < int(cell.containsView.size()); ++i) {
        JXCloudImageView* view = cell.containsView[std::size_t(i)];
        const std::size_t index = std::size_t(indexPath.row() * PerRow + i);
        const std::shared_ptr<ImageFileModel> photo = index < section.size() ? section[index] : nullptr;
        const double side = view->bounds().width();
        view->overlay().setFrame({side - overlay.size().width - 3, 3, overlay.size().width, overlay.size().height});
        if (cellConfigureBlock) {
            cellConfigureBlock(*view, photo);
        }
        view->overlay().setImage(
            ui::Image::named(view->selected ? QStringLiteral("Overlay") : QStringLiteral("Overlay_Empty")));
        if (!photo) {
            view->setHidden(true);
            view->needReloadImage = false;
            continue;
        }
        view->setHidden(false);
        view->fileID = photo->fid;
        if (!isReload && !JXImageManager::imageExistsForCacheFileMeta(*photo)) {
            view->setImage(placeholder_);
            view->needReloadImage = true;
            continue;
        }
        forget(photo->fid);
        const quint64 fid = photo->fid;
        ui::Weak<JXCloudImageView> weak(view);
        std::weak_ptr<int> life = life_;
        const bool onDisk = JXImageManager::sharedInstance().asynchronouslyRetrieveThumbnailForCacheFileMeta(
            photo,
            [this, life, weak, fid](const ui::Image& image, const std::optional<platform::Error>&) {
                // A cancelled fetch still answers, possibly after the tab has gone.
                if (!life.lock()) {
                    return;
                }
                imageRequests_.erase(fid);
                auto* shown = weak.get();
                if (shown && shown->fileID == fid) {
                    shown->needReloadImage = false;
                    if (!image.isNull()) {
                        shown->setImage(image);
                    }
                }
            },
            [this, fid](unsigned long long key) { imageRequests_[fid] = key; });
        if (!onDisk) {
            view->setImage(placeholder_);
            view->needReloadImage = true;
        }
    }
}

void CloudImageCategoryDataSource::reloadLoadCellImage(ui::TableView& table)
{
    for (const ui::IndexPath& indexPath : table.indexPathsForVisibleRows()) {
        if (auto* cell = dynamic_cast<JXCloudTableViewCell*>(table.cellForRow(indexPath))) {
            loadCellImage(*cell, indexPath, true);
        }
    }
}

void CloudImageCategoryDataSource::cancelInVisibleRequest(const std::vector<ui::TableViewCell*>& cells)
{
    std::vector<quint64> kept;
    for (auto* cell : cells) {
        if (auto* grid = dynamic_cast<JXCloudTableViewCell*>(cell)) {
            for (auto* view : grid->containsView) {
                if (view->needReloadImage) {
                    kept.push_back(view->fileID);
                }
            }
        }
    }
    std::vector<quint64> cancelled;
    for (const auto& [fid, key] : imageRequests_) {
        if (std::find(kept.begin(), kept.end(), fid) == kept.end()) {
            cancelled.push_back(fid);
        }
    }
    for (const quint64 fid : cancelled) {
        forget(fid);
    }
}

void CloudImageCategoryDataSource::cancelAllImageRequest()
{
    const auto requests = std::exchange(imageRequests_, {});
    for (const auto& [fid, key] : requests) {
        JXImageManager::sharedInstance().cancelDownloaderOperation(key);
    }
}

void CloudImageCategoryDataSource::handleTap(JXCloudImageView& view, ui::Point at)
{
    auto* table = firstSuperViewMatchingClass<ui::TableView>(&view);
    auto* cell = firstSuperViewMatchingClass<JXCloudTableViewCell>(&view);
    if (!table || !cell) {
        return;
    }
    const auto indexPath = table->indexPathForCell(cell);
    if (!indexPath || indexPath->section >= int(fileList.size())) {
        return;
    }
    const ImageFileSection& section = fileList[std::size_t(indexPath->section)];
    const int index = indexPath->row() * PerRow + view.tag() - 1;
    if (index < 0 || index >= int(section.size())) {
        return;
    }
    const auto photo = section[std::size_t(index)];
    const double w = view.bounds().width();
    const double h = view.bounds().height();
    if (at.x >= w / 2 && at.x <= w && at.y >= 0 && at.y <= h / 2) {
        if (view.showsImage()) {
            platform::NotificationCenter::defaultCenter().post(
                QString::fromLatin1(ZQImagePickedNotification),
                QVariant::fromValue(ImagePickedModel::initWithCacheFileMetaModel(photo)));
        }
        return;
    }
    if (auto* target = delegate.get()) {
        target->cloudImageCategoryDataSourceSelectedModel(*this, photo);
    }
}
