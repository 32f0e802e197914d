#include "screens/creation/music_picker_view_controller.h"

#include "screens/creation/creation_empty_view.h"
#include "screens/creation/creation_log.h"
#include "screens/creation/preview_players.h"

#include "core/creation/catalogue_manage.h"
#include "core/creation/video_create_manage.h"
#include "core/data/theme_model.h"
#include "core/data/video_creation_file_model.h"
#include "core/util/localized_string.h"
#include "screens/common/view_additions.h"
#include "screens/common/zq_styles.h"

#include "platform/device/application.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

#include <QUrl>

namespace {

constexpr double Margin = 12;
constexpr double RhythmGap = 10;
constexpr double IconSide = 31;
const ui::Color Violet = ui::Color::hex(QStringLiteral("#ac83ed"));

std::vector<ui::Image> rhythmFrames()
{
    return {ui::Image::named(QStringLiteral("musicpicker_rhythm1.png")),
            ui::Image::named(QStringLiteral("musicpicker_rhythm2.png")),
            ui::Image::named(QStringLiteral("musicpicker_rhythm3.png"))};
}

} // namespace

// ---- Rows ---------------------------------------------------------------------------------------------------

BaseMusicCell::BaseMusicCell(ui::CellStyle style, const QString& identifier) : TableViewCell(style, identifier)
{
    setSelectionStyle(ui::CellSelectionStyle::None);
    setBackgroundColor(ui::Color::hex(QStringLiteral("#1f1f2a")));
    textLabel()->setLineBreakMode(ui::LineBreak::TruncateTail);
    textLabel()->setTextColor(ui::Color::white());
    textLabel()->setFont(ui::Font::system(14));
    playing_ = contentView()->add<ui::ImageView>(ui::Image::named(QStringLiteral("musicpicker_rhythm1.png")));
    playing_->setAnimationImages(rhythmFrames(), std::chrono::milliseconds(800));
    playing_->setHidden(true);
}

void BaseMusicCell::setPicked(bool picked)
{
    picked_ = picked;
    textLabel()->setTextColor(picked ? Violet : ui::Color::white());
    playing_->setHidden(!picked);
    if (picked) {
        playing_->startAnimating();
    } else {
        playing_->stopAnimating();
    }
}

void BaseMusicCell::setViewWithModel(const MusicModel& music)
{
    textLabel()->setText(music.singer.isEmpty() ? music.name : QStringLiteral("%1 - %2").arg(music.name, music.singer));
    setNeedsLayout();
}

void BaseMusicCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    contentView()->setBorder(ZQStyles::onePixelHeight(), ui::Color::hex(QStringLiteral("#16161e")));
}

RecommendMusicCell::RecommendMusicCell() : BaseMusicCell(ui::CellStyle::Default, QString::fromLatin1(Identifier))
{
    icon_ = contentView()->add<ui::ImageView>(ui::Rect(0, 0, IconSide, IconSide));
    icon_->setContentMode(ui::ContentMode::ScaleAspectFill);
    icon_->setClipsToBounds(true);
}

void RecommendMusicCell::setMusic(const MusicModel& music)
{
    setViewWithModel(music);
    const QUrl url(music.iconUrl);
    icon_->setImageUrl(url.isValid() && !url.scheme().isEmpty() ? url : QUrl(),
                       ui::Image::named(QStringLiteral("musicpicker_placeholder.png")));
}

void RecommendMusicCell::layoutSubviews()
{
    BaseMusicCell::layoutSubviews();
    const double h = contentView()->bounds().height();
    const double w = contentView()->bounds().width();
    icon_->setFrame({Margin, (h - IconSide) / 2, IconSide, IconSide});
    ui::Label* label = textLabel();
    label->sizeToFit();
    const double limit = w - playing_->frame().width() - icon_->frame().maxX() - 32;
    label->setFrame({icon_->frame().maxX() + Margin, (h - label->frame().height()) / 2,
                     std::min(label->frame().width(), std::max(0.0, limit)), label->frame().height()});
    playing_->sizeToFit();
    setLeft(playing_, right(label) + RhythmGap);
    setCenterY(playing_, h / 2);
}

OtherMusicCell::OtherMusicCell() : BaseMusicCell(ui::CellStyle::Value1, QString::fromLatin1(Identifier))
{
    detailTextLabel()->setTextColor(ui::Color::hex(QStringLiteral("#c9c9c9")));
    detailTextLabel()->setFont(ui::Font::system(12));
    detailTextLabel()->setText(QStringLiteral("欢快"));
}

void OtherMusicCell::setMusic(const MusicModel& music)
{
    setViewWithModel(music);
    detailTextLabel()->setText(music.type);
}

void OtherMusicCell::layoutSubviews()
{
    BaseMusicCell::layoutSubviews();
    const double h = contentView()->bounds().height();
    const double w = contentView()->bounds().width();
    ui::Label* detail = detailTextLabel();
    detail->sizeToFit();
    detail->setFrame({w - Margin - detail->frame().width(), (h - detail->frame().height()) / 2, detail->frame().width(),
                      detail->frame().height()});
    ui::Label* label = textLabel();
    label->sizeToFit();
    const double limit = detail->frame().x() - playing_->frame().width() - 32;
    label->setFrame({Margin, (h - label->frame().height()) / 2, std::min(label->frame().width(), std::max(0.0, limit)),
                     label->frame().height()});
    playing_->sizeToFit();
    setLeft(playing_, right(label) + RhythmGap);
    setCenterY(playing_, h / 2);
}

NoMusicCell::NoMusicCell() : BaseMusicCell(ui::CellStyle::Default, QString::fromLatin1(Identifier))
{
    imageView()->setImage(ui::Image::named(QStringLiteral("imagepicker_no_music.png")));
    textLabel()->setText(localizedString(QStringLiteral("NoMusic")));
}

void NoMusicCell::setPicked(bool picked)
{
    textLabel()->setTextColor(picked ? Violet : ui::Color::white());
}

void NoMusicCell::layoutSubviews()
{
    BaseMusicCell::layoutSubviews();
    const double h = contentView()->bounds().height();
    ui::ImageView* image = imageView();
    image->sizeToFit();
    setLeft(image, Margin);
    setCenterY(image, h / 2);
    ui::Label* label = textLabel();
    label->sizeToFit();
    setLeft(label, right(image) + Margin);
    setCenterY(label, h / 2);
}

// ---- Data source --------------------------------------------------------------------------------------------

MusicPickerDataSource::MusicPickerDataSource(std::shared_ptr<MusicList> recommend, std::shared_ptr<MusicList> other,
                                             ConfigureBlock configure)
    : recommend_(std::move(recommend)), other_(std::move(other)), configure_(std::move(configure))
{}

int MusicPickerDataSource::numberOfRows(ui::TableView&, int section)
{
    switch (section) {
    case 0:
        return 1;
    case 1:
        return int(recommend_->size());
    case 2:
        return int(other_->size());
    default:
        return 0;
    }
}

std::unique_ptr<ui::TableViewCell> MusicPickerDataSource::cellForRow(ui::TableView& table,
                                                                     const ui::IndexPath& indexPath)
{
    auto reuse = [&table](const char* identifier) {
        return table.dequeueReusableCell(QString::fromLatin1(identifier));
    };
    if (indexPath.section == 0) {
        std::unique_ptr<ui::TableViewCell> cell = reuse(NoMusicCell::Identifier);
        if (!cell) {
            cell = std::make_unique<NoMusicCell>();
        }
        if (configure_) {
            configure_(static_cast<BaseMusicCell&>(*cell), MusicModel::noMusic());
        }
        return cell;
    }
    const MusicList& list = indexPath.section == 1 ? *recommend_ : *other_;
    const MusicModel& music = *list.at(std::size_t(indexPath.row()));
    if (indexPath.section == 1) {
        std::unique_ptr<ui::TableViewCell> cell = reuse(RecommendMusicCell::Identifier);
        if (!cell) {
            cell = std::make_unique<RecommendMusicCell>();
        }
        static_cast<RecommendMusicCell&>(*cell).setMusic(music);
        if (configure_) {
            configure_(static_cast<BaseMusicCell&>(*cell), music);
        }
        return cell;
    }
    std::unique_ptr<ui::TableViewCell> cell = reuse(OtherMusicCell::Identifier);
    if (!cell) {
        cell = std::make_unique<OtherMusicCell>();
    }
    static_cast<OtherMusicCell&>(*cell).setMusic(music);
    if (configure_) {
        configure_(static_cast<BaseMusicCell&>(*cell), music);
    }
    return cell;
}

// ---- The screen ---------------------------------------------------------------------------------------------

MusicPickerViewController::MusicPickerViewController(std::shared_ptr<VideoModel> videoModel,
                                                     std::shared_ptr<ThemeModel> themeModel)
    : videoModel_(std::move(videoModel)), themeModel_(std::move(themeModel)),
      pickedMusic_(std::make_shared<MusicModel>(themeModel_->music()))
{
    setTitle(localizedString(QStringLiteral("MusicTitle")));
}

MusicPickerViewController::~MusicPickerViewController()
{
    observers_.clear();
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void MusicPickerViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavgationDefaultStyle();
    setCustomeTitle(navigationItem(), localizedString(QStringLiteral("MusicTitle")));
    setLeftItemText(localizedString(QStringLiteral("Common_Cancel")), [this] { close(); });
    setRightItemText(localizedString(QStringLiteral("Common_Finish")), [this] { confimAction(); });

    dataSource_ = std::make_unique<MusicPickerDataSource>(
        recommend_, other_,
        [this](BaseMusicCell& cell, const MusicModel& music) { cell.setPicked(*pickedMusic_ == music); });
    auto table = std::make_unique<ui::TableView>(view()->bounds(), ui::TableStyle::Plain);
    table->setAutoresizingMask(ui::FlexibleSize);
    table->setSeparatorStyle(ui::SeparatorStyle::None);
    table->setBackgroundColor(ZQStyles::rootViewBackgroundColor());
    table->setRowHeight(RowHeight);
    table->setContentInset({ZQStyles::topNavInsetHeight(), 0, 0, 0});
    table->setDataSource(dataSource_.get());
    table->setDelegate(this);
    tableView_ = view()->addSubview(std::move(table));

    setupData();
    observers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(platform::kApplicationDidEnterBackgroundNotification),
        [this](const platform::Notification&) {
            if (audioPlayer_) {
                audioPlayer_->stop();
            }
        }));
}

void MusicPickerViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    if (audioPlayer_) {
        audioPlayer_->stop();
    }
}

void MusicPickerViewController::setupData()
{
    const auto stored = MusicPickerManage::sharedMusicPickerManage().getMusicList();
    if (!stored.empty()) {
        classifyMusic(stored);
        tableView_->reloadData();
        restoreState();
    }
    queryMusicDiff();
}

void MusicPickerViewController::classifyMusic(const MusicList& list)
{
    recommend_->clear();
    other_->clear();
    const QStringList recommended = themeModel_->recommendMusicIds();
    for (const auto& music : list) {
        bool numeric = false;
        const qlonglong id = music->musicID.toLongLong(&numeric);
        const QString key = QString::number(numeric ? id : 0);
        const bool isRecommended = std::any_of(recommended.begin(), recommended.end(), [&](const QString& r) {
            bool ok = false;
            const qlonglong value = r.toLongLong(&ok);
            return QString::number(ok ? value : 0) == key;
        });
        (isRecommended ? recommend_ : other_)->push_back(music);
        if (music->musicID == pickedMusic_->musicID) {
            pickedMusic_->url = music->url;
            play(*pickedMusic_);
        }
    }
}

void MusicPickerViewController::queryMusicDiff()
{
    auto& manage = MusicPickerManage::sharedMusicPickerManage();
    if (recommend_->empty() && other_->empty()) {
        manage.resetMusicVersion();
    }
    query_ = manage.queryMusicDiffWithCallBack([this](const MusicPickerManage::Result& result, RequestTag) {
        if (result.list && !result.list->empty()) {
            classifyMusic(*result.list);
            tableView_->reloadData();
        }
        showEmptyView(recommend_->empty() && other_->empty());
    });
}

void MusicPickerViewController::showEmptyView(bool show)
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
            localizedString(QStringLiteral("Common_Retry")), [this] { queryMusicDiff(); }));
    }
    view()->bringSubviewToFront(emptyView_);
}

void MusicPickerViewController::restoreState()
{
    for (std::size_t row = 0; row < other_->size(); ++row) {
        if ((*other_)[row]->musicID == themeModel_->musicID) {
            tableView_->layoutIfNeeded();
            tableView_->scrollToRow({2, int(row)}, ui::ScrollPosition::Middle, true);
        }
    }
}

double MusicPickerViewController::heightForHeader(ui::TableView&, int section)
{
    return section == 0 ? 0 : HeaderHeight;
}

std::unique_ptr<ui::View> MusicPickerViewController::viewForHeader(ui::TableView&, int section)
{
    if (section == 0) {
        return nullptr;
    }
    const double width = view()->bounds().width();
    auto header = std::make_unique<ui::View>(ui::Rect(0, 0, width, HeaderHeight));
    header->setBackgroundColor(ui::Color::hex(QStringLiteral("#2b2b38")));
    auto* label = header->add<ui::Label>(ui::Rect(Margin, 0, width - Margin, HeaderHeight));
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::system(12));
    label->setTextColor(ui::Color::hex(QStringLiteral("#c9c9c9")));
    label->setText(section == 1 ? QStringLiteral("推荐音乐") : QStringLiteral("其他音乐"));
    return header;
}

void MusicPickerViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    table.deselectRow(indexPath);
    if (indexPath.section == 0) {
        *pickedMusic_ = MusicModel::noMusic();
    } else {
        const MusicList& list = indexPath.section == 1 ? *recommend_ : *other_;
        if (indexPath.row() < 0 || indexPath.row() >= int(list.size())) {
            return;
        }
        *pickedMusic_ = *list[std::size_t(indexPath.row())];
    }
    tableView_->reloadData();
    play(*pickedMusic_);
}

void MusicPickerViewController::play(const MusicModel& music)
{
    if (!audioPlayer_) {
        audioPlayer_ = std::make_unique<AudioPlayer>();
    }
    audioPlayer_->play(music.url.isEmpty() ? std::nullopt : std::optional<QString>(music.url));
}

void MusicPickerViewController::saveState()
{
    videoModel_->musicID = pickedMusic_->musicID;
    // An edit of a produced video carries that video's id: storing it as the draft would overwrite the produced
    // video's record, so its choice stays in the model until it is produced.
    if (videoModel_->createType == VideoCreateType::NewVideo) {
        VideoCreateManage::sharedVideoCreateManage().saveLocalDraftVideo(*videoModel_);
    }
}

void MusicPickerViewController::confimAction()
{
    creationlog::count(QString::fromLatin1(creationlog::LoginUserConvert), QStringLiteral("MusicPicker_Picked"));
    themeModel_->setMusic(*pickedMusic_);
    videoModel_->themeID = themeModel_->themeID;
    saveState();
    close();
}

void MusicPickerViewController::close()
{
    if (auto* navigation = navigationController()) {
        navigation->dismissViewController(true);
    } else {
        dismissViewController(true);
    }
}
