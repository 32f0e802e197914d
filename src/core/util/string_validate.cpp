#include "core/util/string_validate.h"

#include "platform/storage/deployment.h"

#include <QStringList>
#include <QUrl>

#include <unicode/uregex.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

struct RegexCloser {
    void operator()(URegularExpression* regex) const { uregex_close(regex); }
};
using Regex = std::unique_ptr<URegularExpression, RegexCloser>;

const UChar* utf16(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

/// A matcher of the pattern, none when it does not compile. Each pattern is compiled once and every use gets a clone
/// of its own, since a matcher holds the state of its match. The patterns come from the code, so that few are kept;
/// past that many they are compiled at each use.
Regex matcherOf(const QString& pattern)
{
    constexpr std::size_t KeptPatterns = 64;
    // Never destroyed: a thread may still match a text as the process ends.
    static auto* mutex = new std::mutex;
    static auto* kept = new std::map<QString, Regex>;
    std::map<QString, Regex>& compiled = *kept;
    UErrorCode status = U_ZERO_ERROR;
    std::lock_guard lock(*mutex);
    auto found = compiled.find(pattern);
    if (found == compiled.end()) {
        Regex regex(uregex_open(utf16(pattern), static_cast<int32_t>(pattern.size()), 0, nullptr, &status));
        if (U_FAILURE(status) || compiled.size() >= KeptPatterns) {
            return U_FAILURE(status) ? nullptr : std::move(regex);
        }
        found = compiled.emplace(pattern, std::move(regex)).first;
    }
    Regex clone(uregex_clone(found->second.get(), &status));
    return U_FAILURE(status) ? nullptr : std::move(clone);
}

/// The groups of the first match: none without a match; a group that took no part is none.
std::optional<std::vector<std::optional<QString>>> firstMatch(const QString& pattern, const QString& text)
{
    const Regex regex = matcherOf(pattern);
    if (!regex) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(regex.get(), utf16(text), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status) || !uregex_find(regex.get(), 0, &status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    std::vector<std::optional<QString>> groups;
    const int32_t count = uregex_groupCount(regex.get(), &status);
    for (int32_t group = 0; group <= count; ++group) {
        const int32_t start = uregex_start(regex.get(), group, &status);
        const int32_t end = uregex_end(regex.get(), group, &status);
        if (U_FAILURE(status) || start < 0) {
            groups.emplace_back(std::nullopt);
        } else {
            groups.emplace_back(text.mid(start, end - start));
        }
    }
    return groups;
}

QString suffixPattern(const char* extensions)
{
    QStringList alternatives;
    for (const QString& extension : QString::fromLatin1(extensions).split(u',')) {
        alternatives.append(QStringLiteral("\\.") + extension);
    }
    return QStringLiteral("^http[\\s\\S]*\\W(\\w+)(") + alternatives.join(u'|') + QStringLiteral(")+(?=(\\z|\\?))");
}

const QString& videoPattern()
{
    static const QString pattern =
        suffixPattern("3gp,mpga,qt,rm,wmz,wmd,wvx,wmx,wm,mpeg,swf,mpg,wmv,rmvb,mpeg4,mp4,mpeg2,flv,avi,mkv,f4v,mov,"
                      "vob,m4v,dat,mts,m2ts,m3u8,m3u,asf,3g2,mj2,ts,webm,pmp,mtv,amv");
    return pattern;
}

const QString& audioPattern()
{
    static const QString pattern =
        suffixPattern("wma,ra,ram,mp2,ogg,aif,mpega,amr,mid,midi,wav,mp3,aac,ac3,m4a,m2a,3gpp");
    return pattern;
}

const QString& documentPattern()
{
    static const QString pattern = suffixPattern("ods,ots,odt,rtf,dot,dotx,odm,pps,pot,xlt,xltx,csv,ppsx,potx,doc,"
                                                 "docx,xls,xlsx,ppt,pptx,vsd,txt,pdf,key,pages,numbers,chm,epub");
    return pattern;
}

const QString& imagePattern()
{
    static const QString pattern = suffixPattern("jpe,cur,svg,svgz,tif,tiff,ico,jpg,jpeg,gif,bmp,png");
    return pattern;
}

const QString& appPattern()
{
    static const QString pattern = suffixPattern("apk,exe,msi,ipa");
    return pattern;
}

const QString& compressedPattern()
{
    static const QString pattern = suffixPattern("rar,zip");
    return pattern;
}

struct WebHosts {
    std::mutex mutex;
    std::optional<std::pair<QString, QString>> names; // until set, the deployment's two cloud web hosts
};

/// The host as links name it: with its port when the deployment gives one.
QString deployedHostName(const char* name)
{
    const QUrl url(platform::Deployment::shared().host(QString::fromLatin1(name)));
    return url.port() < 0 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

WebHosts& webHosts()
{
    static WebHosts hosts;
    return hosts;
}

QString sharePattern(const QString& path)
{
    std::pair<QString, QString> names;
    {
        WebHosts& hosts = webHosts();
        std::lock_guard lock(hosts.mutex);
        names = hosts.names.value_or(std::pair<QString, QString>());
        if (!hosts.names) {
            names = {deployedHostName("cloud.web"), deployedHostName("cloud.web.second")};
        }
    }
    // Host names are taken literally: a dot in them is a dot. A host that is not known matches nothing.
    QStringList alternatives;
    for (const QString& name : {names.first, names.second}) {
        if (!name.isEmpty()) {
            alternatives.append(QStringLiteral("\\Q") + name + QStringLiteral("\\E") + path);
        }
    }
    if (alternatives.isEmpty()) {
        return QString();
    }
    return QStringLiteral("^[a-zA-Z][\\s\\S]*(") + alternatives.join(u'|') + QStringLiteral(")+[\\s\\S]*");
}

bool matchesShare(const QString& path, const QString& text)
{
    const QString pattern = sharePattern(path);
    return !pattern.isEmpty() && StringValidate::matches(pattern, text);
}

std::optional<QString> queryValue(const char* afterBeginning, const QString& text)
{
    return StringValidate::capture(QStringLiteral("^[a-zA-Z/][\\s\\S]*") + QString::fromLatin1(afterBeginning), text,
                                   1);
}

bool isSpecialLink(const QString& text)
{
    return StringValidate::isNoStandardLink(text) || StringValidate::isHtmlPage(text);
}

} // namespace

bool StringValidate::matches(const QString& pattern, const QString& text)
{
    return firstMatch(pattern, text).has_value();
}

std::optional<QString> StringValidate::capture(const QString& pattern, const QString& text, int group)
{
    const auto groups = firstMatch(pattern, text);
    if (!groups || group < 0 || static_cast<size_t>(group) >= groups->size()) {
        return std::nullopt;
    }
    return (*groups)[static_cast<size_t>(group)];
}

namespace {
const QString EmailPattern = QStringLiteral("\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*");
const QString MobilePattern = QStringLiteral("(13|14|15|18)\\d{9}$");
} // namespace

bool StringValidate::isEmail(const QString& text)
{
    return matches(EmailPattern, text);
}

std::optional<QString> StringValidate::getEmail(const QString& text)
{
    return capture(EmailPattern, text, 0);
}

bool StringValidate::isPhoneNum(const QString& text)
{
    return matches(QStringLiteral("(([0\\+]\\d{2,3}-?)?(0\\d{2,3})-?)?(\\d{7,8})(-(\\d{3,}))?"), text);
}

bool StringValidate::isMobileNum(const QString& text)
{
    return matches(MobilePattern, text);
}

std::optional<QString> StringValidate::getMobileNum(const QString& text)
{
    return capture(MobilePattern, text, 0);
}

bool StringValidate::isDirectory(const QString& text)
{
    return !matches(QStringLiteral("[\\\\/:*?\"<>|]+"), text);
}

bool StringValidate::isHtmlPage(const QString& text)
{
    return matches(QStringLiteral("^http(?=.*?(htm|html)).*$"), text);
}

bool StringValidate::isNoStandardLink(const QString& text)
{
    return !matches(QStringLiteral("^http(?!.*?(http)).*$"), text);
}

bool StringValidate::isVideoPath(const QString& text)
{
    return matches(videoPattern(), text);
}

std::optional<QString> StringValidate::getVideoName(const QString& text)
{
    return capture(videoPattern(), text, 1);
}

std::optional<QString> StringValidate::getVideoSuffix(const QString& text)
{
    return capture(videoPattern(), text, 2);
}

bool StringValidate::isAudioPath(const QString& text)
{
    return matches(audioPattern(), text);
}

std::optional<QString> StringValidate::getAudioName(const QString& text)
{
    return capture(audioPattern(), text, 1);
}

std::optional<QString> StringValidate::getAudioSuffix(const QString& text)
{
    return capture(audioPattern(), text, 2);
}

bool StringValidate::isDocumentPath(const QString& text)
{
    return matches(documentPattern(), text);
}

std::optional<QString> StringValidate::getDocumentName(const QString& text)
{
    return capture(documentPattern(), text, 1);
}

std::optional<QString> StringValidate::getDocumentSuffix(const QString& text)
{
    return capture(documentPattern(), text, 2);
}

bool StringValidate::isImagePath(const QString& text)
{
    return matches(imagePattern(), text);
}

std::optional<QString> StringValidate::getImageName(const QString& text)
{
    return capture(imagePattern(), text, 1);
}

std::optional<QString> StringValidate::getImageSuffix(const QString& text)
{
    return capture(imagePattern(), text, 2);
}

bool StringValidate::isAppPath(const QString& text)
{
    return matches(appPattern(), text);
}

std::optional<QString> StringValidate::getAppName(const QString& text)
{
    return capture(appPattern(), text, 1);
}

std::optional<QString> StringValidate::getAppSuffix(const QString& text)
{
    return capture(appPattern(), text, 2);
}

bool StringValidate::isCompressedFilePath(const QString& text)
{
    return matches(compressedPattern(), text);
}

bool StringValidate::isDownloadPath(const QString& text)
{
    return isSniffablePath(text) || (!isSpecialLink(text) && isAppPath(text));
}

bool StringValidate::isSniffablePath(const QString& text)
{
    if (isSpecialLink(text)) {
        return false;
    }
    return isVideoPath(text) || isAudioPath(text) || isDocumentPath(text) || isImagePath(text) ||
           isCompressedFilePath(text);
}

std::optional<QString> StringValidate::getDownloadName(const QString& text)
{
    if (isSpecialLink(text)) {
        return std::nullopt;
    }
    for (auto extractor : {getVideoName, getAudioName, getDocumentName, getImageName, getAppName}) {
        if (auto name = extractor(text)) {
            return name;
        }
    }
    return std::nullopt;
}

std::optional<QString> StringValidate::getDownloadSuffix(const QString& text)
{
    if (isSpecialLink(text)) {
        return std::nullopt;
    }
    for (auto extractor : {getVideoSuffix, getAudioSuffix, getDocumentSuffix, getImageSuffix, getAppSuffix}) {
        if (auto suffix = extractor(text)) {
            return suffix;
        }
    }
    return std::nullopt;
}

std::optional<QString> StringValidate::getDownloadFileNameWithSuffix(const QString& text)
{
    const auto name = getDownloadName(text);
    const auto suffix = getDownloadSuffix(text);
    if (!name || !suffix) {
        return std::nullopt;
    }
    return *name + *suffix;
}

void StringValidate::setWebHosts(const QString& first, const QString& second)
{
    WebHosts& hosts = webHosts();
    std::lock_guard lock(hosts.mutex);
    hosts.names = std::make_pair(first, second);
}

bool StringValidate::isVltShareShortPath(const QString& text)
{
    return matchesShare(QStringLiteral("/s/1"), text);
}

bool StringValidate::isVltShareLongPath(const QString& text)
{
    return matchesShare(QStringLiteral("/share/link"), text);
}

bool StringValidate::isVltSharePath(const QString& text)
{
    return isVltShareLongPath(text) || isVltShareShortPath(text);
}

std::optional<QString> StringValidate::getShareShortURLInfo(const QString& text)
{
    return capture(QStringLiteral("^[a-zA-Z][\\s\\S]*/s/(1[\\s\\S]*)\\z"), text, 1);
}

bool StringValidate::isEd2kLinkPath(const QString& text)
{
    return matches(QStringLiteral("^ed2k:\\/\\/\\|file\\|[^\\|]+\\|[^\\|]+\\|[\\s\\S]*"), text);
}

std::optional<QString> StringValidate::getEd2kFileName(const QString& text)
{
    return capture(QStringLiteral("^ed2k:\\/\\/\\|file\\|([^\\|]+)\\|[\\s\\S]*"), text, 1);
}

std::optional<QString> StringValidate::getEd2kFileSzie(const QString& text)
{
    return capture(QStringLiteral("^ed2k:\\/\\/\\|file\\|[^\\|]+\\|([^\\|]+)\\|[\\s\\S]*"), text, 1);
}

std::optional<QString> StringValidate::getShareID(const QString& text)
{
    return queryValue("shareid=([\\d]+)&uk=[\\s\\S]*", text);
}

std::optional<QString> StringValidate::getShareUK(const QString& text)
{
    return queryValue("&uk=([\\d]+)[\\s\\S]*", text);
}

std::optional<QString> StringValidate::getShareSekey(const QString& text)
{
    return queryValue("&privateKey=([^&]*)", text);
}

std::optional<QString> StringValidate::getAblumId(const QString& text)
{
    return queryValue("albumid=([\\d]+)&uk=[\\s\\S]*", text);
}

std::optional<QString> StringValidate::getSessionID(const QString& text)
{
    return queryValue("sessionid=([\\d]+)[\\s\\S]*", text);
}

std::optional<QString> StringValidate::getSessionObjectID(const QString& text)
{
    return queryValue("objectid=([\\d]+)[\\s\\S]*", text);
}

std::optional<QString> StringValidate::getSessionType(const QString& text)
{
    return queryValue("isreceive=([\\d]+)[\\s\\S]*", text);
}

std::optional<QString> StringValidate::getShareFid(const QString& text)
{
    return queryValue("&fid=([\\d]+)[\\s\\S]*", text);
}

std::optional<QString> StringValidate::getMailoMessageID(const QString& text)
{
    return queryValue("msgid=([\\d]+)[\\s\\S]*", text);
}

std::optional<QString> StringValidate::getMailoMessageToUK(const QString& text)
{
    return queryValue("to_uk=([\\d]+)[\\s\\S]*", text);
}

std::optional<QString> StringValidate::getMailoMessageGid(const QString& text)
{
    return queryValue("groupid=([\\d]+)[\\s\\S]*", text);
}

std::optional<QString> StringValidate::getM3U8SegmentFileLength(const QString& text)
{
    return queryValue("&len=([\\d]+)*", text);
}

std::optional<QString> StringValidate::getVaultikCookie(const QString& text)
{
    return capture(QStringLiteral("[\\s\\S]*VLTPSC=([^\\;]+);"), text, 1);
}
