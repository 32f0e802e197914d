#pragma once
/// What the app hands to the share kit: the texts, link and pictures of one share, and the look of the kit's
/// screens in the configuration's theme.

#include "kits/social/login/jx_social_api_request.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>

namespace social {

class JXSocialShareContent {
public:
    /// Null texts become empty ones.
    static std::shared_ptr<JXSocialShareContent> shareContentWithDescription(const QString& description,
                                                                             const QString& url, const QString& title);
    JXSocialShareContent(const QString& description, const QString& url, const QString& title);

    /// Appends {"thumb_image", "source_image"} when a picture (link text, QImage or bytes) is given.
    void addImageWithThumbImage(const QImage& thumb, const QVariant& source);
    void addLocationInfo(const std::optional<JXSocialLocation>& location);
    void addAppId(const QString& appId);
    void addDovez(const QString& dovez);
    /// A picture share needs a picture: without one the type stays 0 (a link).
    void setShareToAPPContentType(int type);

    /// The last picture entry, which every share road uses; an empty map without pictures.
    QVariantMap lastImage() const;
    QVariant lastSourceImage() const;
    /// The fields of an open-API share.
    JXSocialShareFields apiFields() const;

    QString title;
    QString description;
    QString url;
    QVariantList imageObjects;
    int contentType = 0;
    std::optional<JXSocialLocation> location;
    QString appId;
    QString dovez;
};

using JXSocialShareContentPtr = std::shared_ptr<const JXSocialShareContent>;

class JXSocialShareTheme {
public:
    static void setHeaderThemeWithBackgroundColor(const QVariant& background, const QVariant& title,
                                                  const QVariant& buttonImage, const QVariant& buttonTitle);
    static void setAuthorizeViewThemeWithGoBackImage(const QImage& image);
    static void setShareMenuStyle(int style);
    static void setLayerRoundCorner(bool flag);
    static void setStatusBarStyle(int style);
    static void setShadeLayerAlpha(double alpha);
    static void buildDefaultTheme();
};

} // namespace social

Q_DECLARE_METATYPE(social::JXSocialShareContentPtr)
