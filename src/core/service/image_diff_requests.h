#pragma once
/// The photo-list calls: the diff by cursor and its page model, the analysis status, the report and the
/// data apply.

#include "core/service/vaultik_base_request.h"

#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

class ImageFileModel;

/// One diff page.
class ImageDiffResponseModel : public BaseRequestModel {
public:
    /// The page of a reply object; none when "has_more" is set without a text cursor to continue from.
    static std::shared_ptr<ImageDiffResponseModel> fromReply(const QVariantMap& reply);

    int errorCodeValue = 0;
    std::optional<QString> cursor;
    bool hasMore = false;
    /// None when the reply's "list" was no array.
    std::optional<std::vector<std::shared_ptr<ImageFileModel>>> imageFileArray;
    QString className() const override { return QStringLiteral("ImageDiffResponseModel"); }
};

class ImageDiffRequest : public VaultikBaseRequest {
public:
    void setUp(const std::optional<QString>& cursor);
    RequestResult parseResponse(const QVariant& body) override;

protected:
    void setupUrl() override;
};

/// Status, report and apply: the reply object with every key.
class ImageDiffPlainRequest : public VaultikBaseRequest {
public:
    RequestResult parseResponse(const QVariant& body) override;
};

class ImageDiffStatusRequest : public ImageDiffPlainRequest {
protected:
    void setupUrl() override;
};

class ImageDiffReportRequest : public ImageDiffPlainRequest {
public:
    void setUp(const QVariantList& fidArray);

protected:
    void setupUrl() override;
};

class ImageDiffApplyRequest : public ImageDiffPlainRequest {
public:
    void setUp(unsigned dataType);

protected:
    void setupUrl() override;
};
