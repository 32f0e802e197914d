#include "screens/common/share_sheet.h"

#include "core/data/video_creation_file_model.h"
#include "core/service/http_facade.h"
#include "core/service/video_models.h"
#include "core/usage/log_manage.h"
#include "core/util/localized_string.h"
#include "screens/common/status_hud.h"

#include "kits/social/share/jx_social_share_sdk.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/registry.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace {

constexpr double kSlide = 0.25;
constexpr int kColumns = 4;
constexpr double kCellHeight = 86;
constexpr double kIconSize = 46;

/// Direct and edit-screen shares take the screen's settings the app always gives: portrait, status bar shown.
const social::JXSocialScreenSettings kScreen{2, false, nullptr};

/// The panel keeps its taps: only the shade around it cancels.
class Panel final : public ui::View {
public:
    using ui::View::View;
    void touchesBegan(const ui::Touch&) override {}
    void touchesEnded(const ui::Touch&) override {}
};

/// The sheet's window and the shares that outlive it.
struct SheetState {
    std::unique_ptr<ui::Window> window;
    std::unique_ptr<ShareSheet> sheet;
    std::vector<platform::Connection> requests;
};

SheetState& state()
{
    return platform::shared<SheetState>();
}

void releaseSheet(std::unique_ptr<ui::Window> window, std::unique_ptr<ShareSheet> sheet)
{
    if (window) {
        window->setHidden(true);
        window->setRootViewController(nullptr);
    }
    auto* w = window.release();
    auto* s = sheet.release();
    platform::mainQueue().async([w, s] {
        delete s;
        delete w;
    });
}

/// How a share ended, told to the user; a cancel tells nothing.
void tellOutcome(const QString& key, int code, const QVariant& response, const std::optional<platform::Error>& error)
{
    if (code == 2) {
        return;
    }
    const bool copy = key == QLatin1String("copy");
    if (code == 0) {
        const QStringList failed = response.toMap().value(QStringLiteral("fail")).toStringList();
        if (!failed.isEmpty()) {
            StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("Share_Fail")));
            return;
        }
        StatusHUD::showSuccessWithStatus(
            localizedString(copy ? QStringLiteral("Share_Copy_Success") : QStringLiteral("Share_Success")));
        return;
    }
    if (error && !error->message.isEmpty()) {
        StatusHUD::showErrorWithStatus(error->message);
        return;
    }
    StatusHUD::showErrorWithStatus(
        localizedString(copy ? QStringLiteral("Share_Copy_Fail") : QStringLiteral("Share_Fail")));
}

void runShare(const QString& key, const VideoModel& video)
{
    const auto content = ShareSheet::contentFor(key, video);
    auto done = [key](int code, const QString&, const QVariant& response, const std::optional<platform::Error>& error) {
        tellOutcome(key, code, response, error);
    };
    if (ShareSheet::sharesThroughEditScreen(key)) {
        social::JXSocialShareSDK_Internal::showEditViewWithShareType(key, content, kScreen, done);
    } else {
        social::JXSocialShareSDK_Internal::shareWithShareType(key, content, kScreen, done);
    }
}

/// A video without its short link asks the service for its info first.
void shareAfterFetchingInfo(const QString& key, std::shared_ptr<VideoModel> video)
{
    auto callback = std::make_shared<HttpCallBack>();
    StatusHUD::show();
    callback->setDoneBlock([key, video](const RequestResult& result, RequestTag) {
        StatusHUD::dismiss();
        auto list = result.model<VideoListRequestModel>();
        const auto videos = list ? list->videoList() : VideoRequestModels();
        const QString link = videos.empty() ? QString() : videos.front()->shorturl().value_or(QString());
        if (link.isEmpty()) {
            StatusHUD::showErrorWithStatus(localizedString(QStringLiteral("Share_Info_Fail")));
            return;
        }
        auto filled = video->copyVideo();
        filled->shorturl = link;
        filled->coverDlink = videos.front()->coverDlink().value_or(video->coverDlink);
        filled->desc = videos.front()->desc().value_or(video->desc);
        runShare(key, *filled);
    });
    state().requests.push_back(callback->tieToOwner());
    HTTPFacade::videoInfoWithVideoIdArray({video->videoID}, callback);
}

} // namespace

ShareSheet::ShareSheet(std::shared_ptr<VideoModel> video) : video_(std::move(video)) {}

ShareSheet::~ShareSheet() = default;

QStringList ShareSheet::platforms()
{
    return {QStringLiteral("weixin_session"),
            QStringLiteral("weixin_timeline"),
            QStringLiteral("sinaweibo"),
            QStringLiteral("qqdenglu"),
            QStringLiteral("qqfriend"),
            QStringLiteral("renren"),
            QStringLiteral("copy")};
}

bool ShareSheet::sharesThroughEditScreen(const QString& key)
{
    return key == QLatin1String("sinaweibo") || key == QLatin1String("renren");
}

QString ShareSheet::shareText(const VideoModel& video)
{
    return video.desc.trimmed().isEmpty() ? localizedString(QStringLiteral("Share_Default_Text")) : video.desc;
}

social::JXSocialShareContentPtr ShareSheet::contentFor(const QString& key, const VideoModel& video)
{
    const QString text = shareText(video);
    auto content = sharesThroughEditScreen(key)
                       ? social::JXSocialShareContent::shareContentWithDescription(text, video.shorturl, QString(""))
                       : social::JXSocialShareContent::shareContentWithDescription({}, video.shorturl, text);
    if (!video.coverDlink.isEmpty()) {
        content->addImageWithThumbImage({}, video.coverDlink);
    }
    return content;
}

ShareSheet* ShareSheet::showWithVideo(std::shared_ptr<VideoModel> video)
{
    auto& holder = state();
    releaseSheet(std::move(holder.window), std::move(holder.sheet));
    holder.sheet = std::make_unique<ShareSheet>(std::move(video));
    holder.window = std::make_unique<ui::Window>();
    holder.window->setLevel(ui::WindowLevel::Normal + 2);
    holder.window->setBackgroundColor(ui::Color::clear());
    holder.window->setRootViewController(holder.sheet.get());
    holder.window->makeKeyAndVisible();
    ShareSheet* sheet = holder.sheet.get();
    ui::View* root = sheet->view();
    const ui::Size size = root->bounds().size;
    root->setBackgroundColor(ui::Color::black(0));
    ui::animate(
        kSlide,
        [sheet, root, size] {
            root->setBackgroundColor(ui::Color::black(0.4));
            sheet->panel_->setFrame({0, size.height - kPanelHeight, size.width, kPanelHeight});
        },
        [sheet](bool) { sheet->shown_ = true; });
    return sheet;
}

ShareSheet* ShareSheet::current()
{
    return state().sheet.get();
}

void ShareSheet::loadView()
{
    const ui::Rect bounds = ui::Screen::main() ? ui::Screen::main()->bounds() : ui::Rect{0, 0, 375, 667};
    auto root = std::make_unique<ui::Button>(bounds);
    root->setAdjustsImageWhenHighlighted(false);
    root->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { cancel(); }, this);

    const double width = bounds.size.width;
    auto panel = std::make_unique<Panel>(ui::Rect{0, bounds.size.height, width, kPanelHeight});
    panel->setBackgroundColor(ui::Color::rgb(0x2b, 0x2b, 0x38));
    auto title = panel->add<ui::Label>(ui::Rect{0, 14, width, 20});
    title->setText(localizedString(QStringLiteral("Share_Title")));
    title->setAlignment(ui::TextAlignment::Center);
    title->setFont(ui::Font::system(15));
    title->setTextColor(ui::Color::hex(QStringLiteral("#9a9aae")));

    const double cellWidth = width / kColumns;
    const QStringList keys = platforms();
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys.at(i);
        const ui::Rect cell{cellWidth * (i % kColumns), 44 + kCellHeight * (i / kColumns), cellWidth, kCellHeight};
        auto button = panel->add<ui::Button>(cell);
        button->addAction(
            ui::ControlEvent::TouchUpInside, [this, key](ui::Control&) { share(key); }, this);
        auto icon = button->add<ui::ImageView>(ui::Rect{(cellWidth - kIconSize) / 2, 6, kIconSize, kIconSize});
        icon->setImage(ui::Image::named(QStringLiteral("share_platform_") + key));
        icon->setUserInteractionEnabled(false);
        auto name = button->add<ui::Label>(ui::Rect{0, 58, cellWidth, 18});
        name->setText(localizedString(QStringLiteral("Share_Platform_") + key));
        name->setAlignment(ui::TextAlignment::Center);
        name->setFont(ui::Font::system(12));
        name->setTextColor(ui::Color::white());
        name->setUserInteractionEnabled(false);
    }
    auto cancelButton = panel->add<ui::Button>(ui::Rect{0, kPanelHeight - 48, width, 48});
    cancelButton->setTitle(localizedString(QStringLiteral("Common_Cancel")));
    cancelButton->setTitleColor(ui::Color::white());
    cancelButton->setBackgroundColor(ui::Color::rgb(0x22, 0x22, 0x2e));
    cancelButton->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { cancel(); }, this);
    panel_ = root->addSubview(std::move(panel));
    setView(std::move(root));
}

void ShareSheet::close(std::function<void()> then)
{
    if (closing_) {
        return;
    }
    closing_ = true;
    ui::View* root = view();
    const ui::Size size = root->bounds().size;
    ui::animate(
        kSlide,
        [this, root, size] {
            root->setBackgroundColor(ui::Color::black(0));
            panel_->setFrame({0, size.height, size.width, kPanelHeight});
        },
        [this, then = std::move(then)](bool) {
            auto& holder = state();
            if (holder.sheet.get() == this) {
                releaseSheet(std::move(holder.window), std::move(holder.sheet));
            }
            if (then) {
                then();
            }
        });
}

void ShareSheet::share(const QString& key)
{
    if (closing_) {
        return;
    }
    // The sheet counts each share it starts, by platform.
    LogManage::sharedLogManage().addMutiLogKey(QString::fromLatin1(ZQLog_Video_Share), 1, key);
    auto video = video_;
    close([key, video] {
        if (video->shorturl.isEmpty()) {
            shareAfterFetchingInfo(key, video);
        } else {
            runShare(key, *video);
        }
    });
}

void ShareSheet::cancel()
{
    close({});
}

bool ShareSheet::handleEscape()
{
    cancel();
    return true;
}
