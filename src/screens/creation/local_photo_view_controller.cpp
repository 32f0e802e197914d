#include "screens/creation/local_photo_view_controller.h"

#include "screens/creation/creation_empty_view.h"
#include "screens/creation/grid_asset_cell.h"
#include "screens/creation/jx_vista_photo_browser.h"
#include "screens/creation/local_photo_sort.h"

#include "core/creation/creation_notifications.h"
#include "core/creation/image_picked_model.h"
#include "core/creation/video_model_additions.h"
#include "core/transfer/assets_library_manage.h"
#include "core/util/date_helper.h"
#include "core/util/localized_string.h"

#include "platform/device/application.h"
#include "platform/device/photo_library.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

#include <algorithm>

namespace {

using Assets = std::vector<std::shared_ptr<GridAsset>>;

std::optional<QDateTime> libraryDate(const GridAsset& photo)
{
    if (photo.asset() && photo.asset()->date.isValid()) {
        return photo.asset()->date;
    }
    return photo.assetDate();
}

} // namespace

LocalPhotoDataSource::LocalPhotoDataSource(GridAssetGroups groups, ConfigureBlock configure)
    : groups_(std::move(groups)), configure_(std::move(configure))
{}

Assets LocalPhotoDataSource::assetsAllImageIndexPath(const ui::IndexPath& indexPath) const
{
    if (indexPath.section < 0 || indexPath.section >= int(groups_.size())) {
        return {};
    }
    const auto& group = groups_[std::size_t(indexPath.section)];
    const std::size_t from = std::size_t(indexPath.row()) * GridAssetCell::PerRow;
    if (from >= group.size()) {
        return {};
    }
    const std::size_t to = std::min(group.size(), from + GridAssetCell::PerRow);
    return Assets(group.begin() + long(from), group.begin() + long(to));
}

bool LocalPhotoDataSource::isTodayOrYesterday(const QDateTime& date)
{
    const Date now = std::chrono::time_point_cast<Date::duration>(platform::clock().wallNow());
    const Date day = toDate(date);
    return LocalPhotoSort::sameDay(day, now) ||
           LocalPhotoSort::sameDay(day, now - std::chrono::duration<double>(86400));
}

QString LocalPhotoDataSource::titleForGroup(const Assets& group)
{
    if (group.empty()) {
        return {};
    }
    const auto newest = libraryDate(*group.front());
    const auto oldest = libraryDate(*group.back());
    if (!newest) {
        return {};
    }
    if (isTodayOrYesterday(*newest) || group.size() == 1 || !oldest) {
        return stringWithRelativeDateFormatDayOnly(toDate(*newest));
    }
    if (dayFCompare(toDate(*oldest), toDate(*newest)) != 0) {
        return stringWithRelativeDateFormatDayOnly(toDate(*oldest)) + QStringLiteral(" - ") +
               stringWithRelativeDateFormatDayOnly(toDate(*newest));
    }
    return stringWithRelativeDateFormatDayOnly(toDate(*oldest));
}

int LocalPhotoDataSource::numberOfSections(ui::TableView&)
{
    return int(groups_.size());
}

int LocalPhotoDataSource::numberOfRows(ui::TableView&, int section)
{
    if (section < 0 || section >= int(groups_.size())) {
        return 0;
    }
    const int count = int(groups_[std::size_t(section)].size());
    return (count + GridAssetCell::PerRow - 1) / GridAssetCell::PerRow;
}

std::unique_ptr<ui::TableViewCell> LocalPhotoDataSource::cellForRow(ui::TableView& table,
                                                                    const ui::IndexPath& indexPath)
{
    std::unique_ptr<ui::TableViewCell> cell = table.dequeueReusableCell(QString::fromLatin1(GridAssetCell::Identifier));
    if (!cell) {
        cell = std::make_unique<GridAssetCell>();
    }
    if (configure_) {
        configure_(static_cast<GridAssetCell&>(*cell), assetsAllImageIndexPath(indexPath));
    }
    return cell;
}

double LocalPhotoDataSource::heightForRow(ui::TableView& table, const ui::IndexPath&)
{
    return GridAssetCell::rowHeight(table.bounds().width());
}

double LocalPhotoDataSource::heightForHeader(ui::TableView&, int section)
{
    const bool filled = section >= 0 && section < int(groups_.size()) && !groups_[std::size_t(section)].empty();
    return filled ? LocalPhotoViewController::HeaderHeight : 0;
}

std::unique_ptr<ui::View> LocalPhotoDataSource::viewForHeader(ui::TableView& table, int section)
{
    if (section < 0 || section >= int(groups_.size())) {
        return nullptr;
    }
    const double width = table.bounds().width();
    auto header = std::make_unique<ui::View>(ui::Rect(0, 0, width, LocalPhotoViewController::HeaderHeight));
    header->setBackgroundColor(ui::Color::hex(QStringLiteral("#21212d")).withAlpha(0.85));
    auto* label = header->add<ui::Label>(ui::Rect(4, 0, width - 4, LocalPhotoViewController::HeaderHeight));
    label->setTextColor(ui::Color::white());
    label->setFont(ui::Font::system(12));
    label->setBackgroundColor(ui::Color::clear());
    label->setText(titleForGroup(groups_[std::size_t(section)]));
    return header;
}

LocalPhotoViewController::LocalPhotoViewController(std::shared_ptr<VideoModel> videoModel)
    : videoModel_(std::move(videoModel))
{
    observers_.push_back(videoModel_->observeImages([this](const ImagesChange& change) {
        if (change.key == QStringLiteral("localImagesArray") && tableView_) {
            tableView_->reloadData();
        }
    }));
}

LocalPhotoViewController::~LocalPhotoViewController()
{
    observers_.clear();
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void LocalPhotoViewController::loadView()
{
    auto root = std::make_unique<ui::View>(ui::Rect(0, 0, 375, 600));
    root->setBackgroundColor(ui::Color::clear());
    setView(std::move(root));
}

void LocalPhotoViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::clear());
    registerNotifications();

    dataSource_ =
        std::make_unique<LocalPhotoDataSource>(GridAssetGroups{}, [this](GridAssetCell& cell, const Assets& rowAssets) {
            for (const auto& asset : rowAssets) {
                const auto url = asset->url();
                asset->setSelected(url && videoModel_->localImagesArray().contains(*url));
            }
            cell.setAssets(rowAssets);
        });
    auto table = std::make_unique<ui::TableView>(view()->bounds(), ui::TableStyle::Plain);
    table->setAutoresizingMask(ui::FlexibleSize);
    table->setBackgroundColor(ui::Color::clear());
    table->setSeparatorStyle(ui::SeparatorStyle::None);
    table->setAllowsSelection(false);
    table->setScrollsToTop(false);
    table->setDataSource(dataSource_.get());
    table->setDelegate(dataSource_.get());
    tableView_ = view()->addSubview(std::move(table));
    setupData();
}

void LocalPhotoViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    tableView_->setScrollsToTop(true);
}

void LocalPhotoViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    tableView_->setScrollsToTop(false);
}

void LocalPhotoViewController::registerNotifications()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(
        center.addObserver(QString::fromLatin1(ZQImageBrowseNotification), [this](const platform::Notification& note) {
            if (auto model = note.object.value<ImagePickedPointer>()) {
                browse(*model);
            }
        }));
    observers_.push_back(center.addObserver(QString::fromLatin1(platform::kPhotoLibraryChangedNotification),
                                            [this](const platform::Notification&) { libraryChanged(); }));
    observers_.push_back(center.addObserver(QString::fromLatin1(platform::kApplicationWillEnterForegroundNotification),
                                            [this](const platform::Notification&) { willEnterForeground(); }));
}

void LocalPhotoViewController::setupData()
{
    // The background work touches this screen only through the link, on the main queue, so a screen that goes
    // meanwhile is never reached.
    auto link = loads_;
    const int load = ++loadsStarted_;
    const bool intoEmpty = groups_.empty();
    platform::globalQueue().async([this, link, load, intoEmpty] {
        if (link->alive()) {
            loadAllPhotos(link, load, intoEmpty);
        }
    });
}

void LocalPhotoViewController::loadAllPhotos(const std::shared_ptr<platform::detail::Link>& link, int load,
                                             bool intoEmpty)
{
    auto& library = ALAssetsLibraryManage::sharedALAssetsLibraryManage().alAssetsLibray();
    // The camera roll is every picture of the library, listed newest first.
    const auto listed = library.listPictures(FirstPhotos, [&](const platform::PhotoListing& listing) {
        if (!listing.complete && !listing.reading && listing.assets.empty()) {
            return; // the index knew nothing yet
        }
        if (!listing.complete && !intoEmpty) {
            // A reload keeps the photos shown, and so the place scrolled to, until the whole list replaces them.
            platform::mainQueue().async([link, this, load, reading = listing.reading] {
                link->invoke([&] { showReadingOnly(load, reading); });
            });
            return;
        }
        Assets photos;
        photos.reserve(listing.assets.size());
        for (const auto& asset : listing.assets) {
            photos.push_back(GridAsset::initWithAsset(asset));
        }
        LocalPhotoSort::sortNewestFirst(photos);
        GridAssetGroups sorted = LocalPhotoSort::resortAssetWithPhotos(photos);
        platform::mainQueue().async([link, this, load, complete = listing.complete, reading = listing.reading,
                                     sorted = std::move(sorted)]() mutable {
            link->invoke([&] { updateSourceWithPhotos(std::move(sorted), load, complete, reading); });
        });
    });
    if (!listed.ok()) {
        platform::mainQueue().async([link, this] { link->invoke([&] { showNoAuthorization(); }); });
    }
}

void LocalPhotoViewController::updateSourceWithPhotos(GridAssetGroups groups, int load, bool complete, bool reading)
{
    if (load < loadsStarted_) {
        return; // a later load is under way, and its steps are newer
    }
    showReading(reading);
    // Both lists change here, on the main thread, so a browse request never sees one without the other.
    groups_ = std::move(groups);
    photos_.clear();
    for (const auto& group : groups_) {
        for (const auto& asset : group) {
            photos_.push_back(ImagePickedModel::initWithAsset(asset));
        }
    }
    if (!groups_.empty()) {
        if (noDataView_) {
            (void)noDataView_->removeFromSuperview();
            noDataView_ = nullptr;
        }
        dataSource_->setAssets(groups_);
        tableView_->reloadData();
    } else if (complete) {
        view()->bringSubviewToFront(noDataView());
    }
    if (complete) {
        assetsLibraryChanged_ = false;
        assetsLibraryLoading_ = false;
    }
    if (onLoaded) {
        onLoaded(complete);
    }
}

void LocalPhotoViewController::showReadingOnly(int load, bool reading)
{
    if (load == loadsStarted_) {
        showReading(reading);
    }
}

void LocalPhotoViewController::showReading(bool reading)
{
    if (!reading) {
        if (readingIndicator_) {
            readingIndicator_->stopAnimating();
        }
        return;
    }
    if (!readingIndicator_) {
        auto indicator = std::make_unique<ui::ActivityIndicator>(ui::SpinnerStyle::WhiteLarge);
        const ui::Rect area = view()->bounds();
        indicator->setCenter(area.center());
        indicator->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin |
                                       ui::FlexibleBottomMargin);
        readingIndicator_ = view()->addSubview(std::move(indicator));
    }
    view()->bringSubviewToFront(readingIndicator_);
    readingIndicator_->startAnimating();
}

bool LocalPhotoViewController::isShowingReading() const
{
    return readingIndicator_ && readingIndicator_->isAnimating();
}

void LocalPhotoViewController::showNoAuthorization()
{
    view()->bringSubviewToFront(noAuthorizationView());
    tableView_->reloadData();
    if (onLoaded) {
        onLoaded(true);
    }
}

ui::View* LocalPhotoViewController::noDataView()
{
    if (!noDataView_) {
        noDataView_ = view()->addSubview(makeCreationEmptyView(view()->bounds(), QStringLiteral("empty_normal.png"),
                                                               localizedString(QStringLiteral("LocalPhoto_Empty"))));
    }
    return noDataView_;
}

ui::View* LocalPhotoViewController::noAuthorizationView()
{
    if (!noAuthorizationView_) {
        noAuthorizationView_ = view()->addSubview(
            makeCreationEmptyView(view()->bounds(), {}, localizedString(QStringLiteral("Photo_Privacy"))));
    }
    return noAuthorizationView_;
}

bool LocalPhotoViewController::isShowingNoData() const
{
    return noDataView_ != nullptr;
}

bool LocalPhotoViewController::isShowingNoAuthorization() const
{
    return noAuthorizationView_ != nullptr;
}

void LocalPhotoViewController::browse(const ImagePickedModel& model)
{
    // Only while this tab is on screen: the other tab and the strip open browsers of their own.
    if (!isVisible()) {
        return;
    }
    const auto found =
        std::find_if(photos_.begin(), photos_.end(), [&](const auto& photo) { return photo->isEqual(model); });
    const int index = found == photos_.end() ? 0 : int(found - photos_.begin());
    auto videoModel = videoModel_;
    auto browser = std::make_unique<JXVistaPhotoBrowser>(
        photos_, index, [videoModel](JXVistaPhotoBrowser& shown, const ImagePickedModel& photo) {
            const auto asset = photo.gridAsset();
            const auto url = asset ? asset->url() : std::nullopt;
            shown.setImagePicked(url && videoModel->localImagesArray().contains(*url));
        });
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(std::move(browser), true);
    }
}

void LocalPhotoViewController::libraryChanged()
{
    auto* application = platform::Application::current();
    if (application && application->state() != platform::ApplicationState::Active) {
        assetsLibraryChanged_ = true;
        return;
    }
    if (assetsLibraryLoading_) {
        return;
    }
    assetsLibraryLoading_ = true;
    setupData();
}

void LocalPhotoViewController::willEnterForeground()
{
    if (assetsLibraryChanged_) {
        setupData();
    }
}
