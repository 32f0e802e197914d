#pragma once
/// Turns a platform key into the share component that knows its road: a client app, the open API, the
/// pasteboard, or back to the app.

#include "kits/social/share/jx_social_share_content.h"

#include <memory>

namespace social {

class JXSocialBaseViewController;

class JXSocialShareInterface {
public:
    virtual ~JXSocialShareInterface() = default;
    /// The facade's direct share.
    virtual void shareWithPlatform(const QString& key, const JXSocialShareContentPtr& content,
                                   JXSocialResult result) = 0;
    /// A tap in a share menu: the component may close the menu, replace it by another kit screen or hand
    /// over to another app. Its own errors go to the block only; the menu decides what to show.
    virtual void shareForShareMenu(JXSocialBaseViewController& menu, const QString& key,
                                   const JXSocialShareContentPtr& content, JXSocialResult result) = 0;
    /// The facade's edit-view entry; false for a component that has none.
    virtual bool shareForEditViewWithPlatform(const QString& key, const JXSocialShareContentPtr& content,
                                              JXSocialResult result)
    {
        (void)key, (void)content, (void)result;
        return false;
    }
};

class JXSocialShareManager {
public:
    /// A new component for the key; null when no component serves it.
    static std::unique_ptr<JXSocialShareInterface> getShareInstanceWithPlatformType(const QString& key);
    /// The component name of a key ("thirdplatform", "qq", "weixin", "copy", …).
    static QString componentNameOf(const QString& key);
    /// A batch share's reply as {"success": keys, "fail": the other chosen keys, in their order}; the tokens of
    /// the platforms that failed are forgotten, so the next share asks to authorise them again.
    static QVariantMap splitBatchOutcome(const QStringList& chosen, const QVariant& reply);
};

} // namespace social
