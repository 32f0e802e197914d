#pragma once
/// The kit screen that shares through the device's own mail and text messages: it has the open API convert the
/// link, hands a filled message to the composer, reports the outcome and counts a sent share.

#include "kits/social/login/jx_social_base_view_controller.h"
#include "kits/social/share/jx_social_share_content.h"

#include "platform/runtime/timer.h"

namespace social {

class JXSocialWaitingHUD;

/// The picture a mail carries.
struct JXSocialMailAttachment {
    QByteArray data;
    QString mimeType;
    QString fileName;
};

class JXSocialShareLocalMediaViewController final : public JXSocialBaseViewController {
public:
    /// How the composer ended.
    enum class Outcome : int { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

    /// `shareType` is "sms" or "email"; the content is copied, so the caller's stays as it was.
    JXSocialShareLocalMediaViewController(const QString& shareType, const JXSocialShareContentPtr& content,
                                          JXSocialResult result);
    ~JXSocialShareLocalMediaViewController() override;

    const QString& shareType() const { return shareType_; }
    /// The link as it was before conversion, from the conversion's answer to the composer's end.
    const QString& shareUrl() const { return shareUrl_; }
    /// The message body handed to the composer.
    const QString& composedBody() const { return body_; }
    const std::optional<JXSocialMailAttachment>& attachment() const { return attachment_; }

    void showSMSViewController();
    void showEmailViewController();
    /// The composer's end, as its delegate hears it.
    void composerDidFinish(Outcome outcome);
    void doClose();

    /// The attachment for a picture source: GIF bytes as "share.gif", anything else as JPEG.
    static std::optional<JXSocialMailAttachment> attachmentFor(const QVariant& source);

protected:
    void viewControllerWillShow() override;

private:
    void present();
    /// The description and the link, one blank between them.
    QString messageBody() const;

    JXSocialResult callback_;
    QString shareType_;
    QString shareUrl_;
    JXSocialShareContent content_;
    QString body_;
    std::optional<JXSocialMailAttachment> attachment_;
    std::unique_ptr<JXSocialWaitingHUD> hud_;
    platform::Timer closeTimer_;
    bool finished_ = false;
};

} // namespace social
