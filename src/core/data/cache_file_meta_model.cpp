#include "core/data/cache_file_meta_model.h"

#include "core/data/db_handler.h"

#include "core/util/string_helper.h"

#include "platform/device/device_profile.h"
#include "platform/storage/bundle.h"
#include "platform/storage/sandbox.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>

namespace {

const QString TranscodeMark = QStringLiteral("_ts");

QString join(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

bool fileExists(const std::optional<QString>& path)
{
    return path && QFileInfo(*path).isFile();
}

QString temporaryPath()
{
    return join(platform::Sandbox::current().temporary(), cacheTimeStamp());
}

// Both sides lower-cased; a key without text names no folder.
bool pathIs(const QString& path, const char* key)
{
    const QString text = platform::Bundle::main().localizedString(QLatin1String(key));
    return !text.isEmpty() && path.toLower() == text.toLower();
}

} // namespace

QString cacheTimeStamp()
{
    const auto milliseconds = static_cast<qint64>(secondsOf(dateNow()) * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

std::optional<QString> CacheFileMetaModel::usableHash(const QString& hash)
{
    if (hash.isEmpty() || hash == QLatin1String(".") || hash == QLatin1String("..") ||
        hash.contains(QLatin1Char('/')) || hash.contains(QChar(0))) {
        return std::nullopt;
    }
    return hash;
}

QString CacheFileMetaModel::extension() const
{
    const QString name = fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return {};
    }
    const QString extension = name.mid(dot + 1);
    if (extension.contains(QLatin1Char('/')) || extension.contains(QChar(0))) {
        return {};
    }
    return extension;
}

std::optional<QString> CacheFileMetaModel::cachePath()
{
    const std::optional<QString> userFolder = DBHandler::dbPathForCurrentUser();
    if (!userFolder) {
        return std::nullopt;
    }
    return join(*userFolder, QStringLiteral("Cache"));
}

QString CacheFileMetaModel::thumbnailFolder()
{
    return join(platform::Sandbox::current().documents(), QStringLiteral("ThumbCache"));
}

std::optional<QString> CacheFileMetaModel::thumbnailFullPath(const QString& md5)
{
    const auto hash = usableHash(md5);
    if (!hash) {
        return std::nullopt;
    }
    return join(thumbnailFolder(), *hash + QStringLiteral("_th1"));
}

std::optional<QString> CacheFileMetaModel::previewPath() const
{
    const auto name = hash();
    const auto folder = cachePath();
    if (!name || !folder) {
        return std::nullopt;
    }
    return join(*folder, *name + QLatin1Char('.') + extension());
}

std::optional<QString> CacheFileMetaModel::localFullPath() const
{
    if (!hash()) {
        return temporaryPath();
    }
    return previewPath();
}

QString CacheFileMetaModel::relativelyFullPath() const
{
    const auto name = hash();
    if (!name) {
        return temporaryPath();
    }
    return *name + QLatin1Char('.') + extension();
}

QString CacheFileMetaModel::localThumbPath() const
{
    const auto path = thumbnailFullPath(blockListMd5());
    return path ? *path : temporaryPath();
}

std::optional<QString> CacheFileMetaModel::localFullScreenPath() const
{
    const auto name = hash();
    if (!name) {
        return temporaryPath();
    }
    const auto folder = cachePath();
    if (!folder) {
        return std::nullopt;
    }
    return join(*folder, *name + QStringLiteral("_th2"));
}

bool CacheFileMetaModel::downloaded() const
{
    if (!hash()) {
        return false; // the throw-away path names no cached file
    }
    return fileExists(previewPath());
}

std::optional<QString> CacheFileMetaModel::localZipRootFolderPath() const
{
    const auto name = hash();
    const auto folder = cachePath();
    if (!name || !folder) {
        return std::nullopt;
    }
    return join(*folder, *name + QLatin1Char('_') + StringHelper::MD5(serverFullPath).value_or(QString()));
}

bool CacheFileMetaModel::isAppsPath() const
{
    return serverFullPath.toLower() == QLatin1String("/apps");
}

bool CacheFileMetaModel::isAppsFile() const
{
    return serverFullPath.toLower().startsWith(QLatin1String("/apps/"));
}

bool CacheFileMetaModel::isFromPath() const
{
    return platform::DeviceProfile::current().idiom() == platform::DeviceIdiom::Pad ? isFromIPad() : isFromIPhone();
}

bool CacheFileMetaModel::isFromIPad() const
{
    return pathIs(serverFullPath, "AutoBackup_xFromIpad");
}

bool CacheFileMetaModel::isFromIPhone() const
{
    return pathIs(serverFullPath, "AutoBackup_xFromIphone");
}

bool CacheFileMetaModel::isFromPC() const
{
    return pathIs(serverFullPath, "Folder_From_PC");
}

bool CacheFileMetaModel::isFromWeb() const
{
    return pathIs(serverFullPath, "Folder_From_WEB");
}

bool CacheFileMetaModel::isDocPath() const
{
    return pathIs(serverFullPath, "My_Documents_Path");
}

bool CacheFileMetaModel::isPhotoPath() const
{
    return pathIs(serverFullPath, "My_Photo_Path");
}

bool CacheFileMetaModel::isMusicPath() const
{
    return pathIs(serverFullPath, "My_Music_Path");
}

bool CacheFileMetaModel::isVideoPath() const
{
    return pathIs(serverFullPath, "My_Video_Path");
}

QString CacheFileMetaModel::fileCategoryDescription() const
{
    switch (fileCategory) {
    case 1:
        return QStringLiteral("Video");
    case 2:
        return QStringLiteral("Sound");
    case 3:
        return QStringLiteral("Image");
    case 4:
        return QStringLiteral("File");
    case 5:
        return QStringLiteral("App");
    default:
        return QStringLiteral("Other");
    }
}

CacheFileMetaModel& CacheFileMetaModel::constructWithCacheMeta(const CacheFileMetaModel& other)
{
    fid = other.fid;
    serverFullPath = other.serverFullPath;
    serverPath = other.serverPath;
    setFileName(other.fileName());
    fileSize = other.fileSize;
    setBlockListMd5(other.blockListMd5());
    fileMd5 = other.fileMd5;
    isDirectory = other.isDirectory;
    isConvert = other.isConvert;
    fileCategory = other.fileCategory;
    createTime = other.createTime;
    modifyTime = other.modifyTime;
    accessTime = other.accessTime;
    filePropety = other.filePropety;
    empty = other.empty;
    isCache = other.isCache;
    image = other.image;
    isFavorite = other.isFavorite;
    cacheType = other.cacheType;
    return *this;
}

bool CacheFileMetaModel::isDownloadTransType() const
{
    return cacheType == 1 || cacheType == 2;
}

QString CacheFileMetaModel::transcodeBlockListMd5() const
{
    const auto name = hash();
    if (!name) {
        return cacheTimeStamp() + TranscodeMark;
    }
    return name->endsWith(TranscodeMark) ? *name : *name + TranscodeMark;
}

QString CacheFileMetaModel::nonTranscodeBlockListMd5() const
{
    const auto name = hash();
    if (!name) {
        return cacheTimeStamp();
    }
    return name->endsWith(TranscodeMark) ? name->chopped(TranscodeMark.size()) : *name;
}

bool CacheFileMetaModel::isTranscodeBlockListMd5() const
{
    const QString name = blockListMd5();
    return !name.isEmpty() && name.endsWith(TranscodeMark);
}

QString CacheFileMetaModel::transcodeFileSuffix()
{
    return QStringLiteral("(流畅版)");
}

std::optional<QString> CacheFileMetaModel::transcodeFolder() const
{
    const auto folder = cachePath();
    if (!hash() || !folder) {
        return std::nullopt; // a time-stamped name names no existing copy
    }
    return join(*folder, transcodeBlockListMd5());
}

bool CacheFileMetaModel::isTranscodeFileExist() const
{
    if (fileCategory != 1) {
        return false;
    }
    const auto folder = transcodeFolder();
    return folder && fileExists(join(*folder, transcodeBlockListMd5() + QStringLiteral(".m3u8")));
}

bool CacheFileMetaModel::isDownloadFileExist() const
{
    return downloaded() || isTranscodeFileExist();
}

bool CacheFileMetaModel::isFileAsyncTranscode() const
{
    const auto folder = transcodeFolder();
    if (!folder || !fileExists(join(*folder, transcodeBlockListMd5() + QStringLiteral(".m3u8")))) {
        return false;
    }
    QDirIterator it(*folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (it.next().endsWith(QLatin1String(".ts"))) {
            return true;
        }
    }
    return false;
}

std::optional<QString> CacheFileMetaModel::localTranscodeFilePath() const
{
    if (!isTranscodeFileExist()) {
        return std::nullopt;
    }
    return join(*transcodeFolder(), transcodeBlockListMd5() + QStringLiteral(".m3u8"));
}

CacheFileMetaModel& DownloadableCacheModel::constructWithCacheMeta(const CacheFileMetaModel& other)
{
    CacheFileMetaModel::constructWithCacheMeta(other);
    if (const auto* downloadable = dynamic_cast<const DownloadableCacheModel*>(&other)) {
        downloadLink = downloadable->downloadLink;
        downloadSourceUrl = downloadable->downloadSourceUrl;
        isTranscodeFile = downloadable->isTranscodeFile;
    }
    return *this;
}
