#include "screens/common/base_table_view_controller.h"

#include "screens/common/jx_error_view.h"
#include "screens/common/loading_view.h"
#include "screens/common/rotation_view.h"
#include "screens/common/view_additions.h"
#include "screens/common/zq_styles.h"

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/list_view.h"

#include <algorithm>

namespace {

constexpr double SpinnerSide = 22;
constexpr double NoMoreLabelHeight = 26;
/// How far above its top the list may stand and still show "没有更多了".
constexpr double NoMoreOffset = -64;

ui::Color hex(const char* text)
{
    return colorWithHexString(QString::fromLatin1(text)).value_or(ui::Color{});
}

} // namespace

// ---- Footers -----------------------------------------------------------------------------------------------

LoadMoreView::LoadMoreView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    auto button = std::make_unique<ui::Button>(bounds());
    button->setAutoresizingMask(ui::FlexibleSize);
    button->setTitle(QStringLiteral("更多..."), ui::StateNormal);
    button->setTitleColor(hex("#606074"), ui::StateNormal);
    button->setFont(ui::Font::system(14));
    moreBtn_ = addSubview(std::move(button));
    auto spinner = std::make_unique<RotationView>(
        ui::Rect(width(this) * 0.5 - 40, (height(this) - SpinnerSide) * 0.5, SpinnerSide, SpinnerSide));
    spinner->imageView()->setImage(ui::Image::named(QStringLiteral("loading_frame")));
    spinner->setUserInteractionEnabled(false);
    rotationView_ = addSubview(std::move(spinner));
    rotationView_->setHidden(true);
}

void LoadMoreView::setAnimating(bool animating)
{
    if (animating) {
        rotationView_->startAnimating();
        rotationView_->setHidden(false);
        moreBtn_->setTitle(QStringLiteral("正在加载..."), ui::StateNormal);
        moreBtn_->setTitleEdgeInsets({0, 45, 0, 0});
    } else {
        rotationView_->stopAnimating();
        rotationView_->setHidden(true);
        moreBtn_->setTitle(QStringLiteral("更多..."), ui::StateNormal);
        moreBtn_->setTitleEdgeInsets({});
    }
}

void LoadMoreView::addTarget(std::function<void()> action)
{
    moreBtn_->addAction(ui::ControlEvent::TouchUpInside, [action = std::move(action)](ui::Control&) { action(); });
}

NoMoreView::NoMoreView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    auto label = std::make_unique<ui::Label>(ui::Rect(0, 0, width(this), NoMoreLabelHeight));
    label->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    label->setAlignment(ui::TextAlignment::Center);
    label->setTextColor(hex("#646478"));
    label->setFont(ui::Font::system(12));
    label->setText(QStringLiteral("没有更多了"));
    addSubview(std::move(label));
}

int BaseDataSource::numberOfRows(ui::TableView& table, int section)
{
    (void)table, (void)section;
    return int(dataArray.size());
}

std::unique_ptr<ui::TableViewCell> BaseDataSource::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    (void)table, (void)indexPath;
    return nullptr;
}

// ---- BaseTableViewController -------------------------------------------------------------------------------

BaseTableViewController::BaseTableViewController() = default;

BaseTableViewController::~BaseTableViewController()
{
    if (auto* list = scrollView_.get()) {
        list->onScroll = nullptr;
        list->onWillBeginDragging = nullptr;
        list->onDidEndDragging = nullptr;
        list->onDidEndDecelerating = nullptr;
    }
}

void BaseTableViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    noMoreFootViewHeight_ = DefaultNoMoreFootViewHeight;
}

LoadingView* BaseTableViewController::loadingView()
{
    if (loadingView_ == nullptr) {
        loadingView_ = view()->addSubview(std::make_unique<LoadingView>());
    }
    return loadingView_;
}

void BaseTableViewController::addRefreshHeaderViewWith(ui::ListView* list)
{
    if (list == nullptr) {
        return;
    }
    const ui::Rect b = list->bounds();
    auto header = std::make_unique<PlumeRefreshTableHeaderView>(ui::Rect(0, -b.height(), width(list), b.height()));
    header->setDelegate(this);
    scrollView_ = list;
    if (refreshHeaderView_.get() == nullptr) { // none yet, or it went with an earlier list
        refreshHeaderView_ = list->addSubview(std::move(header));
    }
    ui::Weak<BaseTableViewController> self(this);
    auto with = [self, list](auto call) {
        if (auto* screen = self.get()) {
            call(*screen, *list);
        }
    };
    list->onScroll = [with] { with([](BaseTableViewController& s, ui::ScrollView& l) { s.scrollViewDidScroll(l); }); };
    list->onWillBeginDragging = [with] {
        with([](BaseTableViewController& s, ui::ScrollView& l) { s.scrollViewWillBeginDragging(l); });
    };
    list->onDidEndDragging = [with](bool decelerate) {
        with(
            [decelerate](BaseTableViewController& s, ui::ScrollView& l) { s.scrollViewDidEndDragging(l, decelerate); });
    };
    list->onDidEndDecelerating = [with] {
        with([](BaseTableViewController& s, ui::ScrollView& l) { s.scrollViewDidEndDecelerating(l); });
    };
}

void BaseTableViewController::refreshData()
{
    refreshReloading_ = true;
    if (storeRequest_) {
        storeRequest_(true);
    }
}

void BaseTableViewController::loadMoreData()
{
    moreReloading_ = true;
    if (auto* footer = moreFootView_.get()) {
        footer->setAnimating(true);
    }
    if (storeRequest_) {
        storeRequest_(false);
    }
}

void BaseTableViewController::finishRefreshData()
{
    refreshReloading_ = false;
    // The list takes the new data before the header's inset moves it: laid out with the old counts, it would ask
    // the data source for rows that are gone.
    reloadData();
    removeFooterView();
    if (auto* list = scrollView_.get(); list && refreshHeaderView_) {
        refreshHeaderView_->plumeRefreshScrollViewDataSourceDidFinishedLoading(*list);
    }
}

void BaseTableViewController::finishLoadMoreData()
{
    moreReloading_ = false;
    removeFooterView();
    reloadData();
}

bool BaseTableViewController::shouldLoadMore() const
{
    return storeHasMore_ && storeHasMore_();
}

void BaseTableViewController::reloadData()
{
    if (auto* list = scrollView_.get()) {
        list->reloadData();
    }
}

double BaseTableViewController::footerWidth()
{
    const ui::Size s = view()->bounds().size;
    return std::min(s.width, s.height);
}

void BaseTableViewController::showMoreFootView()
{
    auto* list = scrollView_.get();
    if (list == nullptr) {
        return;
    }
    auto footer = std::make_unique<LoadMoreView>(ui::Rect(0, 0, footerWidth(), MoreFootViewHeight));
    ui::Weak<BaseTableViewController> self(this);
    footer->addTarget([self] {
        if (auto* screen = self.get()) {
            screen->moreAction();
        }
    });
    footer->setAnimating(false);
    moreFootView_ = footer.get();
    list->setFooterView(std::move(footer));
}

void BaseTableViewController::showNoMoreFootView()
{
    auto* list = scrollView_.get();
    if (!needsNoMoreFootView_ || list == nullptr) {
        return;
    }
    auto footer = std::make_unique<NoMoreView>(ui::Rect(0, 0, footerWidth(), noMoreFootViewHeight_));
    noMoreFootView_ = footer.get();
    list->setFooterView(std::move(footer));
}

void BaseTableViewController::removeFooterView()
{
    if (auto* footer = moreFootView_.get()) {
        footer->setAnimating(false);
    }
    moreFootView_ = nullptr;
    noMoreFootView_ = nullptr;
    if (auto* list = scrollView_.get()) {
        list->setFooterView(nullptr);
    }
}

void BaseTableViewController::moreAction()
{
    if (!moreReloading_ && !refreshReloading_) {
        loadMoreData();
    }
}

bool BaseTableViewController::plumeRefreshTableHeaderDidTriggerRefresh(PlumeRefreshTableHeaderView& header)
{
    (void)header;
    if (refreshReloading_ || moreReloading_) {
        return false;
    }
    refreshData();
    return true;
}

void BaseTableViewController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    auto* list = scrollView_.get();
    if (list == nullptr || &scrollView != list) {
        return;
    }
    if (refreshHeaderView_) {
        refreshHeaderView_->plumeRefreshScrollViewDidScroll(scrollView);
    }
    const double y = scrollView.contentOffset().y;
    if (y > 0 && shouldLoadMore() && !moreReloading_ && list->footerView() == nullptr) {
        showMoreFootView();
    }
    if (y > NoMoreOffset && !shouldLoadMore() && !moreReloading_ && list->footerView() == nullptr) {
        showNoMoreFootView();
    }
}

void BaseTableViewController::scrollViewWillBeginDragging(ui::ScrollView& scrollView)
{
    if (auto* delegate = delegate_.get()) {
        delegate->tableViewWillBeginDragging(scrollView);
    }
}

void BaseTableViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate)
{
    auto* list = scrollView_.get();
    if (list == nullptr || &scrollView != list) {
        return;
    }
    if (!refreshReloading_ && refreshHeaderView_) {
        refreshHeaderView_->plumeRefreshScrollViewDidEndDragging(scrollView);
    }
    if (!decelerate) {
        if (auto* delegate = delegate_.get()) {
            delegate->tableViewDidEndDragging(scrollView);
        }
    }
    if (!refreshReloading_ && !moreReloading_ && shouldLoadMore()) {
        const double contentHeight = scrollView.contentSize().height;
        const double frameHeight = scrollView.frame().height();
        if (contentHeight > frameHeight && scrollView.contentOffset().y > contentHeight - frameHeight) {
            loadMoreData();
        }
    }
}

void BaseTableViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView)
{
    if (auto* delegate = delegate_.get()) {
        delegate->tableViewDidEndDragging(scrollView);
    }
}
