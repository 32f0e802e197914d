#include "screens/settings/social_account_view_controller.h"

#include "core/network/network_state.h"
#include "core/usage/log_manage.h"
#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_utility.h"
#include "kits/social/share/jx_social_share_sdk.h"
#include "screens/common/status_hud.h"
#include "screens/common/zq_styles.h"
#include "screens/settings/jx_setting_table_cell.h"

#include "platform/net/cookie_store.h"
#include "platform/runtime/dispatch.h"
#include "platform/storage/deployment.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/web_cookie_store.h"

#include <QImage>
#include <QUrl>

#include <algorithm>

namespace {

constexpr const char* HeaderText = "绑定后，你可以使用这些帐号进行文件分享";
// The share kit's icons are 46 points, sized for its edit screen; a row shows them at this height.
constexpr double RowIconSide = 30;

struct Platform {
    const char* title;
    const char* key;
};

constexpr Platform Platforms[] = {{"新浪微博", SocialAccountViewController::SinaWeibo},
                                  {"人人网", SocialAccountViewController::RenRen}};

std::optional<QString> platformForTitle(const QString& title)
{
    for (const auto& entry : Platforms) {
        if (title == QString::fromUtf8(entry.title)) {
            return QString::fromLatin1(entry.key);
        }
    }
    return std::nullopt;
}

void countSetting(const QString& source)
{
    LogManage::sharedLogManage().addMutiLogKey(QString::fromLatin1(ZQLog_Video_Setting), 1, source);
}

/// The cookies of the RenRen web site that the sign-on left: its web page keeps them in the web views' store, and
/// any that reached the HTTP client's store go too.
void deleteRenRenCookies()
{
    const QString domain = QUrl(platform::Deployment::shared().host(QStringLiteral("renren.web"))).host();
    if (domain.isEmpty()) {
        return;
    }
    auto& web = ui::WebCookieStore::shared();
    for (const QNetworkCookie& cookie : web.cookies()) {
        if (cookie.domain().endsWith(domain)) {
            web.deleteCookie(cookie);
        }
    }
    auto& store = platform::CookieStore::shared();
    for (const auto& cookie : store.cookies()) {
        if (cookie.domain.endsWith(domain)) {
            store.deleteCookie(cookie.name, cookie.domain, cookie.path);
        }
    }
}

} // namespace

SocialAccountViewController::SocialAccountViewController() = default;

bool SocialAccountViewController::isAuthorizedForPlatform(const QString& platform)
{
    return social::JXSocialShareSDK_Internal::isAccessTokenValidWithShareType(platform);
}

void SocialAccountViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setCustomeTitle(navigationItem(), QStringLiteral("帐号绑定"));
    setCancelItem();
    view()->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    auto table = std::make_unique<ui::TableView>(ui::Rect{}, ui::TableStyle::Grouped);
    table->setDataSource(this);
    table->setDelegate(this);
    table->setSeparatorColor(ZQStyles::settingTableSeparatorColor());
    table->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    insetBelowBar(*table);
    tableView_ = view()->addSubview(std::move(table));
}

void SocialAccountViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // A binding made elsewhere shows as soon as the screen comes back.
    tableView_->setFrame(view()->frame());
    tableView_->reloadData();
}

int SocialAccountViewController::numberOfRows(ui::TableView&, int)
{
    return static_cast<int>(std::size(Platforms));
}

QString SocialAccountViewController::titleForHeader(ui::TableView&, int)
{
    return QString::fromUtf8(HeaderText);
}

double SocialAccountViewController::heightForHeader(ui::TableView&, int)
{
    return HeaderHeight;
}

std::unique_ptr<ui::View> SocialAccountViewController::viewForHeader(ui::TableView& table, int)
{
    const double width = table.bounds().size.width;
    auto header = std::make_unique<ui::View>(ui::Rect{0, 0, width, HeaderHeight});
    header->setBackgroundColor(ui::Color::clear());
    auto* label = header->add<ui::Label>(ui::Rect{0, 0, width, HeaderHeight}, QString::fromUtf8(HeaderText));
    label->setTextColor(ui::Color::white());
    label->setFont(ui::Font::system(12));
    label->setAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clear());
    return header;
}

std::unique_ptr<ui::TableViewCell> SocialAccountViewController::cellForRow(ui::TableView& table,
                                                                           const ui::IndexPath& indexPath)
{
    auto cell = table.dequeueReusableCell(QStringLiteral("identifier"));
    if (!cell) {
        cell = std::make_unique<ui::TableViewCell>(ui::CellStyle::Default, QStringLiteral("identifier"));
    }
    const Platform& entry = Platforms[indexPath.row()];
    const QString title = QString::fromUtf8(entry.title);
    const QString key = QString::fromLatin1(entry.key);
    cell->setAccessory(ui::CellAccessory::None);
    cell->setSelectionStyle(ui::CellSelectionStyle::None);
    cell->setBackgroundColor(ui::Color::rgb(43, 43, 56));
    cell->textLabel()->setText(title);
    cell->textLabel()->setFont(ui::Font::boldSystem(15));
    cell->textLabel()->setTextColor(ui::Color::white());
    cell->detailTextLabel()->setFont(ui::Font::system(12));
    cell->detailTextLabel()->setTextColor(ui::Color::white());
    const QImage icon = social::JXSocialUtility::getSourceImage(
        QStringLiteral("platform_icon/JXSocialSharePlatformIcon_%1.png").arg(key),
        QString::fromLatin1(social::kShareBundleName));
    const double scale = std::max(icon.devicePixelRatio(), double(icon.height()) / RowIconSide);
    cell->imageView()->setImage(icon.isNull() ? ui::Image() : ui::Image(icon, scale));

    // A switch keeps the platform's own size whatever frame it is given; a stretched one looks broken.
    auto accountSwitch = std::make_unique<ui::Switch>(ui::Point{210, 10});
    accountSwitch->setOnTintColor(ui::Color::hex(QStringLiteral("#646478")));
    accountSwitch->setOn(isAuthorizedForPlatform(key));
    auto* raw = accountSwitch.get();
    accountSwitch->addAction(
        ui::ControlEvent::ValueChanged, [this, raw, title](ui::Control&) { handleAccountSwitchChange(*raw, title); },
        this);
    cell->setAccessoryView(std::move(accountSwitch));
    return cell;
}

void SocialAccountViewController::handleAccountSwitchChange(ui::Switch& accountSwitch, const QString& rowTitle)
{
    const auto platform = platformForTitle(rowTitle);
    if (!platform) {
        return;
    }
    if (isAuthorizedForPlatform(*platform)) {
        clearAuthorized(*platform, accountSwitch);
    } else {
        authorize(*platform, accountSwitch);
    }
}

void SocialAccountViewController::restore(const QString& platform)
{
    // The switches are rebuilt from the kit's token store, the one truth about a binding; later, since the
    // answer may come inside the switch's own action.
    (void)platform;
    ui::Weak<SocialAccountViewController> weak(this);
    platform::mainQueue().async([weak] {
        if (auto* screen = weak.get(); screen && screen->tableView_) {
            screen->tableView_->reloadData();
        }
    });
}

void SocialAccountViewController::authorize(const QString& platform, ui::Switch& accountSwitch)
{
    if (!NetWorkUtility::connectCheck()) {
        StatusHUD::showErrorWithStatus(QStringLiteral("网络连接出错"), ErrorToastSeconds);
        accountSwitch.setOn(isAuthorizedForPlatform(platform), true);
        return;
    }
    ui::Weak<SocialAccountViewController> weak(this);
    // The kit's screens come and go with this screen as their UI delegate.
    social::JXSocialShareSDK_Internal::authorizeWithShareType(
        platform, {AuthorizeOrientations, false, this}, QString(), QString(),
        [weak, platform](int code, const QString&, const QVariant&, const std::optional<platform::Error>&) {
            switch (code) {
            case 0:
                if (platform == QLatin1String(RenRen) || platform == QLatin1String(SinaWeibo)) {
                    countSetting(platform + QStringLiteral("_authorize"));
                }
                StatusHUD::dismiss();
                break;
            case 1:
                if (auto* screen = weak.get()) {
                    screen->restore(platform);
                }
                StatusHUD::showErrorWithStatus(QStringLiteral("授权失败"), ErrorToastSeconds);
                break;
            case 2:
                if (auto* screen = weak.get()) {
                    screen->restore(platform);
                }
                StatusHUD::dismiss();
                break;
            default:
                break;
            }
        });
}

void SocialAccountViewController::clearAuthorized(const QString& platform, ui::Switch& accountSwitch)
{
    (void)accountSwitch;
    countSetting(platform + QStringLiteral("_clearAuthorize"));
    auto sheet = std::make_unique<ui::AlertController>(QStringLiteral("解除后，你无法使用此帐号进行分享"), QString(),
                                                       ui::AlertStyle::ActionSheet);
    ui::Weak<SocialAccountViewController> weak(this);
    sheet->addAction({QStringLiteral("取消"), ui::AlertActionStyle::Cancel, [weak, platform] {
                          if (auto* screen = weak.get()) {
                              screen->restore(platform);
                          }
                      }});
    sheet->addAction({QStringLiteral("解除绑定"), ui::AlertActionStyle::Destructive, [platform] {
                          social::JXSocialShareSDK_Internal::clearAuthorizeWithShareType(platform);
                          if (platform == QLatin1String(RenRen)) {
                              deleteRenRenCookies();
                          }
                      }});
    ui::AlertController::show(std::move(sheet));
}
