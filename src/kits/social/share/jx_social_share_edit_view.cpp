#include "kits/social/share/jx_social_share_edit_view.h"

#include "kits/social/login/jx_social_api_request.h"
#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/login/jx_social_utility.h"
#include "kits/social/login/jx_social_waiting_hud.h"
#include "kits/social/share/jx_social_share_widgets.h"

#include "platform/runtime/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/text_field.h"

#include <QImage>

namespace social {

namespace {

using namespace std::chrono_literals;

constexpr auto kNoticeTime = 1500ms;
constexpr auto kTipTime = 2s;
constexpr int kWarnBelow = 11;
constexpr double kSwitchWidth = 64;
constexpr double kSwitchHeight = 28;
constexpr int kSwitchTagInCell = 430;
const QString kNoNetwork = QStringLiteral("目前没有网络，无法分享");

const ui::Color kLightGrey = ui::Color::white(2.0 / 3.0);
const ui::Color kRed = ui::Color::rgb(255, 0, 0);
const ui::Color kPlaceColour{0.31, 0.51, 0.69, 1};

ui::Image stretched(const QString& path, const ui::EdgeInsets& caps)
{
    const ui::Image image = bundleImage(path);
    return image.isNull() ? image : image.resizable(caps);
}

ui::Image imageFromSource(const QVariant& source)
{
    if (source.typeId() == QMetaType::QImage) {
        const QImage image = source.value<QImage>();
        return ui::Image(image, image.devicePixelRatio());
    }
    if (source.typeId() == QMetaType::QByteArray) {
        return ui::Image::decode(source.toByteArray());
    }
    return {};
}

/// One platform row's switch, which remembers its row.
class RowSwitch final : public JXSocialSkinSwitch {
public:
    using JXSocialSkinSwitch::JXSocialSkinSwitch;
    int row = 0;
};

std::unique_ptr<RowSwitch> makeSwitch()
{
    auto toggle =
        std::make_unique<RowSwitch>(bundleImage(QStringLiteral("editmodal/JXSocialShareEditSwitchBackground.png")),
                                    bundleImage(QStringLiteral("editmodal/JXSocialShareEditSwitch.png")),
                                    bundleImage(QStringLiteral("editmodal/JXSocialShareEditSwitchFrame.png")), 37);
    toggle->setBounds({0, 0, kSwitchWidth, kSwitchHeight});
    toggle->setCornerRadius(15);
    toggle->setClipsToBounds(true);
    return toggle;
}

} // namespace

JXSocialShareEditView::JXSocialShareEditView(const JXSocialShareContentPtr& content)
    : content_(content), pad_(isPadIdiom())
{
    hasImage_ = showImage_ = !content_->imageObjects.isEmpty();
    locationInfoStatus_ = JXSocialConfig::currentConfig().isLocationAvailable && content_->location ? 1 : 0;
    setBackgroundColor(ui::Color::clear());

    const auto& config = JXSocialConfig::currentConfig();
    const QStringList shares = config.sharePlatforms();
    for (const QString& key : config.authPlatforms()) {
        if (key != QLatin1String("qqdenglu") && shares.contains(key) && !supportPlatforms_.contains(key)) {
            supportPlatforms_ << key;
        }
    }

    auto container = std::make_unique<ui::View>();
    container->setTag(kContainerTag);
    container->setBackgroundColor(pad_ ? ui::Color::white(1, 0.97) : grey(246));
    addSubview(std::move(container));
    buildHeader();
    buildTextBox();

    ui::View* box = viewWithTag(kContainerTag);
    auto tip = std::make_unique<ui::Label>();
    tip->setTag(kShareTipTag);
    tip->setFont(ui::Font::system(14));
    tip->setTextColor(grey(60));
    tip->setBackgroundColor(ui::Color::clear());
    tip->setHidden(!pad_);
    box->addSubview(std::move(tip));

    auto background = std::make_unique<ui::ImageView>();
    background->setImage(stretched(QStringLiteral("editmodal/JXSocialShareEditPlatform_bg.png"), {5, 5, 5, 5}));
    tableBackground_ = box->addSubview(std::move(background));
    auto table = std::make_unique<ui::TableView>();
    table->setTag(kTableTag);
    table->setSeparatorStyle(ui::SeparatorStyle::None);
    table->setShowsVerticalScrollIndicator(false);
    table->setScrollEnabled(!pad_);
    table->setBackgroundColor(ui::Color::clear());
    table->setDataSource(this);
    table->setDelegate(this);
    table_ = box->addSubview(std::move(table));

    // The split line lies over the container's top edge, so it is added last.
    auto line = std::make_unique<ui::ImageView>();
    line->setTag(kSplitLineTag);
    line->setImage(stretched(pad_ ? QStringLiteral("sharemenu_ipad/JXSocialShareMenuSplitLine_light.png")
                                  : QStringLiteral("common/JXSocialAuthSplitLine.png"),
                             {0, 1, 0, 1}));
    viewWithTag(kHeaderTag)->addSubview(std::move(line));

    loadPreview();
    updateCharCount();
    updateShareTip();
    startLocation();

    orientation_ = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ui::kOrientationDidChangeNotification), [this](const platform::Notification&) {
            hidePopTips();
            setNeedsLayout();
        });
}

JXSocialShareEditView::~JXSocialShareEditView() = default;

void JXSocialShareEditView::buildHeader()
{
    auto header = std::make_unique<ui::View>();
    header->setTag(kHeaderTag);
    header->setBackgroundColor(themeColor(kThemeHeaderBackground, grey(246)));
    auto title = std::make_unique<ui::Label>();
    title->setTag(kTitleTag);
    title->setText(QStringLiteral("分享内容"));
    title->setFont(ui::Font::system(17));
    title->setAlignment(ui::TextAlignment::Center);
    title->setTextColor(themeColor(kThemeHeaderTitle, ui::Color::black()));
    title->setBackgroundColor(ui::Color::clear());
    header->addSubview(std::move(title));
    const QVariant buttonImage = JXSocialConfig::currentConfig().theme.value(QString::fromLatin1(kThemeHeaderButton));
    const ui::Image background = imageFromSource(buttonImage);
    const auto makeButton = [&](int tag, const QString& text, std::function<void()> action) {
        auto button = std::make_unique<ui::Button>();
        button->setTag(tag);
        button->setTitle(text);
        button->setFont(ui::Font::system(15));
        button->setTitleColor(themeColor(kThemeHeaderButtonTitle, ui::Color::black()));
        if (!background.isNull()) {
            button->setBackgroundImage(background.resizable({6, 6, 6, 6}));
        }
        button->addAction(
            ui::ControlEvent::TouchUpInside, [action = std::move(action)](ui::Control&) { action(); }, this);
        header->addSubview(std::move(button));
    };
    makeButton(kCancelTag, QStringLiteral("取消"), [this] { doClose(); });
    makeButton(kShareTag, QStringLiteral("分享"), [this] { doShare(); });
    addSubview(std::move(header));
}

void JXSocialShareEditView::buildTextBox()
{
    ui::View* container = viewWithTag(kContainerTag);
    auto box = std::make_unique<ui::ImageView>();
    box->setTag(kTextBoxTag);
    box->setImage(stretched(QStringLiteral("editmodal/JXSocialShareEditInput_bg.png"), {5, 5, 5, 5}));
    box->setUserInteractionEnabled(true);

    auto text = std::make_unique<ui::TextView>();
    text->setTag(kTextTag);
    text->setText(content_->description);
    text->setTextColor(grey(20));
    text->setBackgroundColor(ui::Color::clear());
    text->setFont(ui::Font::system(pad_ ? 16 : 14));
    text->shouldChange = [this](int, int, const QString& replacement) {
        if (replacement == QLatin1String("\n")) {
            textView_->resignFirstResponder();
            return false;
        }
        return !isShareing_;
    };
    text->onChange = [this] { updateCharCount(); };
    textView_ = box->addSubview(std::move(text));

    auto preview = std::make_unique<ui::ImageView>();
    preview->setTag(kPreviewTag);
    preview->setImage(bundleImage(QStringLiteral("editmodal/JXSocialShareEditDefaultImage.png")));
    preview->setContentMode(ui::ContentMode::ScaleAspectFill);
    preview->setClipsToBounds(false);
    auto mark = std::make_unique<ui::ImageView>();
    mark->setTag(kMarkTag);
    mark->setImage(bundleImage(QStringLiteral("editmodal/JXSocialShareEditImageAdd.png")));
    mark->setHighlightedImage(bundleImage(QStringLiteral("editmodal/JXSocialShareEditImageSelected.png")));
    auto frame = std::make_unique<ui::ImageView>();
    frame->setTag(kPictureFrameTag);
    frame->setImage(stretched(QStringLiteral("editmodal/JXSocialShareEditPic_bg.png"), {5, 5, 5, 5}));
    preview->addSubview(std::move(frame));
    preview->addSubview(std::move(mark));
    box->addSubview(std::move(preview));

    auto toggle = std::make_unique<ui::Button>();
    toggle->setTag(kPictureToggleTag);
    toggle->setBackgroundColor(ui::Color::clear());
    toggle->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { doCancelImage(); }, this);
    box->addSubview(std::move(toggle));

    auto counter = std::make_unique<ui::Label>();
    counter->setTag(kCounterTag);
    counter->setFont(ui::Font::system(11));
    counter->setAlignment(ui::TextAlignment::Center);
    counter->setBackgroundColor(ui::Color::white(0.97));
    counter->setBorder(0.5, ui::Color::white(0.8));
    counter->setCornerRadius(8);
    counter->setClipsToBounds(true);
    box->addSubview(std::move(counter));

    if (locationInfoStatus_ != 0) {
        auto place = std::make_unique<ui::Button>();
        place->setTag(kPlaceTag);
        place->setFont(ui::Font::system(11));
        place->setContentHorizontalAlignment(ui::HorizontalAlignment::Right);
        place->setBackgroundColor(ui::Color::white(0.97));
        place->setBorder(0.5, ui::Color::white(0.8));
        place->setCornerRadius(8);
        place->setTitle(QStringLiteral("  正在获取位置"));
        place->setImage(bundleImage(QStringLiteral("editmodal/JXSocialShareEditLocationClose.png")));
        place->setTitleColor(kLightGrey);
        place->addAction(
            ui::ControlEvent::TouchUpInside, [this](ui::Control&) { closeLocationInfo(); }, this);
        box->addSubview(std::move(place));
    }
    container->addSubview(std::move(box));
}

void JXSocialShareEditView::loadPreview()
{
    auto* preview = static_cast<ui::ImageView*>(viewWithTag(kPreviewTag));
    auto* mark = static_cast<ui::ImageView*>(viewWithTag(kMarkTag));
    if (!hasImage_) {
        preview->setHidden(true);
        mark->setHidden(true);
        return;
    }
    preview->setHighlighted(true);
    mark->setHighlighted(true);
    const QVariantMap entry = content_->lastImage();
    const QVariant thumb = entry.value(QStringLiteral("thumb_image"));
    const ui::Image direct = imageFromSource(thumb);
    if (!direct.isNull()) {
        preview->setHighlightedImage(direct);
        return;
    }
    const QVariant source = entry.value(QStringLiteral("source_image"));
    if (source.typeId() != QMetaType::QString) {
        preview->setHighlightedImage(imageFromSource(source));
        return;
    }
    // The view may be gone when the picture arrives.
    ui::Weak<ui::View> weak(preview);
    JXSocialAPIRequest::shareAPIRequest().getWebDataWithUrl(
        source.toString(), [weak](int code, const QString&, const QVariant& response, const auto&) {
            auto* view = static_cast<ui::ImageView*>(weak.get());
            if (view && code == 0) {
                const ui::Image image = ui::Image::decode(response.toByteArray());
                if (!image.isNull()) {
                    view->setHighlightedImage(image);
                }
            }
        });
}

void JXSocialShareEditView::startLocation()
{
    if (locationInfoStatus_ == 0 || !content_->location) {
        return;
    }
    ui::Weak<ui::View> weak(this);
    JXSocialAPIRequest::shareAPIRequest().getGeoPositionInfoWithLocation(
        *content_->location, [weak](int code, const QString&, const QVariant& response, const auto&) {
            auto* self = static_cast<JXSocialShareEditView*>(weak.get());
            if (!self) {
                return;
            }
            const QVariantMap reply = response.toMap();
            const auto status = JXSocialUtility::integerOf(reply.value(QStringLiteral("status")));
            const QVariant result = reply.value(QStringLiteral("result"));
            if (code == 0 && status && *status == 0 && result.typeId() == QMetaType::QVariantMap) {
                self->doUpdateLocationInfo(
                    JXSocialUtility::textOf(result.toMap().value(QStringLiteral("formatted_address"))));
            } else {
                self->doUpdateLocationInfo(QStringLiteral("未知位置"));
            }
        });
}

int JXSocialShareEditView::limitFor(const QStringList& selection)
{
    if (selection.contains(QStringLiteral("qqdenglu"))) {
        return 80;
    }
    if (selection.contains(QStringLiteral("sinaweibo")) || selection.contains(QStringLiteral("qqweibo"))) {
        return 110;
    }
    return 140;
}

bool JXSocialShareEditView::isPlatformAuthorised(const QString& platform) const
{
    return JXSocialUserVector::defaultUserVector().hasValidToken(platform);
}

bool JXSocialShareEditView::compact() const
{
    return !pad_ && isLandscape();
}

void JXSocialShareEditView::firstLoadPlatform(const std::optional<QString>& platform)
{
    if (platform) {
        if (supportPlatforms_.contains(*platform) && !selectedPlatforms_.contains(*platform)) {
            selectedPlatforms_ << *platform;
        }
        reloadRow(*platform);
    } else {
        for (const QString& key : supportPlatforms_) {
            if (isPlatformAuthorised(key)) {
                selectedPlatforms_ << key;
            }
        }
        table_->reloadData();
    }
    updateCharCount();
    updateShareTip();
}

void JXSocialShareEditView::updateStatusForAddPlatform(const QString& platform)
{
    if (!selectedPlatforms_.contains(platform)) {
        selectedPlatforms_ << platform;
    }
    reloadRow(platform);
    if (platform == QLatin1String("qqdenglu")) {
        showInputLimitTip();
    }
    updateCharCount();
    updateShareTip();
}

void JXSocialShareEditView::reloadRow(const QString& platform)
{
    const auto row = supportPlatforms_.indexOf(platform);
    if (row >= 0) {
        table_->reloadRows({ui::IndexPath{0, static_cast<int>(row)}});
    }
}

QString JXSocialShareEditView::noticeText() const
{
    return notice_ ? notice_->text() : QString();
}

void JXSocialShareEditView::showNotice(const QString& text)
{
    notice_.reset();
    notice_ = std::make_unique<JXSocialWaitingHUD>(*this, text, false);
    noticeTimer_ = platform::Timer::after(kNoticeTime, [this] { notice_.reset(); });
}

void JXSocialShareEditView::doShare()
{
    if (isShareing_) {
        return;
    }
    textView_->resignFirstResponder();
    const QString text = textView_->text();
    if (!JXSocialUtility::isExistenceNetwork()) {
        showNotice(kNoNetwork);
        return;
    }
    if (selectedPlatforms_.isEmpty()) {
        showNotice(QStringLiteral("请选择分享平台"));
        return;
    }
    if (text.isEmpty()) {
        showNotice(QStringLiteral("请填写分享的内容"));
        return;
    }
    if (text.size() > limitFor(selectedPlatforms_)) {
        showNotice(QStringLiteral("字数超过限制"));
        return;
    }
    textView_->setEnabled(false);
    static_cast<ui::Button*>(viewWithTag(kShareTag))->setEnabled(false);
    isShareing_ = true;
    table_->reloadData();
    if (auto* delegate = delegate_.get()) {
        delegate->editViewDidShareWithDescription(text, hasImage_ && showImage_, locationInfoStatus_ == 1,
                                                  selectedPlatforms_);
    }
}

void JXSocialShareEditView::doClose()
{
    textView_->resignFirstResponder();
    if (auto* delegate = delegate_.get()) {
        delegate->editViewDidCancel();
    }
}

void JXSocialShareEditView::doCancelImage()
{
    if (isShareing_) {
        return;
    }
    textView_->resignFirstResponder();
    showImage_ = !showImage_;
    static_cast<ui::ImageView*>(viewWithTag(kPreviewTag))->setHighlighted(showImage_);
    static_cast<ui::ImageView*>(viewWithTag(kMarkTag))->setHighlighted(showImage_);
}

void JXSocialShareEditView::switchChanged(int row, bool on)
{
    const QString platform = supportPlatforms_.value(row);
    auto* cell = table_->cellForRow({0, row});
    auto* toggle = cell ? dynamic_cast<RowSwitch*>(cell->viewWithTag(kSwitchTagInCell)) : nullptr;
    const auto undo = [toggle](bool value) {
        if (toggle) {
            toggle->setOn(value);
        }
    };
    if (on) {
        if (isAuthing_) {
            undo(false);
            return;
        }
        if (!isPlatformAuthorised(platform)) {
            undo(false);
            if (!JXSocialUtility::isExistenceNetwork()) {
                showNotice(kNoNetwork);
            } else if (auto* delegate = delegate_.get()) {
                delegate->editViewOpenAuthWithPlatform(platform);
            }
            return;
        }
        if (!selectedPlatforms_.contains(platform)) {
            selectedPlatforms_ << platform;
        }
        if (platform == QLatin1String("qqdenglu")) {
            showInputLimitTip();
        }
    } else {
        if (isAuthing_) {
            undo(true);
            return;
        }
        selectedPlatforms_.removeAll(platform);
    }
    updateCharCount();
    updateShareTip();
}

void JXSocialShareEditView::updateCharCount()
{
    auto* counter = static_cast<ui::Label*>(viewWithTag(kCounterTag));
    const int remaining = limitFor(selectedPlatforms_) - static_cast<int>(textView_->text().size());
    counter->setText(QString::number(remaining));
    counter->setTextColor(remaining < kWarnBelow ? kRed : kLightGrey);
    placeCounter();
}

void JXSocialShareEditView::placeCounter()
{
    auto* counter = static_cast<ui::Label*>(viewWithTag(kCounterTag));
    const ui::Size box = viewWithTag(kTextBoxTag)->bounds().size;
    const double width = ui::Font::system(11).measure(counter->text(), {}, ui::LineBreak::Clip).width + 20;
    const double height = 11 * 1.2 + 4;
    const bool sideways = compact();
    const double right = sideways ? 78 : 8;
    const double up = sideways ? 20 : 23;
    counter->setFrame({box.width - right - width, box.height - up, width, height});
}

void JXSocialShareEditView::updateShareTip()
{
    QStringList names;
    for (const QString& key : selectedPlatforms_) {
        names << platformDisplayName(key);
    }
    static_cast<ui::Label*>(viewWithTag(kShareTipTag))
        ->setText(QStringLiteral("分享到：") + names.join(QStringLiteral("，")));
}

void JXSocialShareEditView::showInputLimitTip()
{
    for (ui::View* child : subviews()) {
        if (dynamic_cast<JXSocialPopTipView*>(child)) {
            return;
        }
    }
    auto* tip = addSubview(std::make_unique<JXSocialPopTipView>(QStringLiteral("分享至QQ空间上限为80个字")));
    tip->presentPointingAt(*viewWithTag(kCounterTag), *this, true);
    ui::Weak<ui::View> weak(tip);
    tipTimer_ = platform::Timer::after(kTipTime, [weak] {
        if (auto* view = static_cast<JXSocialPopTipView*>(weak.get())) {
            view->dismiss(true);
        }
    });
}

void JXSocialShareEditView::hidePopTips()
{
    const auto children = subviews();
    for (ui::View* child : children) {
        if (auto* tip = dynamic_cast<JXSocialPopTipView*>(child)) {
            tip->dismiss(false);
        }
    }
}

void JXSocialShareEditView::closeLocationInfo()
{
    if (isShareing_) {
        return;
    }
    if (locationInfoStatus_ == 2) {
        locationInfoStatus_ = 1;
        doUpdateLocationInfo(geoInfo_);
    } else {
        locationInfoStatus_ = 2;
        doUpdateLocationInfo({});
    }
}

void JXSocialShareEditView::doUpdateLocationInfo(const QString& name)
{
    auto* place = static_cast<ui::Button*>(viewWithTag(kPlaceTag));
    if (isShareing_ || !place) {
        return;
    }
    if (locationInfoStatus_ == 2) {
        place->setTitle(QStringLiteral("  插入位置"));
        place->setImage(bundleImage(QStringLiteral("editmodal/JXSocialShareEditLocationClose.png")));
        place->setTitleColor(kLightGrey);
    } else {
        if (geoInfo_.isEmpty()) {
            geoInfo_ = name;
        }
        place->setTitle(QStringLiteral("  %1").arg(geoInfo_));
        place->setTitleColor(kPlaceColour);
        place->setImage(bundleImage(QStringLiteral("editmodal/JXSocialShareEditLocationOpen.png")));
    }
    placeLocationButton();
}

void JXSocialShareEditView::placeLocationButton()
{
    auto* place = static_cast<ui::Button*>(viewWithTag(kPlaceTag));
    if (!place) {
        return;
    }
    const ui::Size box = viewWithTag(kTextBoxTag)->bounds().size;
    const ui::Size fits = place->sizeThatFits({box.width, box.height});
    place->setFrame({8, box.height - (compact() ? 20 : 23), fits.width + 20, 11 * 1.2 + 4});
}

void JXSocialShareEditView::layoutSubviews()
{
    if (pad_ && superview()) {
        const bool wide = isLandscape();
        const ui::Size outer = superview()->bounds().size;
        setBounds({0, 0, wide ? 640.0 : 550.0, wide ? 550.0 : 640.0});
        setCenter({outer.width / 2, outer.height / 2});
    }
    if (isLandscape()) {
        setHorizontalFrame();
    } else {
        setVerticalFrame();
    }
}

void JXSocialShareEditView::setHorizontalFrame()
{
    layoutAll(true);
}

void JXSocialShareEditView::setVerticalFrame()
{
    layoutAll(false);
}

void JXSocialShareEditView::layoutAll(bool landscape)
{
    const auto& config = JXSocialConfig::currentConfig();
    const double s = !pad_ && !config.isStatusBarHidden ? 20 : 0;
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    const bool sideways = !pad_ && landscape;
    const double headerHeight = s + (sideways ? 32 : 44);
    ui::View* header = viewWithTag(kHeaderTag);
    header->setFrame({0, 0, w, headerHeight});
    ui::View* container = viewWithTag(kContainerTag);
    container->setFrame({0, headerHeight, w, h - headerHeight});
    header->viewWithTag(kSplitLineTag)->setFrame({0, headerHeight - 1, w, 2});
    header->viewWithTag(kTitleTag)->setFrame({(w - 170) / 2, s + (sideways ? 6 : 12), 170, 20});
    const double buttonY = s + (sideways ? 4 : 6);
    const double buttonHeight = sideways ? 24 : 32;
    header->viewWithTag(kCancelTag)->setFrame({pad_ ? 16.0 : 10.0, buttonY, 61, buttonHeight});
    header->viewWithTag(kShareTag)->setFrame({w - (pad_ ? 77 : 71), buttonY, 61, buttonHeight});

    ui::Rect box;
    ui::Rect preview;
    double textWidthCut = 0;
    double textHeightCut = 30;
    if (pad_) {
        box = {16, 12, w - 32, landscape ? 159.0 : 247.0};
        preview = {box.width() - 97, 10, 87, 113};
        textWidthCut = 107;
    } else if (landscape) {
        box = {10, 5, w - 20, 68};
        preview = {box.width() - 50, 4, 40, 48};
        textWidthCut = 70;
        textHeightCut = 22;
    } else {
        box = {10, 11, w - 20, 149};
        preview = {box.width() - 73, 10, 63, 78};
        textWidthCut = 73;
    }
    ui::View* textBox = container->viewWithTag(kTextBoxTag);
    textBox->setFrame(box);
    textView_->setFrame({0, 0, hasImage_ ? box.width() - textWidthCut : box.width(), box.height() - textHeightCut});
    ui::View* picture = textBox->viewWithTag(kPreviewTag);
    picture->setFrame(preview);
    picture->viewWithTag(kPictureFrameTag)->setFrame({-2, -2, preview.width() + 4, preview.height() + 4});
    const double markY = preview.height() - (landscape ? 22 : 23);
    picture->viewWithTag(kMarkTag)->setFrame({preview.width() - 22, markY, 20, 20});
    textBox->viewWithTag(kPictureToggleTag)->setFrame(preview);
    placeCounter();
    placeLocationButton();

    ui::View* tip = container->viewWithTag(kShareTipTag);
    tip->setFrame({24, box.maxY() + 24, 500, 14});
    const double bottom = container->bounds().size.height - 13;
    if (pad_) {
        table_->setFrame({16, box.maxY() + 50, w - 32, 55.0 * supportPlatforms_.size()});
    } else {
        const double top = box.maxY() + (landscape ? 13 : 12);
        table_->setFrame({10, top, w - 20, std::max(0.0, bottom - top)});
    }
    tableBackground_->setFrame(table_->frame());
}

int JXSocialShareEditView::numberOfRows(ui::TableView&, int)
{
    return static_cast<int>(supportPlatforms_.size());
}

double JXSocialShareEditView::heightForRow(ui::TableView&, const ui::IndexPath&)
{
    return pad_ ? 55 : 66;
}

std::unique_ptr<ui::TableViewCell> JXSocialShareEditView::cellForRow(ui::TableView& table,
                                                                     const ui::IndexPath& indexPath)
{
    const QString platform = supportPlatforms_.value(indexPath.row());
    const double rowHeight = pad_ ? 55 : 66;
    auto cell = std::make_unique<ui::TableViewCell>(ui::CellStyle::Subtitle, QStringLiteral("platformCell"));
    cell->setFrame({0, 0, table.bounds().size.width, rowHeight});
    cell->setSelectionStyle(ui::CellSelectionStyle::None);
    cell->setBackgroundColor(ui::Color::clear());
    cell->textLabel()->setText(platformDisplayName(platform));
    cell->textLabel()->setFont(ui::Font::system(16));
    cell->textLabel()->setTextColor(ui::Color::white(0.2));
    cell->detailTextLabel()->setFont(ui::Font::system(12));
    cell->detailTextLabel()->setTextColor(grey(140));

    auto toggle = makeSwitch();
    toggle->row = indexPath.row();
    toggle->setTag(kSwitchTagInCell);
    toggle->setEnabled(!isShareing_);
    RowSwitch* raw = toggle.get();
    toggle->addAction(
        ui::ControlEvent::ValueChanged, [this, raw](ui::Control&) { switchChanged(raw->row, raw->isOn()); }, this);

    auto* info = JXSocialUserVector::defaultUserVector().getUserInfoWithPlatformType(platform);
    if (info && info->isTokenInfoValid()) {
        cell->imageView()->setImage(
            bundleImage(QStringLiteral("platform_icon/JXSocialSharePlatformIcon_%1.png").arg(platform)));
        toggle->setOn(selectedPlatforms_.contains(platform));
        cell->detailTextLabel()->setText(info->userName.isEmpty() ? QStringLiteral("已绑定") : info->userName);
    } else {
        cell->imageView()->setImage(
            bundleImage(QStringLiteral("platform_icon/JXSocialSharePlatformIcon_%1_gray.png").arg(platform)));
        toggle->setOn(false);
        cell->detailTextLabel()->setText(QStringLiteral("未绑定"));
    }
    cell->setAccessoryView(std::move(toggle));
    if (indexPath.row() + 1 < supportPlatforms_.size()) {
        auto line = std::make_unique<ui::ImageView>();
        line->setImage(stretched(QStringLiteral("editmodal/JXSocialShareEditCellLine.png"), {2, 0, 2, 0}));
        line->setFrame({5, rowHeight - 1, cell->bounds().size.width - 10, 2});
        line->setAutoresizingMask(ui::FlexibleWidth);
        // On the row itself: the content view stops short of the switch.
        cell->addSubview(std::move(line));
    }
    return cell;
}

} // namespace social
