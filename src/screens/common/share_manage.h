#pragma once
/// The app's side of the share kit: registers it at launch with the app's keys and look, hands it the URLs
/// other apps return with, forgets the bound accounts at logout and releases it at termination.

#include <QUrl>

class ShareManage {
public:
    ShareManage() = delete;

    /// The platforms the app offers, in the kit's order.
    static QStringList supportedPlatforms();
    static void registerShareSDK();
    static bool handleOpenURL(const QUrl& url);
    static void clearAllAuthorize();
    static void destroy();
};
