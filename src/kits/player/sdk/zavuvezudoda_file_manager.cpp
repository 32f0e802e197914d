#include "kits/player/sdk/zavuvezudoda_file_manager.h"

#include "kits/player/sdk/player_deployment.h"

#include "platform/runtime/registry.h"
#include "platform/storage/sandbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace player {

namespace {
std::mutex gConfigMutex;
QString gDocumentDir;
QString gStatisticsHost; // set by the app; else the deployment's
constexpr const char* ExtraEscaped = ":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`";
} // namespace

ZavuvezudodaFileManager::ZavuvezudodaFileManager()
{
    if (platform::Sandbox::hasCurrent()) {
        sandboxDocuments_ = platform::Sandbox::current().documents();
    }
}

ZavuvezudodaFileManager& ZavuvezudodaFileManager::sharedInstance()
{
    return platform::shared<ZavuvezudodaFileManager>();
}

void ZavuvezudodaFileManager::setDocumentDir(const QString& path)
{
    std::lock_guard lock(gConfigMutex);
    gDocumentDir = path;
}

void ZavuvezudodaFileManager::setTranscodingServiceUrl(const QString& url)
{
    std::lock_guard lock(gConfigMutex);
    gStatisticsHost = url;
}

QString ZavuvezudodaFileManager::documentDir() const
{
    {
        std::lock_guard lock(gConfigMutex);
        if (!gDocumentDir.isEmpty()) {
            return gDocumentDir;
        }
    }
    if (!sandboxDocuments_.isEmpty()) {
        return sandboxDocuments_;
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Documents");
}

QString ZavuvezudodaFileManager::zavuvezudodaDir() const
{
    return documentDir() + QLatin1Char('/') + QLatin1String(FolderName);
}

void ZavuvezudodaFileManager::initZavuvezudodaDir() const
{
    QDir().mkpath(zavuvezudodaDir());
}

QString ZavuvezudodaFileManager::pathFor(const char* logicalName) const
{
    initZavuvezudodaDir();
    return zavuvezudodaDir() + QLatin1Char('/') + md5(QString::fromLatin1(logicalName));
}

QString ZavuvezudodaFileManager::getUserActionStatisticsFirstFilePath() const
{
    return pathFor("zavuvezudoda_ue_1");
}

QString ZavuvezudodaFileManager::getUserActionStatisticsSecondFilePath() const
{
    return pathFor("zavuvezudoda_ue_2");
}

QString ZavuvezudodaFileManager::getUSSwitchInfoFilePath() const
{
    return pathFor("usswitchinfo");
}

QString ZavuvezudodaFileManager::getUidFilePath() const
{
    return pathFor("uid.plist");
}

QString ZavuvezudodaFileManager::getUSLogServerUrl() const
{
    QString host;
    {
        std::lock_guard lock(gConfigMutex);
        host = gStatisticsHost;
    }
    if (host.isEmpty()) {
        host = deployment::statisticsHost();
    }
    return host + QStringLiteral("/mediasdk/video?method=androidlog");
}

QVariant ZavuvezudodaFileManager::readFileAndGenerateObject(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray json = QByteArray::fromBase64(file.readAll().trimmed());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        return {};
    }
    return document.toVariant();
}

bool ZavuvezudodaFileManager::generateJson(const QVariant& object, const QString& path) const
{
    if (!object.isValid()) {
        return false;
    }
    // Objects come out with their keys sorted.
    const QJsonDocument document = QJsonDocument::fromVariant(object);
    if (document.isNull()) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(document.toJson(QJsonDocument::Compact).toBase64());
    return file.commit();
}

QString ZavuvezudodaFileManager::md5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString ZavuvezudodaFileManager::encodeURL(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, {}, ExtraEscaped));
}

} // namespace player
