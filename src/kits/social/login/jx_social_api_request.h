#pragma once
/// The kit's client of the social open API and of the map service: builds, signs and queues each call.

#include "kits/social/login/jx_social_request_operation.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace platform {
class OperationQueue;
}

namespace social {

/// A place a share can carry.
struct JXSocialLocation {
    double latitude = 0;
    double longitude = 0;
};

/// What a share sends: a null text is not given, an empty one is given.
struct JXSocialShareFields {
    QString title;
    QString url;
    QString description;
    QVariant imageSource; // QImage or QByteArray: a file; QString: a picture link
    std::optional<JXSocialLocation> location;
    QString appId;
    QString jxuss;
};

class JXSocialAPIRequest {
public:
    static JXSocialAPIRequest& shareAPIRequest();
    static void destroyAPIRequest();

    JXSocialAPIRequest();
    ~JXSocialAPIRequest();

    void getUserInfoWithPlatformType(const QString& platform, JXSocialResult result);
    void singlePlatformShareWithPlatformType(const QString& platform, const JXSocialShareFields& fields,
                                             JXSocialResult result);
    void multiplePlatformShareWithPlatformTypes(const QStringList& platforms, const JXSocialShareFields& fields,
                                                JXSocialResult result);
    void convertThirdPlatformTokenWithPlatformType(const QString& platform, const QString& mediaToken,
                                                   const QString& mediaUid, const QString& appId, const QString& jxuss,
                                                   JXSocialResult result);
    void exchangeTokenWithDovez(const QString& dovez, JXSocialResult result);
    void convertShareUrlWithStatisticsType(const QString& type, const QString& url, const QString& appId,
                                           const QString& jxuss, JXSocialResult result);
    void statisticsShareUrlWithStatisticsType(const QString& type, const QString& url, const QString& appId,
                                              const QString& jxuss, JXSocialResult result);
    void statisticsActivateWithresult(JXSocialResult result);
    void getGeoPositionInfoWithLocation(const JXSocialLocation& location, JXSocialResult result);
    /// Fetches the bytes of an http or https link; any other link fails at once.
    void getWebDataWithUrl(const QString& url, JXSocialResult result);

    QVariantMap prepareParamsOfAuthorizeAPIWithPlatformType(const QString& platform, const QVariantMap& params) const;
    QVariantMap prepareParamsOfAuthorizeAPIWithMultiPlatformTypes(const QStringList& platforms,
                                                                  const QVariantMap& params) const;
    QVariantMap prepareParamsOfInternalAPIWithParams(const QVariantMap& params) const;

    /// Cancels the kit's own requests; their blocks are not called.
    void cancelRequest();

    /// The open-API host and the map host, from the deployment.
    static QString openApiHost();
    static QString mapHost();

private:
    void enqueue(std::shared_ptr<JXSocialRequestOperation> operation,
                 platform::Operation::Priority priority = platform::Operation::Priority::Normal);
    QVariantMap shareParams(const JXSocialShareFields& fields) const;

    std::unique_ptr<platform::OperationQueue> requestQueue_;
};

} // namespace social
