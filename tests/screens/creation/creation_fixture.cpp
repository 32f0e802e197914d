#include "creation_fixture.h"

#include "core/account/account_notifications.h"
#include "core/account/jx_account_manage.h"
#include "core/account/jx_user.h"
#include "core/transfer/assets_library_manage.h"
#include "kits/statistics/korvo_usage_stat.h"

#include "platform/device/photo_library.h"
#include "platform/device/photo_metadata.h"
#include "platform/net/reachability.h"
#include "platform/runtime/notification_center.h"
#include "platform/storage/deployment.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "support/login/login_page.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QUrl>

CreationFixture::CreationFixture()
{
    qputenv("REELIX_KEYCHAIN", "file");
    platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
    statistics::KorvoUsageStat::defaultStat().startWithAppId(
        platform::Deployment::shared().value(QStringLiteral("statistics.appKey")));
    library = std::make_shared<platform::PhotoLibrary>(album.path());
    ALAssetsLibraryManage::useLibrary(library);
}

CreationFixture::~CreationFixture()
{
    closeAlerts();
    driver.window().setRootViewController(nullptr);
    root.reset();
    driver.settle();
}

QString CreationFixture::addPhoto(const QString& name, const QDateTime& taken)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(int(qHash(name) % 360), 160, 200));
    platform::PhotoMetadata metadata;
    metadata.dateTimeOriginal = taken;
    const QString path = album.file(name + QStringLiteral(".jpg"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(platform::encodeJpeg(image, metadata));
    }
    return path;
}

ui::NavigationController& CreationFixture::show(std::unique_ptr<ui::ViewController> screen)
{
    auto* navigation = dynamic_cast<ui::NavigationController*>(screen.get());
    if (!navigation) {
        root = std::make_unique<ui::NavigationController>(std::move(screen));
    } else {
        root = std::move(screen);
    }
    driver.window().setRootViewController(root.get());
    driver.settle();
    return static_cast<ui::NavigationController&>(*root);
}

void CreationFixture::closeAlerts()
{
    for (auto* alert : ui::AlertController::visibleAlerts()) {
        alert->choose(0);
    }
    driver.settle();
}

QString CreationFixture::alertMessage() const
{
    const auto alerts = ui::AlertController::visibleAlerts();
    return alerts.empty() ? QString() : alerts.back()->message();
}

QString CreationFixture::logIn(const QString& name)
{
    (void)JXAccountManage::sharedJXAccountManage();
    int logins = 0;
    auto counting = platform::NotificationCenter::defaultCenter().addObserver(
        ZQUserLoginInNotification, [&logins](const platform::Notification&) { ++logins; });
    EXPECT_TRUE(testsupport::logInThroughTheLoginPage(world.service.url(QStringLiteral("/passport/login")), name));
    EXPECT_TRUE(testsupport::waitUntil([&] { return logins > 0 && JXUser::userUK().has_value(); }));
    return JXUser::userUK().value_or(QString());
}
