#include "screens/creation/theme_picker_view_controller.h"

#include "screens/creation/creation_empty_view.h"
#include "screens/creation/creation_log.h"
#include "screens/creation/music_picker_view_controller.h"
#include "screens/creation/preview_players.h"

#include "core/account/jx_user.h"
#include "core/creation/catalogue_manage.h"
#include "core/creation/video_model_additions.h"
#include "core/creation/video_producer.h"
#include "core/data/theme_model.h"
#include "core/data/video_creation_file_model.h"
#include "core/service/zq_settings.h"
#include "core/util/localized_string.h"
#include "screens/common/view_additions.h"
#include "screens/common/zq_styles.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/video_view.h"

#include <QUrl>

namespace {

constexpr double RowHeight = 179;
constexpr double Margin = 12;
constexpr double NameWidth = 75;
constexpr double NameHeight = 28;
constexpr double HotSide = 70;
const ui::Color Violet = ui::Color::hex(QStringLiteral("#ac83ed"));

std::shared_ptr<ThemeModel> themeIn(const QVariant& object)
{
    return object.value<std::shared_ptr<ThemeModel>>();
}

QUrl imageUrl(const QString& text)
{
    const QUrl url(text);
    return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

} // namespace

// ---- The music strip ----------------------------------------------------------------------------------------

ThemePickerCellMusicView::ThemePickerCellMusicView(const ui::Rect& frame) : Control(frame)
{
    setBackgroundColor(ui::Color::black(0.3));
    icon_ = add<ui::ImageView>(ui::Image::named(QStringLiteral("themepicker_music.png")));
    icon_->setUserInteractionEnabled(false);
    arrow_ = add<ui::ImageView>(ui::Image::named(QStringLiteral("themepicker_arrow.png")));
    arrow_->setUserInteractionEnabled(false);
    tuneLabel_ = add<ui::Label>();
    tuneLabel_->setBackgroundColor(ui::Color::clear());
    tuneLabel_->setTextColor(ui::Color::white());
    tuneLabel_->setFont(ui::Font::system(12));
    tuneLabel_->setText(QStringLiteral("换一曲"));
    tuneLabel_->sizeToFit();
    tuneLabel_->setUserInteractionEnabled(false);
    musicLabel_ = add<ui::Label>();
    musicLabel_->setBackgroundColor(ui::Color::clear());
    musicLabel_->setTextColor(ui::Color::white());
    musicLabel_->setFont(ui::Font::system(12));
    musicLabel_->setLineBreakMode(ui::LineBreak::TruncateMiddle);
    musicLabel_->setUserInteractionEnabled(false);
}

void ThemePickerCellMusicView::setViewWithModel(const ThemeModel& theme)
{
    if (theme.musicID == QStringLiteral("0")) {
        musicLabel_->setText(localizedString(QStringLiteral("NoMusic")));
        icon_->setImage(ui::Image::named(QStringLiteral("imagepicker_no_music.png")));
    } else {
        musicLabel_->setText(theme.singer.isEmpty() ? theme.musicName
                                                    : QStringLiteral("%1-%2").arg(theme.musicName, theme.singer));
        icon_->setImage(ui::Image::named(QStringLiteral("themepicker_music.png")));
    }
    setNeedsLayout();
}

void ThemePickerCellMusicView::layoutSubviews()
{
    const double h = bounds().height();
    icon_->sizeToFit();
    setLeft(icon_, Margin);
    setCenterY(icon_, h / 2);
    arrow_->sizeToFit();
    setRight(arrow_, bounds().width() - Margin);
    setCenterY(arrow_, h / 2);
    setRight(tuneLabel_, left(arrow_) - 6);
    setCenterY(tuneLabel_, h / 2);
    const double start = right(icon_) + 6;
    musicLabel_->setFrame({start, 0, std::max(0.0, left(tuneLabel_) - 6 - start), h});
}

// ---- A theme row --------------------------------------------------------------------------------------------

ThemePickerCell::ThemePickerCell() : TableViewCell(ui::CellStyle::Default, QString::fromLatin1(Identifier))
{
    setSelectionStyle(ui::CellSelectionStyle::None);
    setClipsToBounds(true);
    ui::View* content = contentView();
    thumbnail_ = content->add<ui::ImageView>();
    thumbnail_->setContentMode(ui::ContentMode::ScaleAspectFill);
    thumbnail_->setClipsToBounds(true);
    hot_ = content->add<ui::ImageView>();
    play_ = content->add<ui::Button>();
    play_->setImage(ui::Image::named(QStringLiteral("themepicker_play_normal.png")));
    play_->setImage(ui::Image::named(QStringLiteral("themepicker_play_press.png")), ui::StateHighlighted);
    play_->sizeToFit();
    play_->addAction(
        ui::ControlEvent::TouchUpInside,
        [this](ui::Control&) {
            platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQThemeVideoPlayNotification),
                                                               QVariant::fromValue(theme_));
        },
        this);
    name_ = content->add<ui::ImageView>();
    name_->setContentMode(ui::ContentMode::ScaleAspectFit);
    music_ = content->add<ThemePickerCellMusicView>(ui::Rect(0, 0, 320, ThemePickerCellMusicView::Height));
    music_->addAction(
        ui::ControlEvent::TouchUpInside,
        [this](ui::Control&) {
            platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQMusicPickerStartNotification),
                                                               QVariant::fromValue(theme_));
        },
        this);
}

void ThemePickerCell::setViewWithModel(const std::shared_ptr<ThemeModel>& theme)
{
    theme_ = theme;
    if (!theme_) {
        return;
    }
    thumbnail_->setImageUrl(imageUrl(theme_->thumbnailUrl),
                            ui::Image::named(QStringLiteral("themepicker_placeholder")));
    const auto hot = ThemeModelAdditions::hotImageUrl(*theme_);
    if (hot) {
        hot_->setImageUrl(*hot);
    } else {
        hot_->setImage({});
    }
    name_->setImageUrl(imageUrl(theme_->themeName));
    music_->setViewWithModel(*theme_);
    setNeedsLayout();
}

void ThemePickerCell::setPicked(bool picked)
{
    picked_ = picked;
    if (picked) {
        setBorder(6 * ZQStyles::onePixelHeight(), Violet);
        music_->setBackgroundColor(Violet.withAlpha(0.5));
    } else {
        setBorder(0, ui::Color::clear());
        music_->setBackgroundColor(ui::Color::black(0.3));
    }
}

void ThemePickerCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    thumbnail_->setFrame(b);
    const double hot = HotSide * ZQStyles::adapterFactor();
    hot_->setFrame({0, 0, hot, hot});
    music_->setFrame({0, b.height() - ThemePickerCellMusicView::Height, b.width(), ThemePickerCellMusicView::Height});
    setLeft(play_, Margin);
    setBottom(play_, top(music_) - 6);
    name_->setFrame({right(play_), 0, NameWidth, NameHeight});
    setCenterY(name_, centerY(play_));
}

// ---- Data source --------------------------------------------------------------------------------------------

ThemePickerDataSource::ThemePickerDataSource(std::shared_ptr<ThemeList> themes, ConfigureBlock configure)
    : themes_(std::move(themes)), configure_(std::move(configure))
{}

int ThemePickerDataSource::numberOfRows(ui::TableView&, int)
{
    return int(themes_->size());
}

std::unique_ptr<ui::TableViewCell> ThemePickerDataSource::cellForRow(ui::TableView& table,
                                                                     const ui::IndexPath& indexPath)
{
    std::unique_ptr<ui::TableViewCell> reused =
        table.dequeueReusableCell(QString::fromLatin1(ThemePickerCell::Identifier));
    std::unique_ptr<ThemePickerCell> cell(static_cast<ThemePickerCell*>(reused.release()));
    if (!cell) {
        cell = std::make_unique<ThemePickerCell>();
    }
    if (indexPath.row() >= 0 && indexPath.row() < int(themes_->size())) {
        const auto& theme = (*themes_)[std::size_t(indexPath.row())];
        cell->setViewWithModel(theme);
        if (configure_) {
            configure_(*cell, theme);
        }
    }
    return cell;
}

// ---- The screen ---------------------------------------------------------------------------------------------

ThemePickerViewController::ThemePickerViewController(std::shared_ptr<VideoModel> videoModel,
                                                     std::shared_ptr<ThemeList> themeList)
    : videoModel_(std::move(videoModel)), themeList_(themeList ? std::move(themeList) : std::make_shared<ThemeList>())
{
    setTitle(localizedString(QStringLiteral("ThemeTitle")));
}

ThemePickerViewController::~ThemePickerViewController()
{
    observers_.clear();
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void ThemePickerViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavgationDefaultStyle();
    setCustomeTitle(navigationItem(), localizedString(QStringLiteral("ThemeTitle")));
    auto* navigation = navigationController();
    if (navigation && navigation->viewControllers().size() <= 1) {
        setLeftItemText(localizedString(QStringLiteral("Common_Cancel")), [this] {
            if (auto* stack = navigationController()) {
                stack->dismissViewController(true);
            }
        });
    } else {
        setCancelItem();
    }
    setRightItemText(localizedString(QStringLiteral("VideoProduce")), [this] { videoProduceAction(); });

    auto video = videoModel_;
    dataSource_ = std::make_unique<ThemePickerDataSource>(
        themeList_, [video](ThemePickerCell& cell, const std::shared_ptr<ThemeModel>& theme) {
            cell.setPicked(theme->themeID == video->themeID);
        });
    auto table = std::make_unique<ui::TableView>(view()->bounds(), ui::TableStyle::Plain);
    table->setAutoresizingMask(ui::FlexibleSize);
    table->setSeparatorStyle(ui::SeparatorStyle::None);
    table->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    table->setRowHeight(RowHeight * ZQStyles::adapterFactor());
    table->setContentInset({ZQStyles::topNavInsetHeight(), 0, 0, 0});
    table->setDataSource(dataSource_.get());
    table->setDelegate(this);
    tableView_ = view()->addSubview(std::move(table));

    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(QString::fromLatin1(ZQThemeVideoPlayNotification),
                                            [this](const platform::Notification& note) {
                                                if (auto theme = themeIn(note.object); theme && isVisible()) {
                                                    handleVideoPlayNotification(theme);
                                                }
                                            }));
    observers_.push_back(center.addObserver(QString::fromLatin1(ZQMusicPickerStartNotification),
                                            [this](const platform::Notification& note) {
                                                if (auto theme = themeIn(note.object); theme && isVisible()) {
                                                    handleMusicPickerNotification(theme);
                                                }
                                            }));
    setupData();
}

void ThemePickerViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // A check that is still under way only gains a waiter; the manager sends nothing twice.
    if (themeList_->empty()) {
        queryThemeDiff();
    }
    tableView_->reloadData();
    updateProduceItem();
}

void ThemePickerViewController::setupData()
{
    if (themeList_->empty()) {
        const auto stored = ThemePickerManage::sharedThemePickerManage().getThemeList();
        themeList_->insert(themeList_->end(), stored.begin(), stored.end());
    }
    if (!themeList_->empty()) {
        tableView_->reloadData();
        restoreState();
    }
    queryThemeDiff();
}

void ThemePickerViewController::queryThemeDiff()
{
    auto& manage = ThemePickerManage::sharedThemePickerManage();
    if (themeList_->empty()) {
        manage.resetThemeVersion();
    }
    query_ = manage.queryThemeDiffWithCallBack([this](const ThemePickerManage::Result& result, RequestTag) {
        if (result.list && !result.list->empty()) {
            themeList_->assign(result.list->begin(), result.list->end());
            tableView_->reloadData();
            restoreState();
        }
        showEmptyView(themeList_->empty());
    });
}

void ThemePickerViewController::showEmptyView(bool show)
{
    if (!show) {
        if (emptyView_) {
            (void)emptyView_->removeFromSuperview();
            emptyView_ = nullptr;
        }
        return;
    }
    if (!emptyView_) {
        emptyView_ = view()->addSubview(makeCreationEmptyView(
            view()->bounds(), QStringLiteral("empty_normal.png"), localizedString(QStringLiteral("Common_Error")),
            localizedString(QStringLiteral("Common_Retry")), [this] { queryThemeDiff(); }));
    }
    view()->bringSubviewToFront(emptyView_);
}

void ThemePickerViewController::defaultState()
{
    if (!themeList_->empty()) {
        videoModel_->themeID = themeList_->front()->themeID;
        videoModel_->musicID = themeList_->front()->musicID;
    }
    updateProduceItem();
}

void ThemePickerViewController::restoreState()
{
    if (videoModel_->themeID.isEmpty()) {
        defaultState();
    }
    for (std::size_t row = 0; row < themeList_->size(); ++row) {
        const auto& theme = (*themeList_)[row];
        if (theme->themeID != videoModel_->themeID) {
            continue;
        }
        tableView_->layoutIfNeeded();
        tableView_->scrollToRow({0, int(row)}, ui::ScrollPosition::Middle, true);
        if (videoModel_->musicID == QStringLiteral("0")) {
            theme->setMusic(MusicModel::noMusic());
        } else if (!videoModel_->musicID.isEmpty()) {
            if (auto music = MusicPickerManage::sharedMusicPickerManage().getMusicWithID(videoModel_->musicID)) {
                theme->setMusic(*music);
                tableView_->reloadData();
            }
        }
        break;
    }
}

void ThemePickerViewController::saveState()
{
    VideoModelAdditions::saveStatus(*videoModel_, VideoStatus::DraftAtTheme);
}

void ThemePickerViewController::updateProduceItem()
{
    setRightItemEnable(VideoModelAdditions::allowsProduce(*videoModel_));
}

void ThemePickerViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    table.deselectRow(indexPath);
    if (indexPath.row() < 0 || indexPath.row() >= int(themeList_->size())) {
        return;
    }
    creationlog::count(QString::fromLatin1(creationlog::LoginUserConvert), QStringLiteral("ThemePicker_Picked"));
    const auto& theme = (*themeList_)[std::size_t(indexPath.row())];
    videoModel_->themeID = theme->themeID;
    videoModel_->musicID = theme->musicID;
    saveState();
    ThemeModelAdditions::saveHot(*theme);
    tableView_->reloadData();
    updateProduceItem();
}

void ThemePickerViewController::handleVideoPlayNotification(const std::shared_ptr<ThemeModel>& theme)
{
    creationlog::count(QString::fromLatin1(creationlog::LoginUserConvert), QStringLiteral("ThemeVideo_Play"));
    if (theme->videoUrl.isEmpty()) {
        return;
    }
    auto player = std::make_shared<ThemePlayer>(theme->videoUrl);
    ui::Weak<ThemePickerViewController> weak(this);
    player->canPlayWithCallback([weak, player] {
        auto* screen = weak.get();
        if (!screen) {
            return;
        }
        if (auto movie = player->makeMovieController()) {
            screen->presentViewController(std::move(movie), true);
        }
    });
}

void ThemePickerViewController::handleMusicPickerNotification(const std::shared_ptr<ThemeModel>& theme)
{
    auto picker = std::make_unique<MusicPickerViewController>(videoModel_, theme);
    presentViewController(std::make_unique<AppNavigationController>(std::move(picker)), true);
}

void ThemePickerViewController::videoProduceAction()
{
    const bool loggedIn = JXUser::isLogin();
    if (loggedIn) {
        creationlog::count(QString::fromLatin1(creationlog::LoginUserConvert), QStringLiteral("LoginUserVideoProduce"));
    } else {
        creationlog::count(QString::fromLatin1(creationlog::UnloginUserConvert),
                           QStringLiteral("UnloginUserVideoProduce"));
    }
    creationlog::event(QStringLiteral("tallyo_unlogin_donecount"), QStringLiteral("clickdone"));
    if (!loggedIn && !ZQSettings::isTallyoVideoDoneClickLoged()) {
        creationlog::event(QStringLiteral("tallyo_unlogin_click_done"), QStringLiteral("clickdone"));
        ZQSettings::setTallyVideoDoneClickLoged(true);
    }
    creationlog::count(QString::fromLatin1(creationlog::LoginUserConvert), QStringLiteral("LocalPhoto_Picked"),
                       int(videoModel_->localImagesArray().size()));
    creationlog::count(QString::fromLatin1(creationlog::LoginUserConvert), QStringLiteral("CloudImage_Picked"),
                       int(videoModel_->netImagesArray().size()));
    VideoProducer::sharedVideoProducer().produceVideo(videoModel_);
}
