#include "core/service/default_configuration.h"

#include "core/service/http_facade.h"
#include "core/util/app_folders.h"

#include "platform/runtime/registry.h"
#include "platform/storage/deployment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

namespace {

constexpr const char* QbsPath = "/rest/2.0/qbs";

QString hostOf(const char* name)
{
    QString url = platform::Deployment::shared().host(QString::fromLatin1(name));
    while (url.endsWith('/')) {
        url.chop(1);
    }
    return url;
}

} // namespace

DefaultConfiguration& DefaultConfiguration::sharedDefaultConfiguration()
{
    return platform::shared<DefaultConfiguration>();
}

DefaultConfiguration::DefaultConfiguration()
{
    auto& deployment = platform::Deployment::shared();
    const QUrl storage(hostOf("cloud.storage"));
    storageHost_ = storage.port() > 0 ? storage.host() + ":" + QString::number(storage.port()) : storage.host();
    signingKey_ = deployment.value("cloud.signingKey");
    linkKey_ = deployment.value("cloud.linkKey");

    writeDefaultConfiguration();
    readDefaultConfiguration();
    // Upload servers named by a locate reply get the scheme of the upload base in force, override included,
    // so that an https base is never downgraded.
    const QString uploadScheme = QUrl(uploadQbsDomain).scheme().toLower();
    uploadScheme_ = uploadScheme == QStringLiteral("https") ? uploadScheme : QStringLiteral("http");
    passportTpl = deployment.value("passport.tpl");
    passportAppId = deployment.value("passport.appId");
    passportKey = deployment.value("passport.key");
    passportAppName = deployment.value("passport.appName");
    buildStoredUrls();
}

void DefaultConfiguration::writeDefaultConfiguration()
{
    vltDomain = hostOf("cloud.web");
    vaultikDomain = vltDomain + "/api";
    qbsDomain = hostOf("cloud.storage") + QbsPath;
    downQbsDomain = hostOf("cloud.download") + QbsPath;
    uploadQbsDomain = hostOf("cloud.upload") + QbsPath;
}

QString DefaultConfiguration::dataFilePath()
{
    return QDir(documentsFolder()).filePath(QString::fromLatin1(OverrideFileName));
}

bool DefaultConfiguration::checkConfigurationFileExist()
{
    return QFileInfo::exists(dataFilePath());
}

void DefaultConfiguration::readDefaultConfiguration()
{
    if (!checkConfigurationFileExist()) {
        return;
    }
    QFile file(dataFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return;
    }
    // Only CR LF ends a line, and keys and values are taken as they stand.
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        const auto equals = line.indexOf('=');
        if (equals < 0) {
            continue;
        }
        const QString key = line.left(equals);
        const QString value = line.mid(equals + 1);
        if (key.compare("qbsdomain", Qt::CaseInsensitive) == 0) {
            qbsDomain = value;
        } else if (key.compare("uploadqbsdomain", Qt::CaseInsensitive) == 0) {
            uploadQbsDomain = value;
        } else if (key.compare("downqbsdomain", Qt::CaseInsensitive) == 0) {
            downQbsDomain = value;
        } else if (key.compare("vltDomain", Qt::CaseInsensitive) == 0) {
            vltDomain = value;
            vaultikDomain = value + "/api";
        }
    }
}

void DefaultConfiguration::buildStoredUrls()
{
    bindUrl = vaultikDomain + "/binding";
    spaceUrl = vaultikDomain + "/quota";
    versionUrl = vaultikDomain + "/version/getlatestversion";
    filemetasUrl = vaultikDomain + "/filemetas";
    analyticsUrl = vaultikDomain + "/analytics";
    deviceReportUrl = vaultikDomain + "/report/device";
    dailyActiveReportUrl = vaultikDomain + "/report/user";
    userUKInfoUrl = vaultikDomain + "/account/uinfo";
    userSpaceReceiveUrl = vltDomain + "/activity/receive";
    fileCreateUrl = vaultikDomain + "/create";
    filePreCreateUrl = vaultikDomain + "/precreate";
    qbsAppId = platform::Deployment::shared().value("cloud.storageAppId");
    getThumbNail = qbsDomain + "/thumbnail";
    qbsFileUrl = qbsDomain + "/file";
    qbsDownFileUrl = downQbsDomain + "/file";
    qbsUploadFileUrl = uploadQbsDomain + "/file";
    getUserInfoUrl = vaultikDomain + "/user/getinfo";
    confSetUrl = vaultikDomain + "/userconf/set";
    confGetUrl = vaultikDomain + "/userconf/get";
    confGlobalUrl = vaultikDomain + "/cfginvoke";
    confAdvertisesUrl = vaultikDomain + "/cfgactivity";
    channelSwitchUrl = vaultikDomain + "/channel/switch";
    accountSwitchSetUrl = vaultikDomain + "/account/setswitch";
    accountSwitchGetUrl = vaultikDomain + "/account/getswitch";
    imageDiffUrl = vaultikDomain + "/image/diff";
    imageDiffStatusUrl = vaultikDomain + "/image/getuinfo";
    imageDiffReportUrl = vaultikDomain + "/image/reportfiles";
    imageDataApplyUrl = vaultikDomain + "/image/apply";
    logAnalyticsUrl = hostOf("cloud.update") + "/statistics";
    taskCreateUrl = vaultikDomain + "/task/create";
}

QString DefaultConfiguration::streamingMediaUrl() const
{
    return qbsFileUrl + QStringLiteral("?method=streaming&app_id=%1&type=%2").arg(qbsAppId, "M3U8_AUTO_480");
}

std::optional<QString> DefaultConfiguration::userDovez() const
{
    return HTTPFacade::sharedHttpFacade().userDOvez();
}
