#include "screens/creation/cloud_time_line_view_controller.h"

#include "screens/creation/creation_empty_view.h"
#include "screens/creation/creation_log.h"
#include "screens/creation/jx_scroll_slider.h"
#include "screens/creation/jx_vista_photo_browser.h"

#include "core/account/jx_user.h"
#include "core/creation/image_picked_model.h"
#include "core/creation/video_model_additions.h"
#include "core/data/image_file_model.h"
#include "core/data/video_creation_file_model.h"
#include "core/network/base_request.h"
#include "core/service/zq_settings.h"
#include "core/transfer/image_file_diff_manage.h"
#include "core/util/localized_string.h"
#include "screens/common/view_additions.h"
#include "screens/common/zq_styles.h"
#include "screens/shell/ui_manage.h"

#include "platform/runtime/dispatch.h"
#include "platform/ui/animation.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"

#include <algorithm>

namespace {

constexpr double EndDistance = 60;
constexpr double SliderHideDelaySeconds = 1.0;
constexpr double SliderSlide = 0.3;
constexpr int LabelDay = 1000;
constexpr int LabelMonth = 1003;
constexpr int DotTag = 1005;
const ui::Color Focused = ui::Color::hex(QStringLiteral("#ac83ed"));
const ui::Color Unfocused = ui::Color::hex(QStringLiteral("#646478"));

/// The queue on which the timelines read the mirror; one for the process.
platform::SerialQueue& timelineQueue()
{
    static platform::SerialQueue queue(QStringLiteral("timelineLocalDataRefreshQueue"));
    return queue;
}

int dayKey(const ImageFileModel& photo)
{
    return photo.year == 0 ? 0 : photo.yearMonthDay;
}

QString twoDigits(int value)
{
    return value < 10 ? QStringLiteral("0%1").arg(value) : QString::number(value);
}

} // namespace

/// Hands the mirror's events to the screen.
class CloudTimeLineViewController::Changes final : public ImageFileChangeDelegate {
public:
    explicit Changes(CloudTimeLineViewController& screen) : screen_(screen) {}
    void fetchControllerDeleteFileArray(ImageFileFetchController&, const ImageFileList& rows) override
    {
        screen_.deleteFileArray(rows);
    }
    void fetchControllerAddFileArray(ImageFileFetchController&, const ImageFileList& rows) override
    {
        screen_.addFileArray(rows);
    }
    void fetchControllerDiffComplete(ImageFileFetchController&, const DiffModelPointer& diff) override
    {
        screen_.diffComplete(diff);
    }

private:
    CloudTimeLineViewController& screen_;
};

std::unique_ptr<ui::ViewController> makeCloudTimeLine(std::shared_ptr<VideoModel> videoModel)
{
    return std::make_unique<CloudTimeLineViewController>(std::move(videoModel));
}

CloudTimeLineViewController::CloudTimeLineViewController(std::shared_ptr<VideoModel> videoModel)
    : videoModel_(std::move(videoModel)),
      grid_source_(std::make_unique<CloudImageCategoryDataSource>(CloudImageCategoryDataSource::PhotoGrid)),
      timeline_source_(std::make_unique<CloudImageCategoryDataSource>(CloudImageCategoryDataSource::DateColumn))
{
    observers_.push_back(videoModel_->observeImages([this](const ImagesChange& change) {
        if (change.key == QStringLiteral("netImagesArray") && grid_) {
            grid_->reloadData();
        }
    }));
}

CloudTimeLineViewController::~CloudTimeLineViewController()
{
    observers_.clear();
    if (fetchController_) {
        fetchController_->remove();
    }
    for (auto* table : {grid_, timeline_}) {
        if (table) {
            table->setDelegate(nullptr);
            table->setDataSource(nullptr);
        }
    }
}

void CloudTimeLineViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    ui::View* root = view();
    root->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    const double height = root->bounds().height();

    auto timeline = std::make_unique<ui::TableView>(ui::Rect(0, 0, DateColumnWidth, height), ui::TableStyle::Plain);
    timeline->setAutoresizingMask(ui::FlexibleHeight);
    timeline->setBackgroundColor(ui::Color::clear());
    timeline->setSeparatorStyle(ui::SeparatorStyle::None);
    timeline->setShowsVerticalScrollIndicator(false);
    timeline->setShowsHorizontalScrollIndicator(false);
    timeline->setScrollsToTop(false);
    timeline->setAllowsSelection(false);
    timeline_ = root->addSubview(std::move(timeline));

    auto grid = std::make_unique<ui::TableView>(
        ui::Rect(DateColumnWidth, 0, root->bounds().width() - DateColumnWidth, height), ui::TableStyle::Plain);
    grid->setAutoresizingMask(ui::FlexibleSize);
    grid->setBackgroundColor(ui::Color::clear());
    grid->setSeparatorStyle(ui::SeparatorStyle::None);
    grid->setScrollsToTop(false);
    grid->setAllowsSelection(false);
    grid_ = root->addSubview(std::move(grid));

    auto video = videoModel_;
    grid_source_->cellConfigureBlock = [video](JXCloudImageView& view, const std::shared_ptr<ImageFileModel>& photo) {
        view.selected = photo && VideoModelAdditions::indexOfNetImage(*video, photo->fid) >= 0;
    };
    grid_source_->delegate = ui::Weak<CloudImageCategoryDataSourceDelegate>(this);
    timeline_->setDataSource(timeline_source_.get());
    timeline_->setDelegate(this);
    grid_->setDataSource(grid_source_.get());
    grid_->setDelegate(this);

    for (auto* table : {grid_, timeline_}) {
        ui::TableView* other = table == grid_ ? timeline_ : grid_;
        table->onScroll = [this, table] { didScroll(*table); };
        table->onWillBeginDragging = [other] { other->setContentOffset(other->contentOffset()); };
        table->onDidEndDecelerating = [this] { grid_source_->reloadLoadCellImage(*grid_); };
        table->onDidEndDragging = [this](bool decelerate) {
            if (!decelerate) {
                grid_source_->reloadLoadCellImage(*grid_);
            }
        };
    }
}

void CloudTimeLineViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (!JXUser::isLogin()) {
        if (!loginView_) {
            loginView_ = view()->addSubview(makeCreationEmptyView(view()->bounds(), QStringLiteral("empty_normal.png"),
                                                                  localizedString(QStringLiteral("KorvoCloud_Unlogin")),
                                                                  QStringLiteral("登录"), [this] { loginAction(); }));
        }
        view()->bringSubviewToFront(loginView_);
    } else {
        // Whenever a user is logged in the login view goes, also after a login that came once the data had started.
        removeStateView(loginView_);
        if (!isInitialed_) {
            isInitialed_ = true;
            initData();
        }
    }
    grid_->setScrollsToTop(true);
}

void CloudTimeLineViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    grid_->setScrollsToTop(false);
}

void CloudTimeLineViewController::loginAction()
{
    creationlog::count(QString::fromLatin1(creationlog::UnloginUserConvert), QStringLiteral("CloudImage_Login"));
    creationlog::event(QStringLiteral("tallyo_cloud_clickcount"), QStringLiteral("cloudlogin"));
    if (!ZQSettings::isTallyoCloudClickLoginLoged()) {
        creationlog::event(QStringLiteral("tallyo_cloud_click_login"), QStringLiteral("cloudlogin"));
        ZQSettings::setTallyoCloudClickLoginLoged(true);
    }
    UIManage::sharedUIManage().login();
}

void CloudTimeLineViewController::initData()
{
    if (!fetchController_) {
        changes_ = std::make_unique<Changes>(*this);
        fetchController_ = ImageFileFetchController::create();
        fetchController_->setDelegate(changes_.get());
    }
    if (ZQSettings::isImageDiffStatusFinish()) {
        ImageFileDiffManage::sharedImageFileDiffManage().getImageFileDiff();
        reloadFirstPage(false);
    } else {
        queryStatus();
    }
}

void CloudTimeLineViewController::queryStatus()
{
    statusCallback_ = std::make_shared<HttpCallBack>();
    statusTie_ = statusCallback_->tieToOwner();
    statusCallback_->setDoneBlock([this](const RequestResult&, RequestTag) {
        if (ZQSettings::isImageDiffStatusFinish()) {
            initData();
        } else {
            setBGImage();
        }
    });
    ImageFileDiffManage::sharedImageFileDiffManage().getImageDiffStatusWithCallback(statusCallback_);
}

void CloudTimeLineViewController::reloadFirstPage(bool silently)
{
    load(0, FirstPage, true, silently);
}

void CloudTimeLineViewController::loadNextPage()
{
    if (localLoadLock_ || !hasNextPage_) {
        return;
    }
    load(unsigned(fileList_.size()), NextPage, false, true);
}

void CloudTimeLineViewController::load(unsigned skip, unsigned count, bool first, bool silently)
{
    if (localLoadLock_) {
        reloadWanted_ = reloadWanted_ || first;
        return;
    }
    localLoadLock_ = true;
    const auto user = JXUser::userId();
    if (first && !silently) {
        showLoading(true);
    }
    auto link = loads_;
    // One row more than asked tells whether another page follows.
    timelineQueue().async([this, link, skip, count, first, user] {
        auto rows = ImageFileDiffManage::sharedImageFileDiffManage().getAllImageFileListWithStart(skip, count + 1);
        platform::mainQueue().async([this, link, rows = std::move(rows), count, first, user]() mutable {
            link->invoke([&] {
                localLoadLock_ = false;
                if (JXUser::userId() != user) {
                    return;
                }
                hasNextPage_ = rows.size() > count;
                if (hasNextPage_ && first) {
                    rows.pop_back();
                }
                if (first) {
                    fileList_.assign(rows.begin(), rows.end());
                } else {
                    fileList_.insert(fileList_.end(), rows.begin(), rows.end());
                }
                showLoading(false);
                setSections();
                reloadTableView();
                setBGImage();
                if (reloadWanted_) {
                    // A change arrived while this page was read: read again, so that it is not lost.
                    reloadWanted_ = false;
                    reloadFirstPage(true);
                }
            });
        });
    });
}

void CloudTimeLineViewController::setSections()
{
    std::vector<ImageFileSection> sections;
    for (const auto& photo : fileList_) {
        if (!sections.empty() && dayKey(*sections.back().back()) == dayKey(*photo)) {
            sections.back().push_back(photo);
        } else {
            sections.emplace_back();
            sections.back().reserve(10);
            sections.back().push_back(photo);
        }
    }
    grid_source_->fileList = sections;
    timeline_source_->fileList = std::move(sections);
}

void CloudTimeLineViewController::reloadTableView()
{
    grid_->reloadData();
    timeline_->reloadData();
}

void CloudTimeLineViewController::deleteFileArray(const ImageFileList& rows)
{
    const auto before = fileList_.size();
    std::erase_if(fileList_, [&](const auto& photo) {
        return std::any_of(rows.begin(), rows.end(), [&](const auto& gone) { return gone->fid == photo->fid; });
    });
    if (fileList_.size() != before) {
        setSections();
        reloadTableView();
        setBGImage();
    }
}

void CloudTimeLineViewController::addFileArray(const ImageFileList&)
{
    // The window is read again from the mirror; a change during a read is read again after it.
    reloadFirstPage(true);
}

void CloudTimeLineViewController::diffComplete(const DiffModelPointer& diff)
{
    if (!diff) {
        return;
    }
    error_ = diff->error.has_value();
    setBGImage();
}

void CloudTimeLineViewController::setBGImage()
{
    setupContentSliderView();
    if (!fileList_.empty() || localLoadLock_) {
        removeStateView(noDataView_);
        removeStateView(errorView_);
        showLoading(false);
        adjustcontentSliderValue(false);
        return;
    }
    auto& diff = ImageFileDiffManage::sharedImageFileDiffManage();
    if (error_ || !ZQSettings::isImageDiffStatusFinish()) {
        removeStateView(noDataView_);
        showStateView(errorView_, localizedString(QStringLiteral("Common_Error")), QStringLiteral("重试"),
                      [this] { queryStatus(); });
    } else if (!ZQSettings::imageDiffComplete() || diff.isImageDiffing()) {
        removeStateView(noDataView_);
        removeStateView(errorView_);
        showLoading(true);
    } else {
        removeStateView(errorView_);
        showStateView(noDataView_, localizedString(QStringLiteral("KorvoCloud_Empty")), {}, {});
    }
    setSliderHidden(true);
}

void CloudTimeLineViewController::showStateView(ui::View*& slot, const QString& text, const QString& button,
                                                std::function<void()> action)
{
    showLoading(false);
    if (!slot) {
        slot = view()->addSubview(makeCreationEmptyView(view()->bounds(), QStringLiteral("empty_normal.png"), text,
                                                        button, std::move(action)));
    }
    view()->bringSubviewToFront(slot);
}

void CloudTimeLineViewController::removeStateView(ui::View*& slot)
{
    if (slot) {
        (void)slot->removeFromSuperview();
        slot = nullptr;
    }
}

void CloudTimeLineViewController::showLoading(bool show)
{
    if (!loading_) {
        std::vector<ui::Image> frames;
        for (int i = 1; i <= 15; ++i) {
            frames.push_back(ui::Image::named(QStringLiteral("loading_frame%1").arg(i)));
        }
        loading_ = view()->add<ui::ImageView>(frames.front());
        loading_->setAnimationImages(frames, std::chrono::milliseconds(500));
        loading_->setCenter({view()->bounds().width() / 2, view()->bounds().height() / 2 - 20});
        loadingLabel_ =
            view()->add<ui::Label>(ui::Rect(loading_->center().x - 50, loading_->frame().maxY() + 5, 100, 30));
        loadingLabel_->setFont(ui::Font::system(14));
        loadingLabel_->setText(QStringLiteral("正在加载中..."));
        loadingLabel_->setTextColor(ui::Color::hex(QStringLiteral("#787878")));
        loadingLabel_->setAlignment(ui::TextAlignment::Center);
    }
    loading_->setHidden(!show);
    loadingLabel_->setHidden(!show);
    if (show) {
        view()->bringSubviewToFront(loading_);
        view()->bringSubviewToFront(loadingLabel_);
        loading_->startAnimating();
    } else {
        loading_->stopAnimating();
    }
}

double CloudTimeLineViewController::heightForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    return (&table == grid_ ? grid_source_ : timeline_source_)->heightForRowAtIndexPath(indexPath);
}

double CloudTimeLineViewController::heightForHeader(ui::TableView& table, int)
{
    return &table == timeline_ ? HeaderHeight : 0;
}

std::unique_ptr<ui::View> CloudTimeLineViewController::viewForHeader(ui::TableView& table, int section)
{
    if (&table != timeline_ || section >= int(timeline_source_->fileList.size())) {
        return nullptr;
    }
    const ImageFileModel& first = *timeline_source_->fileList[std::size_t(section)].front();
    auto header = std::make_unique<ui::View>(ui::Rect(0, 0, DateColumnWidth, HeaderHeight));
    header->setTag(20000);
    header->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    auto* box = header->add<ui::View>(ui::Rect(0, 4, 60, 57));
    box->setTag(998);
    auto* day = box->add<ui::Label>(ui::Rect(11, 4, 60, 25));
    day->setTag(LabelDay);
    day->setAlignment(ui::TextAlignment::Center);
    auto* icon = box->add<ui::ImageView>(ui::Rect(18, 5, 24, 24));
    icon->setTag(1001);
    icon->setImage(ui::Image::named(QStringLiteral("timeline_sm_icon_normal.png")));
    auto* rule = box->add<ui::ImageView>(ui::Rect(16, 30, 28, 1));
    rule->setImage(ui::Image::named(QStringLiteral("timeline_data_fg.png")));
    auto* month = box->add<ui::Label>(ui::Rect(0, 29, 60, 18));
    month->setTag(LabelMonth);
    month->setAlignment(ui::TextAlignment::Center);
    month->setFont(ui::Font::system(9));
    auto* line = header->add<ui::View>(ui::Rect(58, 0, 1, 61));
    line->setBackgroundColor(ui::Color::hex(QStringLiteral("#434359")));
    auto* dot = header->add<ui::ImageView>(ui::Rect(49.5, 15, 16, 16));
    dot->setTag(DotTag);

    const bool focused =
        section ==
        (timeline_->indexPathsForVisibleRows().empty() ? 0 : timeline_->indexPathsForVisibleRows().front().section);
    const ui::Color color = focused ? Focused : Unfocused;
    dot->setImage(ui::Image::named(focused ? QStringLiteral("timeline_foucs_select.png")
                                           : QStringLiteral("timeline_foucs_noselect.png")));
    if (first.year == 0) {
        day->setHidden(true);
        icon->setHidden(false);
        icon->setImage(ui::Image::named(focused ? QStringLiteral("timeline_sm_icon_pressed.png")
                                                : QStringLiteral("timeline_sm_icon_normal.png")));
        month->setText(QStringLiteral("神秘时间"));
    } else {
        icon->setHidden(true);
        const QString text = QStringLiteral("%1日").arg(twoDigits(first.day));
        day->setText(text);
        day->setRuns({{0, int(text.size()) - 1, ui::Font::boldSystem(20), color},
                      {int(text.size()) - 1, 1, ui::Font::system(15), color}});
        month->setText(QStringLiteral("%1.%2").arg(first.year).arg(twoDigits(first.month)));
    }
    month->setTextColor(color);
    return header;
}

void CloudTimeLineViewController::didScroll(ui::TableView& scrolled)
{
    if (isScrolling_) {
        return;
    }
    isScrolling_ = true;
    grid_source_->cancelInVisibleRequest(grid_->visibleTableCells());
    ui::TableView* other = &scrolled == grid_ ? timeline_ : grid_;
    if (other->contentOffset().y != scrolled.contentOffset().y) {
        other->setContentOffset(scrolled.contentOffset());
    }
    adjustcontentSliderValue(true);
    const double y = grid_->contentOffset().y;
    const double content = grid_->contentSize().height;
    if (y + grid_->bounds().height() >= content - EndDistance && grid_->bounds().height() < content) {
        loadNextPage();
    }
    isScrolling_ = false;
}

bool CloudTimeLineViewController::cloudImageTableViewIsScrolling()
{
    if (grid_->isDragging() || timeline_->isDragging()) {
        return false;
    }
    return grid_->isDecelerating() || timeline_->isDecelerating() || (slider_ && slider_->thumbOn());
}

void CloudTimeLineViewController::cloudImageCategoryDataSourceSelectedModel(
    CloudImageCategoryDataSource&, const std::shared_ptr<ImageFileModel>& photo)
{
    creationlog::countWhenLoggedIn(QStringLiteral("ImagePickerBrowse"));
    JXVistaPhotoBrowser::Pages pages;
    int start = 0;
    for (const auto& file : fileList_) {
        if (file->fileCategory != 3) {
            continue;
        }
        if (file->fid == photo->fid) {
            start = int(pages.size());
        }
        pages.push_back(ImagePickedModel::initWithCacheFileMetaModel(file));
    }
    auto video = videoModel_;
    auto browser = std::make_unique<JXVistaPhotoBrowser>(
        std::move(pages), start, [video](JXVistaPhotoBrowser& shown, const ImagePickedModel& page) {
            const auto meta = page.cloudFile();
            shown.setImagePicked(meta && VideoModelAdditions::indexOfNetImage(*video, meta->fid) >= 0);
        });
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(std::move(browser), true);
    }
}

// ---- The fast-scroll thumb ----------------------------------------------------------------------------------

void CloudTimeLineViewController::setupContentSliderView()
{
    if (slider_) {
        return;
    }
    const ui::Image thumb = ui::Image::named(QStringLiteral("file_hdt.png"));
    const double top = grid_->contentInset().top;
    auto slider = std::make_unique<JXScrollSlider>(
        ui::Rect(view()->bounds().width() - thumb.size().width, top, thumb.size().width, thumb.size().height));
    slider->setThumbImage(thumb, ui::StateNormal);
    slider->setThumbImage(thumb, ui::StateHighlighted);
    slider->setSliderScrollRect(
        {0, top, thumb.size().width, grid_->bounds().height() - top - grid_->contentInset().bottom});
    slider->padding = 0;
    slider->setValue(0);
    slider->setClipsToBounds(true);
    slider->setContinuous(true);
    slider->setHidden(true);
    slider->addAction(
        ui::ControlEvent::ValueChanged, [this](ui::Control&) { handleContentChangeSliderAction(); }, this);
    grid_->setShowsVerticalScrollIndicator(false);
    slider_ = static_cast<JXScrollSlider*>(view()->insertSubviewAbove(std::move(slider), grid_));
    adjustcontentSliderValue(false);
}

void CloudTimeLineViewController::adjustcontentSliderValue(bool show)
{
    if (!slider_) {
        return;
    }
    if (show) {
        setSliderHidden(false);
    }
    const double content = grid_->contentSize().height;
    double range = content - grid_->bounds().height();
    if (range <= 0) {
        range = content;
    }
    slider_->setValue(content == 0 ? 0 : grid_->contentOffset().y / range);
}

void CloudTimeLineViewController::handleContentChangeSliderAction()
{
    const ui::EdgeInsets inset = grid_->contentInset();
    const double visible = grid_->bounds().height() - inset.top - inset.bottom;
    const double content = grid_->contentSize().height;
    const double y = content == 0 ? -inset.top : slider_->value() * (content - visible) - inset.top;
    grid_->setContentOffset({grid_->contentOffset().x, y});
    setSliderHidden(false);
    if (!slider_->thumbOn()) {
        grid_source_->reloadLoadCellImage(*grid_);
    }
}

void CloudTimeLineViewController::setSliderHidden(bool hidden)
{
    if (!slider_) {
        return;
    }
    sliderVisibilityTimer_.cancel();
    const double away = view()->bounds().width();
    if (hidden) {
        setLeft(slider_, away);
        slider_->setHidden(true);
        return;
    }
    if (grid_->contentSize().height < 2 * grid_->bounds().height()) {
        // Too short to need the thumb: the list's own indicator shows instead.
        setLeft(slider_, away);
        slider_->setHidden(true);
        grid_->setShowsVerticalScrollIndicator(true);
        return;
    }
    setLeft(slider_, away - slider_->bounds().width());
    slider_->setHidden(false);
    grid_->setShowsVerticalScrollIndicator(false);
    sliderVisibilityTimer_ = platform::Timer::after(
        std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(SliderHideDelaySeconds)),
        [this] {
            ui::animate(
                SliderSlide, [this] { setLeft(slider_, view()->bounds().width()); },
                [this](bool) { slider_->setHidden(true); });
        });
}
