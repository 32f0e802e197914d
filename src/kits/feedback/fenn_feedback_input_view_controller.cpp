#include "kits/feedback/fenn_feedback_input_view_controller.h"

#include "kits/feedback/fenn_feed_details_view_controller.h"
#include "kits/feedback/fenn_feedback_list_view_controller.h"
#include "kits/feedback/fenn_interface.h"
#include "kits/feedback/fenn_photo_picker.h"
#include "kits/feedback/fenn_utils.h"
#include "kits/feedback/user_app_info_manager.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/timer.h"
#include "platform/storage/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/text_field.h"

#include <QBuffer>
#include <vector>

namespace feedback {

namespace {

const ui::Color CounterRed{0.91, 0.325, 0.31, 1};
constexpr int CounterWarning = 10;
constexpr std::chrono::minutes SendLifetime{10}; // a send whose reply never comes is let go after this

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

/// One send: the picture upload, then the message with the text checked at send. It outlives a screen that
/// was closed meanwhile, so that a late success still clears the draft and records the time.
class FeedbackSender final : public EngineDelegate, public std::enable_shared_from_this<FeedbackSender> {
public:
    FeedbackSender(FennFeedbackInputViewController* screen, QString text, QImage image, QString feedID,
                   QString draftKey)
        : screen_(screen), text_(std::move(text)), image_(std::move(image)), feedID_(std::move(feedID)),
          draftKey_(std::move(draftKey))
    {}

    void start();
    void didRecieveMsg(const QVariantMap& result) override;

private:
    void postMessage(const QString& imageUrl);
    void finish();

    ui::Weak<FennFeedbackInputViewController> screen_;
    QString text_;
    QImage image_;
    QString feedID_;
    QString draftKey_;
    platform::Timer lifetime_;
};

namespace {

/// Keeps the sends in flight alive, whether or not their screen still is.
struct SendKeeper {
    std::vector<std::shared_ptr<FeedbackSender>> sends;
};

SendKeeper& keeper()
{
    return platform::shared<SendKeeper>();
}

void letGo(const FeedbackSender* sender)
{
    auto& sends = keeper().sends;
    std::erase_if(sends, [sender](const auto& kept) { return kept.get() == sender; });
}

} // namespace

void FeedbackSender::start()
{
    keeper().sends.push_back(shared_from_this());
    lifetime_ = platform::Timer::after(SendLifetime, [this] { finish(); });
    if (image_.isNull()) {
        postMessage(QString());
        return;
    }
    FennEngine::getInstance().requestWithCmd(this, QLatin1String(FennEngine::PostImage),
                                             {{QStringLiteral("image"), QVariant::fromValue(image_)}});
}

void FeedbackSender::postMessage(const QString& imageUrl)
{
    QVariantMap info{{QStringLiteral("content"), text_}};
    if (!imageUrl.isEmpty()) {
        info.insert(QStringLiteral("imgUrl"), imageUrl);
    }
    if (!feedID_.isEmpty()) {
        info.insert(QStringLiteral("id"), feedID_);
    }
    FennEngine::getInstance().requestWithCmd(this, QLatin1String(FennEngine::PostMessage), info);
}

void FeedbackSender::didRecieveMsg(const QVariantMap& result)
{
    const QString cmd = result.value(QStringLiteral("cmd")).toString();
    if (cmd == QLatin1String(FennEngine::PostImage)) {
        if (auto* screen = screen_.get(); screen && screen->rightButton_) {
            screen->rightButton_->setEnabled(false);
        }
        postMessage(result.value(QStringLiteral("imgurl")).toString());
        return;
    }
    if (cmd != QLatin1String(FennEngine::PostMessage)) {
        return;
    }
    auto& defaults = platform::UserDefaults::standard();
    (void)defaults.setValue(draftKey_, QString());
    (void)defaults.setValue(QLatin1String(FennFeedbackInputViewController::LastSendKey), platform::secondsSince1970());
    std::optional<QString> newID;
    if (result.contains(QStringLiteral("id"))) {
        newID = result.value(QStringLiteral("id")).toString();
    }
    if (auto* screen = screen_.get()) {
        screen->goToDetails(text_, image_, newID);
    }
    finish();
}

void FeedbackSender::finish()
{
    lifetime_.cancel();
    auto self = shared_from_this(); // lives to the end of this call
    letGo(this);
}

FennFeedbackInputViewController::FennFeedbackInputViewController() = default;

FennFeedbackInputViewController::~FennFeedbackInputViewController()
{
    if (waitingVC_) {
        waitingVC_->setDelegate(nullptr);
    }
}

QString FennFeedbackInputViewController::draftKeyFor(const QString& feedID)
{
    if (feedID.isEmpty()) {
        return QLatin1String(DraftKey);
    }
    return QStringLiteral("tempInput,id=") + feedID;
}

std::pair<QString, bool> FennFeedbackInputViewController::counterText(int length)
{
    const int remaining = MaxLength - length;
    if (remaining < 0) {
        return {QStringLiteral("%1字").arg(remaining), true};
    }
    if (remaining <= CounterWarning) {
        return {QStringLiteral("%1字").arg(remaining), false};
    }
    return {QStringLiteral("4-200字"), false};
}

void FennFeedbackInputViewController::viewDidLoad()
{
    const UserApplicationModel& model = appModel();
    const double width = FennWaitingViewContrller::getApplicationSize().width;
    installTitleLabel(QStringLiteral("我要反馈"));
    view()->setBackgroundColor(model.rootBgColor.value_or(ui::Color::white()));
    leftButton_ = installBackButton([this] { backBtnClick(); });

    auto send = std::make_unique<ui::Button>(ui::Rect(0, 0, 35, 30));
    send->setTitle(QStringLiteral("发送"));
    send->setTitleColor(model.titleControlHoverColor.value_or(ui::Color{0, 0.463, 0.851, 1}), ui::StateHighlighted);
    send->setFont(model.rightButtonFont);
    send->setBackgroundColor(ui::Color::clear());
    send->setTitleEdgeInsets({2, 3, 0, 0}); // the title 2 points down and 3 right of the centre
    send->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { rightBtnClick(); });
    fitShiftedTitle(*send);
    rightButton_ = send.get();
    navigationItem().setRightItem(std::make_unique<ui::BarButtonItem>(std::move(send)));

    auto* box = contentView()->add<ui::Label>(ui::Rect(10, 10, width - 20, 124));
    box->setBackgroundColor(model.inputTextBgColor.value_or(ui::Color::white()));
    box->setBorder(1, ui::Color::white(0.8));
    box->setCornerRadius(4);
    box->setClipsToBounds(true);

    textView_ = contentView()->add<ui::TextView>(ui::Rect(12, 10, width - 24, 168));
    textView_->setBackgroundColor(ui::Color::clear());
    textView_->setTextColor(model.inputTextColor.value_or(ui::Color::black()));
    textView_->setFont(ui::Font::system(16));
    textView_->setAutoresizingMask(ui::FlexibleHeight);
    textView_->onChange = [this] { textChanged(); };
    textView_->shouldChange = [this](int, int, const QString& replacement) {
        if (replacement.contains(u'\n')) {
            textView_->resignFirstResponder();
        }
        return true;
    };

    const ui::Color hint = model.inputHintColor.value_or(ui::Color{0.694, 0.694, 0.694, 1});
    placeHolderLabel_ = contentView()->add<ui::Label>(ui::Rect(12, box->frame().y() + 5, 290, 24));
    placeHolderLabel_->setNumberOfLines(0);
    placeHolderLabel_->setBackgroundColor(ui::Color::clear());
    placeHolderLabel_->setTextColor(hint);
    placeHolderLabel_->setFont(ui::Font::system(16));
    placeHolderLabel_->setUserInteractionEnabled(false);

    const double counterX = contentView()->bounds().width() > 320 ? contentView()->bounds().width() - 80 : 240;
    residueLabel_ = contentView()->add<ui::Label>(ui::Rect(counterX, 110, 60, 20), QStringLiteral("4-200字"));
    residueLabel_->setBackgroundColor(ui::Color::clear());
    residueLabel_->setFont(ui::Font{QStringLiteral("Arial"), 12, false});
    residueLabel_->setAlignment(ui::TextAlignment::Right);
    residueLabel_->setTextColor(hint);
    residueLabel_->setUserInteractionEnabled(false);

    imgBut_ = contentView()->add<ui::Button>(ui::Rect(10, box->frame().maxY() + 6, 41, 41));
    imgBut_->setBackgroundImage(FennUtils::getImageWithName(QStringLiteral("fenn_addpic.png")));
    imgBut_->setBorder(0, ui::Color::white(0.8));
    imgBut_->setClipsToBounds(true);
    imgBut_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { clickAddPic(); });

    bNewFeed_ = feedID_.isEmpty();
    draftKey_ = draftKeyFor(feedID_);
    placeHolderLabel_->setText(QStringLiteral(" 你好，请描述你遇到的问题..."));
    setSendLook(false);
    restoreDraft();
    const auto [counter, red] = counterText(int(textView_->text().size()));
    residueLabel_->setText(counter);
    residueLabel_->setTextColor(red ? CounterRed : hint);
}

void FennFeedbackInputViewController::restoreDraft()
{
    const QVariant stored = platform::UserDefaults::standard().value(draftKey_);
    if (stored.typeId() != QMetaType::QVariantMap) {
        return;
    }
    const QVariantMap draft = stored.toMap();
    const QString content = draft.value(QStringLiteral("content")).toString();
    if (!content.isEmpty()) {
        placeHolderLabel_->setText(QString());
        textView_->setText(content);
        setSendLook(true);
    }
    const QByteArray png = draft.value(QStringLiteral("img")).toByteArray();
    if (!png.isEmpty()) {
        const QImage picture = QImage::fromData(png, "PNG");
        if (!picture.isNull()) {
            img_ = picture;
            updateImg();
        }
    }
}

void FennFeedbackInputViewController::viewWillAppear(bool animated)
{
    (void)animated;
    applyBarTheme();
    if (!appModel().isRegistered()) {
        FennEngine::getInstance().requestWithCmd(this, QLatin1String(FennEngine::PostClientInfo));
    }
}

void FennFeedbackInputViewController::viewDidAppear(bool animated)
{
    (void)animated;
    textView_->becomeFirstResponder();
    rightButton_->setEnabled(true);
}

void FennFeedbackInputViewController::setSendLook(bool somethingToSend)
{
    const UserApplicationModel& model = appModel();
    rightButton_->setTitleColor(somethingToSend ? model.titleControlHoverColor.value_or(ui::Color{0, 0.463, 0.851, 1})
                                                : model.titleControlColor.value_or(ui::Color::white()),
                                ui::StateNormal);
    rightButton_->setEnabled(somethingToSend);
}

void FennFeedbackInputViewController::textChanged()
{
    const QString text = textView_->text();
    if (text.isEmpty()) {
        placeHolderLabel_->setText(QStringLiteral(" 你好，请描述你遇到的问题..."));
        setSendLook(false);
    } else {
        placeHolderLabel_->setText(QString());
        setSendLook(true);
    }
    const auto [counter, red] = counterText(int(text.size()));
    residueLabel_->setText(counter);
    residueLabel_->setTextColor(red ? CounterRed
                                    : appModel().inputHintColor.value_or(ui::Color{0.694, 0.694, 0.694, 1}));
}

void FennFeedbackInputViewController::showAlert(const QString& title)
{
    auto alert = std::make_unique<ui::AlertController>(title, QString());
    alert->addAction({QStringLiteral("确认"), ui::AlertActionStyle::Cancel, {}});
    ui::AlertController::show(std::move(alert));
}

void FennFeedbackInputViewController::rightBtnClick()
{
    textView_->resignFirstResponder();
    const QString text = textView_->text().trimmed();
    textView_->setText(text);
    if (text.size() < MinLength) {
        showAlert(QStringLiteral("输入少于4个字，请多说两句吧"));
        return;
    }
    if (!appModel().isRegistered()) {
        showAlert(QStringLiteral("网络参数获取错误，请稍候尝试"));
        FennEngine::getInstance().requestWithCmd(this, QLatin1String(FennEngine::PostClientInfo));
        return;
    }
    if (text.size() > MaxLength) {
        showAlert(QStringLiteral("输入超过200字"));
        return;
    }
    if (!UserAppInfoManager::isNetworkEnabled()) {
        showAlert(QStringLiteral("网络连接错误，请重试"));
        return;
    }
    rightButton_->setEnabled(false);
    stopToast();
    waitingVC_ = std::make_unique<FennWaitingViewContrller>();
    view()->addSubview(*waitingVC_->view());
    waitingVC_->loadViewWithTip(QStringLiteral("发送中"));
    waitingVC_->setDelegate(this);
    sender_ = std::make_shared<FeedbackSender>(this, text, img_, feedID_, draftKey_);
    sender_->start();
}

void FennFeedbackInputViewController::stopToast()
{
    if (!waitingVC_) {
        return;
    }
    waitingVC_->setDelegate(nullptr);
    waitingVC_->stopWating();
    waitingVC_->view()->removeFromSuperview();
    waitingVC_.reset();
}

void FennFeedbackInputViewController::goToDetails(const QString& sentText, const QImage& sentImage,
                                                  const std::optional<QString>& newID)
{
    if (newID && !newID->isEmpty()) {
        feedID_ = *newID;
    }
    stopToast();
    rightButton_->setEnabled(true);

    ui::NavigationController* own = navigationController();
    ui::NavigationController* target = nullptr;
    if (own) {
        target = dynamic_cast<ui::NavigationController*>(own->presentingViewController());
    }
    if (!target) {
        target = naviController_.get();
    }
    if (target) {
        if (auto* details = dynamic_cast<FennFeedDetailsViewController*>(target->topViewController())) {
            details->notifyNewFeedSend(sentText, sentImage.isNull() ? std::nullopt : std::optional<QImage>(sentImage));
        } else {
            target->pushViewController(std::make_unique<FennFeedbackListViewController>(), false);
            if (!feedID_.isEmpty()) {
                target->pushViewController(std::make_unique<FennFeedDetailsViewController>(feedID_), false);
            }
        }
    }
    textView_->setText(QString());
    if (own) {
        own->dismissViewController(true);
    } else {
        dismissViewController(true);
    }
}

void FennFeedbackInputViewController::backBtnClick()
{
    QVariantMap draft;
    if (const QString text = textView_->text(); !text.isEmpty()) {
        draft.insert(QStringLiteral("content"), text);
    }
    if (!img_.isNull()) {
        draft.insert(QStringLiteral("img"), pngBytes(img_));
    }
    (void)platform::UserDefaults::standard().setValue(draftKey_, draft);
    if (ui::NavigationController* own = navigationController()) {
        own->dismissViewController(true);
    } else {
        dismissViewController(true);
    }
}

void FennFeedbackInputViewController::clickAddPic()
{
    textView_->resignFirstResponder();
    if (img_.isNull()) {
        openGallery();
        return;
    }
    auto sheet = std::make_unique<ui::AlertController>(QString(), QString(), ui::AlertStyle::ActionSheet);
    ui::Weak<FennFeedbackInputViewController> self(this);
    sheet->addAction({QStringLiteral("重新选择"), ui::AlertActionStyle::Default, [self] {
                          if (auto* screen = self.get()) {
                              screen->openGallery();
                          }
                      }});
    sheet->addAction({QStringLiteral("删除图片"), ui::AlertActionStyle::Destructive, [self] {
                          if (auto* screen = self.get()) {
                              screen->deletePicture();
                          }
                      }});
    sheet->addAction({QStringLiteral("取消"), ui::AlertActionStyle::Cancel, {}});
    ui::AlertController::show(std::move(sheet));
}

void FennFeedbackInputViewController::deletePicture()
{
    imgBut_->setBackgroundImage(FennUtils::getImageWithName(QStringLiteral("fenn_addpic.png")));
    imgBut_->setBorder(0, ui::Color::white(0.8));
    imgBut_->setCornerRadius(0);
    img_ = QImage();
    setSendLook(!textView_->text().isEmpty());
}

void FennFeedbackInputViewController::openGallery()
{
    platform::PhotoLibrary* library = FennInterface::photoLibrary();
    if (!library) {
        showAlert(QStringLiteral("相册不可用"));
        return;
    }
    auto picker = std::make_unique<FennPhotoPicker>(*library);
    ui::Weak<FennFeedbackInputViewController> self(this);
    picker->onPick = [self](const QImage& picture) {
        if (auto* screen = self.get()) {
            screen->dismissViewController(true);
            screen->setPicture(picture);
        }
    };
    picker->onCancel = [self] {
        if (auto* screen = self.get()) {
            screen->dismissViewController(true);
        }
    };
    auto wrapper = std::make_unique<MyUINavigationController>(std::move(picker));
    wrapper->view()->setTag(PickerTag);
    presentViewController(std::move(wrapper), true);
}

void FennFeedbackInputViewController::setPicture(const QImage& picture)
{
    img_ = picture;
    updateImg();
}

void FennFeedbackInputViewController::updateImg()
{
    setSendLook(true);
    const int width = img_.width();
    const int height = img_.height();
    const ui::Rect square = width <= height ? ui::Rect(0, (height - width) / 2, width, width)
                                            : ui::Rect((width - height) / 2, 0, height, height);
    imgBut_->setBackgroundImage(FennUtils::getSubImage(square, ui::Image(img_)));
    imgBut_->setClipsToBounds(true);
    imgBut_->setBorder(1, ui::Color::white(0.8));
    imgBut_->setCornerRadius(5);
}

void FennFeedbackInputViewController::didRecieveMsg(const QVariantMap& result)
{
    (void)result; // the registration reply is stored by the engine itself
}

void FennFeedbackInputViewController::loadTimeOutTip()
{
    stopToast();
}

} // namespace feedback
