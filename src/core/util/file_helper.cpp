#include "core/util/file_helper.h"

#include "core/util/app_folders.h"
#include "core/util/device_facts.h"
#include "platform/device/device_profile.h"
#include "platform/device/other_apps.h"
#include "platform/storage/sandbox.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <mutex>

#include <sys/xattr.h>

namespace {

const QHash<QString, int>& extensionTable()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> built;
        const std::pair<int, const char*> kinds[] = {
            {FileCategory::Video, "3gp,mpga,qt,rm,wmz,wmd,wvx,wmx,wm,mpeg,swf,mpg,wmv,rmvb,mpeg4,mp4,mpeg2,flv,avi,mkv,"
                                  "f4v,mov,vob,m4v,dat,mts,m2ts,m3u8,m3u,asf,3g2,mj2,ts,webm,pmp,mtv,amv"},
            {FileCategory::Audio, "wma,ra,ram,mp2,ogg,aif,mpega,amr,mid,midi,wav,mp3,aac,ac3,m4a,m2a,3gpp"},
            {FileCategory::Image, "jpe,cur,svg,svgz,tif,tiff,ico,jpg,jpeg,gif,bmp,png"},
            {FileCategory::Document, "ods,ots,odt,rtf,dot,dotx,odm,pps,pot,xlt,xltx,csv,ppsx,potx,doc,docx,xls,xlsx,"
                                     "ppt,pptx,vsd,txt,pdf,key,pages,numbers,chm,epub"},
            {FileCategory::Application, "apk,exe,msi,ipa"},
        };
        for (const auto& [category, extensions] : kinds) {
            for (const QString& extension : QString::fromLatin1(extensions).split(u',')) {
                built.insert(extension, category);
            }
        }
        return built;
    }();
    return table;
}

bool inList(const QString& value, std::initializer_list<const char*> list)
{
    return std::any_of(list.begin(), list.end(), [&](const char* item) { return value == QLatin1String(item); });
}

struct SortTypeProvider {
    std::mutex mutex;
    std::function<int()> provider;
};

SortTypeProvider& sortTypeProvider()
{
    static SortTypeProvider holder;
    return holder;
}

} // namespace

int FileHelper::getFileCategoryWithExt(const QString& ext)
{
    return extensionTable().value(ext.toLower(), FileCategory::Other);
}

QString FileHelper::fileCategoryDescription(int category)
{
    switch (category) {
    case FileCategory::Video:
        return QStringLiteral("video");
    case FileCategory::Audio:
        return QStringLiteral("sound");
    case FileCategory::Image:
        return QStringLiteral("image");
    case FileCategory::Document:
        return QStringLiteral("document");
    case FileCategory::Application:
        return QStringLiteral("app");
    default:
        return QStringLiteral("other");
    }
}

bool FileHelper::checkSupportWithCategory(int category, const QString& ext)
{
    const QString lower = ext.toLower();
    switch (category) {
    case FileCategory::Video:
        return inList(lower, {"mp4", "mov", "m4v"});
    case FileCategory::Audio:
        return inList(lower,
                      {"aiff", "aif", "aifc", "cdda", "aac", "mp3", "swa", "caf", "wav", "bwf", "m4a", "m4b", "m4p"});
    case FileCategory::Image:
        return true;
    case FileCategory::Document:
        return inList(lower,
                      {"txt", "rtf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "pdf", "key", "numbers", "pages"});
    case FileCategory::Other:
        if (lower == QStringLiteral("css")) {
            return !SystemVersion::systemVersionIsLessThan(QStringLiteral("6.0"));
        }
        return inList(lower, {"js", "java", "c", "php", "h", "m", "mm", "xml", "html", "htm"});
    default:
        return false;
    }
}

bool FileHelper::canLoadThumbImageWithCategory(int category)
{
    return category == FileCategory::Video || category == FileCategory::Image;
}

bool FileHelper::isSupportedZipFile(const QString& ext)
{
    const QString lower = ext.toLower();
    return lower == QStringLiteral("zip") || lower == QStringLiteral("rar");
}

bool FileHelper::isSupportedDocFile(const QString& ext)
{
    return inList(ext, {"txt", "rtf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "pdf", "key", "numbers", "pages"});
}

bool FileHelper::isPDFDocument(const QString& path)
{
    return QFileInfo(path).suffix().toLower() == QStringLiteral("pdf");
}

QString FileHelper::getFileSizeString(std::uint64_t bytes)
{
    constexpr std::uint64_t KiB = 1024;
    constexpr std::uint64_t MiB = KiB * 1024;
    constexpr std::uint64_t GiB = MiB * 1024;
    if (bytes < KiB) {
        return QStringLiteral("%1B").arg(bytes);
    }
    if (bytes < MiB) {
        return QStringLiteral("%1K").arg(bytes / KiB);
    }
    // Fixed-point text whatever the locale says.
    if (bytes < GiB) {
        return QString::number(static_cast<double>(bytes) / MiB, 'f', 2) + u'M';
    }
    return QString::number(static_cast<double>(bytes) / GiB, 'f', 2) + u'G';
}

QString FileHelper::getFileIntSizeString(std::uint64_t bytes)
{
    constexpr std::uint64_t KiB = 1024;
    constexpr std::uint64_t MiB = KiB * 1024;
    constexpr std::uint64_t GiB = MiB * 1024;
    if (bytes == 0) {
        return QString("");
    }
    if (bytes < KiB) {
        return QStringLiteral("%1B").arg(bytes);
    }
    if (bytes < MiB) {
        return QStringLiteral("%1KB").arg(bytes / KiB);
    }
    if (bytes < GiB) {
        return QStringLiteral("%1MB").arg(bytes / MiB);
    }
    return QStringLiteral("%1GB").arg(bytes / GiB);
}

bool FileHelper::canOpenDocumentWithURL(const QUrl& url)
{
    const auto& profile = platform::DeviceProfile::current();
    if (profile.idiom() == platform::DeviceIdiom::Pad && SystemVersion::systemVersionIsGreaterThanOrEqualTo("7.0")) {
        return true;
    }
    if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile())) {
        return false;
    }
    return !platform::OtherApps::shared().desktopOpener().isEmpty();
}

bool FileHelper::canOpenDocumentWithName(const QString& name)
{
    const QString component = QFileInfo(name).fileName();
    const auto path = platform::joinName(documentsFolder(), QStringLiteral("Test_") + component);
    if (component.isEmpty() || !path) {
        return false;
    }
    QFile probe(path.value());
    if (probe.exists() || !probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return false; // never touch a file that is already there
    }
    probe.close();
    const bool answer = canOpenDocumentWithURL(QUrl::fromLocalFile(path.value()));
    probe.remove();
    return answer;
}

QString FileHelper::customAlbum()
{
    return appDisplayName();
}

void FileHelper::setSortTypeProvider(std::function<int()> provider)
{
    auto& holder = sortTypeProvider();
    std::lock_guard lock(holder.mutex);
    holder.provider = std::move(provider);
}

int FileHelper::sortType()
{
    auto& holder = sortTypeProvider();
    std::function<int()> provider;
    {
        std::lock_guard lock(holder.mutex);
        provider = holder.provider;
    }
    return provider ? provider() : FileSortType::ByName;
}

bool ICloudPatch::addSkipBackupAttributeToItemAtURL(const QUrl& url)
{
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    if (path.isEmpty()) {
        return false;
    }
    const char mark = 1;
    return ::setxattr(path.constData(), BackupAttribute, &mark, 1, 0) == 0;
}
