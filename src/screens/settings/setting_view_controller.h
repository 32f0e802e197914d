#pragma once
/// The settings screen: the upload and notification switches, the auto-play mode, the entries to account binding,
/// the version check, feedback and about, the cache size with its clearing and, when logged in, the logout button.
/// Beside it the chooser of the auto-play mode.

#include "screens/common/base_view_controller.h"

#include "kits/feedback/fenn_check_new_feedback.h"
#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"
#include "platform/ui/table_view.h"

#include <functional>
#include <memory>
#include <vector>

inline constexpr const char* ZQVideoPlayModelChangedNotification = "ZQVideoPlayModelChangedNotification";

/// What the settings open in other folders; the app installs it.
struct SettingHooks {
    /// The about screen.
    std::function<std::unique_ptr<ui::ViewController>()> makeAboutScreen;

    static SettingHooks& shared();
};

/// The auto-play modes; the chooser's row index is the stored value.
enum class VideoAutoPlayModel : int { All = 0, Wifi = 1, Close = 2 };

class SettingViewController final : public BaseViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public feedback::NewFeedbackDelegate {
public:
    static constexpr double RowHeight = 44;
    static constexpr double FirstHeaderHeight = 15;
    static constexpr double FooterHeight = 56;
    static constexpr double CacheReloadDelaySeconds = 0.3;
    static constexpr double VersionToastSeconds = 1.5;

    enum class Row { WifiCreate, CreateNotify, AutoPlay, ShareBind, Version, Feedback, About, Cache };

    SettingViewController();
    ~SettingViewController() override;

    ui::TableView* settingTableView() const { return settingTableView_; }
    /// The row at an index path as the list lays it out now.
    Row rowAt(const ui::IndexPath& indexPath) const;

    void notifyHasNewFeedback(bool hasNew) override;

    int numberOfSections(ui::TableView& table) override;
    int numberOfRows(ui::TableView& table, int section) override;
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double heightForHeader(ui::TableView& table, int section) override;
    double heightForFooter(ui::TableView& table, int section) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    std::vector<Row> rowsOf(int section) const;
    void wifiSwitchChanged(bool on);
    void notifySwitchChanged(bool on);
    void checkVersion();
    void askToClearCache();
    void openFeedback();
    void confirmLogout();
    void reload();

    ui::TableView* settingTableView_ = nullptr;
    std::unique_ptr<feedback::FennCheckNewFeedback> feedCheck_;
    std::vector<platform::Connection> observers_;
    std::vector<platform::Connection> callbacks_;
    platform::Timer reloadTimer_;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

class VideoModelSettingViewController final : public BaseViewController,
                                              public ui::TableViewDataSource,
                                              public ui::TableViewDelegate {
public:
    VideoModelSettingViewController();

    ui::TableView* settingTableView() const { return settingTableView_; }

    int numberOfRows(ui::TableView& table, int section) override;
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double heightForHeader(ui::TableView& table, int section) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    ui::TableView* settingTableView_ = nullptr;
};
