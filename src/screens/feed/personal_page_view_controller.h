#pragma once
/// One user's page: a header with avatar, name and video count over the user's videos; on the own page also the
/// creation tasks, following login and creation live; on another user's page the middle video plays by itself.

#include "screens/common/base_table_view_controller.h"
#include "screens/feed/personal_page_data_source.h"

#include "core/network/base_request.h"
#include "platform/runtime/connection.h"
#include "platform/ui/table_view.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class GuideBubbleView;
class JXAvatarEditUtil;
class JXEmptyView;
class NicknameModificationHelper;
class PersonalHeaderView;
class PersonalPageDataStore;
class VideoModel;
class VideoOperationUIHelper;
class VideoPlayHelperOfTableView;
class VideoRowActions;

class PersonalPageViewController final : public BaseTableViewController,
                                         public ui::TableViewDelegate,
                                         public DynamicDataSourceDelegate,
                                         public PersonalPageDataSourceDelegate {
public:
    static constexpr double BarInset = 64;
    static constexpr double HeaderHeight = 100;
    static constexpr double HeldNoMoreFooterHeight = 104;
    static constexpr double CreateButtonClearance = 77;
    static constexpr double GuideArrowAbove = 30;
    static constexpr double LoadingBelowMiddle = 30;

    PersonalPageViewController();
    ~PersonalPageViewController() override;

    void setUk(const QString& uk) { uk_ = uk; }
    void setName(const QString& name) { name_ = name; }
    void setAvatarUrl(const QString& url) { avatarUrl_ = url; }
    const QString& uk() const { return uk_; }
    bool isSelf() const { return isSelf_; }
    bool checkIsSelfUk() const;

    /// Shows a video on the own page: a just-produced one with the release guide, any other by scrolling to it.
    void positionWith(const std::shared_ptr<VideoModel>& video);
    void setContentOffsetWith(const std::shared_ptr<VideoModel>& video, bool releaseGuide, bool shareGuide);
    int indexOfWithVideoId(const QString& videoId) const;
    void updateUIWithVideo(const std::shared_ptr<VideoModel>& video, const std::optional<QString>& newVideoId);
    void updateUIWithDeleteVideo(const std::shared_ptr<VideoModel>& video);

    ui::TableView* tableView() const { return table_; }
    PersonalPageDataSource* dataSource() const { return dataSource_.get(); }
    PersonalHeaderView* personalHeaderView();
    JXEmptyView* emptyView() const { return empty_; }
    /// The share guide while it is up.
    GuideBubbleView* guideBubbleView() const { return guideBubbleView_.get(); }

    // Table and row actions.
    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void cellHearderActionAtIndexPath(const ui::IndexPath& indexPath) override;
    void cellPlayActionAtIndexPath(const ui::IndexPath& indexPath) override;
    void cellForRowAtIndexPath(const ui::IndexPath& indexPath, VideoOperationMenu& menu,
                               VideoOperationType selectedType) override;
    void retryBtnActionAtIndexPath(const ui::IndexPath& indexPath) override;

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void updateUIWith(bool loggedIn);
    void initTableView();
    void initDataStore();
    void loadDataFromDB();
    void updateEmptyUI();
    void removeEmptyView();
    void updateStartOfDataStore();
    void checkAndPlay();
    void reloadRowsAtIndexPaths(const std::vector<ui::IndexPath>& indexPaths);
    void handlePage(const std::vector<std::shared_ptr<VideoModel>>& items, bool firstPage);
    void handleFailure(const RequestResult& error, bool firstPage);
    void observeOwnPage();
    void videoCreateStart(const std::shared_ptr<VideoModel>& task);
    void videoCreateStatusChanged(const QVariantMap& change);
    void videoDidPublish(const std::shared_ptr<VideoModel>& video);
    void showReleaseGuideWithPoint(ui::Point point);
    void showShareGuideWithPoint(ui::Point point);
    void userIconBtnAction();
    /// The own header's avatar and name: the avatar change and the nickname edit.
    void editHeader();
    /// Another user's portrait into the header button.
    void loadAvatar(const QUrl& url);
    void editUserName();
    PersonalPageDataStore& store() const;
    int localTaskCount() const;

    QString uk_;
    QString name_;
    QString avatarUrl_;
    bool isSelf_ = false;
    ui::TableView* table_ = nullptr;
    std::unique_ptr<PersonalPageDataSource> dataSource_;
    std::unique_ptr<VideoPlayHelperOfTableView> videoPlayHelper_;
    JXEmptyView* empty_ = nullptr;
    std::unique_ptr<PersonalHeaderView> pendingHeader_; // built before the table takes it
    PersonalHeaderView* header_ = nullptr;
    platform::Connection avatarLoad_;
    platform::Connection avatarRefresh_;
    /// Another user's portrait in the header: whether the copy fetched anew has arrived. Later header builds leave
    /// the refresh on its way to arrive.
    struct AvatarShown {
        bool fresh = false;
    };
    std::shared_ptr<AvatarShown> avatar_ = std::make_shared<AvatarShown>();
    std::unique_ptr<GuideBubbleView> guideBubbleView_;
    std::shared_ptr<VideoModel> producedVideoModel_;
    std::shared_ptr<VideoModel> publishVideoModel_;
    bool updatedAvatar_ = false;
    bool checkWhenVisible_ = false; // a page arrived while the screen was covered
    RequestTag requestTag_ = 2147483647;
    std::vector<platform::Connection> observers_;
    PersonalPageDataStore* store_ = nullptr; // kept by the list base
    std::unique_ptr<VideoRowActions> actions_;
    std::unique_ptr<JXAvatarEditUtil> avtarEditUtil_;
    std::unique_ptr<NicknameModificationHelper> nicknameModification_;
};
