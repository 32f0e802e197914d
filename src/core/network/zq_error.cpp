#include "core/network/zq_error.h"

ZQError::ZQError(int code, std::optional<QString> message) : code_(code), message_(std::move(message)) {}

ZQError::ZQError(int code, std::optional<QString> message, std::shared_ptr<BaseRequestModel> originModel)
    : code_(code), message_(std::move(message)), originModel_(std::move(originModel))
{}

ZQError::ZQError(int code, std::optional<QString> message, QVariant toUK)
    : code_(code), message_(std::move(message)), toUK_(std::move(toUK))
{}

QVariantMap ZQError::userInfo() const
{
    QVariantMap info;
    if (message_) {
        info.insert(QString::fromLatin1(LocalizedDescriptionKey), *message_);
    }
    if (originModel_) {
        info.insert(QString::fromLatin1(OriginModelKey),
                    QVariant::fromValue(static_cast<const void*>(originModel_.get())));
    }
    if (toUK_.isValid()) {
        info.insert(QString::fromLatin1(ToUKKey), toUK_);
    }
    return info;
}

QString ZQError::parserUnZipError(int code)
{
    switch (code) {
    case 31180:
        return QStringLiteral("文件被加密，无法预览");
    case 31181:
        return QStringLiteral("包内文件过多，无法预览");
    case 31182:
    case 31184:
        return QStringLiteral("文件格式错误，无法预览");
    case 31183:
        return QStringLiteral("仅支持小于500M的压缩包");
    case 31185:
        return QStringLiteral("文件无法预览");
    case -9:
        return QStringLiteral("文件不存在");
    default:
        return QStringLiteral("系统繁忙，请稍候再试");
    }
}
