#include "screens/settings/nickname_modification_helper.h"

#include "core/account/jx_account_manage.h"
#include "core/util/localized_string.h"
#include "core/util/string_helper.h"
#include "screens/common/status_hud.h"

#include "platform/runtime/notification_center.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"

#include <QRectF>

namespace {

constexpr double TitleTop = 16;
constexpr double FieldGap = 16;
constexpr double FieldHeight = 40;
constexpr double Inset = 10;
constexpr double ButtonWidth = 115;
constexpr double ButtonHeight = 37;
constexpr double ButtonsFromBottom = 47;
constexpr double FadeInSeconds = 0.2;
constexpr double SuccessToastSeconds = 1;

ui::Color hex(const char* text, double alpha = 1)
{
    return ui::Color::hex(QString::fromLatin1(text)).withAlpha(alpha);
}

double onePixel()
{
    const auto* screen = ui::Screen::main();
    return screen && screen->scale() > 0 ? 1.0 / screen->scale() : 1.0;
}

ui::Size screenSize()
{
    const auto* screen = ui::Screen::main();
    return screen ? screen->size() : ui::Size{375, 667};
}

std::unique_ptr<ui::Button> popupButton(const ui::Rect& frame, const QString& title)
{
    auto button = std::make_unique<ui::Button>(frame);
    button->setTitle(title, ui::StateNormal);
    button->setTitleColor(ui::Color::white(), ui::StateNormal);
    button->setTitleColor(ui::Color::white(), ui::StateHighlighted);
    button->setFont(ui::Font::system(14));
    button->setBackgroundColor(hex("#3b3b4b"));
    button->setCornerRadius(5);
    return button;
}

/// Spaces and tabs off both ends; line breaks stay.
QString trimmedOfSpaces(const QString& text)
{
    auto isSpace = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpace(text.at(start))) {
        ++start;
    }
    while (end > start && isSpace(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

QString messageFor(const RequestResult& result)
{
    if (const auto* error = result.error()) {
        switch (error->code()) {
        case NicknameModificationHelper::ErrorNameTaken:
            return localizedString(QStringLiteral("NickName_UpdateFail_ServerExist"));
        case NicknameModificationHelper::ErrorInvalidName:
            return localizedString(QStringLiteral("NickName_UpdateFail_Arg"));
        case NicknameModificationHelper::ErrorTooManyChanges:
            return localizedString(QStringLiteral("NickName_UpdateFail_Limit"));
        default:
            break;
        }
    }
    return localizedString(QStringLiteral("NickName_UpdateFail"));
}

} // namespace

NicknameView::NicknameView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(hex("#1e1e2a", 0.95));
    setCornerRadius(10);
    const double width = frame.size.width;

    auto* title = add<ui::Label>(ui::Rect{}, localizedString(QStringLiteral("Message_Nick_Title")));
    title->setTextColor(hex("#646478"));
    title->setFont(ui::Font::system(16));
    title->setBackgroundColor(ui::Color::clear());
    title->sizeToFit();
    title->setFrame({{(width - title->frame().size.width) / 2, TitleTop}, title->frame().size});

    const double fieldTop = title->frame().maxY() + FieldGap;
    auto* back = add<ui::View>(ui::Rect{0, fieldTop, width, FieldHeight});
    back->setBackgroundColor(hex("#2b2b38"));
    back->setBorder(onePixel(), hex("#1a1a23"));

    textField_ = add<ui::TextField>(ui::Rect{Inset, fieldTop, width - 2 * Inset, FieldHeight});
    textField_->setBackgroundColor(ui::Color::clear());
    textField_->setTextColor(hex("#646478"));
    textField_->setFont(ui::Font::system(14));
    textField_->onReturn = [this] { textField_->resignFirstResponder(); };

    errorLabel_ = add<ui::Label>(ui::Rect{Inset, textField_->frame().maxY() + 6, 0, 0});
    errorLabel_->setTextColor(hex("#ff3e3e"));
    errorLabel_->setFont(ui::Font::system(12));
    errorLabel_->setBackgroundColor(ui::Color::clear());

    const double buttonsTop = frame.size.height - ButtonsFromBottom;
    auto* cancel = addSubview(
        popupButton({Inset, buttonsTop, ButtonWidth, ButtonHeight}, localizedString(QStringLiteral("Common_Cancel"))));
    cancel->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { dismiss(); }, this);
    auto* confirm = addSubview(popupButton({cancel->frame().maxX() + Inset, buttonsTop, ButtonWidth, ButtonHeight},
                                           localizedString(QStringLiteral("Login_Submit_Btn"))));
    confirm->addAction(
        ui::ControlEvent::TouchUpInside,
        [this](ui::Control&) {
            if (confirmBlock) {
                confirmBlock();
            }
        },
        this);
}

NicknameView::~NicknameView()
{
    dismiss();
}

QString NicknameView::nickName() const
{
    return textField_->text();
}

void NicknameView::setNickName(const QString& name)
{
    textField_->setText(name);
    textField_->becomeFirstResponder();
}

void NicknameView::setError(const std::optional<QString>& message)
{
    errorLabel_->setText(message.value_or(QString()));
    errorLabel_->sizeToFit();
}

QString NicknameView::error() const
{
    return errorLabel_->text();
}

void NicknameView::show()
{
    auto* screen = ui::Screen::main();
    ui::Window* window = screen ? screen->keyWindow() : nullptr;
    if (!window) {
        return;
    }
    dismiss();
    auto mask = std::make_unique<ui::View>(window->bounds());
    mask->setBackgroundColor(ui::Color::black().withAlpha(0.5));
    maskView_ = window->addSubview(std::move(mask));
    window->addSubview(*this);
    setAlpha(0);
    ui::animate(FadeInSeconds, [this] { setAlpha(1); });
    // The field takes the focus once it is in a window.
    textField_->becomeFirstResponder();
}

void NicknameView::dismiss()
{
    if (auto* mask = maskView_.get()) {
        (void)mask->removeFromSuperview();
    }
    maskView_ = {};
    if (superview()) {
        textField_->resignFirstResponder();
        (void)removeFromSuperview();
    }
}

NicknameModificationHelper::NicknameModificationHelper() = default;

NicknameModificationHelper::~NicknameModificationHelper() = default;

void NicknameModificationHelper::modifyWithViewController(ui::ViewController* controller, const QString& oldName,
                                                          Completion block)
{
    (void)controller;
    if (block) {
        block_ = std::move(block);
    }
    if (!view_) {
        const ui::Size screen = screenSize();
        view_ = std::make_unique<NicknameView>(ui::Rect{(screen.width - NicknameView::Width) / 2,
                                                        (screen.height - NicknameView::Height) / 2, NicknameView::Width,
                                                        NicknameView::Height});
        ui::Weak<NicknameModificationHelper> weak(this);
        view_->confirmBlock = [weak] {
            if (auto* helper = weak.get()) {
                helper->nickNameAction(helper->view_->nickName());
            }
        };
        observers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(ui::KeyboardNotification::WillShow), [this](const platform::Notification& note) {
                const QRectF end = note.userInfo.value(QStringLiteral("frameEnd")).toRectF();
                handleKeyboardWillShowNotification(end.height());
            }));
    }
    view_->setNickName(oldName);
    view_->setError(std::nullopt);
    view_->show();
}

void NicknameModificationHelper::handleKeyboardWillShowNotification(double keyboardHeight)
{
    if (!view_) {
        return;
    }
    const ui::Point center = view_->center();
    view_->setCenter({center.x, (screenSize().height - keyboardHeight) / 2});
}

void NicknameModificationHelper::nickNameAction(const QString& name)
{
    if (!view_) {
        return;
    }
    const QString trimmed = trimmedOfSpaces(name);
    if (trimmed.isEmpty()) {
        view_->setError(localizedString(QStringLiteral("NickName_Empty")));
        return;
    }
    if (StringHelper::lengthToInt(trimmed) >= LengthLimit) {
        view_->setError(localizedString(QStringLiteral("NickName_TooLong")));
        return;
    }
    if (StringHelper::stringContainsEmoji(trimmed)) {
        view_->setError(localizedString(QStringLiteral("NickName_NoEmoji")));
        return;
    }
    auto callback = std::make_shared<HttpCallBack>();
    callback->setDoneBlock([this, trimmed](const RequestResult& result, RequestTag) {
        const bool updated = result.model() != nullptr;
        if (updated) {
            StatusHUD::showSuccessWithStatus(localizedString(QStringLiteral("NickName_UpdateSuccess")),
                                             SuccessToastSeconds);
            view_->dismiss();
        } else {
            view_->setError(messageFor(result));
        }
        if (block_) {
            block_(updated, trimmed);
        }
    });
    callbacks_.push_back(callback->tieToOwner());
    // The checked name is the one sent: an untrimmed name could pass the limit.
    JXAccountManage::sharedJXAccountManage().updateNickName(trimmed, callback);
}
