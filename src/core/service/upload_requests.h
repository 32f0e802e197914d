#pragma once
/// The calls that put one file into the cloud space: locate upload, precreate, the grouped block upload
/// and create, with their reply models.

#include "core/service/vaultik_base_request.h"

#include "core/data/data_values.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

inline constexpr const char* CDNServerKey = "kZQCDNServer";
inline constexpr const char* CDNHostKey = "kZQCDNHost";

/// A precreate or create reply.
class SFileMetaRequestModel : public BaseRequestModel {
public:
    QString path() const { return stringValueForKey("path").value_or(QString("")); }
    /// After the last "/" of the path; none without one.
    std::optional<QString> server_filename() const;
    std::uint64_t fid() const { return longValueForKey("fs_id"); }
    Date modifyTime() const;
    QString block_list_md5() const { return stringValueForKey("md5").value_or(QString("")); }
    /// None when the service sent the list as a text.
    std::optional<QVariantList> block_list() const { return arrayValueForKey("block_list"); }
    QString className() const override { return QStringLiteral("SFileMetaRequestModel"); }
};

class FileUploadRequestModel : public BaseRequestModel {
public:
    std::optional<QVariantList> blockList() const { return arrayValueForKey("block_list"); }
    /// A block's reply came with no body.
    bool replyEmpty() const { return attributeForKey("reply_empty").toBool(); }
    /// A block's reply was a body that is not the storage's JSON, such as a proxy's page.
    bool replyNotService() const { return attributeForKey("reply_not_service").toBool(); }
    QString className() const override { return QStringLiteral("FileUploadRequestModel"); }
};

class CDNRequestModel : public BaseRequestModel {
public:
    std::optional<QString> clientip() const { return stringValueForKey("client_ip"); }
    std::optional<QString> host() const { return stringValueForKey("host"); }
    std::optional<QString> path() const { return stringValueForKey("path"); }
    QVariant serverList() const { return attributeForKey("urls"); }
    QVariantList uploadServerList() const { return arrayValueForKey("server").value_or(QVariantList{}); }
    QString className() const override { return QStringLiteral("CDNRequestModel"); }
};

/// Whether a reply's server or host text is a plain host with an optional port, nothing more.
bool isPlainHostAndPort(const QString& text);

class FilePreCreateRequest : public VaultikBaseRequest {
public:
    void setUp(const QString& path, std::int64_t size, const QVariantList& blockList);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

class FileCreateRequest : public VaultikBaseRequest {
public:
    /// Selects the second form of the class: a precreate request whose size is an unsigned 32-bit value.
    struct PreUpload {};

    void setUp(const QString& path, std::uint64_t size, const QVariantList& blockList, const QString& allMD5,
               bool isdir, int renameType);
    void setUp(PreUpload, const QString& path, std::uint32_t size, const QVariantList& blockList);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

class QbsCDNRequest : public QbsBaseRequest {
public:
    static constexpr int FailureCode = -600;
    static constexpr const char* FailureMessage = "cdn请求失败";
    void setUp(const QString& methodType, const QString& serverFullPath);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

class DataUploadRequest : public QbsBaseRequest {
public:
    static constexpr const char* FailureMessage = "上传失败";
    void setUp(const QString& fileName, const QString& dir, const QByteArray& data, const QVariantMap& cdnParam);
    bool providesStatusParse() const override { return true; }
    RequestResult parseResponse(const QVariant& body, const QVariantMap& headers, int status) override;
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

class FileUploadRequest : public MutilRequestProtocol {
public:
    void setUp(const QString& fileName, const QString& dir, const std::vector<QByteArray>& dataList,
               const QVariantMap& cdnParam);
    std::vector<std::shared_ptr<BaseRequest>> mutilRequests() const override { return members_; }
    RequestResult parseRequestsResult(const MemberResults* results, bool isFail) override;

protected:
    friend class BaseRequest;
    FileUploadRequest() = default;

private:
    std::vector<std::shared_ptr<BaseRequest>> members_;
};
