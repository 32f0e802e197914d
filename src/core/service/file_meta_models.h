#pragma once
/// Reply models of the service's file records: a cloud file's metadata, a conversation file, and files
/// shared through the message box between users, in a group and with a catalogue entry.

#include "core/network/base_request_model.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

class FileMetaRequestModel : public BaseRequestModel {
public:
    std::uint64_t fid() const { return longValueForKey("fs_id"); }
    std::optional<QString> path() const { return stringValueForKey("path"); }
    /// After the last "/" of the path; "server_filename" when the path has none or ends with one.
    std::optional<QString> server_filename() const;
    std::uint64_t size() const { return longValueForKey("size"); }
    QString block_list_md5() const { return stringValueForKey("md5").value_or(QString("")); }
    QDateTime server_ctime() const { return dateOf("server_ctime"); }
    QDateTime server_mtime() const { return dateOf("server_mtime"); }
    QDateTime local_ctime() const { return dateOf("local_ctime"); }
    QDateTime local_mtime() const { return dateOf("local_mtime"); }
    bool isdir() const { return boolValueForKey("isdir"); }
    int category() const { return intValueForKey("category"); }
    bool empty() const { return boolValueForKey("empty"); }
    int property() const { return intValueForKey("property"); }
    int isdelete() const { return intValueForKey("isdelete"); }
    /// A dictionary in a file record; the catalogue entry's is a text.
    virtual QVariant resolution() const { return attributeForKey("resolution"); }
    int duration() const { return intValueForKey("duration"); }
    /// The share models override these three with their own rules.
    virtual QVariant downloadLink() const { return attributeForKey("dlink"); }
    virtual int file_status() const { return intValueForKey("file_status"); }
    virtual QVariant thumbUrl() const { return attributeForKey("thumburl"); }

protected:
    QDateTime dateOf(const QString& key) const;
};

class SessionFileInfoRequestModel : public FileMetaRequestModel {
public:
    std::optional<QString> sessionObjectID() const { return stringValueForKey("object_id"); }
    int sessionObjectStatus() const { return intValueForKey("object_status"); }
    int memberCount() const { return intValueForKey("member_count"); }
};

/// The share rules: the thumbnail inside "thumbs" and the enciphered download link, each a text or absent.
namespace sharerules {
QVariant thumbUrl(const BaseRequestModel& model);
/// "dlink" Base64-decoded (padding optional) and deciphered with RC4 under the link key.
QVariant downloadLink(const BaseRequestModel& model);
} // namespace sharerules

class MailoMessageFileShareRequestModel : public FileMetaRequestModel {
public:
    std::optional<QString> from_uk() const { return stringValueForKey("from_uk"); }
    std::optional<QString> to_uk() const { return stringValueForKey("to_uk"); }
    std::optional<QString> group_id() const { return stringValueForKey("group_id"); }
    QVariant thumbUrl() const override { return sharerules::thumbUrl(*this); }
    QVariant downloadLink() const override { return sharerules::downloadLink(*this); }
};

class MailoFileShareRequestModel : public FileMetaRequestModel {
public:
    std::optional<QString> msg_id() const { return stringValueForKey("msg_id"); }
    std::optional<QString> shareUK() const { return stringValueForKey("shareUK"); }
    std::optional<QString> toUK() const { return stringValueForKey("toUK"); }
    QVariant msg_time() const { return attributeForKey("msg_time"); }
    int isReceiveFile() const { return intValueForKey("isReceiveFile"); }
    std::optional<QString> gid() const { return stringValueForKey("gid"); }
    std::optional<QString> avatarUrl() const { return stringValueForKey("from_avatar_url"); }
    std::optional<QString> uname() const { return stringValueForKey("from_uname"); }
    std::optional<QString> month() const { return stringValueForKey("month"); }
    int file_type() const { return intValueForKey("file_type"); }
    QVariant thumbUrl() const override { return sharerules::thumbUrl(*this); }
    QVariant downloadLink() const override { return sharerules::downloadLink(*this); }
};

class MailoGroupFileShareRequestModel : public FileMetaRequestModel {
public:
    std::optional<QString> msg_id() const { return stringValueForKey("msg_id"); }
    std::optional<QString> gid() const { return stringValueForKey("group_id"); }
    int file_status() const override { return intValueForKey("msg_status"); }
    /// A date as it is, else milliseconds since 1970.
    QDateTime msg_time() const;
    std::optional<QString> shareUK() const { return stringValueForKey("uk"); }
    std::optional<QString> avatar_url() const { return stringValueForKey("avatar_url"); }
    std::optional<QString> uname() const { return stringValueForKey("uname"); }
    std::optional<QString> parent_id() const { return stringValueForKey("parent_id"); }
    std::optional<QString> parent_path() const { return stringValueForKey("parent_path"); }
    std::optional<QString> month() const { return stringValueForKey("month"); }
    int file_type() const { return intValueForKey("file_type"); }
    int isReceiveFile() const { return 0; }
    QVariant thumbUrl() const override { return sharerules::thumbUrl(*this); }
    QVariant downloadLink() const override { return sharerules::downloadLink(*this); }
};

class MailoFileCatalogueShareinfoModel : public MailoFileShareRequestModel {
public:
    QVariant resolution() const override
    {
        const auto text = stringValueForKey("resolution");
        return text ? QVariant(*text) : QVariant();
    }
    std::optional<QString> format() const { return stringValueForKey("format"); }
    std::optional<QString> mediaType() const { return stringValueForKey("mediaType"); }
    std::optional<QString> dlink() const { return stringValueForKey("dlink"); }
};
