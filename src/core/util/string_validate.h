#pragma once
/// Tests of texts against fixed ICU regular expressions, and extractors of values out of them: contact data,
/// folder names, download links by kind, share and ed2k links, query values and the cloud web cookie.

#include <QString>

#include <optional>

class StringValidate {
public:
    static bool isEmail(const QString& text);
    static std::optional<QString> getEmail(const QString& text);
    static bool isPhoneNum(const QString& text);
    static bool isMobileNum(const QString& text);
    static std::optional<QString> getMobileNum(const QString& text);

    /// True when the text holds none of \ / : * ? " < > |.
    static bool isDirectory(const QString& text);

    static bool isHtmlPage(const QString& text);
    /// True when the text does not begin with "http" or holds "http" a second time.
    static bool isNoStandardLink(const QString& text);

    static bool isVideoPath(const QString& text);
    static std::optional<QString> getVideoName(const QString& text);
    static std::optional<QString> getVideoSuffix(const QString& text);
    static bool isAudioPath(const QString& text);
    static std::optional<QString> getAudioName(const QString& text);
    static std::optional<QString> getAudioSuffix(const QString& text);
    static bool isDocumentPath(const QString& text);
    static std::optional<QString> getDocumentName(const QString& text);
    static std::optional<QString> getDocumentSuffix(const QString& text);
    static bool isImagePath(const QString& text);
    static std::optional<QString> getImageName(const QString& text);
    static std::optional<QString> getImageSuffix(const QString& text);
    static bool isAppPath(const QString& text);
    static std::optional<QString> getAppName(const QString& text);
    static std::optional<QString> getAppSuffix(const QString& text);
    static bool isCompressedFilePath(const QString& text);

    static bool isDownloadPath(const QString& text);
    static bool isSniffablePath(const QString& text);
    static std::optional<QString> getDownloadName(const QString& text);
    static std::optional<QString> getDownloadSuffix(const QString& text);
    static std::optional<QString> getDownloadFileNameWithSuffix(const QString& text);

    /// The two web host names of the cloud service that share links carry; by default the deployment's
    /// "cloud.web" and "cloud.web.second".
    static void setWebHosts(const QString& first, const QString& second);
    static bool isVltShareShortPath(const QString& text);
    static bool isVltShareLongPath(const QString& text);
    static bool isVltSharePath(const QString& text);
    static std::optional<QString> getShareShortURLInfo(const QString& text);

    static bool isEd2kLinkPath(const QString& text);
    static std::optional<QString> getEd2kFileName(const QString& text);
    static std::optional<QString> getEd2kFileSzie(const QString& text);

    static std::optional<QString> getShareID(const QString& text);
    static std::optional<QString> getShareUK(const QString& text);
    static std::optional<QString> getShareSekey(const QString& text);
    static std::optional<QString> getAblumId(const QString& text);
    static std::optional<QString> getSessionID(const QString& text);
    static std::optional<QString> getSessionObjectID(const QString& text);
    static std::optional<QString> getSessionType(const QString& text);
    static std::optional<QString> getShareFid(const QString& text);
    static std::optional<QString> getMailoMessageID(const QString& text);
    static std::optional<QString> getMailoMessageToUK(const QString& text);
    static std::optional<QString> getMailoMessageGid(const QString& text);
    static std::optional<QString> getM3U8SegmentFileLength(const QString& text);

    /// The value of the cookie "VLTPSC" up to the ";" that must follow it; the last such one wins.
    static std::optional<QString> getVaultikCookie(const QString& text);

    /// Whether `pattern` finds a match anywhere in the text, and the text of one group of the first match.
    static bool matches(const QString& pattern, const QString& text);
    static std::optional<QString> capture(const QString& pattern, const QString& text, int group);
};
