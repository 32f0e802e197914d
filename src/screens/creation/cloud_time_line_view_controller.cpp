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
#include "core/network/zq_error.h"
#include "core/service/zq_settings.h"
#include "core/transfer/image_file_diff_manage.h"
#include "core/util/localized_string.h"
#include "screens/common/hint_bar_view.h"
#include "screens/common/status_hud.h"
#include "screens/common/view_additions.h"
#include "screens/common/zq_styles.h"
#include "screens/shell/ui_manage.h"

#include "platform/runtime/dispatch.h"
#include "platform/ui/animation.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"

#include <algorithm>

namespace {

constexpr double EndDistance = 60;
/// The generation hint's bottom edge lies this far below the screen's.
constexpr unsigned HintBottomMargin = 8;
constexpr double SliderHideDelaySeconds = 1.0;
constexpr double SliderSlide = 0.3;
constexpr int LabelDay = 1000;
constexpr int LabelMonth = 1003;
constexpr int DotTag = 1005;
const ui::Color Focused = ui::Color::hex(QStringLiteral("#ac83ed"));
const ui::Color Unfocused = ui::Color::hex(QStringLiteral("#646478"));

const ui::Color Unmarked = ui::Color::hex(QStringLiteral("#4d4d4d"));

QString twoDigits(int value)
{
    return value < 10 ? QStringLiteral("0%1").arg(value) : QString::number(value);
}

/// The day of a section in the date column: the day of the month over year and month, or an icon and
/// "神秘时间" for photos without a date, and a dot on the column's line.
class TimelineHeaderView final : public ui::ReusableView {
public:
    static inline const char* const Identifier = "TimlineHeaderView";

    TimelineHeaderView()
        : ui::ReusableView(QString::fromLatin1(Identifier), ui::Rect(0, 0, CloudTimeLineViewController::DateColumnWidth,
                                                                     CloudTimeLineViewController::HeaderHeight))
    {
        setTag(20000);
        setBackgroundColor(ZQStyles::rootViewBackgroundColor());
        auto* container = add<ui::View>(
            ui::Rect(0, 0, CloudTimeLineViewController::DateColumnWidth, CloudTimeLineViewController::HeaderHeight));
        container->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
        auto* box = container->add<ui::View>(ui::Rect(0, 4, 60, 57));
        box->setTag(998);
        box->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
        day_ = box->add<ui::Label>(ui::Rect(0, 4, 60, 25));
        day_->setTag(LabelDay);
        day_->setAlignment(ui::TextAlignment::Center);
        day_->setBackgroundColor(ui::Color::clear());
        icon_ = box->add<ui::ImageView>(ui::Rect(18, 5, 24, 24));
        icon_->setTag(1001);
        icon_->setHidden(true);
        rule_ = box->add<ui::ImageView>(ui::Rect(16, 30, 28, 1));
        rule_->setTag(1002);
        rule_->setImage(ui::Image::named(QStringLiteral("timeline_data_fg.png")));
        month_ = box->add<ui::Label>(ui::Rect(0, 29, 60, 18));
        month_->setTag(LabelMonth);
        month_->setAlignment(ui::TextAlignment::Center);
        month_->setBackgroundColor(ui::Color::clear());
        month_->setFont(ui::Font::system(9));
        auto* line = container->add<ui::View>(ui::Rect(58, 0, 1, 61));
        line->setTag(1004);
        line->setBackgroundColor(ui::Color::hex(QStringLiteral("#434359")));
        dot_ = container->add<ui::ImageView>(ui::Rect(49.5, 15, 16, 16));
        dot_->setTag(DotTag);
    }

    /// Shows the day of the section's first photo, not yet marked.
    void showSection(int section, const ImageFileModel& first)
    {
        section_ = section;
        undated_ = first.year == 0;
        day_->setFrame(ui::Rect(11, 4, 60, 25));
        rule_->setHidden(false);
        if (undated_) {
            dayText_.clear();
            month_->setText(QStringLiteral("神秘时间"));
        } else {
            dayText_ = QStringLiteral("%1日").arg(twoDigits(first.day));
            month_->setText(QStringLiteral("%1.%2").arg(first.year).arg(twoDigits(first.month)));
        }
        day_->setText(dayText_);
        day_->setHidden(undated_);
        icon_->setImage(ui::Image::named(QStringLiteral("timeline_sm_icon_normal.png")));
        icon_->setHidden(!undated_);
        colour(Unmarked);
        dot_->setImage(ui::Image::named(QStringLiteral("timeline_foucs_noselect.png")));
    }

    /// The focused day is drawn in the accent, every other one in grey.
    void setFocused(bool focused)
    {
        focused_ = focused;
        colour(focused ? Focused : Unfocused);
        dot_->setImage(ui::Image::named(focused ? QStringLiteral("timeline_foucs_select.png")
                                                : QStringLiteral("timeline_foucs_noselect.png")));
        icon_->setImage(ui::Image::named(focused ? QStringLiteral("timeline_sm_icon_pressed.png")
                                                 : QStringLiteral("timeline_sm_icon_normal.png")));
        day_->setHidden(undated_);
        icon_->setHidden(!undated_);
    }

    int section() const { return section_; }
    bool isFocused() const { return focused_; }
    ui::Color colourShown() const { return month_->textColor(); }

private:
    void colour(const ui::Color& color)
    {
        if (!dayText_.isEmpty()) {
            const int last = int(dayText_.size()) - 1;
            day_->setRuns({{0, last, ui::Font::boldSystem(20), color}, {last, 1, ui::Font::system(15), color}});
        }
        month_->setTextColor(color);
    }

    int section_ = -1;
    bool undated_ = false;
    bool focused_ = false;
    QString dayText_;
    ui::Label* day_ = nullptr;
    ui::ImageView* icon_ = nullptr;
    ui::ImageView* rule_ = nullptr;
    ui::Label* month_ = nullptr;
    ui::ImageView* dot_ = nullptr;
};

} // namespace

/// Hands the mirror's events to the screen.
class CloudTimeLineViewController::Changes final : public ImageFileChangeDelegate {
public:
    explicit Changes(CloudTimeLineViewController& screen) : screen_(screen) {}
    void fetchControllerDeleteFileArray(ImageFileFetchController&, const ImageFileList& rows) override
    {
        screen_.data_->deleteFileArray(rows);
    }
    void fetchControllerAddFileArray(ImageFileFetchController&, const ImageFileList& rows) override
    {
        screen_.data_->addFileArray(rows);
    }
    void fetchControllerUpdateFileArray(ImageFileFetchController&, const ImageFileList& rows) override
    {
        screen_.data_->updateFileArray(rows);
    }
    void fetchControllerDiffComplete(ImageFileFetchController&, const DiffModelPointer& diff) override
    {
        if (diff) {
            screen_.showGenerationHint(false);
            screen_.data_->diffComplete(diff->error);
        }
    }

private:
    CloudTimeLineViewController& screen_;
};

/// What the timeline data asks of the screen.
class CloudTimeLineViewController::View final : public CloudTimelineView {
public:
    explicit View(CloudTimeLineViewController& screen) : screen_(screen) {}
    void setSections(const Sections& sections) override
    {
        screen_.grid_source_->fileList = sections;
        screen_.timeline_source_->fileList = sections;
    }
    void reloadPhotoGrid() override { screen_.grid_->reloadData(); }
    void reloadDateColumn() override
    {
        screen_.timeline_->reloadData();
        screen_.queueFocusUpdate();
    }
    void setLoadingAnimationVisible(bool visible) override { screen_.showLoading(visible); }
    void setFooterSpinnerVisible(bool visible) override { screen_.showFooterSpinner(visible); }
    void setGenerationHintVisible(bool visible) override { screen_.showGenerationHint(visible); }
    void showState(TimelineState state) override { screen_.showState(state); }
    bool isRefreshing() const override { return screen_.reloading_; }
    void finishRefresh(const std::optional<ZQError>& error) override
    {
        screen_.doneLoadingTableViewData();
        // The common failures have their own words; any other failed sync says that loading failed.
        if (error && BaseViewController::validResponse(&*error) && error->code() != ZQError::Cancelled) {
            StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("Common_Error")));
        }
    }
    void closeRefreshHeader() override { screen_.closeRefreshHeader(); }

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
      timeline_source_(std::make_unique<CloudImageCategoryDataSource>(CloudImageCategoryDataSource::DateColumn)),
      viewSide_(std::make_shared<View>(*this)), data_(std::make_shared<CloudTimelineData>(videoModel_, viewSide_))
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
    showGenerationHint(false);
    if (fetchController_) {
        fetchController_->remove();
    }
    data_.reset();
    viewSide_.reset();
    for (auto* table : {grid_, timeline_}) {
        if (table) {
            table->setDelegate(nullptr);
            table->setDataSource(nullptr);
        }
    }
}

void CloudTimeLineViewController::loadView()
{
    // Made at the size a root view starts with: the refresh header takes its size from it when the screen loads.
    auto root = std::make_unique<LaidOutView>(initialViewFrame());
    root->onLayout = [this] { layoutScreen(); };
    setView(std::move(root));
}

void CloudTimeLineViewController::layoutScreen()
{
    if (!grid_) {
        return;
    }
    const ui::Rect bounds = view()->bounds();
    grid_->setFrame({DateColumnWidth, 0, bounds.width() - DateColumnWidth, bounds.height()});
    timeline_->setFrame({0, 0, DateColumnWidth, bounds.height()});
    foreground_->setFrame(bounds);
    if (hintView_) {
        setTop(hintView_, foreground_->bounds().height() + HintBottomMargin - hintView_->frame().height());
    }
    if (slider_) {
        const ui::EdgeInsets inset = grid_->contentInset();
        slider_->setSliderScrollRect(
            {0, inset.top, slider_->bounds().width(), grid_->bounds().height() - inset.top - inset.bottom});
        adjustcontentSliderValue(false);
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
    // The refresh header spans the date column too.
    auto header = std::make_unique<PlumeRefreshTableHeaderView>(
        ui::Rect(-DateColumnWidth, -height, root->bounds().width(), height));
    header->setDelegate(this);
    refreshHeader_ = grid_->addSubview(std::move(header));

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
        table->onDidEndDecelerating = [this] {
            alignDateColumn();
            grid_source_->reloadLoadCellImage(*grid_);
        };
        table->onDidEndDragging = [this](bool decelerate) { didEndDragging(decelerate); };
    }

    auto foreground = std::make_unique<ui::View>(root->bounds());
    foreground->setAutoresizingMask(ui::FlexibleSize);
    foreground->setBackgroundColor(ui::Color::clear());
    foreground->setUserInteractionEnabled(false);
    foreground_ = root->addSubview(std::move(foreground));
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
    data_->initData();
}

void CloudTimeLineViewController::showState(TimelineState state)
{
    setupContentSliderView();
    if (state == TimelineState::Photos) {
        removeStateView(noDataView_);
        removeStateView(errorView_);
        showLoading(false);
        adjustcontentSliderValue(false);
        return;
    }
    removeStateView(noDataView_);
    removeStateView(errorView_);
    showLoading(state == TimelineState::Loading);
    if (state == TimelineState::Error) {
        showStateView(errorView_, localizedString(QStringLiteral("Common_Error")), QStringLiteral("重试"),
                      [this] { data_->handleNoDataButtonClick(); });
    } else if (state == TimelineState::Empty) {
        showStateView(noDataView_, localizedString(QStringLiteral("KorvoCloud_Empty")), {}, {});
    }
    setSliderHidden(true);
}

void CloudTimeLineViewController::showGenerationHint(bool show)
{
    if (!show) {
        if (hintView_) {
            hintView_->dismiss();
            hintView_ = nullptr;
        }
        return;
    }
    if (hintView_ || !isViewLoaded()) {
        return;
    }
    auto bar = std::make_unique<HintBarView>();
    bar->setBackgroundImage(ZQStyles::tabbarToastBackgroundImage());
    bar->setOrientation(1);
    bar->setPresentationAnimation(3);
    bar->setBottomMargin(HintBottomMargin);
    bar->setHorizontalMargin(0);
    view()->bringSubviewToFront(foreground_);
    hintView_ = HintBarView::permanentShowInView(std::move(bar), foreground_, 4294967295.0,
                                                 QStringLiteral("时光轴数据正在生成..."));
}

void CloudTimeLineViewController::showFooterSpinner(bool show)
{
    if (!show) {
        grid_->setTableFooterView(nullptr);
        return;
    }
    if (grid_source_->fileList.empty()) {
        return;
    }
    auto footer = std::make_unique<ui::View>(ui::Rect(0, 0, grid_->bounds().width() - DateColumnWidth, 50));
    auto* spinner = footer->add<ui::ActivityIndicator>(ui::SpinnerStyle::Gray);
    spinner->setCenter({footer->bounds().width() / 2, 25});
    spinner->startAnimating();
    grid_->setTableFooterView(std::move(footer));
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
    std::unique_ptr<TimelineHeaderView> header(static_cast<TimelineHeaderView*>(
        table.dequeueReusable(QString::fromLatin1(TimelineHeaderView::Identifier)).release()));
    if (!header) {
        header = std::make_unique<TimelineHeaderView>();
    }
    header->showSection(section, *timeline_source_->fileList[std::size_t(section)].front());
    queueFocusUpdate();
    return header;
}

void CloudTimeLineViewController::queueFocusUpdate()
{
    if (focusQueued_) {
        return;
    }
    focusQueued_ = true;
    ui::Weak<CloudTimeLineViewController> weak(this);
    platform::mainQueue().async([weak] {
        if (auto* screen = weak.get()) {
            screen->focusQueued_ = false;
            screen->updateFocus();
        }
    });
}

void CloudTimeLineViewController::updateFocus()
{
    if (!timeline_) {
        return;
    }
    const auto visible = timeline_->indexPathsForVisibleRows();
    if (visible.empty()) {
        return;
    }
    const int focused = visible.front().section;
    for (ui::View* shown : timeline_->subviews()) {
        if (auto* header = dynamic_cast<TimelineHeaderView*>(shown)) {
            header->setFocused(header->section() == focused);
        }
    }
}

std::optional<int> CloudTimeLineViewController::focusedSection() const
{
    if (!timeline_) {
        return std::nullopt;
    }
    for (ui::View* shown : timeline_->subviews()) {
        if (auto* header = dynamic_cast<TimelineHeaderView*>(shown); header && header->isFocused()) {
            return header->section();
        }
    }
    return std::nullopt;
}

void CloudTimeLineViewController::didScroll(ui::TableView& scrolled)
{
    if (isScrolling_) {
        return;
    }
    isScrolling_ = true;
    followGridInset();
    grid_source_->cancelInVisibleRequest(grid_->visibleTableCells());
    ui::TableView* other = &scrolled == grid_ ? timeline_ : grid_;
    if (other->contentOffset().y != scrolled.contentOffset().y) {
        other->setContentOffset(scrolled.contentOffset());
    }
    refreshHeader_->plumeRefreshScrollViewDidScroll(*grid_);
    adjustcontentSliderValue(true);
    queueFocusUpdate();
    const double y = grid_->contentOffset().y;
    const double content = grid_->contentSize().height;
    if (y + grid_->bounds().height() >= content - EndDistance && grid_->bounds().height() < content) {
        data_->loadNextPage();
    }
    isScrolling_ = false;
}

void CloudTimeLineViewController::didEndDragging(bool decelerate)
{
    if (!decelerate) {
        grid_source_->reloadLoadCellImage(*grid_);
    }
    if (!reloading_) {
        refreshHeader_->plumeRefreshScrollViewDidEndDragging(*grid_);
    }
}

bool CloudTimeLineViewController::plumeRefreshTableHeaderDidTriggerRefresh(PlumeRefreshTableHeaderView& header)
{
    if (reloading_) {
        return false;
    }
    (void)header;
    reloading_ = true;
    data_->refreshListData();
    return true;
}

void CloudTimeLineViewController::doneLoadingTableViewData()
{
    reloading_ = false;
    closeRefreshHeader();
}

void CloudTimeLineViewController::closeRefreshHeader()
{
    refreshHeader_->plumeRefreshScrollViewDataSourceDidFinishedLoading(*grid_);
    // The header gives the room back with an animation; then both tables rest at the same place.
    alignTimer_ = platform::Timer::after(std::chrono::milliseconds(400), [this] { alignDateColumn(); });
}

void CloudTimeLineViewController::alignDateColumn()
{
    followGridInset();
    if (!grid_->isDragging() && !timeline_->isDragging() && !grid_->isDecelerating() &&
        timeline_->contentOffset().y != grid_->contentOffset().y) {
        timeline_->setContentOffset(grid_->contentOffset());
    }
}

void CloudTimeLineViewController::followGridInset()
{
    // The refresh header makes room in the grid; the date column makes the same room, so that its days stay
    // beside their photos.
    if (timeline_->contentInset().top != grid_->contentInset().top) {
        timeline_->setContentInset(grid_->contentInset());
    }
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
    for (const auto& file : data_->fileList().value_or(CloudTimelineData::Photos{})) {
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
        [this] { hideSlider(); });
}

void CloudTimeLineViewController::hideSlider()
{
    // The slide may end after the screen has gone: it reaches the thumb only while the thumb is there.
    ui::Weak<ui::View> thumb(slider_);
    const double away = view()->bounds().width();
    ui::animate(
        SliderSlide,
        [thumb, away] {
            if (auto* shown = thumb.get()) {
                setLeft(shown, away);
            }
        },
        [thumb](bool) {
            if (auto* shown = thumb.get()) {
                shown->setHidden(true);
            }
        });
}
