#pragma once
/// The base of every paged list screen: pull-to-refresh above the list, "更多..." and "没有更多了" below it, the
/// paging calls to the screen's data store, and the list's drags passed on to a delegate.

#include "screens/common/base_view_controller.h"
#include "screens/common/plume_refresh_table_header_view.h"

#include "platform/ui/table_view.h"
#include "platform/ui/view.h"
#include "platform/ui/weak.h"

#include <QVariantList>

#include <functional>
#include <memory>

namespace ui {
class Button;
class ListView;
class ScrollView;
} // namespace ui
class JXErrorView;
class LoadingView;
class RotationView;

/// Told of the list's drags; both optional.
class BaseTableViewProtocol : public virtual ui::Referable {
public:
    virtual void tableViewWillBeginDragging(ui::ScrollView& scrollView) { (void)scrollView; }
    virtual void tableViewDidEndDragging(ui::ScrollView& scrollView) { (void)scrollView; }
};

/// "更多..." under a list, with a spinner while the next page loads.
class LoadMoreView final : public ui::View {
public:
    explicit LoadMoreView(const ui::Rect& frame);

    void setAnimating(bool animating);
    void addTarget(std::function<void()> action);

    ui::Button* moreBtn() const { return moreBtn_; }
    RotationView* rotationView() const { return rotationView_; }

private:
    ui::Button* moreBtn_ = nullptr;
    RotationView* rotationView_ = nullptr;
};

/// "没有更多了" under a list that has everything.
class NoMoreView final : public ui::View {
public:
    explicit NoMoreView(const ui::Rect& frame);
};

/// The base of the lists' data sources: one section, a row per item; the cells are the subclass's.
class BaseDataSource : public ui::TableViewDataSource {
public:
    int numberOfRows(ui::TableView& table, int section) override;
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    QVariantList dataArray;
};

class BaseTableViewController : public BaseViewController, public PlumeRefreshTableHeaderDelegate {
public:
    static constexpr double MoreFootViewHeight = 50;
    static constexpr double DefaultNoMoreFootViewHeight = 30;

    BaseTableViewController();
    ~BaseTableViewController() override;

    /// Puts the header over `scrollView` (once) and makes this screen its scroll delegate.
    void addRefreshHeaderViewWith(ui::ListView* scrollView);
    void refreshData();
    void loadMoreData();
    void finishRefreshData();
    void finishLoadMoreData();
    bool shouldLoadMore() const;
    void reloadData();
    void showMoreFootView();
    void showNoMoreFootView();
    void removeFooterView();
    void moreAction();

    /// The store answers `bool hasMore()` and `void refreshDataIsFirstPage(bool)`; the screen keeps it.
    template <class Store> void setDataStore(std::shared_ptr<Store> store)
    {
        Store* raw = store.get();
        dataStore_ = store;
        storeHasMore_ = [raw] { return raw != nullptr && raw->hasMore(); };
        storeRequest_ = [raw](bool firstPage) {
            if (raw != nullptr) {
                raw->refreshDataIsFirstPage(firstPage);
            }
        };
    }
    template <class Store> Store* dataStore() const { return static_cast<Store*>(dataStore_.get()); }

    LoadingView* loadingView();
    ui::ListView* scrollView() const { return scrollView_.get(); }
    PlumeRefreshTableHeaderView* refreshHeaderView() const { return refreshHeaderView_.get(); }
    bool refreshReloading() const { return refreshReloading_; }
    bool moreReloading() const { return moreReloading_; }
    LoadMoreView* moreFootView() const { return moreFootView_.get(); }
    NoMoreView* noMoreFootView() const { return noMoreFootView_.get(); }
    JXErrorView* errorView() const { return errorView_; }
    void setErrorView(JXErrorView* view) { errorView_ = view; }
    bool needsNoMoreFootView() const { return needsNoMoreFootView_; }
    void setNeedsNoMoreFootView(bool needs) { needsNoMoreFootView_ = needs; }
    double noMoreFootViewHeight() const { return noMoreFootViewHeight_; }
    void setNoMoreFootViewHeight(double height) { noMoreFootViewHeight_ = height; }
    void setDelegate(BaseTableViewProtocol* delegate) { delegate_ = delegate; }
    BaseTableViewProtocol* delegate() const { return delegate_.get(); }

    bool plumeRefreshTableHeaderDidTriggerRefresh(PlumeRefreshTableHeaderView& header) override;

    // The list's scroll events; a subclass that overrides one calls it first.
    virtual void scrollViewDidScroll(ui::ScrollView& scrollView);
    virtual void scrollViewWillBeginDragging(ui::ScrollView& scrollView);
    virtual void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate);
    virtual void scrollViewDidEndDecelerating(ui::ScrollView& scrollView);

protected:
    void viewDidLoad() override;

private:
    double footerWidth();

    LoadingView* loadingView_ = nullptr;
    ui::Weak<ui::ListView> scrollView_;
    ui::Weak<PlumeRefreshTableHeaderView> refreshHeaderView_;
    bool refreshReloading_ = false;
    bool moreReloading_ = false;
    ui::Weak<LoadMoreView> moreFootView_;
    ui::Weak<NoMoreView> noMoreFootView_;
    JXErrorView* errorView_ = nullptr;
    bool needsNoMoreFootView_ = false;
    double noMoreFootViewHeight_ = 0;
    std::shared_ptr<void> dataStore_;
    std::function<bool()> storeHasMore_;
    std::function<void(bool)> storeRequest_;
    ui::Weak<BaseTableViewProtocol> delegate_;
};
