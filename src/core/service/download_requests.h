#pragma once
/// The calls that fetch files to local paths: thumbnails of cloud files, resources by URL and cloud files
/// from the download host, singly and in groups, each checking the file it finds.

#include "core/service/vaultik_base_request.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

inline constexpr int DownloadFailureCode = -610;

class FileThumbnailRequest : public QbsBaseRequest {
public:
    static constexpr unsigned MaxSide = 1600;
    static constexpr const char* FailureMessage = "下载缩略图失败";
    void setUp(const QString& serverFullPath, const QString& localFullPath, unsigned width, unsigned height,
               unsigned quality, bool isPreview);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

class MultiFileThumbnailRequest : public MultiBaseRequest {
public:
    void setUp(const QString& serverFullPath, const QString& localFullPath, unsigned width, unsigned height,
               unsigned quality);

protected:
    friend class BaseRequest;
    MultiFileThumbnailRequest() = default;
};

/// One URL to a local file, without the service's fields or cookie.
class ResourceDownRequest : public BaseRequest {
public:
    void setUp(const QString& url, const QString& downPath);
    bool providesStatusParse() const override { return true; }
    RequestResult parseResponse(const QVariant& body) override;
    RequestResult parseResponse(const QVariant& body, const QVariantMap& headers, int status) override;
};

class MutiResourceDownRequest : public MultiBaseRequest {
public:
    void setUp(const QStringList& urls, const QStringList& localFullPaths);
    RequestResult parseRequestsResult(const MemberResults* results, bool isFail) override;

protected:
    friend class BaseRequest;
    MutiResourceDownRequest() = default;
};

class FileDownRequest : public DownBaseRequest {
public:
    void setUp(const QString& serverFullPath, const QString& localFullPath, bool isDownload, bool needBody,
               const QVariantMap& cdnParam);
    bool providesStatusParse() const override { return true; }
    RequestResult parseResponse(const QVariant& body) override;
    RequestResult parseResponse(const QVariant& body, const QVariantMap& headers, int status) override;

protected:
    void setupUrl() override;
};

class MutilFileDownRequest : public MultiBaseRequest {
public:
    void setUp(const QStringList& serverFullPaths, const QStringList& localFullPaths, const QVariantMap& cdnParam);
    RequestResult parseRequestsResult(const MemberResults* results, bool isFail) override;

protected:
    friend class BaseRequest;
    MutilFileDownRequest() = default;
};

class QbsLocateDownRequest : public QbsBaseRequest {
public:
    void setUp(const QString& methodType, const QString& serverFullPath);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

/// Whether a URL from a reply may be fetched: http and https only.
bool isFetchableUrl(const QString& url);
