#pragma once
/// Binds and unbinds the social accounts used for sharing: one switch per platform, on while the social kit holds
/// a valid token for it; binding signs on through the kit, unbinding asks first and makes the kit forget the token.

#include "screens/common/base_view_controller.h"

#include "kits/social/login/jx_social_config.h"

#include "platform/ui/table_view.h"

#include <QString>

namespace ui {
class Switch;
}

class SocialAccountViewController final : public BaseViewController,
                                          public ui::TableViewDataSource,
                                          public ui::TableViewDelegate,
                                          public social::JXSocialUIDelegate {
public:
    static constexpr const char* SinaWeibo = "sinaweibo";
    static constexpr const char* RenRen = "renren";
    /// Portrait and both landscape orientations, as the kit's own screens may turn.
    static constexpr int AuthorizeOrientations = 26;
    static constexpr double HeaderHeight = 30;
    static constexpr double ErrorToastSeconds = 1.5;

    SocialAccountViewController();

    ui::TableView* tableView() const { return tableView_; }

    static bool isAuthorizedForPlatform(const QString& platform);
    /// A row's switch changed: unbinds a bound platform, binds an unbound one.
    void handleAccountSwitchChange(ui::Switch& accountSwitch, const QString& rowTitle);

    int numberOfRows(ui::TableView& table, int section) override;
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    QString titleForHeader(ui::TableView& table, int section) override;
    double heightForHeader(ui::TableView& table, int section) override;
    std::unique_ptr<ui::View> viewForHeader(ui::TableView& table, int section) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void authorize(const QString& platform, ui::Switch& accountSwitch);
    void clearAuthorized(const QString& platform, ui::Switch& accountSwitch);
    void restore(const QString& platform);

    ui::TableView* tableView_ = nullptr;
};
