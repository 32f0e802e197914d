#pragma once
/// The video service's calls: create, publish, the lists, the per-video operations, the signed download
/// link, the hot resources and the nickname change.

#include "core/service/vaultik_base_request.h"

#include <QString>
#include <QVariantList>

#include <optional>

class VideoCreateRequest : public VaultikBaseRequest {
public:
    void setUp(const QString& themeID, const QString& musicID, const QString& nickName, const QVariantList& imageIDs,
               const QString& oldVideoID, int type);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

class VideoPublishRequest : public VaultikBaseRequest {
public:
    void setUp(const QString& videoId, const QVariant& description, const QVariant& tags);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

class VideoListRequest : public VaultikBaseRequest {
public:
    void setUp(const QVariant& queryUK, int type, int start, int limit, const QVariant& cursor);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

class VideoQueryListRequest : public VideoListRequest {
public:
    void setUp(const QVariantList& videoIds);

protected:
    void setupUrl() override;
};

class VideoHotListRequest : public VaultikBaseRequest {
public:
    void setUp(const QVariant& tag, int type, int start, int limit);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

class VideoDynamicListRequest : public VaultikBaseRequest {
public:
    void setUp(const QVariant& before, const QVariant& after, int start, int limit);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

/// Delete, like, unlike, count and report: every reply becomes an error whose code is the errno, 0 included.
class VideoOperationRequest : public VaultikBaseRequest {
public:
    RequestResult parseResponse(const QVariant& body) override;
};

class VideoDeleteRequest : public VideoOperationRequest {
public:
    void setUp(const QVariant& videoId);

protected:
    void setupUrl() override;
};

class VideoLikeAddRequest : public VideoOperationRequest {
public:
    void setUp(const QVariant& videoId);

protected:
    void setupUrl() override;
};

class VideoLikeDeleteRequest : public VideoOperationRequest {
public:
    void setUp(const QVariant& videoId);

protected:
    void setupUrl() override;
};

class VideoCountRequest : public VideoOperationRequest {
public:
    void setUp(const QVariant& videoId, int type);

protected:
    void setupUrl() override;
};

class VideoAccuseRequest : public VideoOperationRequest {
public:
    void setUp(const QVariant& videoId, int type);

protected:
    void setupUrl() override;
};

class VideoShareDownloadRequest : public VaultikBaseRequest {
public:
    void setUp(const QString& videoId, const QString& fsID);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

class HotResourceRequset : public VaultikBaseRequest {
public:
    static constexpr const char* FailureMessage = "获取资源失败";
    void setUp(int start, int limit, int type);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

class ModifyNickRequest : public VaultikBaseRequest {
public:
    void setUp(const QString& nick, const QString& reelixName);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};
