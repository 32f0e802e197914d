#include "kits/social/share/jx_social_share_local_media_view_controller.h"

#include "kits/social/login/jx_social_api_request.h"
#include "kits/social/login/jx_social_error.h"
#include "kits/social/login/jx_social_utility.h"
#include "kits/social/login/jx_social_waiting_hud.h"

#include "platform/device/message_composer.h"
#include "platform/runtime/dispatch.h"

#include <QBuffer>
#include <QImage>

namespace social {

namespace {

using namespace std::chrono_literals;

constexpr auto kCloseDelay = 500ms;

JXSocialMailAttachment fromBytes(const QByteArray& bytes)
{
    if (JXSocialUtility::isGifImage(bytes)) {
        return {bytes, QStringLiteral("image/gif"), QStringLiteral("share.gif")};
    }
    return {bytes, QStringLiteral("image/jpeg"), QStringLiteral("share.jpg")};
}

} // namespace

JXSocialShareLocalMediaViewController::JXSocialShareLocalMediaViewController(const QString& shareType,
                                                                             const JXSocialShareContentPtr& content,
                                                                             JXSocialResult result)
    : JXSocialBaseViewController(shareType == QLatin1String("email") ? JXSocialViewType::MailComposer
                                                                     : JXSocialViewType::MessageComposer),
      callback_(std::move(result)), shareType_(shareType), content_(*content)
{}

JXSocialShareLocalMediaViewController::~JXSocialShareLocalMediaViewController() = default;

std::optional<JXSocialMailAttachment> JXSocialShareLocalMediaViewController::attachmentFor(const QVariant& source)
{
    if (source.typeId() == QMetaType::QImage) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        source.value<QImage>().save(&buffer, "JPEG", 100);
        return JXSocialMailAttachment{bytes, QStringLiteral("image/jpeg"), QStringLiteral("share.jpg")};
    }
    if (source.typeId() == QMetaType::QByteArray && !source.toByteArray().isEmpty()) {
        return fromBytes(source.toByteArray());
    }
    return std::nullopt;
}

void JXSocialShareLocalMediaViewController::viewControllerWillShow()
{
    JXSocialBaseViewController::viewControllerWillShow();
    if (shareType_ != QLatin1String("sms") && shareType_ != QLatin1String("email")) {
        return;
    }
    hud_ = std::make_unique<JXSocialWaitingHUD>(*view(), QStringLiteral("请稍后"), true);
    ui::Weak<ui::ViewController> weak(this);
    JXSocialAPIRequest::shareAPIRequest().convertShareUrlWithStatisticsType(
        shareType_, content_.url, content_.appId, content_.dovez,
        [weak](int code, const QString&, const QVariant& response, const auto&) {
            auto* self = static_cast<JXSocialShareLocalMediaViewController*>(weak.get());
            if (!self) {
                return;
            }
            self->hud_.reset();
            self->shareUrl_ = self->content_.url;
            const QString converted = JXSocialUtility::textOf(response.toMap().value(QStringLiteral("url")));
            // A conversion without a link keeps the link it was given.
            if (code == 0 && !converted.isEmpty()) {
                self->content_.url = converted;
            }
            if (self->shareType_ == QLatin1String("sms")) {
                self->showSMSViewController();
            } else {
                self->showEmailViewController();
            }
        });
}

QString JXSocialShareLocalMediaViewController::messageBody() const
{
    // Plain text in both: a mail link carries no markup, so the mail program shows the body as it stands.
    return QStringLiteral("%1 %2").arg(content_.description, content_.url);
}

void JXSocialShareLocalMediaViewController::showSMSViewController()
{
    body_ = messageBody();
    const platform::Status sent = platform::MessageComposer::composeText({}, body_);
    ui::Weak<ui::ViewController> weak(this);
    platform::mainQueue().async([weak, ok = sent.ok()] {
        if (auto* self = static_cast<JXSocialShareLocalMediaViewController*>(weak.get())) {
            self->composerDidFinish(ok ? Outcome::Sent : Outcome::Failed);
        }
    });
}

void JXSocialShareLocalMediaViewController::showEmailViewController()
{
    body_ = messageBody();
    const QVariant source = content_.lastSourceImage();
    if (source.typeId() != QMetaType::QString) {
        attachment_ = attachmentFor(source);
        present();
        return;
    }
    hud_ = std::make_unique<JXSocialWaitingHUD>(*view(), QStringLiteral("请稍后"), true);
    ui::Weak<ui::ViewController> weak(this);
    JXSocialAPIRequest::shareAPIRequest().getWebDataWithUrl(
        source.toString(), [weak](int code, const QString&, const QVariant& response, const auto&) {
            auto* self = static_cast<JXSocialShareLocalMediaViewController*>(weak.get());
            if (!self) {
                return;
            }
            self->hud_.reset();
            if (code == 0 && !response.toByteArray().isEmpty()) {
                self->attachment_ = fromBytes(response.toByteArray());
            }
            self->present();
        });
}

void JXSocialShareLocalMediaViewController::present()
{
    platform::MailMessage message;
    message.subject = content_.title;
    message.body = body_;
    // The desktop's mail link carries no files: the picture stays with this screen.
    const platform::Status sent = platform::MessageComposer::composeMail(message);
    ui::Weak<ui::ViewController> weak(this);
    platform::mainQueue().async([weak, ok = sent.ok()] {
        if (auto* self = static_cast<JXSocialShareLocalMediaViewController*>(weak.get())) {
            self->composerDidFinish(ok ? Outcome::Sent : Outcome::Failed);
        }
    });
}

void JXSocialShareLocalMediaViewController::composerDidFinish(Outcome outcome)
{
    if (finished_) {
        return;
    }
    finished_ = true;
    closeTimer_ = platform::Timer::after(kCloseDelay, [this] { doClose(); });
    const bool mail = shareType_ == QLatin1String("email");
    switch (outcome) {
    case Outcome::Cancelled:
    case Outcome::Saved:
        if (callback_) {
            callback_(2, shareType_, {}, std::nullopt);
        }
        break;
    case Outcome::Sent:
        if (callback_) {
            callback_(0, shareType_, {}, std::nullopt);
        }
        JXSocialAPIRequest::shareAPIRequest().statisticsShareUrlWithStatisticsType(
            shareType_, shareUrl_, content_.appId, mail ? QString() : content_.dovez, {});
        break;
    case Outcome::Failed: {
        const auto error = mail ? JXSocialError::errorWithErrorCode(1010, QStringLiteral("邮件发送失败"))
                                : JXSocialError::errorWithErrorCode(1009, QStringLiteral("信息发送失败"));
        if (callback_) {
            callback_(1, shareType_, {}, error);
        } else {
            JXSocialUtility::showErrorAlertWithError(error);
        }
        break;
    }
    }
    shareUrl_.clear();
}

void JXSocialShareLocalMediaViewController::doClose()
{
    close(true);
}

} // namespace social
