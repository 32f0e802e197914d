#include "screens/settings/setting_view_controller.h"

#include "core/account/jx_account_manage.h"
#include "core/account/jx_user.h"
#include "core/network/zq_error.h"
#include "core/service/account_requests.h"
#include "core/service/setting_manage.h"
#include "core/service/zq_settings.h"
#include "core/transfer/assets_library_manage.h"
#include "core/transfer/cache_manager.h"
#include "core/transfer/jx_image_manager.h"
#include "core/usage/log_manage.h"
#include "core/util/localized_string.h"
#include "core/util/string_helper.h"
#include "kits/feedback/fenn_interface.h"
#include "kits/statistics/korvo_usage_stat.h"
#include "screens/common/status_hud.h"
#include "screens/common/zq_styles.h"
#include "screens/settings/jx_setting_table_cell.h"
#include "screens/settings/social_account_view_controller.h"
#include "screens/shell/ui_manage.h"

#include "platform/device/other_apps.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"
#include "platform/storage/bundle.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

#include <QUrl>

using Cell = JXSettingTableCell;
using CellType = JXSettingTableCell::CellType;

namespace {

constexpr int FeedbackSource = 1;

QString text(const char* key)
{
    return localizedString(QString::fromLatin1(key));
}

QString modeTextKey(int mode)
{
    switch (mode) {
    case static_cast<int>(VideoAutoPlayModel::All):
        return QStringLiteral("Setting_Play_Model_All");
    case static_cast<int>(VideoAutoPlayModel::Wifi):
        return QStringLiteral("Setting_Play_Model_Wifi");
    default:
        return QStringLiteral("Setting_Play_Model_Close");
    }
}

QString modeSource(int mode)
{
    static const char* const sources[] = {"Setting_Play_all", "Setting_Play_wifi", "Setting_Play_off"};
    return QString::fromLatin1(sources[mode]);
}

void countSetting(const QString& source)
{
    LogManage::sharedLogManage().addMutiLogKey(QString::fromLatin1(ZQLog_Video_Setting), 1, source);
}

void post(const char* name)
{
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

void styleList(ui::TableView& table)
{
    table.setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    table.setSeparatorColor(ZQStyles::settingTableSeparatorColor());
    table.setAutoresizingMask(ui::FlexibleSize);
    insetBelowBar(table);
}

/// The pressed-row picture, stretched between caps (top, left, bottom, right).
ui::Image selectedRowImage(const ui::EdgeInsets& caps)
{
    return ui::Image::named(QStringLiteral("list_background")).resizable(caps);
}

std::unique_ptr<Cell> reusedCell(ui::TableView& table)
{
    auto reused = table.dequeueReusableCell(QString::fromLatin1(Cell::ReuseIdentifier));
    if (auto* cell = dynamic_cast<Cell*>(reused.get())) {
        (void)reused.release();
        return std::unique_ptr<Cell>(cell);
    }
    return std::make_unique<Cell>();
}

} // namespace

SettingHooks& SettingHooks::shared()
{
    return platform::shared<SettingHooks>();
}

SettingViewController::SettingViewController() = default;

SettingViewController::~SettingViewController() = default;

void SettingViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setCustomeTitle(navigationItem(), QStringLiteral("设置"));
    view()->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    setCancelItem();

    auto table = std::make_unique<ui::TableView>(view()->bounds(), ui::TableStyle::Grouped);
    styleList(*table);
    table->setDataSource(this);
    table->setDelegate(this);
    settingTableView_ = view()->addSubview(std::move(table));

    if (JXUser::isLogin() && !settingTableView_->tableFooterView()) {
        const double width = view()->bounds().size.width;
        auto footer = std::make_unique<ui::View>(ui::Rect{0, 0, width, FooterHeight});
        footer->setBackgroundColor(ui::Color::clear());
        auto* logout = footer->add<ui::Button>(ui::Rect{10, 5, width - 20, 44});
        logout->setAutoresizingMask(ui::FlexibleWidth);
        logout->setTitle(QStringLiteral("退出当前帐号"), ui::StateNormal);
        logout->setTitleColor(ui::Color::white(), ui::StateNormal);
        logout->setFont(ui::Font::system(18));
        const ui::EdgeInsets caps{0, 10, 0, 10};
        logout->setBackgroundImage(ui::Image::named(QStringLiteral("edit_redbutton")).resizable(caps), ui::StateNormal);
        logout->setBackgroundImage(ui::Image::named(QStringLiteral("edit_redbutton_press")).resizable(caps),
                                   ui::StateHighlighted);
        logout->addAction(
            ui::ControlEvent::TouchUpInside, [this](ui::Control&) { confirmLogout(); }, this);
        settingTableView_->setTableFooterView(std::move(footer));
    }

    feedCheck_ = std::make_unique<feedback::FennCheckNewFeedback>(this);
    const auto login = JXAccountManage::sharedJXAccountManage().currentLoginModel();
    feedCheck_->requestHasNewFeedback(login ? std::optional<QString>(login->uid) : std::nullopt);

    if (JXUser::isLogin()) {
        auto callback = std::make_shared<HttpCallBack>();
        callback->setDoneBlock([this](const RequestResult& result, RequestTag) {
            if (result.model()) {
                reload();
            }
        });
        callbacks_.push_back(callback->tieToOwner());
        SettingManage::sharedSettingManage().getBusinessSwitchType(SettingManage::VideoNotifySwitch, callback);
    }

    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {ZQVideoPlayModelChangedNotification, ZQVersionCheckCompletedNotification}) {
        observers_.push_back(
            center.addObserver(QString::fromLatin1(name), [this](const platform::Notification&) { reload(); }));
    }
    CacheManager::sharedCacheManager().cancelVideoDowntask();
}

void SettingViewController::reload()
{
    if (settingTableView_) {
        settingTableView_->reloadData();
    }
}

void SettingViewController::notifyHasNewFeedback(bool hasNew)
{
    (void)hasNew;
}

std::vector<SettingViewController::Row> SettingViewController::rowsOf(int section) const
{
    switch (section) {
    case 0:
        if (JXUser::isLogin()) {
            return {Row::WifiCreate, Row::CreateNotify, Row::AutoPlay};
        }
        return {Row::WifiCreate, Row::AutoPlay};
    case 1:
        if (ZQSettings::isCurrentVersionOld()) {
            return {Row::ShareBind, Row::Version, Row::Feedback, Row::About};
        }
        return {Row::ShareBind, Row::Feedback, Row::About};
    default:
        return {Row::Cache};
    }
}

SettingViewController::Row SettingViewController::rowAt(const ui::IndexPath& indexPath) const
{
    const auto rows = rowsOf(indexPath.section);
    return rows.at(static_cast<std::size_t>(std::clamp(indexPath.row(), 0, static_cast<int>(rows.size()) - 1)));
}

int SettingViewController::numberOfSections(ui::TableView&)
{
    return 3;
}

int SettingViewController::numberOfRows(ui::TableView&, int section)
{
    return static_cast<int>(rowsOf(section).size());
}

double SettingViewController::heightForRow(ui::TableView&, const ui::IndexPath&)
{
    return RowHeight;
}

double SettingViewController::heightForHeader(ui::TableView&, int section)
{
    return section == 0 ? FirstHeaderHeight : 0;
}

double SettingViewController::heightForFooter(ui::TableView&, int)
{
    return 0;
}

std::unique_ptr<ui::TableViewCell> SettingViewController::cellForRow(ui::TableView& table,
                                                                     const ui::IndexPath& indexPath)
{
    auto cell = reusedCell(table);
    cell->setSelectBackgroundImage(selectedRowImage({5, 1, 5, 0}));
    switch (rowAt(indexPath)) {
    case Row::WifiCreate:
        cell->configGroupActionCellStyle(CellType::Switch, text("SettingWifiCreateVideo"),
                                         [this](bool on) { wifiSwitchChanged(on); });
        cell->accessorySwitch()->setOn(ZQSettings::wifiUpload());
        break;
    case Row::CreateNotify:
        cell->configGroupActionCellStyle(CellType::Switch, text("SettingCreateVideoNotify"),
                                         [this](bool on) { notifySwitchChanged(on); });
        cell->accessorySwitch()->setOn(!ZQSettings::videoNotifyClosed());
        break;
    case Row::AutoPlay:
        cell->configGroupActionCellStyle(CellType::LabelAndArrow, text("SettingWifiPlayVideo"), {});
        cell->accessoryLabel()->setText(localizedString(modeTextKey(ZQSettings::videoAutoPlayModel())));
        break;
    case Row::ShareBind:
        cell->configGroupActionCellStyle(CellType::Arrow, text("SettingShareBind"), {});
        break;
    case Row::Version:
        cell->configGroupActionCellStyle(CellType::Label, text("SettingVersionUpdate"), {});
        cell->accessoryLabel()->setText(platform::Bundle::main().shortVersion());
        break;
    case Row::Feedback:
        cell->configGroupActionCellStyle(CellType::Arrow, text("SettingFeedBack"), {});
        break;
    case Row::About:
        cell->configGroupActionCellStyle(CellType::Arrow, text("SettingAboutDetail"), {});
        break;
    case Row::Cache: {
        cell->configGroupActionCellStyle(CellType::Label, text("SettingCacheConfig"), {});
        const double size = CacheManager::sharedCacheManager().localCacheSize();
        cell->accessoryLabel()->setText(QString::asprintf("%0.1fM", size));
        break;
    }
    }
    return cell;
}

void SettingViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    table.deselectRow(indexPath);
    auto* navigation = navigationController();
    switch (rowAt(indexPath)) {
    case Row::AutoPlay:
        if (navigation) {
            navigation->pushViewController(std::make_unique<VideoModelSettingViewController>(), true);
        }
        break;
    case Row::ShareBind:
        if (navigation) {
            navigation->pushViewController(std::make_unique<SocialAccountViewController>(), true);
        }
        break;
    case Row::Version:
        checkVersion();
        break;
    case Row::Feedback:
        openFeedback();
        break;
    case Row::About:
        if (const auto& make = SettingHooks::shared().makeAboutScreen; make && navigation) {
            navigation->pushViewController(make(), true);
        }
        break;
    case Row::Cache:
        askToClearCache();
        break;
    case Row::WifiCreate:
    case Row::CreateNotify:
        break;
    }
}

void SettingViewController::wifiSwitchChanged(bool on)
{
    // Switching Wi-Fi-only on counts "Setting_WifiOff", off counts "Setting_WifiOn".
    if (JXUser::isLogin()) {
        countSetting(on ? QStringLiteral("Setting_WifiOff") : QStringLiteral("Setting_WifiOn"));
    }
    ZQSettings::setWifiUpload(on);
    post(ZQNetworkWifiSwitch);
}

void SettingViewController::notifySwitchChanged(bool on)
{
    if (JXUser::isLogin()) {
        countSetting(on ? QStringLiteral("Setting_NotifyOn") : QStringLiteral("Setting_NotifyOff"));
    }
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([this, on](const RequestResult& result, RequestTag) {
        const auto model = result.model();
        if (model && model->errorno() == 0) {
            return;
        }
        // A refusal of the service fails as a transport error does.
        StatusHUD::dismissWithErrorForView(view(), QStringLiteral("处理失败"));
        for (auto* cell : settingTableView_->visibleTableCells()) {
            if (auto* row = dynamic_cast<Cell*>(cell); row && row->cellType() == CellType::Switch &&
                                                       row->textLabel()->text() == text("SettingCreateVideoNotify")) {
                row->accessorySwitch()->setOn(!on, true);
            }
        }
    });
    callbacks_.push_back(callback->tieToOwner());
    // The business switch on means the notifications are closed.
    SettingManage::sharedSettingManage().setupBusinessSwitch(!on, SettingManage::VideoNotifySwitch, callback);
}

void SettingViewController::checkVersion()
{
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([](const RequestResult& result, RequestTag) {
        if (auto reply = result.model<VersionRequestModel>()) {
            if (StringHelper::versionCompare(platform::Bundle::main().shortVersion(), reply->version().value_or(""))) {
                StatusHUD::showSuccessWithStatus(text("Current_version_is_fresh"), VersionToastSeconds);
                return;
            }
            const QUrl url(reply->url().value_or(QString()));
            auto alert =
                std::make_unique<ui::AlertController>(text("Update_alert_title"), reply->detail().value_or(QString()));
            alert->addAction({text("Update_later_btn"), ui::AlertActionStyle::Cancel, {}});
            alert->addAction({text("Update_immediately_btn"), ui::AlertActionStyle::Default, [url] {
                                  // Handed on as a URL; the opener refuses local files.
                                  if (url.isValid()) {
                                      (void)platform::OtherApps::shared().openUrl(url);
                                  }
                              }});
            ui::AlertController::show(std::move(alert));
            return;
        }
        if (const auto* error = result.error()) {
            const int code = error->code();
            if (code == ZQError::ConnectionFailed || code == ZQError::TimedOut || code == -1010) {
                StatusHUD::showErrorWithStatus(text("Http_Error_Tip2"), VersionToastSeconds);
            }
        }
    });
    callbacks_.push_back(callback->tieToOwner());
    SettingManage::sharedSettingManage().getVersion(callback);
}

void SettingViewController::askToClearCache()
{
    auto sheet =
        std::make_unique<ui::AlertController>(text("Clean_Cache_Alert_Title"), QString(), ui::AlertStyle::ActionSheet);
    sheet->addAction({text("Common_Cancel"), ui::AlertActionStyle::Cancel, {}});
    std::weak_ptr<char> alive = alive_;
    sheet->addAction(
        {text("Common_Confirm"), ui::AlertActionStyle::Destructive, [this, alive] {
             auto& cache = CacheManager::sharedCacheManager();
             auto& images = JXImageManager::sharedInstance();
             platform::globalQueue(platform::QueuePriority::Background).async([this, alive, &cache, &images] {
                 cache.clearLocalCache();
                 images.clearImageCache();
                 platform::mainQueue().async([this, alive] {
                     if (alive.expired()) {
                         return;
                     }
                     reloadTimer_ = platform::Timer::after(
                         std::chrono::milliseconds(static_cast<int>(CacheReloadDelaySeconds * 1000)),
                         [this] { reload(); });
                 });
             });
         }});
    ui::AlertController::show(std::move(sheet));
}

void SettingViewController::openFeedback()
{
    auto& fenn = feedback::FennInterface::getInstance();
    feedback::FennInterface::setPhotoLibrary(&ALAssetsLibraryManage::sharedALAssetsLibraryManage().alAssetsLibray());
    const auto& bundle = platform::Bundle::main();
    const auto login = JXAccountManage::sharedJXAccountManage().currentLoginModel();
    fenn.fennInitAppInfo(
        bundle.identifier(), bundle.buildVersion(), login ? std::optional<QString>(login->uid) : std::nullopt,
        JXUser::userAvatarUrl().value_or(QString()), FeedbackSource, feedback::FennInterface::entryRefererUrl(),
        statistics::KorvoUsageStat::defaultStat().cuid(), QString(), true);
    const ui::Color white = ui::Color::white();
    fenn.setRootBgColor(ZQStyles::rootViewBackgroundColor(), ZQStyles::navigationBarBackgroundColor(), white, white,
                        std::nullopt, ui::Color::hex(QStringLiteral("#2b2b38")),
                        ui::Color::hex(QStringLiteral("#646478")), white, ui::Color::black(160.0 / 255.0), white,
                        ui::Color::hex(QStringLiteral("#2b2b38")), white);
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(fenn.fennGetWebViewController(), true);
    }
}

void SettingViewController::confirmLogout()
{
    auto sheet = std::make_unique<ui::AlertController>(QStringLiteral("确认退出帐号么?"), QString(),
                                                       ui::AlertStyle::ActionSheet);
    sheet->addAction({QStringLiteral("取消"), ui::AlertActionStyle::Cancel, {}});
    sheet->addAction(
        {QStringLiteral("确认退出"), ui::AlertActionStyle::Destructive, [] { UIManage::sharedUIManage().logOut(); }});
    UIManage::sharedUIManage().showActionSheet(std::move(sheet));
}

VideoModelSettingViewController::VideoModelSettingViewController() = default;

void VideoModelSettingViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setCustomeTitle(navigationItem(), QStringLiteral("自动播放视频"));
    view()->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    setCancelItem();
    auto table = std::make_unique<ui::TableView>(view()->bounds(), ui::TableStyle::Grouped);
    styleList(*table);
    table->setDataSource(this);
    table->setDelegate(this);
    settingTableView_ = view()->addSubview(std::move(table));
}

int VideoModelSettingViewController::numberOfRows(ui::TableView&, int)
{
    return 3;
}

double VideoModelSettingViewController::heightForRow(ui::TableView&, const ui::IndexPath&)
{
    return SettingViewController::RowHeight;
}

double VideoModelSettingViewController::heightForHeader(ui::TableView&, int section)
{
    return section == 0 ? SettingViewController::FirstHeaderHeight : 0;
}

std::unique_ptr<ui::TableViewCell> VideoModelSettingViewController::cellForRow(ui::TableView& table,
                                                                               const ui::IndexPath& indexPath)
{
    auto cell = reusedCell(table);
    cell->setSelectBackgroundImage(selectedRowImage({10, 1, 5, 1}));
    const int mode = indexPath.row();
    cell->configGroupCellStyle(CellType::Plain, localizedString(modeTextKey(mode)));
    if (mode == ZQSettings::videoAutoPlayModel()) {
        auto check = std::make_unique<ui::ImageView>(ui::Image::named(QStringLiteral("list_chooseicon_press")));
        check->setFrame({0, 0, 20, 20});
        cell->setAccessoryView(std::move(check));
    } else {
        cell->setAccessoryView(nullptr);
    }
    return cell;
}

void VideoModelSettingViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    table.deselectRow(indexPath);
    const int mode = indexPath.row();
    countSetting(modeSource(mode));
    ZQSettings::setVideoAutoPlayModel(mode);
    post(ZQVideoPlayModelChangedNotification);
    table.reloadData();
}
